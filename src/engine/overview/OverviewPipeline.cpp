// The overview pipeline (one cached picture of the machine, built on the global utility queue and
// delivered on the main queue) and the live sampler behind the Overview screen's gauges.

#include "engine/overview/OverviewPipeline.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/sysinfo/MachineFacts.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/environment/Environment.h"
#include "platform/host/CpuTicks.h"

#include <algorithm>

namespace qor {

namespace {

// The queue the overview jobs run on.
DispatchQueuePtr overviewQueue() {
    return globalQueue(QualityOfService::Utility);
}

// The queue the live samples are taken on.
DispatchQueuePtr liveSampleQueue() {
    return globalQueue(QualityOfService::UserInitiated);
}

} // namespace

OverviewPipeline::OverviewPipeline(MachineFacts& machine, ApplicationDiscovery& discovery,
                                   std::recursive_mutex& lock)
    : machine_(machine), discovery_(discovery), lock_(lock) {}

void OverviewPipeline::resetForTesting() {
    invalidateCache();
    std::lock_guard sampling(samplingLock_);
    sampling_ = SamplingBaselines{};
}

// ----- The snapshot -----

void OverviewPipeline::fetchSnapshotAsync(SnapshotCompletion completion) {
    if (!completion) {
        return;
    }
    if (auto cached = cachedSnapshotIfAvailable()) {
        // Always later, on the main queue, even for a caller on the main queue.
        deliverOnMainQueueUnchecked<QORSystemSnapshot>(std::move(completion), std::move(*cached));
        return;
    }
    const quint64 generation = fetchGeneration_.start();
    overviewQueue()->async([this, generation, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(overviewQueue());
        runFetch(generation, completion);
    });
}

void OverviewPipeline::runFetch(quint64 generation, const SnapshotCompletion& completion) {
    if (isFetchCancelled(generation)) {
        return;
    }
    std::optional<QORSystemSnapshot> snapshot;
    QORPermissionChecker::performWithGrantedHomeFolderAccess([&] {
        if (!isFetchCancelled(generation)) {
            snapshot = buildSnapshot([this, generation] { return isFetchCancelled(generation); });
        }
    });
    {
        // The test and the store in one hold, so that an invalidation cannot slip in between.
        std::lock_guard guard(lock_);
        if (!snapshot || isFetchCancelled(generation)) {
            return;
        }
        cachedSnapshot_.set(*snapshot);
    }
    deliverOnMainQueue<LockedGeneration, QORSystemSnapshot>(fetchGeneration_, generation, completion,
                                                            std::move(*snapshot));
}

void OverviewPipeline::invalidateCache() {
    std::lock_guard guard(lock_);
    fetchGeneration_.cancel();
    cachedSnapshot_.clear();
}

QORSystemSnapshot OverviewPipeline::fetchSnapshot() {
    return *buildSnapshot([] { return false; });
}

std::optional<QORSystemSnapshot> OverviewPipeline::buildSnapshot(const std::function<bool()>& cancelled) {
    QORSystemSnapshot snapshot;
    // The identity starts the system profiler up to three times.
    snapshot.machineTitle = machine_.machineTitle();
    snapshot.specsLine = machine_.specsLine();
    snapshot.macOSVersionLine = machine_.macOSVersionLine();
    snapshot.uptimeText = machine_.uptimeText();
    if (cancelled()) {
        return std::nullopt;
    }
    snapshot.batteryText = machine_.batteryTextHasBattery(&snapshot.hasBattery);
    machine_.populateStorageMetrics(snapshot);
    machine_.populateMemoryMetrics(snapshot);
    snapshot.cpuCoreCount = machine_.cpuCoreCount();
    snapshot.cpuUsageFraction = currentCPUUsageFraction();
    snapshot.networkInterfaceName = machine_.primaryNetworkInterfaceName();
    // Restarts the network baseline now, so the next live sample measures from this snapshot.
    sampleNetworkThroughput(nullptr, nullptr, nullptr, /*forceReset=*/true);
    snapshot.networkDownloadMBps = 0;
    snapshot.networkUploadMBps = 0;
    snapshot.networkActivityFraction = 0;
    if (cancelled()) {
        return std::nullopt;
    }
    // Measures the application folders and the home media and document folders.
    snapshot.storageCategories =
        machine_.storageCategoriesForUsedBytes(snapshot.storageUsedBytes, snapshot.storageTotalBytes);
    if (cancelled()) {
        return std::nullopt;
    }
    // Discovery runs (or is served from its cache) once; the count reuses it.
    snapshot.topApps = discovery_.topApplicationsBySize(5);
    snapshot.installedAppCount = discovery_.installedApplicationCount();
    return snapshot;
}

// ----- Live sampling -----

void OverviewPipeline::sampleLiveMetrics(LiveMetricsCompletion completion) {
    liveSampleQueue()->async([this, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(liveSampleQueue());
        // Taken even without a completion: the baselines move on either way.
        const double cpu = currentCPUUsageFraction();
        const double memory = machine_.currentMemoryUsageFraction();
        double download = 0;
        double upload = 0;
        double activity = 0;
        sampleNetworkThroughput(&download, &upload, &activity, /*forceReset=*/false);
        if (!completion) {
            return;
        }
        mainQueue()->async([completion, cpu, memory, download, upload, activity] {
            QOR_CHECK_ON_MAIN_QUEUE();
            completion(cpu, memory, download, upload, activity);
        });
    });
}

double OverviewPipeline::currentCPUUsageFraction() {
    // Read, compared and replaced as one unit, so that the overview job and the live sampler
    // never see each other's baseline half written.
    std::lock_guard guard(samplingLock_);
    const host::CpuTicks ticks = host::cpuTicksOfAllProcessors().value_or(host::CpuTicks{});
    SamplingBaselines& s = sampling_;
    if (!s.hasCPUBaseline) {
        s.cpuUser = ticks.user;
        s.cpuSystem = ticks.system;
        s.cpuIdle = ticks.idle;
        s.cpuNice = ticks.nice;
        s.hasCPUBaseline = true;
        return 0;
    }
    // Differences modulo 2^32: the totals wrap.
    const quint32 user = ticks.user - s.cpuUser;
    const quint32 system = ticks.system - s.cpuSystem;
    const quint32 idle = ticks.idle - s.cpuIdle;
    const quint32 nice = ticks.nice - s.cpuNice;
    s.cpuUser = ticks.user;
    s.cpuSystem = ticks.system;
    s.cpuIdle = ticks.idle;
    s.cpuNice = ticks.nice;
    const double busy = static_cast<double>(user) + static_cast<double>(system) + static_cast<double>(nice);
    const double all = busy + static_cast<double>(idle);
    return all == 0 ? 0 : std::min(1.0, busy / all);
}

void OverviewPipeline::sampleNetworkThroughput(double* download, double* upload, double* activity,
                                               bool forceReset) {
    double downloadRate = 0;
    double uploadRate = 0;
    double activityFraction = 0;
    {
        // The counters and the time are read under the lock too, so that baselines only move
        // forward when the overview job and the live sampler sample at the same moment.
        std::lock_guard guard(samplingLock_);
        quint64 input = 0;
        quint64 output = 0;
        machine_.networkByteCounts(&input, &output);
        const double now = Environment::clock()->absoluteTime();
        SamplingBaselines& s = sampling_;
        if (!forceReset && s.hasNetworkBaseline) {
            const double elapsed = std::max(0.05, now - s.previousNetworkSampleTime);
            const quint64 received =
                input >= s.previousNetworkInputBytes ? input - s.previousNetworkInputBytes : 0;
            const quint64 sent =
                output >= s.previousNetworkOutputBytes ? output - s.previousNetworkOutputBytes : 0;
            downloadRate = static_cast<double>(received) / elapsed / 1048576.0;
            uploadRate = static_cast<double>(sent) / elapsed / 1048576.0;
            activityFraction = std::min(1.0, (downloadRate + uploadRate) / 100.0);
        }
        s.previousNetworkInputBytes = input;
        s.previousNetworkOutputBytes = output;
        s.previousNetworkSampleTime = now;
        s.hasNetworkBaseline = true;
    }
    if (download != nullptr) {
        *download = downloadRate;
    }
    if (upload != nullptr) {
        *upload = uploadRate;
    }
    if (activity != nullptr) {
        *activity = activityFraction;
    }
}

} // namespace qor
