#include "report/ReportStages.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "report/QORReportContext.h"
#include "report/QORSystemReportService.h"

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

void ReportStages::fillStorage(QORReportContext& context, quint64 total, quint64 used, quint64 available) {
    context.storageTotal = total;
    context.storageUsed = used;
    // Free space is what the user can still write: blocks the file system reserves for the
    // system are neither used nor free to the user.
    context.storageFree = available;
}

void ReportStages::fillMemoryAndDevices(QORSystemReportService& service, QORReportContext& context) {
    context.memoryStats = service.memoryStats();
    context.externalDisksSummary = service.externalDisksSummaryFromPlist();
    context.usbDevicesSummary = service.usbDevicesSummaryCombined();
    context.thunderboltDevicesSummary = service.thunderboltDevicesSummaryFromJSON();
}

void ReportStages::fillBuildNumber(QORSystemReportService& service, QORReportContext& context) {
    QString build = service.swVersKey(QStringLiteral("-buildVersion"));
    if (build.isEmpty()) {
        build = service.swVersKey(QStringLiteral("-productVersion"));
    }
    // Without an answer the build number stays unknown, so its row and card show "—".
    if (!build.isEmpty()) {
        context.buildNumber = build;
    }
}

void ReportStages::fillLaunchAndHealthFacts(QORSystemReportService& service, QORReportContext& context) {
    const auto items = std::make_shared<const QList<QORStartupItemRecord>>(
        QORUtilitiesManager::sharedManager().scanStartupItems());
    context.startupItems = items;
    context.crashStats = service.crashReportSummary();
    context.bootMetrics = service.bootMetricsWithStartupItems(*items, service.loadPreviousBootMetrics());
    context.diskHealth = service.diskHealthInfoLight();
    context.browserExtensions = service.browserExtensionDetails();
}

void ReportStages::fillSecurityFacts(QORSystemReportService& service, QORReportContext& context) {
    context.sipEnabled = outputContains(service, kCsrutilTimeoutSeconds, QStringLiteral("/usr/bin/csrutil"),
                                        QStringLiteral("status"), QStringLiteral("enabled"));
    context.fvEnabled = outputContains(service, kFdesetupTimeoutSeconds, QStringLiteral("/usr/bin/fdesetup"),
                                       QStringLiteral("status"), QStringLiteral("on"));
    context.gatekeeperOn = outputContains(service, kSpctlTimeoutSeconds, QStringLiteral("/usr/sbin/spctl"),
                                          QStringLiteral("--status"), QStringLiteral("enabled"));
}

void ReportStages::fillNetworkWeek(QORSystemReportService& service, QORReportContext& context) {
    context.networkWeek =
        service.networkSevenDayTotalsFromHistory(context.sys->reporterHistoryRecords(), context.weekly);
}

} // namespace qor
