// The façade's own part: the one instance, which makes the report's objects, the progressive
// fetch, the complete report and the building of a report, each forwarded to the gathering or
// the assembly.

#include "report/QORSystemReportService.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "engine/utilities/QORUtilitiesManager.h"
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
#include "report/QORReportContext.h"
#include "report/QORReportRecords.h"
#include "report/ReportAssembly.h"
#include "report/ReportGathering.h"
#include "report/ReportSections.h"
#include "report/ReportStages.h"

// The first caller constructs the service; the language runs this static initialisation once, even
// when several threads arrive together.
QORSystemReportService& QORSystemReportService::shared() {
    // Never destroyed: tests and late queue jobs may still reach it while the process ends.
    static QORSystemReportService* const instance = new QORSystemReportService(QORSystemInfo::shared());
    return *instance;
}

// The order of these lines matters because each argument is dereferenced at once: moving a line
// above the one that makes its argument would dereference a null unique_ptr. The members are
// declared in the same order, so destruction would run backwards and remove users before the
// objects they use.
QORSystemReportService::QORSystemReportService(QORSystemInfo& engine) {
    // Each object after the ones it takes.
    commands_ = std::make_unique<qor::CommandRunner>();
    // The cache holds a reference to this runner, so commands_ must not be replaced after this
    // point.
    profiler_ = std::make_unique<qor::ProfilerCache>(*commands_);
    machine_ = std::make_unique<qor::MachineProbes>(*commands_, *profiler_);
    launch_ = std::make_unique<qor::LaunchProbes>(*commands_);
    bootMetricsFile_ = std::make_unique<qor::BootMetricsFile>();
    network_ = std::make_unique<qor::NetworkProbes>(engine);
    apps_ = std::make_unique<qor::AppCensus>(engine);
    memory_ = std::make_unique<qor::MemoryProbes>();
    disks_ = std::make_unique<qor::DiskProbes>(*commands_);
    // Devices and diagnostics take the same DiskProbes object, which is why the disks come before
    // both.
    devices_ = std::make_unique<qor::DeviceProbes>(*commands_, *disks_);
    diagnostics_ = std::make_unique<qor::DiagnosticProbes>(*commands_, *disks_);
    sections_ = std::make_unique<qor::ReportSections>(*machine_, *launch_, *disks_, *diagnostics_);
    assembly_ = std::make_unique<qor::ReportAssembly>(*sections_, *machine_, *profiler_);
    stages_ = std::make_unique<qor::ReportStages>(*commands_, *machine_, *memory_, *disks_, *devices_,
                                                  *diagnostics_, *bootMetricsFile_, *network_, *apps_,
                                                  QORUtilitiesManager::sharedManager());
    // The lock is a plain member of the service, so it is already constructed when the body runs.
    // The gathering comes last because it needs the stages and the assembly, which between them
    // take nearly all the other objects.
    gathering_ = std::make_unique<qor::ReportGathering>(lock_, engine, *profiler_, *stages_, *assembly_);
}

// Defined here and not in the header, which only forward-declares most of the owned types:
// unique_ptr needs the complete type to delete its object.
QORSystemReportService::~QORSystemReportService() = default;

// ----- Progressive fetch and the cached report -----

bool QORSystemReportService::fetchReportProgressive(ReportUpdateHandler update, ReportCompletion completion) {
    // Checked before anything is forwarded, so a call from another queue is caught before the
    // gathering sees the request. The handlers are moved on and the service itself keeps neither.
    QOR_CHECK_ON_MAIN_QUEUE();
    return gathering_->fetch(std::move(update), std::move(completion));
}

void QORSystemReportService::cancelProgressiveFetch() {
    gathering_->cancel();
}

void QORSystemReportService::invalidateReportCache() {
    gathering_->invalidate();
}

// Returned by value, so the caller's optional stays filled when a later invalidation forgets the
// kept report.
std::optional<QORSystemReportSnapshot> QORSystemReportService::cachedReportSnapshotIfComplete() const {
    return gathering_->completeReport();
}

// The answer may be out of date as soon as it is returned; to start a fetch only when none runs,
// use the result of fetchReportProgressive instead of asking here first.
bool QORSystemReportService::scanInProgress() const {
    return gathering_->scanInProgress();
}

quint64 QORSystemReportService::reportFetchGeneration() const {
    return gathering_->currentGeneration();
}

const qor::DispatchQueuePtr& QORSystemReportService::queue() const {
    return gathering_->queue();
}

// ----- Building a report -----

QORSystemReportSnapshot QORSystemReportService::placeholderSnapshot() {
    return qor::ReportAssembly::placeholderSnapshot();
}

// Runs on the calling thread without a hop to the service queue, so the caller must already be
// there: the profiler cache has no lock of its own.
QORSystemReportSnapshot
QORSystemReportService::buildSnapshotFromContext(const QORReportContext& context,
                                                 const std::optional<QString>& chipHint) {
    return assembly_->buildSnapshotFromContext(context, chipHint);
}

QORReportSummaryCard QORSystemReportService::summaryCard(const QString& title, const QString& symbol,
                                                         const QString& color,
                                                         const std::optional<QString>& value,
                                                         const std::optional<QString>& detail) {
    return qor::ReportAssembly::summaryCard(title, symbol, color, value, detail);
}

QORReportSection QORSystemReportService::loadingSectionWithTitle(const QString& title, const QString& symbol,
                                                                 const QString& color,
                                                                 const std::optional<QString>& subtitle,
                                                                 const QStringList& rowLabels) {
    return qor::ReportAssembly::loadingSectionWithTitle(title, symbol, color, subtitle, rowLabels);
}

// Being static, this has no instance to take an engine from, so it names the shared one. That is
// the engine shared() gives the constructor, so the context and the probes ask the same object.
QORReportContext QORSystemReportService::createEmptyContext() {
    return qor::ReportAssembly::emptyContext(QORSystemInfo::shared());
}

QORSystemReportSnapshot QORSystemReportService::buildReport() {
    return gathering_->buildReport();
}

// The report comes back to the caller directly, while the asynchronous form below delivers it
// through its completion on the main queue.
std::optional<QORSystemReportSnapshot>
QORSystemReportService::prefillSnapshotFromOverview(const std::optional<QORSystemSnapshot>& overview) {
    return gathering_->prefillFromOverview(overview);
}

// A caller that waits for the completion must make sure there is an overview first: without one
// nothing runs and the completion is not called.
void QORSystemReportService::prefillSnapshotFromOverviewAsync(
    const std::optional<QORSystemSnapshot>& overview, ReportCompletion completion) {
    gathering_->prefillFromOverviewAsync(overview, std::move(completion));
}

// One call is enough to clear the profiler cache as well, because the gathering was given that
// object in the constructor.
void QORSystemReportService::resetForTesting() {
    gathering_->resetForTesting();
}
