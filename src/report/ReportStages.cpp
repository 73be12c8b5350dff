/*
 * Fills a report context step by step: each step asks its probes and writes the answers into the
 * context's fields, where the section builders later read them. Some steps write the same field,
 * so order matters: the quick census and the light disk health must come before their full forms,
 * or they would replace the fuller facts. saveBootMetrics reads what fillLaunchAndHealthFacts
 * stored and therefore belongs after it.
 */
#include "report/ReportStages.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "report/AppCensus.h"
#include "report/BootMetricsFile.h"
#include "report/CommandRunner.h"
#include "report/DeviceProbes.h"
#include "report/DiagnosticProbes.h"
#include "report/DiskProbes.h"
#include "report/MachineProbes.h"
#include "report/MemoryProbes.h"
#include "report/NetworkProbes.h"
#include "report/QORReportContext.h"

namespace qor {

namespace {

// The three tools run one after another and block the calling queue, so fillSecurityFacts can wait
// about 4 + 4 + 3 = 11 seconds in the worst case.
constexpr double kCsrutilTimeoutSeconds = 4;
constexpr double kFdesetupTimeoutSeconds = 4;
constexpr double kSpctlTimeoutSeconds = 3;

// Whether the tool's answer contains the word; unknown when the tool gave no answer (it is
// missing, failed to start, timed out or printed nothing).
std::optional<bool> outputContains(CommandRunner& commands, double timeoutSeconds, const QString& tool,
                                   const QString& argument, const QString& word) {
    const QString output = commands.shellOutputWithTimeout(timeoutSeconds, tool, {argument});
    if (output.isEmpty()) {
        return std::nullopt;
    }
    // A substring match: "disabled" does not contain "enabled", so such an answer gives false.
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

void ReportStages::fillMemory(QORReportContext& context) {
    context.memoryStats = memory_.memoryStats();
}

void ReportStages::fillMemoryAndDevices(QORReportContext& context) {
    fillMemory(context);
    context.externalDisksSummary = disks_.externalDisksSummaryFromPlist();
    context.usbDevicesSummary = devices_.usbDevicesSummaryCombined();
    context.thunderboltDevicesSummary = devices_.thunderboltDevicesSummaryFromJSON();
}

void ReportStages::fillBuildNumber(QORReportContext& context) {
    QString build = machine_.swVersKey(QStringLiteral("-buildVersion"));
    // The product version takes the place of a missing build version.
    if (build.isEmpty()) {
        build = machine_.swVersKey(QStringLiteral("-productVersion"));
    }
    // Without an answer the build number stays unknown, so its row and card show "—".
    if (!build.isEmpty()) {
        context.buildNumber = build;
    }
}

void ReportStages::fillLaunchAndHealthFacts(QORReportContext& context) {
    // The list is shared and const, so copies of the context can point to the same items without
    // one changing them for another.
    const auto items = std::make_shared<const QList<QORStartupItemRecord>>(utilities_.scanStartupItems());
    context.startupItems = items;
    context.crashStats = diagnostics_.crashReportSummary();
    // The previous metrics must be loaded before saveBootMetrics stores the new ones; otherwise
    // this start would be compared with itself.
    context.bootMetrics =
        diagnostics_.bootMetricsWithStartupItems(*items, bootMetricsFile_.loadPreviousBootMetrics());
    context.diskHealth = diagnostics_.diskHealthInfoLight();
    context.browserExtensions = diagnostics_.browserExtensionDetails();
}

void ReportStages::fillSecurityFacts(QORReportContext& context) {
    context.sipEnabled = outputContains(commands_, kCsrutilTimeoutSeconds, QStringLiteral("/usr/bin/csrutil"),
                                        QStringLiteral("status"), QStringLiteral("enabled"));
    context.fvEnabled =
        outputContains(commands_, kFdesetupTimeoutSeconds, QStringLiteral("/usr/bin/fdesetup"),
                       QStringLiteral("status"), QStringLiteral("on"));
    context.gatekeeperOn = outputContains(commands_, kSpctlTimeoutSeconds, QStringLiteral("/usr/sbin/spctl"),
                                          QStringLiteral("--status"), QStringLiteral("enabled"));
}

void ReportStages::fillNetworkWeek(QORReportContext& context) {
    // Needs the context's system information object, which is dereferenced here, and its weekly
    // data to be set beforehand.
    context.networkWeek =
        network_.networkSevenDayTotalsFromHistory(context.sys->reporterHistoryRecords(), context.weekly);
}

void ReportStages::fillQuickApplications(QORReportContext& context) {
    context.appSignatures = apps_.installedAppSignatureCountsFast();
}

void ReportStages::fillApplications(QORReportContext& context) {
    context.appSignatures = apps_.installedAppSignatureCounts();
}

void ReportStages::fillDiskHealth(QORReportContext& context) {
    context.diskHealth = diagnostics_.diskHealthInfo();
}

void ReportStages::saveBootMetrics(const QORReportContext& context) {
    bootMetricsFile_.persistBootMetrics(context.bootMetrics);
}

} // namespace qor
