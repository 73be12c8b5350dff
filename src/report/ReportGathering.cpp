/*
 * Starts and cancels fetches and also builds reports without one. A fetch takes the running flag
 * and a new generation together, then hands the work to a run that lives on the serial queue and
 * calls back here to deliver, store and finish. Cancelling moves the generation on without waiting
 * for the old run, which then can no longer clear the flag. The synchronous report and the
 * overview prefill use the same queue with contexts of their own, and neither stores its result.
 */
#include "report/ReportGathering.h"

#include "engine/activity/QORReporterSnapshot.h"
#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "report/ProfilerCache.h"
#include "report/QORReportContext.h"
#include "report/ReportAssembly.h"
#include "report/ReportFetchRun.h"
#include "report/ReportStages.h"

namespace qor {

// generation_ and completeReport_ are built on lock_, so lock_ must stay declared before them. The
// mutex is recursive, which lets methods here use generation_ while they already hold it.
ReportGathering::ReportGathering(std::recursive_mutex& lock, QORSystemInfo& engine, ProfilerCache& profiler,
                                 ReportStages& stages, ReportAssembly& assembly)
    : lock_(lock), engine_(engine), profiler_(profiler), stages_(stages), assembly_(assembly),
      queue_(makeSerialQueue(QStringLiteral("rez.aderurivozad.systemreport"),
                             globalQueue(QualityOfService::Utility))) {}

bool ReportGathering::fetch(UpdateHandler update, Completion completion) {
    quint64 generation = 0;
    {
        std::lock_guard guard(lock_);
        // The flag is tested and set under one guard with the new generation, so two callers
        // cannot both start a fetch. On false, neither handler is called.
        if (scanInProgress_) {
            return false;
        }
        scanInProgress_ = true;
        generation = generation_.start();
    }
    std::make_shared<ReportFetchRun>(*this, engine_, profiler_, stages_, assembly_, generation,
                                     std::move(update), std::move(completion))
        ->start();
    return true;
}

// The flag is cleared at once, so a new fetch may start while a job of the old one is still
// queued; that job stops at its own generation test. The guard ends before the engine is called,
// so this method does not hold the lock during that call.
void ReportGathering::cancel() {
    {
        std::lock_guard guard(lock_);
        generation_.cancel();
        scanInProgress_ = false;
    }
    engine_.cancelReporterScan();
}

void ReportGathering::invalidate() {
    completeReport_.clear();
    cancel();
}

std::optional<QORSystemReportSnapshot> ReportGathering::completeReport() const {
    return completeReport_.get();
}

void ReportGathering::storeCompleteReport(const QORSystemReportSnapshot& report) {
    completeReport_.set(report);
}

bool ReportGathering::scanInProgress() const {
    std::lock_guard guard(lock_);
    return scanInProgress_;
}

QORSystemReportSnapshot ReportGathering::buildReport() {
    // Gathered on the service queue, where alone the profiler cache is read and written, so that
    // a fetch running meanwhile never shares it with another thread; the caller waits.
    QORSystemReportSnapshot report;
    // Calling this from a job of the same serial queue would deadlock, the job waiting for itself.
    // Capturing the local by reference works because sync() returns only after the block has run.
    queue_->sync([this, &report] { report = gatherReportOnQueue(); });
    return report;
}

// Runs in one pass with no generation tests, so cancel() does not stop it. It goes straight to the
// full application census, but takes the partial weekly snapshot and leaves out the disk health
// step of a complete fetch.
QORSystemReportSnapshot ReportGathering::gatherReportOnQueue() {
    QOR_CHECK_ON_QUEUE(queue_);
    QORReportContext context = ReportAssembly::emptyContext(engine_);
    const QORSystemSnapshot overview = context.sys->fetchSnapshot();
    context.osName =
        overview.macOSVersionLine.isEmpty() ? context.sys->macOSVersionLine() : overview.macOSVersionLine;
    ReportStages::fillStorage(context, overview.storageTotalBytes, overview.storageUsedBytes,
                              overview.storageAvailableBytes);
    stages_.fillBuildNumber(context);
    stages_.fillMemory(context);
    stages_.fillLaunchAndHealthFacts(context);
    stages_.fillSecurityFacts(context);
    // Loaded before the build, because the report's sections read this cache.
    profiler_.loadIfNeeded();
    context.weekly = std::make_shared<const QORReporterSnapshot>(context.sys->fetchReporterSnapshotPartial());
    stages_.fillNetworkWeek(context);
    stages_.fillApplications(context);
    return assembly_.buildSnapshotFromContext(context, std::nullopt);
}

std::optional<QORSystemReportSnapshot>
ReportGathering::prefillFromOverview(const std::optional<QORSystemSnapshot>& overview) {
    if (!overview) {
        return std::nullopt;
    }
    QORReportContext context = ReportAssembly::emptyContext(engine_);
    context.osName =
        overview->macOSVersionLine.isEmpty() ? context.sys->macOSVersionLine() : overview->macOSVersionLine;
    ReportStages::fillStorage(context, overview->storageTotalBytes, overview->storageUsedBytes,
                              overview->storageAvailableBytes);
    stages_.fillBuildNumber(context);
    stages_.fillMemoryAndDevices(context);
    return assembly_.buildSnapshotFromContext(context, std::nullopt);
}

void ReportGathering::prefillFromOverviewAsync(const std::optional<QORSystemSnapshot>& overview,
                                               Completion completion) {
    // Without an overview the completion is never called, so a caller must not wait for it.
    if (!overview || !completion) {
        return;
    }
    queue_->async([this, overview, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(queue_);
        const std::optional<QORSystemReportSnapshot> report = prefillFromOverview(overview);
        if (report) {
            // No generation is passed, so a prefill already queued still reaches its completion
            // after a cancel().
            deliverOnMainQueueUnchecked<QORSystemReportSnapshot>(completion, *report);
        }
    });
}

void ReportGathering::finish(quint64 generation) {
    std::lock_guard guard(lock_);
    // If fetch A is cancelled and fetch B has started, a late finish() from A finds its generation
    // cancelled and leaves the flag set for B.
    if (!generation_.isCancelled(generation)) {
        scanInProgress_ = false;
    }
}

void ReportGathering::deliver(quint64 generation, std::function<void(const QORSystemReportSnapshot&)> work,
                              const QORSystemReportSnapshot& report) {
    deliverOnMainQueue<LockedGeneration, QORSystemReportSnapshot>(generation_, generation, std::move(work),
                                                                  report);
}

void ReportGathering::resetForTesting() {
    // Cancelling first makes a queued run stop at its next test, which shortens the wait in sync()
    // below.
    invalidate();
    // Behind every job that was queued before, so that none of them still reads the cache.
    queue_->sync([this] { profiler_.setOutput(QString()); });
}

} // namespace qor
