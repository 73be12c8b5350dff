/*
 * Builds a controller's view on first request, keeps the parent and child links, and moves views
 * between host widgets and a hidden holder. parent_ and children_ are changed as a pair, so both
 * ends of a link agree. The view is watched through a QPointer and not deleted here; once
 * destroyed it counts as not loaded, and the next view() builds another.
 */
#include "kit/QORViewController.h"

#include <QLayout>
#include <QVBoxLayout>

QORViewController::QORViewController(QObject* parent) : QObject(parent) {}

QORViewController::~QORViewController() {
    // The links are raw pointers, so both directions are cut here, or a parent or child would keep
    // a dangling one.
    removeFromParentViewController();
    for (QORViewController* child : children_) {
        child->parent_ = nullptr;
    }
}

QWidget* QORViewController::view() {
    // The flag stops recursion: a loadView() that calls view() before setView() gets null instead
    // of starting a second load.
    if (view_ == nullptr && !loadingView_) {
        loadingView_ = true;
        loadView();
        // Covers an override that never called setView().
        if (view_ == nullptr) {
            setView(new QWidget);
        }
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void QORViewController::loadView() {
    setView(new QWidget);
}

void QORViewController::setView(QWidget* view) {
    view_ = view;
}

void QORViewController::addChildViewController(QORViewController* child) {
    if (child == nullptr || child == this || child->parent_ == this) {
        return;
    }
    // Leaving the old parent first keeps a child in one list at a time.
    child->removeFromParentViewController();
    child->parent_ = this;
    children_.append(child);
}

void QORViewController::removeFromParentViewController() {
    if (parent_ != nullptr) {
        parent_->children_.removeAll(this);
        parent_ = nullptr;
    }
}

namespace qor {

void removeAllViews(QLayout* layout) {
    if (layout == nullptr) {
        return;
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the item to the caller, and deleting it does not delete its widget.
        delete item;
    }
}

QWidget* detachedViewHolder() {
    static QPointer<QWidget> holder;
    if (holder == nullptr) {
        holder = new QWidget;
        holder->setObjectName(QStringLiteral("detachedViewHolder"));
        holder->hide();
    }
    return holder;
}

void embedViewController(QORViewController* controller, QWidget* host) {
    if (controller == nullptr || host == nullptr) {
        return;
    }
    // Loading comes first, so viewDidLoad() runs before viewWillAppear().
    QWidget* view = controller->view();
    controller->viewWillAppear();
    QLayout* layout = host->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(view);
    view->show();
    controller->viewDidAppear();
}

void detachViewController(QORViewController* controller) {
    if (controller == nullptr || !controller->isViewLoaded()) {
        return;
    }
    controller->viewWillDisappear();
    QWidget* view = controller->view();
    view->setParent(detachedViewHolder());
    controller->viewDidDisappear();
}

} // namespace qor
