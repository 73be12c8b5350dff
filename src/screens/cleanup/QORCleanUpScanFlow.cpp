/*
 * Brings the screen up to date when it appears, when access changes and when a new scan is asked
 * for. Each way leads to applySnapshot, either with a complete cached snapshot or through
 * refreshCleanUp, whose callback may deliver partial snapshots before the final one.
 * cleanUpRefreshInFlight_ lets one scan run at a time and keeps the Clean button disabled
 * meanwhile, so each path that ends or abandons a scan has to clear it. Without Full Disk Access
 * no scan is started and the reminder is shown as needed.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORChartViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/dispatch/DispatchQueue.h"
#include "screens/cleanup/QORCleanUpViewController.h"

#include <QPointer>

#include <algorithm>

// The spine of the screen: the appear and disappear hooks, asking the engine for a snapshot and
// showing it, and the Full Disk Access reminder.

namespace {

const QString kScanningTitle = QStringLiteral("Scanning your Mac…");
const QString kScanningSubtitle = QStringLiteral("Analyzing caches, trash, large files, and removable data");

constexpr int kReminderHeight = 148;

} // namespace

void QORCleanUpViewController::viewDidAppear() {
    QORViewController::viewDidAppear();
    view();
    // An open review list is closed so that the screen appears with its main page.
    hideReviewViewController();
    updateFullDiskAccessReminder();
    if (!QORPermissionChecker::hasFullDiskAccess()) {
        return;
    }
    if (std::optional<QORCleanUpSnapshot> cached =
            QORSystemInfo::shared().cachedCleanUpSnapshotIfComplete()) {
        applySnapshot(*cached);
    } else {
        refreshCleanUp();
    }
}

void QORCleanUpViewController::viewWillDisappear() {
    QORViewController::viewWillDisappear();
    QORSystemInfo::shared().cancelCleanUpScan();
    // Cleared along with the cancelled scan; otherwise refreshCleanUp would return early at the
    // next appearance.
    cleanUpRefreshInFlight_ = false;
}

void QORCleanUpViewController::refreshCleanUp() {
    if (cleanUpRefreshInFlight_ || !QORPermissionChecker::hasFullDiskAccess()) {
        return;
    }
    cleanUpRefreshInFlight_ = true;
    QPointer<QORCleanUpViewController> screen(this);
    QORSystemInfo::shared().fetchCleanUpSnapshotAsync([screen](const QORCleanUpSnapshot& snapshot) {
        if (!screen) {
            return;
        }
        // Partial snapshots are shown as they arrive, while the flag stays set until the final
        // one.
        screen->applySnapshot(snapshot);
        if (!snapshot.isPartial) {
            screen->cleanUpRefreshInFlight_ = false;
            // applySnapshot has already updated the button, but with the flag still set, which
            // keeps it disabled; it needs a second look now.
            screen->updateCleanButtonState();
        }
    });
}

void QORCleanUpViewController::rescanCleanUp() {
    QORSystemInfo::shared().invalidateCleanUpCache();
    // refreshCleanUp does nothing while the flag is set, so it is cleared first.
    cleanUpRefreshInFlight_ = false;
    refreshCleanUp();
}

void QORCleanUpViewController::applySnapshot(const QORCleanUpSnapshot& snapshot) {
    view();
    ringValueLabel_->setText(QORSystemInfo::formatBytesShort(snapshot.totalReclaimableBytes));
    // A storage size of 0 would divide by zero, so it counts as a fraction of 0.
    const double fraction = snapshot.storageTotalBytes == 0
                                ? 0.0
                                : static_cast<double>(snapshot.totalReclaimableBytes) /
                                      static_cast<double>(snapshot.storageTotalBytes);
    // The ring is never drawn quite empty or full: 10 GB out of 500 GB is 0.02 and is drawn as
    // 0.05.
    donutView_->setProgressRing(std::clamp(fraction, 0.05, 0.95), QORColors::indigoFuchsiaGradient());
    if (snapshot.isPartial) {
        titleLabel_->setText(kScanningTitle);
        subtitleLabel_->setText(kScanningSubtitle);
    } else {
        titleLabel_->setText(
            QStringLiteral("Scan complete · %1 categories found").arg(snapshot.categories.size()));
        subtitleLabel_->setText(QStringLiteral("Last scan %1 · %2 files analyzed")
                                    .arg(QORSystemInfo::formatRelativeScanTime(snapshot.scanDate),
                                         QORSystemInfo::formatCount(snapshot.filesAnalyzed)));
    }
    // Stored before the calls below, because the selection's tally is rebuilt from
    // currentCategories_. Each snapshot, partial or not, selects afresh and so replaces choices
    // the user made earlier.
    currentCategories_ = snapshot.categories;
    initializeSelectionForCategories(*currentCategories_);
    updateTags(*currentCategories_);
    updateCategories(*currentCategories_);
    updateCleanButtonState();
}

void QORCleanUpViewController::setFullDiskAccessReminderHeight(int height) {
    fdaReminderHeight_ = height;
    fdaReminderCard_->setFixedHeight(height);
}

void QORCleanUpViewController::updateFullDiskAccessReminder() {
    view();
    // Access may have been changed in System Settings meanwhile, so the cached answer is dropped
    // before asking.
    QORPermissionChecker::invalidateFullDiskAccessCache();
    const bool needed = QORPermissionChecker::needsFullDiskAccessReminder();
    fdaReminderCard_->setVisible(needed);
    setFullDiskAccessReminderHeight(needed ? kReminderHeight : 0);
    if (!needed) {
        return;
    }
    fdaReminderTitleLabel_->setText(QORPermissionChecker::fullDiskAccessReminderTitle());
    fdaReminderMessageLabel_->setText(QORPermissionChecker::fullDiskAccessReminderMessage());
    titleLabel_->setText(QStringLiteral("Full Disk Access required"));
    subtitleLabel_->setText(
        QStringLiteral("Turn on the permission switch to scan your Mac for reclaimable files."));
    updateCleanButtonState();
}

void QORCleanUpViewController::openFullDiskAccessSettingsClicked() {
    QORPermissionChecker::openFullDiskAccessSettings();
}

void QORCleanUpViewController::folderAccessStatusDidChange() {
    QPointer<QORCleanUpViewController> screen(this);
    // Moves the work to the main queue, where the widgets may be touched; the screen can be gone
    // by the time it runs, hence the weak pointer.
    qor::mainQueue()->async([screen] {
        if (!screen) {
            return;
        }
        screen->updateFullDiskAccessReminder();
        if (!QORPermissionChecker::hasFullDiskAccess()) {
            return;
        }
        screen->titleLabel_->setText(kScanningTitle);
        screen->subtitleLabel_->setText(kScanningSubtitle);
        screen->updateCleanButtonState();
        screen->refreshCleanUp();
    });
}
