// The façade's overview and live sampling operations: each one hands over to the overview
// pipeline.

#include "engine/overview/OverviewPipeline.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"

// Hands snapshot and live sampling requests to overview_, adding a main-queue check to the two
// operations that take a completion. The others carry no such check, and the building and sampling
// ones work on the caller's thread.
void QORSystemInfo::fetchSnapshotAsync(SnapshotCompletion completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    overview_->fetchSnapshotAsync(std::move(completion));
}

void QORSystemInfo::cancelOverviewSnapshotFetch() {
    overview_->cancelFetch();
}

bool QORSystemInfo::isOverviewFetchCancelled(quint64 generation) const {
    return overview_->isFetchCancelled(generation);
}

void QORSystemInfo::invalidateOverviewCache() {
    overview_->invalidateCache();
}

std::optional<QORSystemSnapshot> QORSystemInfo::cachedOverviewSnapshotIfAvailable() const {
    return overview_->cachedSnapshotIfAvailable();
}

// Builds afresh on every call, neither reading nor filling the cache. It still replaces the CPU
// and network baselines, so the next live sample measures from here.
QORSystemSnapshot QORSystemInfo::fetchSnapshot() {
    return overview_->fetchSnapshot();
}

void QORSystemInfo::sampleLiveMetricsWithCompletion(LiveMetricsCompletion completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    overview_->sampleLiveMetrics(std::move(completion));
}

double QORSystemInfo::currentCPUUsageFraction() {
    return overview_->currentCPUUsageFraction();
}

void QORSystemInfo::sampleNetworkThroughputIntoDownload(double* download, double* upload, double* activity,
                                                        bool forceReset) {
    overview_->sampleNetworkThroughput(download, upload, activity, forceReset);
}
