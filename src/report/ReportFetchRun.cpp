/*
 * Carries one fetch from its first facts to the final report. Stages fill the run's one context in
 * turn, and after a stage the whole report is built again and delivered as partial. Then the
 * engine's weekly scan is requested, and its callbacks return to the service's queue as weekly
 * steps. A complete weekly snapshot adds the slower facts and gives the final report. The
 * generation is tested between steps, so a cancelled fetch stops at the next test.
 */
#include "report/ReportFetchRun.h"

#include "engine/activity/QORReporterSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "report/ProfilerCache.h"
#include "report/ReportAssembly.h"
#include "report/ReportStages.h"

namespace qor {

// The empty context is made on the thread that calls fetch(); after start() only jobs on the queue
// touch it. Later steps reach the engine through context_.sys.
ReportFetchRun::ReportFetchRun(ReportGathering& gathering, QORSystemInfo& engine, ProfilerCache& profiler,
                               ReportStages& stages, ReportAssembly& assembly, quint64 generation,
                               ReportGathering::UpdateHandler update, ReportGathering::Completion completion)
    : gathering_(gathering), profiler_(profiler), stages_(stages), assembly_(assembly),
      generation_(generation), update_(std::move(update)), completion_(std::move(completion)),
      context_(ReportAssembly::emptyContext(engine)) {}

void ReportFetchRun::start() {
    // shared_from_this() needs a shared_ptr owner, so a run must be created with make_shared. The
    // captured pointer keeps the run alive once fetch() has dropped its own.
    gathering_.queue()->async([self = shared_from_this()] { self->runStages(); });
}

bool ReportFetchRun::isCurrent() const {
    return gathering_.isCurrent(generation_);
}

bool ReportFetchRun::stillCurrent() {
    if (isCurrent()) {
        return true;
    }
    gathering_.finish(generation_);
    return false;
}

void ReportFetchRun::runStages() {
    QOR_CHECK_ON_QUEUE(gathering_.queue());
    if (!stillCurrent()) {
        return;
    }
    // Cleared here, on the service's queue, so that no stage of an older fetch still reads it.
    profiler_.setOutput(QString());
    for (auto stage : {&ReportFetchRun::instantFactsStage, &ReportFetchRun::buildNumberStage,
                       &ReportFetchRun::launchAndHealthStage, &ReportFetchRun::securityStage,
                       &ReportFetchRun::quickWeeklyStage, &ReportFetchRun::quickApplicationsStage}) {
        if (!stillCurrent()) {
            return;
        }
        runStage(stage);
    }
    // A fetch cancelled during its last stage does not start the engine's full weekly scan.
    if (stillCurrent()) {
        requestFullWeeklyData();
    }
}

void ReportFetchRun::runStage(void (ReportFetchRun::*stage)()) {
    (this->*stage)();
    // Cancelled while the stage ran: no build for a report nobody will see.
    if (!isCurrent()) {
        // No finish() is needed on this path, because runStages() tests again after the stage and
        // finishes there.
        return;
    }
    deliver(assembly_.buildSnapshotFromContext(context_, std::nullopt), QORReportUpdateKindPartial);
}

void ReportFetchRun::instantFactsStage() {
    context_.osName = context_.sys->macOSVersionLine();
    quint64 total = 0;
    quint64 used = 0;
    quint64 available = 0;
    context_.sys->bootVolumeUsageTotal(&total, &used, &available);
    ReportStages::fillStorage(context_, total, used, available);
    stages_.fillMemoryAndDevices(context_);
}

void ReportFetchRun::buildNumberStage() {
    stages_.fillBuildNumber(context_);
}

void ReportFetchRun::launchAndHealthStage() {
    stages_.fillLaunchAndHealthFacts(context_);
}

void ReportFetchRun::securityStage() {
    stages_.fillSecurityFacts(context_);
}

void ReportFetchRun::quickWeeklyStage() {
    context_.weekly =
        std::make_shared<const QORReporterSnapshot>(context_.sys->fetchReporterSnapshotPartial());
    stages_.fillNetworkWeek(context_);
}

void ReportFetchRun::quickApplicationsStage() {
    stages_.fillQuickApplications(context_);
}

void ReportFetchRun::requestFullWeeklyData() {
    auto self = shared_from_this();
    context_.sys->fetchReporterSnapshotAsync([self](const QORReporterSnapshot& snapshot) {
        // The callback receives a reference, so the queued job takes its own copy. The hop to the
        // queue keeps context_ in the hands of one job at a time.
        self->gathering_.queue()->async([self, snapshot] { self->weeklyStep(snapshot); });
    });
}

void ReportFetchRun::weeklyStep(const QORReporterSnapshot& snapshot) {
    QOR_CHECK_ON_QUEUE(gathering_.queue());
    if (!stillCurrent()) {
        return;
    }
    context_.weekly = std::make_shared<const QORReporterSnapshot>(snapshot);
    stages_.fillNetworkWeek(context_);
    // A partial snapshot gives one more partial report and returns without finish(), leaving the
    // fetch open for a later snapshot. A partial one followed by a complete one therefore delivers
    // one partial and one final report from here.
    const bool complete = !snapshot.isPartial;
    std::optional<QString> chipHint;
    if (complete) {
        // runStages() emptied the cache, so it has to be loaded before the chip is read from it.
        profiler_.loadIfNeeded();
        chipHint = profiler_.valueForKey(QStringLiteral("Chip")).trimmed();
        stages_.fillDiskHealth(context_);
        stages_.fillApplications(context_);
    }
    const QORSystemReportSnapshot report = assembly_.buildSnapshotFromContext(context_, chipHint);
    if (!complete) {
        deliver(report, QORReportUpdateKindPartial);
        return;
    }
    stages_.saveBootMetrics(context_);
    deliver(report, QORReportUpdateKindFinal);
    // A cancel noticed here keeps the report out of the store and skips the completion.
    if (!isCurrent()) {
        gathering_.finish(generation_);
        return;
    }
    gathering_.storeCompleteReport(report);
    // Finished before the completion is posted, so that whoever it reaches finds no fetch in
    // progress and may start the next one.
    gathering_.finish(generation_);
    deliverCompletion(report);
}

void ReportFetchRun::deliver(const QORSystemReportSnapshot& report, QORReportUpdateKind kind) {
    if (!update_ || !isCurrent()) {
        return;
    }
    // The wrapper adds the kind to the one-argument form that the gathering posts. It holds a copy
    // of the handler, not the run.
    ReportGathering::UpdateHandler update = update_;
    gathering_.deliver(
        generation_, [update, kind](const QORSystemReportSnapshot& delivered) { update(delivered, kind); },
        report);
}

void ReportFetchRun::deliverCompletion(const QORSystemReportSnapshot& report) {
    if (!completion_) {
        return;
    }
    gathering_.deliver(generation_, completion_, report);
}

} // namespace qor
