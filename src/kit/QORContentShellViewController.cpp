/*
 * Frames one screen: a gradient behind, the toolbar on top, the child's view below. loadView
 * adopts the child controller and places its view, and releaseChild undoes both. The destructor
 * calls releaseChild before it deletes the root, because deleting a widget also deletes the
 * widgets still inside it. The child, toolbar and gradient are held by QPointer, so the null tests
 * also cover one destroyed elsewhere.
 */
#include "kit/QORContentShellViewController.h"

#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"

#include <QGridLayout>
#include <QVBoxLayout>

QORContentShellViewController::QORContentShellViewController(QORViewController* child, const QString& title,
                                                             QObject* parent)
    : QORViewController(parent), childController_(child), toolbarTitle_(title) {}

QORContentShellViewController::~QORContentShellViewController() {
    releaseChild();
    // Without this test view() would build a whole frame only for it to be deleted.
    if (isViewLoaded()) {
        delete view();
    }
}

void QORContentShellViewController::loadView() {
    // The handler is handed over before backgroundGradient_ is set, so a call that comes early, or
    // after the controller is gone, returns without drawing.
    QPointer<QORContentShellViewController> weakSelf(this);
    QORAppearanceObservingView* root = QORMakeAppearanceObservingView(
        [weakSelf] {
            if (weakSelf == nullptr || weakSelf->backgroundGradient_ == nullptr) {
                return;
            }
            weakSelf->backgroundGradient_->setColors(
                {QORColors::mainBackgroundTop(), QORColors::mainBackgroundBottom()});
            weakSelf->backgroundGradient_->update();
        },
        QRect(0, 0, 956, 740));
    setView(root);

    // The background fills the root; the toolbar and the screen lie on it, in one cell.
    auto* stack = new QGridLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    backgroundGradient_ =
        QORMakeGradientView({QORColors::mainBackgroundTop(), QORColors::mainBackgroundBottom()}, 0);
    stack->addWidget(backgroundGradient_, 0, 0);

    // Becomes a child of root after the gradient has, and so is stacked over it in the shared
    // cell.
    auto* column = new QWidget(root);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    toolbar_ = QORMakeToolbar(toolbarTitle_);
    columnLayout->addWidget(toolbar_);
    if (childController_ != nullptr) {
        addChildViewController(childController_);
        QWidget* childView = childController_->view();
        childView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        columnLayout->addWidget(childView, 1);
        // Changing a widget's parent hides it, so a view coming from another container has to be
        // shown again.
        childView->show();
    } else {
        columnLayout->addStretch(1);
    }
    stack->addWidget(column, 0, 0);
}

void QORContentShellViewController::releaseChild() {
    if (childController_ == nullptr) {
        return;
    }
    // The loaded tests keep view() from building anything here, and the ancestor test leaves a
    // view alone that another container already holds.
    if (isViewLoaded() && childController_->isViewLoaded() &&
        view()->isAncestorOf(childController_->view())) {
        childController_->view()->setParent(qor::detachedViewHolder());
    }
    childController_->removeFromParentViewController();
}

void QORContentShellViewController::viewWillAppear() {
    if (childController_ != nullptr) {
        childController_->viewWillAppear();
    }
}

void QORContentShellViewController::viewDidAppear() {
    if (childController_ != nullptr) {
        childController_->viewDidAppear();
    }
}

void QORContentShellViewController::viewWillDisappear() {
    if (childController_ != nullptr) {
        childController_->viewWillDisappear();
    }
}

void QORContentShellViewController::viewDidDisappear() {
    if (childController_ != nullptr) {
        childController_->viewDidDisappear();
    }
}
