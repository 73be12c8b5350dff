#include "screens/cleanup/QORCleanUpReviewViewController.h"
#include "screens/cleanup/QORCleanUpViewController.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

// Opening the review list of a category in place of the page, and closing it again. The list
// reads and changes the screen's selection through callbacks that hold the screen weakly.

void QORCleanUpViewController::reviewCategory(const QString& categoryType) {
    if (const QORCleanUpCategory* category = categoryForType(categoryType)) {
        showReviewForCategory(*category);
    }
}

void QORCleanUpViewController::showReviewForCategory(const QORCleanUpCategory& category) {
    const QList<QORCleanUpItem> items = category.reviewItems();
    if (items.isEmpty()) {
        return;
    }
    const QString name = category.name;
    const QString type = category.categoryType;
    hideReviewViewController();
    mainScrollView_->hide();
    reviewHostView_->show();

    auto* list = new QORCleanUpReviewViewController(name, items);
    reviewViewController_ = list;
    QPointer<QORCleanUpViewController> screen(this);
    list->isItemSelected = [screen, type](const QORCleanUpItem& item) {
        return screen && screen->isItemSelected(item, type);
    };
    list->setItemSelected = [screen, type](const QORCleanUpItem& item, bool selected) {
        if (screen) {
            screen->setItemSelected(item, selected, type);
        }
    };
    list->onBack = [screen] {
        if (!screen) {
            return;
        }
        screen->hideReviewViewController();
        if (screen->currentCategories_) {
            screen->updateCategories(*screen->currentCategories_);
        }
    };
    addChildViewController(list);
    if (reviewHostView_->layout() == nullptr) {
        auto* layout = new QVBoxLayout(reviewHostView_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    reviewHostView_->layout()->addWidget(list->view());
}

// The list may be closed from its own back button, so it and its view go once the event has
// been handled.
void QORCleanUpViewController::hideReviewViewController() {
    if (reviewViewController_ != nullptr) {
        QORCleanUpReviewViewController* list = reviewViewController_;
        reviewViewController_ = nullptr;
        QWidget* listView = list->view();
        reviewHostView_->layout()->removeWidget(listView);
        listView->hide();
        listView->setParent(nullptr);
        list->removeFromParentViewController();
        list->deleteLater();
    }
    if (reviewHostView_ != nullptr) {
        reviewHostView_->hide();
        mainScrollView_->show();
    }
}
