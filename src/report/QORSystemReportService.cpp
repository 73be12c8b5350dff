// The façade's own part: the one instance, the progressive fetch and the complete report, each
// forwarded to the gathering.

#include "report/QORSystemReportService.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "report/MachineProbes.h"
#include "report/ProfilerCache.h"
#include "report/ReportGathering.h"

QORSystemReportService& QORSystemReportService::shared() {
    // Never destroyed: tests and late queue jobs may still reach it while the process ends.
    static QORSystemReportService* const instance = new QORSystemReportService;
    return *instance;
}

QORSystemReportService::QORSystemReportService()
    : commands_(std::make_unique<qor::CommandRunner>()),
      profiler_(std::make_unique<qor::ProfilerCache>(*commands_)),
      machine_(std::make_unique<qor::MachineProbes>(*commands_, *profiler_)),
      gathering_(std::make_unique<qor::ReportGathering>(*this, lock_)) {}

QORSystemReportService::~QORSystemReportService() = default;

bool QORSystemReportService::fetchReportProgressive(ReportUpdateHandler update, ReportCompletion completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    return gathering_->fetch(std::move(update), std::move(completion));
}

void QORSystemReportService::cancelProgressiveFetch() {
    gathering_->cancel();
    QORSystemInfo::shared().cancelReporterScan();
}

void QORSystemReportService::invalidateReportCache() {
    gathering_->forgetCompleteReport();
    cancelProgressiveFetch();
}

std::optional<QORSystemReportSnapshot> QORSystemReportService::cachedReportSnapshotIfComplete() const {
    return gathering_->completeReport();
}

bool QORSystemReportService::scanInProgress() const {
    return gathering_->scanInProgress();
}

quint64 QORSystemReportService::reportFetchGeneration() const {
    return gathering_->currentGeneration();
}

const qor::DispatchQueuePtr& QORSystemReportService::queue() const {
    return gathering_->queue();
}

void QORSystemReportService::resetForTesting() {
    invalidateReportCache();
    // Behind every job that was queued before, so that none of them still reads the cache.
    queue()->sync([this] { setCachedProfilerOutput(QString()); });
}
