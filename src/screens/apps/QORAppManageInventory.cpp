/*
 * Feeds inventory snapshots into the list, the summary line and the detail panel. A complete
 * cached snapshot is used at once; otherwise a scan is started whose progress and final callbacks
 * both end in applyInventorySnapshot. Later announcements update the summary immediately, while
 * rows and details follow after a delay that restarts with each announcement. Generation counters
 * make callbacks of a superseded scan or refresh do nothing, and guarded pointers do the same once
 * the screen is gone.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "platform/dispatch/DispatchQueue.h"
#include "screens/apps/QORAppManageRows.h"
#include "screens/apps/QORAppManageViewController.h"

#include <QLayout>
#include <QPointer>

// The flow of inventory data into the screen: the cached inventory or a scan of the screen's own,
// the delayed refresh after the engine's announcements, the in-place refresh of rows and detail
// values, and bundle sizes loaded on demand.

namespace {

// A total of zero means that no sizes have been added up yet, so an ellipsis stands in for it.
QString inventorySummary(const QORAppInventorySnapshot& snapshot) {
    return QStringLiteral("%1 apps · %2 total")
        .arg(QORSystemInfo::formatCount(quint64(snapshot.apps.size())),
             snapshot.totalBytes == 0 ? QStringLiteral("…")
                                      : QORSystemInfo::formatBytesShort(snapshot.totalBytes));
}

} // namespace

void QORAppManageViewController::startAppScanIfNeeded() {
    QORSystemInfo& engine = QORSystemInfo::shared();
    if (const auto cached = engine.cachedAppInventorySnapshotIfComplete()) {
        // A cached list can be complete while its sizes are still being added up; the screen then
        // counts as scanning.
        isScanning_ = !cached->isSizeCalculationComplete;
        // Asks for the first app just on a first fill, with no selection and no list yet.
        applyInventorySnapshot(*cached, !selectedApp_ && allApps_.isEmpty());
        if (!cached->isSizeCalculationComplete) {
            engine.resumeAppInventorySizeCalculationIfNeeded();
        }
        return;
    }
    if (isScanning_) {
        return; // a scan of this screen is still running
    }
    isScanning_ = true;
    // Raised per scan and captured by both callbacks, so answers from an earlier scan no longer
    // match.
    const quint64 generation = ++scanGeneration_;
    QPointer<QORAppManageViewController> screen(this);
    engine.scanInstalledApplicationsWithProgress(
        [screen, generation](const QORAppInventorySnapshot& snapshot) {
            if (!screen || screen->scanGeneration_ != generation) {
                return;
            }
            screen->applyInventorySnapshot(snapshot, !snapshot.isComplete && !screen->selectedApp_);
        },
        [screen, generation](const QORAppInventorySnapshot& snapshot) {
            if (!screen || screen->scanGeneration_ != generation) {
                return;
            }
            // Set before the snapshot is applied, because an empty list picks its placeholder text
            // by this flag.
            screen->isScanning_ = !snapshot.isSizeCalculationComplete;
            screen->applyInventorySnapshot(snapshot, !screen->selectedApp_);
        });
}

void QORAppManageViewController::applyInventorySnapshot(const QORAppInventorySnapshot& snapshot,
                                                        bool selectFirst) {
    allApps_ = snapshot.apps;
    // With selectFirst false the selection survives if it passes the filter. If there is none to
    // keep, the first app is chosen in either case.
    applyActiveFilterKeepingSelection(!selectFirst);
    if (snapshot.isComplete && snapshot.isSizeCalculationComplete) {
        summaryLabel_->setText(inventorySummary(snapshot));
    } else if (!snapshot.statusText.isEmpty()) {
        summaryLabel_->setText(snapshot.statusText);
    } else {
        // The larger of the two counts is used as the total, so 12 scanned with a total still at 0
        // reads 12/12 and not 12/0.
        summaryLabel_->setText(
            QStringLiteral("Scanning apps… %1/%2")
                .arg(QORSystemInfo::formatCount(snapshot.scannedCount),
                     QORSystemInfo::formatCount(std::max(snapshot.totalCount, snapshot.scannedCount))));
    }
    // Rows and details both read the selection, so the filter step above has to come first.
    rebuildAppRows();
    updateDetailPanelWithApp(selectedApp_);
}

void QORAppManageViewController::appInventoryMetadataDidUpdate(const QVariantMap& userInfo) {
    if (userInfo.value(QORAppInventorySortOrderChanged).toBool()) {
        // Stays set until a delayed refresh uses it, so a later announcement without a change of
        // order does not cancel the reordering.
        pendingListReorder_ = true;
    }
    if (const auto cached = QORSystemInfo::shared().cachedAppInventorySnapshotIfComplete()) {
        refreshSummaryFromSnapshot(cached);
        if (cached->isSizeCalculationComplete) {
            isScanning_ = false;
        }
    }
    // Each announcement makes the pending refreshes outdated. Of three in quick succession, just
    // the third one's timer finds its own number and refreshes.
    const quint64 generation = ++metadataRefreshGeneration_;
    QPointer<QORAppManageViewController> screen(this);
    qor::dispatchAfter(kMetadataRefreshDelaySeconds, qor::mainQueue(), [screen, generation] {
        if (screen && screen->metadataRefreshGeneration_ == generation) {
            screen->applyDebouncedMetadataRefresh();
        }
    });
}

void QORAppManageViewController::applyDebouncedMetadataRefresh() {
    const auto cached = QORSystemInfo::shared().cachedAppInventorySnapshotIfComplete();
    if (!cached) {
        return;
    }
    // Taken before filtering, which may move the selection to another app.
    const QString remembered = selectedApp_ ? selectedApp_->bundleIdentifier() : QString();
    allApps_ = cached->apps;
    applyActiveFilterKeepingSelection(true);
    if (!remembered.isEmpty()) {
        // If the remembered app is no longer in the filtered list, the choice made by the filter
        // step stands.
        if (QORInstalledAppRecordPtr app = filteredAppWithIdentifier(remembered)) {
            selectedApp_ = app;
        }
    }
    refreshSummaryFromSnapshot(cached);
    // Rows are rebuilt just for a new order; otherwise their texts are rewritten in place, which
    // is cheaper and leaves the widgets alone.
    if (pendingListReorder_) {
        pendingListReorder_ = false;
        rebuildAppRows();
    } else {
        refreshExistingAppRows();
    }
    refreshDetailPanelValuesForApp(selectedApp_);
}

void QORAppManageViewController::refreshSummaryFromSnapshot(
    const std::optional<QORAppInventorySnapshot>& snapshot) {
    // Also covers calls that come before the summary label exists.
    if (!snapshot || !snapshot->isComplete || summaryLabel_ == nullptr) {
        return;
    }
    if (snapshot->isSizeCalculationComplete) {
        summaryLabel_->setText(inventorySummary(*snapshot));
        return;
    }
    summaryLabel_->setText(snapshot->statusText.isEmpty() ? QStringLiteral("Calculating application size…")
                                                          : snapshot->statusText);
}

void QORAppManageViewController::refreshExistingAppRows() {
    QLayout* layout = appRowsStack_->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Widgets of another type yield null here and are skipped.
        auto* row = qobject_cast<qor::AppListRow*>(layout->itemAt(i)->widget());
        if (row == nullptr || !row->record) {
            continue; // the placeholder row carries no record
        }
        const QORInstalledAppRecord& app = *row->record;
        const QImage icon = app.icon();
        // A record without an icon leaves the one on display.
        if (!icon.isNull()) {
            row->iconView->setImage(icon);
        }
        const quint64 bundleBytes = app.bundleSizeBytes();
        // Both cells have fixed column widths, so new text needs no new placing of the row's
        // cells.
        row->sizeCell->setText(bundleBytes == 0 ? QStringLiteral("—")
                                                : QORSystemInfo::formatBytesShort(bundleBytes));
        row->lastOpenedCell->setText(QORSystemInfo::formatAppManageLastOpened(app.lastOpenedDate()));
    }
}

// Rewrites just the values that can arrive late: icon, last opened date and total size. The lists
// and buttons are left as they are.
void QORAppManageViewController::refreshDetailPanelValuesForApp(const QORInstalledAppRecordPtr& app) {
    if (!app) {
        return;
    }
    const QImage icon = app->icon();
    if (!icon.isNull()) {
        detailIconView_->setImage(icon);
    }
    detailInfoValues_.value(QStringLiteral("lastOpened"))
        ->setText(QORSystemInfo::formatAppManageLastOpened(app->lastOpenedDate()));
    detailInfoValues_.value(QStringLiteral("totalSize"))->setText(totalSizeText(*app));
}

void QORAppManageViewController::loadBundleSizeIfNeededForApp(const QORInstalledAppRecordPtr& app) {
    // Zero means not measured yet, so a known size is not loaded again.
    if (!app || app->bundleSizeBytes() != 0) {
        return;
    }
    const QString identifier = app->bundleIdentifier();
    QPointer<QORAppManageViewController> screen(this);
    QORSystemInfo::shared().loadBundleSizeForApp(app, [screen, identifier, app] {
        // An answer for an app that is no longer selected does not touch the widgets.
        if (!screen || !screen->selectedApp_ || screen->selectedApp_->bundleIdentifier() != identifier) {
            return;
        }
        screen->refreshExistingAppRows();
        screen->refreshDetailPanelValuesForApp(app);
        // The new size may change the overall total, so the summary is read again from the cache.
        screen->refreshSummaryFromSnapshot(QORSystemInfo::shared().cachedAppInventorySnapshotIfComplete());
    });
}
