// The application inventory of the pipeline: its queue, counter and caches, the inventory
// snapshots and the jobs that start the passes. The passes themselves are AppInventory.cpp's.

#include "engine/apps/AppInventoryPipeline.h"

#include "engine/apps/AppInventory.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/sysinfo/FolderAccess.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/environment/Environment.h"

#include <algorithm>

// The folder helpers, the discovery, the overview and the lock are held by reference and must
// outlive the pipeline. The lock is recursive because methods that hold it call others that take
// it again. It is declared before the counter and the caches, which are built from it.
qor::AppInventoryPipeline::AppInventoryPipeline(const FolderAccess& folders, ApplicationDiscovery& discovery,
                                                OverviewPipeline& overview, std::recursive_mutex& lock)
    : folders_(folders), discovery_(discovery), overview_(overview), lock_(lock),
      queue_(makeSerialQueue(QStringLiteral("rez.aderurivozad.appinventory"),
                             globalQueue(QualityOfService::Utility))) {}

// With the snapshot gone, a metadata or size pass still running changes its records but no longer
// the cache, since a refresh needs a complete snapshot to replace.
void qor::AppInventoryPipeline::invalidateAppInventoryCache() {
    // Leaves the counter alone: a running inventory job goes on and stores its result.
    std::lock_guard guard(lock_);
    discovery_.invalidate();
    cachedAppInventorySnapshot_.clear();
    cachedRelatedPathScanIndex_.clear();
}

void qor::AppInventoryPipeline::resetForTesting() {
    // Cancelled before the caches are dropped, so that a running pass stops at its next test.
    scanGeneration_.cancel();
    invalidateAppInventoryCache();
}

QORAppInventorySnapshot qor::AppInventoryPipeline::inventorySnapshotWithApps(const QORInstalledAppList& apps,
                                                                             quint64 scannedCount,
                                                                             quint64 totalCount,
                                                                             const QString& statusText,
                                                                             bool isComplete) {
    QORAppInventorySnapshot snapshot;
    snapshot.apps = apps;
    snapshot.scannedCount = scannedCount;
    snapshot.totalCount = totalCount;
    snapshot.statusText = statusText;
    snapshot.isComplete = isComplete;
    // Only a default: callers whose sizes are still being measured set it back to false
    // afterwards.
    snapshot.isSizeCalculationComplete = isComplete;
    if (isComplete) {
        snapshot.scanDate = qor::Environment::now();
    }
    // With 17 of 40 scanned this gives 0.425; an empty inventory gives 0 and not a division by
    // zero.
    snapshot.progress =
        totalCount == 0 ? 0 : static_cast<double>(scannedCount) / static_cast<double>(totalCount);
    for (const QORInstalledAppRecordPtr& app : apps) {
        const quint64 total = app->totalSizeBytes();
        // A record whose total is still 0 counts with its bundle size, so totals of 370 and 0 with
        // a bundle of 120 behind the second add up to 490.
        snapshot.totalBytes += total != 0 ? total : app->bundleSizeBytes();
    }
    return snapshot;
}

void qor::AppInventoryPipeline::scanInstalledApplicationsWithProgress(Handler progress, Handler completion) {
    if (!completion) {
        return;
    }
    // A complete snapshot is enough even while its sizes are unfinished; no new discovery is
    // started for it.
    if (const auto cached = cachedAppInventorySnapshotIfComplete()) {
        qor::deliverOnMainQueueUnchecked(progress, *cached);
        qor::mainQueue()->async([this, completion = std::move(completion), cached = *cached] {
            QOR_CHECK_ON_MAIN_QUEUE();
            completion(cached);
            // Tests the copy that was delivered. The resume reads the cache again, so sizing that
            // finished in the meantime is not repeated.
            if (!cached.isSizeCalculationComplete) {
                resumeAppInventorySizeCalculationIfNeeded();
            }
        });
        return;
    }
    // Taken before the job is queued, so a cancel can also reach a scan that is still waiting;
    // runDiscovery tests the number first.
    const quint64 generation = scanGeneration_.start();
    // Gives the caller a status while the job waits its turn. It has to come before the handler is
    // moved into the job below.
    qor::deliverOnMainQueueUnchecked(
        progress, inventorySnapshotWithApps({}, 0, 0, QStringLiteral("Discovering applications…"), false));
    queue_->async([this, generation, progress = std::move(progress), completion = std::move(completion)] {
        qor::AppInventory(*this).runDiscovery(generation, progress, completion);
    });
}

std::optional<QORAppInventorySnapshot>
qor::AppInventoryPipeline::cachedAppInventorySnapshotIfComplete() const {
    std::lock_guard guard(lock_);
    auto cached = cachedAppInventorySnapshot_.get();
    if (cached && cached->isComplete) {
        return cached;
    }
    return std::nullopt;
}

// Needs no earlier snapshot, unlike the two updates below, which do nothing until a complete one
// has been stored.
void qor::AppInventoryPipeline::storeCachedAppInventorySnapshot(const QORAppInventorySnapshot& snapshot) {
    cachedAppInventorySnapshot_.set(snapshot);
}

void qor::AppInventoryPipeline::updateCachedAppInventoryWithApps(const QORInstalledAppList& apps) {
    // Held from the read to the write. Otherwise an invalidation between the two would be undone
    // by storing the new snapshot.
    std::lock_guard guard(lock_);
    const auto cached = cachedAppInventorySnapshotIfComplete();
    if (!cached) {
        return;
    }
    const auto count = static_cast<quint64>(apps.size());
    QORAppInventorySnapshot snapshot =
        inventorySnapshotWithApps(apps, count, count, QStringLiteral("Scan complete"), true);
    // The builder stamped the present time; the date of the scan that found the applications is
    // kept instead.
    if (cached->scanDate) {
        snapshot.scanDate = cached->scanDate;
    }
    cachedAppInventorySnapshot_.set(std::move(snapshot));
}

// The snapshot stays complete throughout, as the list itself is; only the size flag and the
// progress move. The scanned count is the number of sizes computed, so 10 of 25 shows as 0.4.
void qor::AppInventoryPipeline::refreshCachedAppInventoryAfterMetadataUpdate(const QORInstalledAppList& apps,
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

void qor::AppInventoryPipeline::enrichAppInventoryMetadataInBackground(const QORInstalledAppList& apps,
                                                                       quint64 generation) {
    // Queued even though discovery calls this from the same queue, so jobs already waiting there
    // run before the long metadata pass.
    queue_->async([this, apps, generation] { qor::AppInventory(*this).runMetadataPass(apps, generation); });
}

// Runs the pass at once on the calling thread, so it must be called on the inventory queue, which
// runSizePass checks.
void qor::AppInventoryPipeline::enrichAppInventorySizesInBackground(const QORInstalledAppList& apps,
                                                                    quint64 generation) {
    qor::AppInventory(*this).runSizePass(apps, generation);
}

void qor::AppInventoryPipeline::resumeAppInventorySizeCalculationIfNeeded() {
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
    // Can happen when the last sizes came from loadBundleSizeForApp, which fills records but
    // leaves the snapshot alone. An empty inventory also counts as finished. Only the cached flags
    // and status change then, and no pass is queued.
    if (finished) {
        const auto count = static_cast<quint64>(cached->apps.size());
        refreshCachedAppInventoryAfterMetadataUpdate(cached->apps, QStringLiteral("Scan complete"), true,
                                                     count);
        return;
    }
    // The pass needs a number of its own, because the one it continues may have been cancelled.
    const quint64 generation = scanGeneration_.start();
    queue_->async(
        [this, apps = cached->apps, generation] { qor::AppInventory(*this).runResume(apps, generation); });
}

void qor::AppInventoryPipeline::loadBundleSizeForApp(const QORInstalledAppRecordPtr& app,
                                                     std::function<void()> completion) {
    // The completion goes through the main queue in every case, also for a null app or a known
    // size, so it does not run inside the caller's own call. An empty one is left out.
    const auto finish = [completion = std::move(completion)] {
        if (completion) {
            qor::mainQueue()->async(completion);
        }
    };
    if (!app || app->bundleSizeBytes() != 0) {
        finish();
        return;
    }
    // Sharing the serial queue with the size pass keeps the two from writing a record's sizes at
    // the same time. No generation is involved, so cancelling the scan does not stop this job.
    queue_->async([this, app, finish] {
        qor::AppInventory::applyBundleSize(*app, folders_.directorySizeAtPath(app->bundlePath()));
        finish();
    });
}
