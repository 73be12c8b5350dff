#include "report/ReportGathering.h"

#include "engine/sysinfo/QORReporterSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/dispatch/QueueChecks.h"

namespace qor {

namespace {

constexpr double kCsrutilTimeoutSeconds = 4;
constexpr double kFdesetupTimeoutSeconds = 4;
constexpr double kSpctlTimeoutSeconds = 3;

// Whether the tool's answer contains the word; unknown when the tool gave no answer (it is
// missing, failed to start, timed out or printed nothing).
std::optional<bool> outputContains(QORSystemReportService& service, double timeoutSeconds,
                                   const QString& tool, const QString& argument, const QString& word) {
    const QString output = service.shellOutputWithTimeout(timeoutSeconds, tool, {argument});
    if (output.isEmpty()) {
        return std::nullopt;
    }
    return output.contains(word, Qt::CaseInsensitive);
}

} // namespace

// ----- The facts of the stages -----

void ReportGathering::fillStorage(QORReportContext& context, quint64 total, quint64 used, quint64 available) {
    context.storageTotal = total;
    context.storageUsed = used;
    // Free space is what the user can still write: blocks the file system reserves for the
    // system are neither used nor free to the user.
    context.storageFree = available;
}

void ReportGathering::fillMemoryAndDevices(QORSystemReportService& service, QORReportContext& context) {
    context.memoryStats = service.memoryStats();
    context.externalDisksSummary = service.externalDisksSummaryFromPlist();
    context.usbDevicesSummary = service.usbDevicesSummaryCombined();
    context.thunderboltDevicesSummary = service.thunderboltDevicesSummaryFromJSON();
}

void ReportGathering::fillBuildNumber(QORSystemReportService& service, QORReportContext& context) {
    QString build = service.swVersKey(QStringLiteral("-buildVersion"));
    if (build.isEmpty()) {
        build = service.swVersKey(QStringLiteral("-productVersion"));
    }
    // Without an answer the build number stays unknown, so its row and card show "—".
    if (!build.isEmpty()) {
        context.buildNumber = build;
    }
}

void ReportGathering::fillLaunchAndHealthFacts(QORSystemReportService& service, QORReportContext& context) {
    const auto items = std::make_shared<const QList<QORStartupItemRecord>>(
        QORUtilitiesManager::sharedManager().scanStartupItems());
    context.startupItems = items;
    context.crashStats = service.crashReportSummary();
    context.bootMetrics = service.bootMetricsWithStartupItems(*items, service.loadPreviousBootMetrics());
    context.diskHealth = service.diskHealthInfoLight();
    context.browserExtensions = service.browserExtensionDetails();
}

void ReportGathering::fillSecurityFacts(QORSystemReportService& service, QORReportContext& context) {
    context.sipEnabled = outputContains(service, kCsrutilTimeoutSeconds, QStringLiteral("/usr/bin/csrutil"),
                                        QStringLiteral("status"), QStringLiteral("enabled"));
    context.fvEnabled = outputContains(service, kFdesetupTimeoutSeconds, QStringLiteral("/usr/bin/fdesetup"),
                                       QStringLiteral("status"), QStringLiteral("on"));
    context.gatekeeperOn = outputContains(service, kSpctlTimeoutSeconds, QStringLiteral("/usr/sbin/spctl"),
                                          QStringLiteral("--status"), QStringLiteral("enabled"));
}

void ReportGathering::fillNetworkWeek(QORSystemReportService& service, QORReportContext& context) {
    context.networkWeek =
        service.networkSevenDayTotalsFromHistory(context.sys->reporterHistoryRecords(), context.weekly);
}

// ----- One progressive fetch -----

ReportGathering::ReportGathering(QORSystemReportService& service, quint64 generation, UpdateHandler update,
                                 Completion completion)
    : service_(service), generation_(generation), update_(std::move(update)),
      completion_(std::move(completion)), context_(QORSystemReportService::createEmptyContext()) {}

void ReportGathering::start() {
    service_.queue()->async([self = shared_from_this()] { self->runStages(); });
}

bool ReportGathering::isCurrent() const {
    return !service_.reportFetchGeneration_.isCancelled(generation_);
}

bool ReportGathering::stillCurrent() {
    if (isCurrent()) {
        return true;
    }
    service_.finishFetch(generation_);
    return false;
}

void ReportGathering::runStages() {
    QOR_CHECK_ON_QUEUE(service_.queue());
    if (!stillCurrent()) {
        return;
    }
    // Cleared here, on the service's queue, so that no stage of an older fetch still reads it.
    service_.cachedProfilerOutput_.clear();
    for (auto stage : {&ReportGathering::instantFactsStage, &ReportGathering::buildNumberStage,
                       &ReportGathering::launchAndHealthStage, &ReportGathering::securityStage,
                       &ReportGathering::quickWeeklyStage, &ReportGathering::quickApplicationsStage}) {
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

void ReportGathering::runStage(void (ReportGathering::*stage)()) {
    (this->*stage)();
    // Cancelled while the stage ran: no build for a report nobody will see.
    if (!isCurrent()) {
        return;
    }
    deliver(service_.buildSnapshotFromContext(context_, std::nullopt), QORReportUpdateKindPartial);
}

void ReportGathering::instantFactsStage() {
    context_.osName = context_.sys->macOSVersionLine();
    quint64 total = 0;
    quint64 used = 0;
    quint64 available = 0;
    context_.sys->bootVolumeUsageTotal(&total, &used, &available);
    fillStorage(context_, total, used, available);
    fillMemoryAndDevices(service_, context_);
}

void ReportGathering::buildNumberStage() {
    fillBuildNumber(service_, context_);
}

void ReportGathering::launchAndHealthStage() {
    fillLaunchAndHealthFacts(service_, context_);
}

void ReportGathering::securityStage() {
    fillSecurityFacts(service_, context_);
}

void ReportGathering::quickWeeklyStage() {
    context_.weekly =
        std::make_shared<const QORReporterSnapshot>(context_.sys->fetchReporterSnapshotPartial());
    fillNetworkWeek(service_, context_);
}

void ReportGathering::quickApplicationsStage() {
    context_.appSignatures = service_.installedAppSignatureCountsFast();
}

void ReportGathering::requestFullWeeklyData() {
    auto self = shared_from_this();
    context_.sys->fetchReporterSnapshotAsync([self](const QORReporterSnapshot& snapshot) {
        self->service_.queue()->async([self, snapshot] { self->weeklyStep(snapshot); });
    });
}

void ReportGathering::weeklyStep(const QORReporterSnapshot& snapshot) {
    QOR_CHECK_ON_QUEUE(service_.queue());
    if (!stillCurrent()) {
        return;
    }
    context_.weekly = std::make_shared<const QORReporterSnapshot>(snapshot);
    fillNetworkWeek(service_, context_);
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
        service_.finishFetch(generation_);
        return;
    }
    service_.storeCompleteReport(report);
    deliverCompletion(report);
    service_.finishFetch(generation_);
}

void ReportGathering::deliver(const QORSystemReportSnapshot& report, QORReportUpdateKind kind) {
    if (!update_ || !isCurrent()) {
        return;
    }
    UpdateHandler update = update_;
    deliverOnMainQueue<LockedGeneration, QORSystemReportSnapshot>(
        service_.reportFetchGeneration_, generation_,
        [update, kind](const QORSystemReportSnapshot& delivered) { update(delivered, kind); }, report);
}

void ReportGathering::deliverCompletion(const QORSystemReportSnapshot& report) {
    if (!completion_) {
        return;
    }
    deliverOnMainQueue<LockedGeneration, QORSystemReportSnapshot>(service_.reportFetchGeneration_,
                                                                  generation_, completion_, report);
}

} // namespace qor
