// The façade's own part: the one instance, the progressive fetch and the complete report, each
// forwarded to the gathering.

#include "report/QORSystemReportService.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "report/AppCensus.h"
#include "report/BootMetricsFile.h"
#include "report/DeviceProbes.h"
#include "report/DiagnosticProbes.h"
#include "report/DiskProbes.h"
#include "report/LaunchProbes.h"
#include "report/MachineProbes.h"
#include "report/MemoryProbes.h"
#include "report/NetworkProbes.h"
#include "report/ProfilerCache.h"
#include "report/ReportGathering.h"
#include "report/ReportSections.h"

QORSystemReportService& QORSystemReportService::shared() {
    // Never destroyed: tests and late queue jobs may still reach it while the process ends.
    static QORSystemReportService* const instance = new QORSystemReportService(QORSystemInfo::shared());
    return *instance;
}

QORSystemReportService::QORSystemReportService(QORSystemInfo& engine) {
    // Each object after the ones it takes.
    commands_ = std::make_unique<qor::CommandRunner>();
    profiler_ = std::make_unique<qor::ProfilerCache>(*commands_);
    machine_ = std::make_unique<qor::MachineProbes>(*commands_, *profiler_);
    launch_ = std::make_unique<qor::LaunchProbes>(*commands_);
    bootMetricsFile_ = std::make_unique<qor::BootMetricsFile>();
    network_ = std::make_unique<qor::NetworkProbes>(engine);
    apps_ = std::make_unique<qor::AppCensus>(engine);
    memory_ = std::make_unique<qor::MemoryProbes>();
    disks_ = std::make_unique<qor::DiskProbes>(*commands_);
    devices_ = std::make_unique<qor::DeviceProbes>(*commands_, *disks_);
    diagnostics_ = std::make_unique<qor::DiagnosticProbes>(*commands_, *disks_);
    sections_ = std::make_unique<qor::ReportSections>(*machine_, *launch_, *disks_, *diagnostics_);
    gathering_ = std::make_unique<qor::ReportGathering>(*this, lock_);
}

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
