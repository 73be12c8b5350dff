// The public operations of the application inventory. The pipeline's steps are in
// AppInventory.cpp; the readers and labels of one bundle in QORSystemInfoAppMetadata.cpp.

#include "engine/apps/AppInventory.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/environment/Environment.h"

#include <algorithm>

QORAppInventorySnapshot QORSystemInfo::inventorySnapshotWithApps(const QORInstalledAppList& apps,
                                                                 quint64 scannedCount, quint64 totalCount,
                                                                 const QString& statusText, bool isComplete) {
    QORAppInventorySnapshot snapshot;
    snapshot.apps = apps;
    snapshot.scannedCount = scannedCount;
    snapshot.totalCount = totalCount;
    snapshot.statusText = statusText;
    snapshot.isComplete = isComplete;
    snapshot.isSizeCalculationComplete = isComplete;
    if (isComplete) {
        snapshot.scanDate = qor::Environment::now();
    }
    snapshot.progress =
        totalCount == 0 ? 0 : static_cast<double>(scannedCount) / static_cast<double>(totalCount);
    for (const QORInstalledAppRecordPtr& app : apps) {
        const quint64 total = app->totalSizeBytes();
        snapshot.totalBytes += total != 0 ? total : app->bundleSizeBytes();
    }
    return snapshot;
}

void QORSystemInfo::scanInstalledApplicationsWithProgress(AppInventoryHandler progress,
                                                          AppInventoryHandler completion) {
    if (!completion) {
        return;
    }
    if (const auto cached = cachedAppInventorySnapshotIfComplete()) {
        qor::deliverOnMainQueueUnchecked(progress, *cached);
        qor::mainQueue()->async([this, completion = std::move(completion), cached = *cached] {
            QOR_CHECK_ON_MAIN_QUEUE();
            completion(cached);
            if (!cached.isSizeCalculationComplete) {
                resumeAppInventorySizeCalculationIfNeeded();
            }
        });
        return;
    }
    const quint64 generation = appInventoryScanGeneration_.start();
    qor::deliverOnMainQueueUnchecked(
        progress, inventorySnapshotWithApps({}, 0, 0, QStringLiteral("Discovering applications…"), false));
    appInventoryQueue_->async(
        [this, generation, progress = std::move(progress), completion = std::move(completion)] {
            qor::AppInventory(*this).runDiscovery(generation, progress, completion);
        });
}

std::optional<QORAppInventorySnapshot> QORSystemInfo::cachedAppInventorySnapshotIfComplete() const {
    std::lock_guard guard(lock_);
    auto cached = cachedAppInventorySnapshot_.get();
    if (cached && cached->isComplete) {
        return cached;
    }
    return std::nullopt;
}

void QORSystemInfo::storeCachedAppInventorySnapshot(const QORAppInventorySnapshot& snapshot) {
    cachedAppInventorySnapshot_.set(snapshot);
}

void QORSystemInfo::updateCachedAppInventoryWithApps(const QORInstalledAppList& apps) {
    std::lock_guard guard(lock_);
    const auto cached = cachedAppInventorySnapshotIfComplete();
    if (!cached) {
        return;
    }
    const auto count = static_cast<quint64>(apps.size());
    QORAppInventorySnapshot snapshot =
        inventorySnapshotWithApps(apps, count, count, QStringLiteral("Scan complete"), true);
    if (cached->scanDate) {
        snapshot.scanDate = cached->scanDate;
    }
    cachedAppInventorySnapshot_.set(std::move(snapshot));
}

void QORSystemInfo::refreshCachedAppInventoryAfterMetadataUpdate(const QORInstalledAppList& apps,
                                                                 const QString& statusText,
                                                                 bool isSizeCalculationComplete,
                                                                 quint64 scannedCount) {
    std::lock_guard guard(lock_);
    const auto cached = cachedAppInventorySnapshotIfComplete();
    if (!cached) {
        return;
    }
    QORAppInventorySnapshot snapshot =
        inventorySnapshotWithApps(apps, scannedCount, static_cast<quint64>(apps.size()), statusText, true);
    snapshot.isSizeCalculationComplete = isSizeCalculationComplete;
    if (cached->scanDate) {
        snapshot.scanDate = cached->scanDate;
    }
    cachedAppInventorySnapshot_.set(std::move(snapshot));
}

void QORSystemInfo::enrichAppInventoryMetadataInBackground(const QORInstalledAppList& apps,
                                                           quint64 generation) {
    appInventoryQueue_->async(
        [this, apps, generation] { qor::AppInventory(*this).runMetadataPass(apps, generation); });
}

void QORSystemInfo::enrichAppInventorySizesInBackground(const QORInstalledAppList& apps, quint64 generation) {
    qor::AppInventory(*this).runSizePass(apps, generation);
}

void QORSystemInfo::resumeAppInventorySizeCalculationIfNeeded() {
    const auto cached = cachedAppInventorySnapshotIfComplete();
    if (!cached || cached->isSizeCalculationComplete) {
        return;
    }
    // Records that a cancelled metadata pass did not reach are finished before they are sized,
    // so nothing stays without its last-opened date, architecture or icon.
    const bool finished =
        std::all_of(cached->apps.cbegin(), cached->apps.cend(), [](const QORInstalledAppRecordPtr& app) {
            return app->bundleSizeBytes() != 0 && app->displayMetadataLoaded();
        });
    if (finished) {
        const auto count = static_cast<quint64>(cached->apps.size());
        refreshCachedAppInventoryAfterMetadataUpdate(cached->apps, QStringLiteral("Scan complete"), true,
                                                     count);
        return;
    }
    const quint64 generation = appInventoryScanGeneration_.start();
    appInventoryQueue_->async(
        [this, apps = cached->apps, generation] { qor::AppInventory(*this).runResume(apps, generation); });
}

void QORSystemInfo::loadBundleSizeForApp(const QORInstalledAppRecordPtr& app,
                                         std::function<void()> completion) {
    const auto finish = [completion = std::move(completion)] {
        if (completion) {
            qor::mainQueue()->async(completion);
        }
    };
    if (!app || app->bundleSizeBytes() != 0) {
        finish();
        return;
    }
    appInventoryQueue_->async([this, app, finish] {
        qor::AppInventory::applyBundleSize(*app, directorySizeAtPath(app->bundlePath()));
        finish();
    });
}
