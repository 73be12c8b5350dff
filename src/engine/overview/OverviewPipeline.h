#pragma once

#include "engine/core/Generation.h"
#include "engine/overview/QORSystemSnapshot.h"

#include <functional>
#include <mutex>
#include <optional>

namespace qor {

class ApplicationDiscovery;
class MachineFacts;

// The overview pipeline behind QORSystemInfo's overview operations: the fetch generation and the
// cached snapshot (both under the engine's instance lock), the snapshot job on the global utility
// queue and the live sampler on the global user-initiated queue, with the sampling baselines the
// two share under a lock of their own. The facts a snapshot holds it asks of the machine's facts
// (identity, machine state, storage) and of application discovery (the applications by size and
// their count), both given to it.
class OverviewPipeline {
public:
    using SnapshotCompletion = std::function<void(const QORSystemSnapshot&)>;
    using LiveMetricsCompletion =
        std::function<void(double cpu, double memory, double download, double upload, double activity)>;

    OverviewPipeline(MachineFacts& machine, ApplicationDiscovery& discovery, std::recursive_mutex& lock);

    // ----- The snapshot -----
    // The cached snapshot later on the main queue, or else a job that builds, stores and
    // delivers one unless it is cancelled meanwhile.
    void fetchSnapshotAsync(SnapshotCompletion completion);
    void cancelFetch() { fetchGeneration_.cancel(); }
    bool isFetchCancelled(quint64 generation) const { return fetchGeneration_.isCancelled(generation); }
    // Moves the counter on and drops the cached snapshot, in one hold of the lock.
    void invalidateCache();
    std::optional<QORSystemSnapshot> cachedSnapshotIfAvailable() const { return cachedSnapshot_.get(); }
    // A snapshot built on the caller's thread, outside the generation.
    QORSystemSnapshot fetchSnapshot();

    // ----- Live sampling -----
    void sampleLiveMetrics(LiveMetricsCompletion completion);
    // Replaces the CPU baseline; 0 on the first sample of the process.
    double currentCPUUsageFraction();
    // Replaces the network baseline; all three 0 on the first sample and with forceReset.
    void sampleNetworkThroughput(double* download, double* upload, double* activity, bool forceReset);

    // Cancels the fetch, drops the cached snapshot and forgets the sampling baselines.
    void resetForTesting();

private:
    // The job of one generation on the overview queue: the build, then the store and delivery.
    void runFetch(quint64 generation, const SnapshotCompletion& completion);
    // Builds a snapshot in the order the baselines and the shared discovery need, giving up
    // (nullopt) when cancelled() says so between the costly steps. Caller's thread.
    std::optional<QORSystemSnapshot> buildSnapshot(const std::function<bool()>& cancelled);

    // The live sampling baselines, shared by the overview job and the live sampler; each sample
    // reads and replaces its baseline as one unit under samplingLock_.
    struct SamplingBaselines {
        quint32 cpuUser = 0, cpuSystem = 0, cpuIdle = 0, cpuNice = 0;
        bool hasCPUBaseline = false;
        quint64 previousNetworkInputBytes = 0, previousNetworkOutputBytes = 0;
        double previousNetworkSampleTime = 0;
        bool hasNetworkBaseline = false;
    };

    MachineFacts& machine_;
    ApplicationDiscovery& discovery_;
    std::recursive_mutex& lock_;
    LockedGeneration fetchGeneration_{lock_};
    LockedCache<QORSystemSnapshot> cachedSnapshot_{lock_};
    std::mutex samplingLock_;
    SamplingBaselines sampling_;
};

} // namespace qor
