// The overview pipeline (one cached picture of the machine, built on the global utility queue and
// delivered on the main queue) and the live sampler behind the Overview screen's gauges.

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"

namespace {

// The queue the overview jobs run on.
qor::DispatchQueuePtr overviewQueue() {
    return qor::globalQueue(qor::QualityOfService::Utility);
}

// The queue the live samples are taken on.
qor::DispatchQueuePtr liveSampleQueue() {
    return qor::globalQueue(qor::QualityOfService::UserInitiated);
}

// Builds a snapshot in the order the baselines and the shared discovery need. Between the costly
// steps it asks whether the job was cancelled and then gives up (nullopt). Caller's thread.
std::optional<QORSystemSnapshot> buildSnapshot(QORSystemInfo& info, const std::function<bool()>& cancelled) {
    QORSystemSnapshot snapshot;
    // The identity starts the system profiler up to three times.
    snapshot.machineTitle = info.machineTitle();
    snapshot.specsLine = info.specsLine();
    snapshot.macOSVersionLine = info.macOSVersionLine();
    snapshot.uptimeText = info.uptimeText();
    if (cancelled()) {
        return std::nullopt;
    }
    snapshot.batteryText = info.batteryTextHasBattery(&snapshot.hasBattery);
    info.populateStorageMetrics(snapshot);
    info.populateMemoryMetrics(snapshot);
    snapshot.cpuCoreCount = info.cpuCoreCount();
    snapshot.cpuUsageFraction = info.currentCPUUsageFraction();
    snapshot.networkInterfaceName = info.primaryNetworkInterfaceName();
    // Restarts the network baseline now, so the next live sample measures from this snapshot.
    info.sampleNetworkThroughputIntoDownload(nullptr, nullptr, nullptr, /*forceReset=*/true);
    snapshot.networkDownloadMBps = 0;
    snapshot.networkUploadMBps = 0;
    snapshot.networkActivityFraction = 0;
    if (cancelled()) {
        return std::nullopt;
    }
    // Measures the application folders and the home media and document folders.
    snapshot.storageCategories =
        info.storageCategoriesForUsedBytes(snapshot.storageUsedBytes, snapshot.storageTotalBytes);
    if (cancelled()) {
        return std::nullopt;
    }
    // Discovery runs (or is served from its cache) once; the count reuses it.
    snapshot.topApps = info.topApplicationsBySize(5);
    snapshot.installedAppCount = info.installedApplicationCount();
    return snapshot;
}

} // namespace

void QORSystemInfo::fetchSnapshotAsync(SnapshotCompletion completion) {
    if (!completion) {
        return;
    }
    if (auto cached = cachedOverviewSnapshotIfAvailable()) {
        // Always later, on the main queue, even for a caller on the main queue.
        qor::deliverOnMainQueueUnchecked<QORSystemSnapshot>(std::move(completion), std::move(*cached));
        return;
    }
    const quint64 generation = overviewFetchGeneration_.start();
    overviewQueue()->async([this, generation, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(overviewQueue());
        if (isOverviewFetchCancelled(generation)) {
            return;
        }
        std::optional<QORSystemSnapshot> snapshot;
        QORPermissionChecker::performWithGrantedHomeFolderAccess([&] {
            if (!isOverviewFetchCancelled(generation)) {
                snapshot =
                    buildSnapshot(*this, [this, generation] { return isOverviewFetchCancelled(generation); });
            }
        });
        {
            // The test and the store in one hold, so that an invalidation cannot slip in between.
            std::lock_guard guard(lock_);
            if (!snapshot || isOverviewFetchCancelled(generation)) {
                return;
            }
            cachedOverviewSnapshot_.set(*snapshot);
        }
        qor::deliverOnMainQueue<qor::LockedGeneration, QORSystemSnapshot>(
            overviewFetchGeneration_, generation, completion, std::move(*snapshot));
    });
}

void QORSystemInfo::cancelOverviewSnapshotFetch() {
    overviewFetchGeneration_.cancel();
}

bool QORSystemInfo::isOverviewFetchCancelled(quint64 generation) const {
    return overviewFetchGeneration_.isCancelled(generation);
}

void QORSystemInfo::invalidateOverviewCache() {
    std::lock_guard guard(lock_);
    overviewFetchGeneration_.cancel();
    cachedOverviewSnapshot_.clear();
}

std::optional<QORSystemSnapshot> QORSystemInfo::cachedOverviewSnapshotIfAvailable() const {
    return cachedOverviewSnapshot_.get();
}

QORSystemSnapshot QORSystemInfo::fetchSnapshot() {
    return *buildSnapshot(*this, [] { return false; });
}

void QORSystemInfo::sampleLiveMetricsWithCompletion(LiveMetricsCompletion completion) {
    liveSampleQueue()->async([this, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(liveSampleQueue());
        // Taken even without a completion: the baselines move on either way.
        const double cpu = currentCPUUsageFraction();
        const double memory = currentMemoryUsageFraction();
        double download = 0;
        double upload = 0;
        double activity = 0;
        sampleNetworkThroughputIntoDownload(&download, &upload, &activity, /*forceReset=*/false);
        if (!completion) {
            return;
        }
        qor::mainQueue()->async([completion, cpu, memory, download, upload, activity] {
            QOR_CHECK_ON_MAIN_QUEUE();
            completion(cpu, memory, download, upload, activity);
        });
    });
}
