/*
 * Turns the ticked folders into a path list, hands it to the shared engine and feeds the reports
 * that come back into applySnapshot. beginScanFromSetup switches to the results screen before it
 * calls startScan, because startScan returns at once in setup mode. While snapshot_ says a scan is
 * running, timer ticks call updateInlineScanProgress, which moves the bar one step and stops the
 * timer once scanning is over.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "kit/QORChartViews.h"
#include "kit/SystemInteraction.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/environment/Environment.h"
#include "screens/duplicates/QORDuplicatesViewController.h"

#include <QPointer>

// Starting, restarting and following a duplicate scan: the engine calls and the progress strip,
// whose bar closes 35 % of its gap to the engine's figure at every tick of a 0.05-second timer.

namespace {

constexpr double kEasingInterval = 0.05;
constexpr double kEasingShare = 0.35;
// Each step leaves 65 % of the gap, so without this cut-off the bar would creep towards its target
// without landing on it.
constexpr double kSnapGap = 0.005;
constexpr int kStripHeight = 38;

} // namespace

QORDuplicateSnapshot
QORDuplicatesViewController::placeholderSnapshot(const QList<QORDuplicateCategorySummary>& categories) const {
    QORDuplicateSnapshot placeholder;
    placeholder.scanPaths = scanPaths_;
    placeholder.isScanning = true;
    placeholder.statusText = QStringLiteral("Preparing scan…");
    placeholder.scanProgress = 0.01;
    placeholder.scanDate = qor::Environment::now();
    placeholder.categories = categories;
    return placeholder;
}

void QORDuplicatesViewController::beginScanFromSetup() {
    scanPaths_.clear();
    for (const QORDuplicateFolderOptionPtr& option : std::as_const(folderOptions_)) {
        if (option->selected && !option->path.isEmpty()) {
            scanPaths_.append(option->path);
        }
    }
    if (scanPaths_.isEmpty()) {
        qor::SystemInteraction::shared().beep();
        return;
    }
    // The reset comes after the empty-choice check, so a beep leaves the previous snapshot and
    // selections in place.
    selectedCategoryType_.reset();
    selectedGroup_.reset();
    snapshot_.reset();
    selectedGroupKeys_.clear();
    keptPathsByGroupKey_.clear();
    showResultsScreen();
    updatePathLabel();
    applySnapshot(placeholderSnapshot({}));
    startScan();
}

void QORDuplicatesViewController::startScan() {
    if (!showingResults_) {
        return;
    }
    QORSystemInfo& engine = QORSystemInfo::shared();
    if (scanInFlight_) {
        engine.cancelDuplicateScan();
    }
    if (scanPaths_.isEmpty()) {
        return;
    }
    scanInFlight_ = true;
    keptPathsByGroupKey_.clear();
    selectedGroupKeys_.clear();
    selectedGroup_.reset();
    // A rescan carries the former categories into its placeholder; a scan begun from setup has
    // just passed an empty list.
    applySnapshot(
        placeholderSnapshot(snapshot_ ? snapshot_->categories : QList<QORDuplicateCategorySummary>()));

    // The callbacks can arrive after the screen is destroyed; the QPointer is null by then and
    // they do nothing.
    QPointer<QORDuplicatesViewController> screen(this);
    engine.scanDuplicatesInPaths(
        scanPaths_,
        [screen](const QORDuplicateSnapshot& progress) {
            // A report that no longer says scanning is dropped here, which leaves the end of the
            // scan to the result callback below.
            if (screen && progress.isScanning) {
                screen->applySnapshot(progress);
            }
        },
        [screen](const QORDuplicateSnapshot& result) {
            if (!screen) {
                return;
            }
            screen->scanInFlight_ = false;
            screen->applySnapshot(result);
        });
}

void QORDuplicatesViewController::updateInlineScanProgress() {
    const bool scanning = snapshot_ && snapshot_->isScanning;
    scanProgressSection_->setVisible(scanning);
    scanProgressSectionHeight_ = scanning ? kStripHeight : 0;
    scanProgressSection_->setFixedHeight(scanProgressSectionHeight_);
    rescanButton_->setEnabled(!scanning);
    changeButton_->setEnabled(!scanning);
    if (!scanning) {
        stopScanProgressTimer();
        displayedScanProgress_ = 0;
        scanProgressBar_->setProgress(0);
        scanProgressBar_->update();
        return;
    }
    if (!scanProgressTimer_) {
        startScanProgressTimer();
    }
    const double target = std::clamp(snapshot_->scanProgress, 0.0, 1.0);
    // Backward moves are not eased: with 0.60 shown and a placeholder at 0.01, the bar drops
    // straight to 0.01.
    if (displayedScanProgress_ > target) {
        displayedScanProgress_ = target;
    } else {
        // From 0 towards 0.5 the steps give 0.175, then 0.28875; at the eleventh the gap falls
        // below 0.005 and the value becomes 0.5.
        displayedScanProgress_ += kEasingShare * (target - displayedScanProgress_);
        if (target - displayedScanProgress_ < kSnapGap) {
            displayedScanProgress_ = target;
        }
    }
    scanStatusLabel_->setText(snapshot_->statusText.value_or(QStringLiteral("Scanning…")));
    scanProgressBar_->setProgress(displayedScanProgress_);
    scanProgressBar_->update();
}

void QORDuplicatesViewController::startScanProgressTimer() {
    stopScanProgressTimer();
    scanProgressTimer_ = qor::TimerSource::create(qor::mainQueue());
    scanProgressTimer_->setTimer(kEasingInterval, kEasingInterval, 0);
    QPointer<QORDuplicatesViewController> screen(this);
    scanProgressTimer_->setEventHandler([screen] {
        if (screen) {
            screen->tickScanProgressAnimation();
        }
    });
    scanProgressTimer_->resume();
}

void QORDuplicatesViewController::stopScanProgressTimer() {
    // The reset matters as much as the cancel, since a null pointer is how
    // updateInlineScanProgress knows that it must start a new timer.
    if (scanProgressTimer_) {
        scanProgressTimer_->cancel();
        scanProgressTimer_.reset();
    }
}

void QORDuplicatesViewController::tickScanProgressAnimation() {
    if (snapshot_ && snapshot_->isScanning) {
        updateInlineScanProgress();
    } else {
        stopScanProgressTimer();
    }
}
