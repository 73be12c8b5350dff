/*
 * Keeps a set of selected keys per category and derives the rest from it: the state of a
 * failed-downloads preview, the tally's bytes and the Clean button. A change first edits the set,
 * then tells the tally which keys changed, then updates the button. A new snapshot fills the sets
 * again and rebuilds the tally. Cleaning runs from confirmation through asynchronous removal to
 * finishClean, which starts a new scan and reports problems; cleanInFlight_ blocks a second clean
 * during the removal.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "kit/SystemInteraction.h"
#include "screens/cleanup/QORCleanUpReviewViewController.h"
#include "screens/cleanup/QORCleanUpViewController.h"

#include <QCheckBox>
#include <QPointer>

// The selection: the keys selected per category, the failed-downloads row that stands for every
// failed download, the items to clean and their bytes (kept by the tally, so that a click costs
// one pass over plain arrays at any number of items), the Clean button's state, and the Clean
// action with its confirmation, the engine's removal, the new scan and the result alert.

bool QORCleanUpViewController::isFailedDownloadsPreviewItem(const QORCleanUpItem& item) {
    return item.kind == QORCleanUpItem::Kind::FailedDownloadsPreview;
}

QList<QORCleanUpItem>
QORCleanUpViewController::failedDownloadItemsInCategory(const QORCleanUpCategory& category) {
    QList<QORCleanUpItem> failed;
    for (const QORCleanUpItem& item : category.reviewItems()) {
        if (isFailedDownloadItem(item)) {
            failed << item;
        }
    }
    return failed;
}

// The preview has no state of its own: it is selected when every failed download of the category
// is. With two of three selected, the answer is false.
bool QORCleanUpViewController::isFailedDownloadsPreviewSelectedInCategory(
    const QORCleanUpCategory& category) const {
    const QList<QORCleanUpItem> failed = failedDownloadItemsInCategory(category);
    const auto set = selectedKeysByCategory_.constFind(category.categoryType);
    // std::all_of is true for an empty range, so without this check a category with no failed
    // downloads would count as selected.
    if (failed.isEmpty() || set == selectedKeysByCategory_.cend()) {
        return false;
    }
    return std::all_of(failed.cbegin(), failed.cend(), [&set](const QORCleanUpItem& item) {
        return set->contains(selectionKeyForItem(item));
    });
}

// Writes the key of each failed download and reports them to the tally in one call, after the
// whole set has changed.
void QORCleanUpViewController::setFailedDownloadsPreviewSelected(bool selected,
                                                                 const QORCleanUpCategory& category) {
    QSet<QString>& set = selectedKeysByCategory_[category.categoryType];
    QStringList keys;
    for (const QORCleanUpItem& item : failedDownloadItemsInCategory(category)) {
        keys << selectionKeyForItem(item);
        if (selected) {
            set.insert(keys.last());
        } else {
            set.remove(keys.last());
        }
    }
    tally_.selectionChanged(category.categoryType, keys);
}

// Selects by default each item that has bytes: items of 0, 5 and 7 bytes give the keys of the last
// two. insert replaces a category's earlier set, so its former choices are lost. A category
// without a type gets no set, as there is nothing to file it under.
void QORCleanUpViewController::initializeSelectionForCategories(const QList<QORCleanUpCategory>& categories) {
    for (const QORCleanUpCategory& category : categories) {
        QSet<QString> keys;
        for (const QORCleanUpItem& item : category.reviewItems()) {
            if (item.bytes > 0) {
                keys.insert(selectionKeyForItem(item));
            }
        }
        if (!category.categoryType.isEmpty()) {
            selectedKeysByCategory_.insert(category.categoryType, keys);
        }
    }
    // Rebuilt from currentCategories_ and not from the argument, so the caller must store the new
    // categories first. It comes after the loop because the callbacks read the sets just filled.
    tally_.rebuild(
        currentCategories_.value_or(QList<QORCleanUpCategory>()),
        [this](const QString& type, const QString& key) {
            const auto set = selectedKeysByCategory_.constFind(type);
            return set != selectedKeysByCategory_.cend() && set->contains(key);
        },
        [this](qsizetype index) {
            return currentCategories_ && index < currentCategories_->size() &&
                   isFailedDownloadsPreviewSelectedInCategory(currentCategories_->at(index));
        });
    // An open review list keeps its own rows and only reads their selection again.
    if (reviewViewController_ != nullptr) {
        reviewViewController_->selectionDidReset();
    }
}

// The pointer leads into currentCategories_ and is good only until that list is replaced by the
// next snapshot; don't keep it.
const QORCleanUpCategory* QORCleanUpViewController::categoryForType(const QString& categoryType) const {
    if (!currentCategories_) {
        return nullptr;
    }
    for (const QORCleanUpCategory& category : *currentCategories_) {
        if (category.categoryType == categoryType) {
            return &category;
        }
    }
    return nullptr;
}

// For a preview the answer comes from the failed downloads' keys, not from its own key. A category
// without a set has nothing selected.
bool QORCleanUpViewController::isItemSelected(const QORCleanUpItem& item, const QString& categoryType) const {
    if (isFailedDownloadsPreviewItem(item)) {
        const QORCleanUpCategory* category = categoryForType(categoryType);
        return category != nullptr && isFailedDownloadsPreviewSelectedInCategory(*category);
    }
    const auto set = selectedKeysByCategory_.constFind(categoryType);
    return set != selectedKeysByCategory_.cend() && set->contains(selectionKeyForItem(item));
}

// The common path for changes from the page's checkboxes and from the review list. A preview is
// turned into a change of all the failed downloads it stands for.
void QORCleanUpViewController::setItemSelected(const QORCleanUpItem& item, bool selected,
                                               const QString& categoryType) {
    if (categoryType.isEmpty()) {
        return;
    }
    if (isFailedDownloadsPreviewItem(item)) {
        if (const QORCleanUpCategory* category = categoryForType(categoryType)) {
            setFailedDownloadsPreviewSelected(selected, *category);
        }
        updateCleanButtonState();
        return;
    }
    // operator[] creates an empty set when the category has none yet.
    QSet<QString>& set = selectedKeysByCategory_[categoryType];
    const QString key = selectionKeyForItem(item);
    if (selected) {
        set.insert(key);
    } else {
        set.remove(key);
    }
    tally_.selectionChanged(categoryType, {key});
    updateCleanButtonState();
}

void QORCleanUpViewController::toggleItemSelection(QCheckBox* checkbox, const QORCleanUpItem& item,
                                                   const QString& categoryType) {
    if (checkbox == nullptr || categoryType.isEmpty()) {
        return;
    }
    setItemSelected(item, checkbox->isChecked(), categoryType);
}

void QORCleanUpViewController::updateCleanButtonState() {
    if (cleanButton_ == nullptr) {
        return;
    }
    // The amount is shown even when the button is disabled, for instance during a scan; enabling
    // it also takes access and no scan or clean under way.
    const quint64 bytes = selectedReclaimableBytes();
    cleanButton_->setText(bytes > 0 ? QStringLiteral("Clean %1").arg(QORSystemInfo::formatBytesShort(bytes))
                                    : QStringLiteral("Clean —"));
    cleanButton_->setEnabled(bytes > 0 && !cleanInFlight_ && !cleanUpRefreshInFlight_ &&
                             QORPermissionChecker::hasFullDiskAccess());
}

void QORCleanUpViewController::cleanSelectedItems() {
    if (cleanInFlight_ || cleanUpRefreshInFlight_) {
        return;
    }
    // The list is taken before the question is asked, so the count in the alert and the items
    // handed to the engine are the same.
    const QList<QORCleanUpItem> items = allSelectedCleanUpItems();
    if (items.isEmpty()) {
        return;
    }
    const quint64 bytes = selectedReclaimableBytes();
    qor::AlertRequest confirmation;
    confirmation.style = qor::AlertRequest::Style::Warning;
    confirmation.messageText = QStringLiteral("Clean %1?").arg(QORSystemInfo::formatBytesShort(bytes));
    confirmation.informativeText =
        QStringLiteral(
            "%1 selected item(s) will be moved to the Trash or permanently removed from the Mac Trash.")
            .arg(items.size());
    confirmation.buttonTitles = {QStringLiteral("Clean"), QStringLiteral("Cancel")};
    // runAlert gives the index of the chosen button, and "Clean" is first, so any result but 0
    // ends here.
    if (qor::SystemInteraction::shared().runAlert(confirmation, view()->window()) != 0) {
        return;
    }
    // Set only after confirmation, so cancelling leaves nothing to undo; finishClean clears it.
    cleanInFlight_ = true;
    updateCleanButtonState();
    QPointer<QORCleanUpViewController> screen(this);
    QORSystemInfo::shared().removeCleanUpItems(
        items, [screen](quint64 removedCount, quint64, const std::optional<QORError>& error) {
            // Removal goes on without the screen; if it has been closed, the result is simply not
            // shown.
            if (screen) {
                screen->finishClean(removedCount, error);
            }
        });
}

// The cache still describes the state before the clean, so it is dropped before the new scan, and
// the refresh flag is cleared or refreshCleanUp would return early. The scan is requested before
// the alert, so it need not wait for the user to dismiss it.
void QORCleanUpViewController::finishClean(quint64 removedCount, const std::optional<QORError>& error) {
    cleanInFlight_ = false;
    QORSystemInfo::shared().invalidateCleanUpCache();
    cleanUpRefreshInFlight_ = false;
    refreshCleanUp();
    showCleanResult(removedCount, error);
}

void QORCleanUpViewController::showCleanResult(quint64 removedCount, const std::optional<QORError>& error) {
    qor::AlertRequest alert;
    // A clean without errors shows no alert. Past this point, a count above 0 means that an error
    // is present, which is why it can be dereferenced below: 3 items removed with an error gives
    // "Cleaned 3 item(s)" and the error's text.
    if (removedCount > 0 && !error) {
        return;
    }
    if (removedCount > 0) {
        alert.style = qor::AlertRequest::Style::Informational;
        alert.messageText = QStringLiteral("Cleaned %1 item(s)").arg(removedCount);
        alert.informativeText = error->localizedDescription;
    } else {
        alert.style = qor::AlertRequest::Style::Warning;
        alert.messageText = QStringLiteral("Clean failed");
        // Nothing removed counts as a failure even when the engine reports no error, so a general
        // text stands in.
        alert.informativeText =
            error ? error->localizedDescription : QStringLiteral("Could not remove the selected items.");
    }
    qor::SystemInteraction::shared().runAlert(alert, view()->window());
}
