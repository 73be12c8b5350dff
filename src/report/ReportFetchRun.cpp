#include "report/ReportFetchRun.h"

#include "engine/activity/QORReporterSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "report/ReportFacts.h"
#include "report/ReportStages.h"

namespace qor {

ReportFetchRun::ReportFetchRun(QORSystemReportService& service, ReportGathering& gathering,
                               quint64 generation, ReportGathering::UpdateHandler update,
                               ReportGathering::Completion completion)
    : service_(service), gathering_(gathering), generation_(generation), update_(std::move(update)),
      completion_(std::move(completion)), context_(QORSystemReportService::createEmptyContext()) {}

void ReportFetchRun::start() {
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
    service_.setCachedProfilerOutput(QString());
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
        return;
    }
    deliver(service_.buildSnapshotFromContext(context_, std::nullopt), QORReportUpdateKindPartial);
}

void ReportFetchRun::instantFactsStage() {
    context_.osName = context_.sys->macOSVersionLine();
    quint64 total = 0;
    quint64 used = 0;
    quint64 available = 0;
    context_.sys->bootVolumeUsageTotal(&total, &used, &available);
    ReportStages::fillStorage(context_, total, used, available);
    ReportStages::fillMemoryAndDevices(service_, context_);
}

void ReportFetchRun::buildNumberStage() {
    ReportStages::fillBuildNumber(service_, context_);
}

void ReportFetchRun::launchAndHealthStage() {
    ReportStages::fillLaunchAndHealthFacts(service_, context_);
}

void ReportFetchRun::securityStage() {
    ReportStages::fillSecurityFacts(service_, context_);
}

void ReportFetchRun::quickWeeklyStage() {
    context_.weekly =
        std::make_shared<const QORReporterSnapshot>(context_.sys->fetchReporterSnapshotPartial());
    ReportStages::fillNetworkWeek(service_, context_);
}

void ReportFetchRun::quickApplicationsStage() {
    context_.appSignatures = service_.installedAppSignatureCountsFast();
}

void ReportFetchRun::requestFullWeeklyData() {
    auto self = shared_from_this();
    context_.sys->fetchReporterSnapshotAsync([self](const QORReporterSnapshot& snapshot) {
        self->gathering_.queue()->async([self, snapshot] { self->weeklyStep(snapshot); });
    });
}

void ReportFetchRun::weeklyStep(const QORReporterSnapshot& snapshot) {
    QOR_CHECK_ON_QUEUE(gathering_.queue());
    if (!stillCurrent()) {
        return;
    }
    context_.weekly = std::make_shared<const QORReporterSnapshot>(snapshot);
    ReportStages::fillNetworkWeek(service_, context_);
    const bool complete = !snapshot.isPartial;
    std::optional<QString> chipHint;
    if (complete) {
        service_.loadProfilerCacheIfNeeded();
        chipHint = service_.profilerValueForKey(QStringLiteral("Chip")).trimmed();
        context_.diskHealth = service_.diskHealthInfo();
        context_.appSignatures = service_.installedAppSignatureCounts();
    }
    const QORSystemReportSnapshot report = service_.buildSnapshotFromContext(context_, chipHint);
    if (!complete) {
        deliver(report, QORReportUpdateKindPartial);
        return;
    }
    service_.persistBootMetrics(context_.bootMetrics);
    deliver(report, QORReportUpdateKindFinal);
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
