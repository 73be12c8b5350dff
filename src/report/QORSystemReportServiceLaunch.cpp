// The launch, service and network facts of the report and the boot metrics file. Every
// operation runs on the report service's queue; the metrics file is read and written only there.

#include "report/QORSystemReportService.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/UserEntry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/host/BootTime.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ToolLocator.h"
#include "report/LaunchFacts.h"
#include "report/ReportFacts.h"
#include "report/ReportNoValue.h"

namespace files = qor::files;
using qor::Environment;
using qor::LaunchFacts;

namespace {

const QString kMetricsFileName = QStringLiteral("report-metrics.plist");
const QString kSavedAtKey = QStringLiteral("savedAt");
// Used twice in wifiQualitySummary, to look for the tool and to run it, so the check and the
// launch cannot drift apart.
const QString kAirport = QStringLiteral(
    "/System/Library/PrivateFrameworks/Apple80211.framework/Versions/Current/Resources/airport");
const QString kLaunchctl = QStringLiteral("/bin/launchctl");

} // namespace

QString QORSystemReportService::loginItemsSummary(const StartupItems& items) const {
    return LaunchFacts::loginItemsSummary(items);
}

QString QORSystemReportService::slowStartupItem(const StartupItems& items) const {
    return LaunchFacts::slowStartupItem(items);
}

QString QORSystemReportService::launchDaemonCountSummaryFromItems(const StartupItems& items) const {
    return LaunchFacts::itemCountSummary(items, QORStartupItemTypeLaunchDaemon);
}

QString QORSystemReportService::launchAgentCountSummaryFromItems(const StartupItems& items) const {
    return LaunchFacts::itemCountSummary(items, QORStartupItemTypeLaunchAgent);
}

QString QORSystemReportService::thirdPartyServicesSummary(const StartupItems& items) const {
    return LaunchFacts::thirdPartyServicesSummary(items);
}

QString QORSystemReportService::launchRecommendation(const StartupItems& items) const {
    return LaunchFacts::launchRecommendation(items);
}

// A folder that cannot be listed gives no list and counts as 0, the same as an empty one. The
// result therefore cannot show whether the folder exists.
qint64 QORSystemReportService::legacyStartupItemsCount() {
    const std::optional<QStringList> entries =
        files::listDirectory(Environment::systemPath(QStringLiteral("/Library/StartupItems")), false);
    return entries ? entries->size() : 0;
}

// The arguments come from processListArguments, not from a literal here, because the parser
// depends on the columns that ps prints. Change the two together.
QString QORSystemReportService::highCPUServiceSummary() {
    return LaunchFacts::highCPUServiceSummaryFromProcessList(
        shellOutput(QStringLiteral("/bin/ps"), qor::processListArguments()));
}

QString QORSystemReportService::legacyKextCountSummary() {
    return LaunchFacts::legacyKextCountSummaryFromKextList(
        shellOutput(QStringLiteral("/usr/sbin/kextstat"), {}));
}

QString QORSystemReportService::firewallStatus() {
    return LaunchFacts::firewallStatusFromGlobalState(
        shellOutput(QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw"),
                    {QStringLiteral("--getglobalstate")}));
}

// Each of these summaries has the same two steps: run a tool with fixed arguments, then give its
// whole output to a LaunchFacts parser. The parser also has to cope with the output of a failed
// run.
QString QORSystemReportService::vpnUsageSummary() {
    return LaunchFacts::vpnUsageSummaryFromConnectionList(
        shellOutput(QStringLiteral("/usr/sbin/scutil"), {QStringLiteral("--nc"), QStringLiteral("list")}));
}

QString QORSystemReportService::wifiQualitySummary() {
    // The tool is looked up before it is run, so a Mac without it gets the no-value text at once
    // and the parser is not called.
    if (!qor::ToolLocator::locate(kAirport)) {
        return qor::kReportNoValue;
    }
    return LaunchFacts::wifiQualitySummaryFromAirportInfo(shellOutput(kAirport, {QStringLiteral("-I")}));
}

// Uses the same parser as launchAgentCountSummary; only the launchctl domain differs, "system"
// here and the user's own there.
QString QORSystemReportService::launchDaemonCountSummary() {
    return LaunchFacts::loadedServiceCountSummaryFromLaunchctlPrint(
        shellOutput(kLaunchctl, {QStringLiteral("print"), QStringLiteral("system")}));
}

QString QORSystemReportService::launchAgentCountSummary() {
    // The agents' domain is named by the user's number: a uid of 501 asks for "gui/501". Without a
    // user entry there is no domain to ask about, so the no-value text is returned.
    const std::optional<qor::UserEntry> user = qor::currentUserEntry();
    if (!user) {
        return qor::kReportNoValue;
    }
    return LaunchFacts::loadedServiceCountSummaryFromLaunchctlPrint(shellOutput(
        kLaunchctl, {QStringLiteral("print"), QStringLiteral("gui/") + QString::number(user->uid)}));
}

QString QORSystemReportService::metricsPath() const {
    // An empty path stands for "no support folder". Both loading and saving test for it, and
    // without this case the file name alone would become a relative path.
    const QString folder = Environment::applicationSupportFolder();
    return folder.isEmpty() ? QString() : files::appendingPathComponent(folder, kMetricsFileName);
}

QVariantMap QORSystemReportService::loadPreviousBootMetrics() const {
    const QString path = metricsPath();
    if (path.isEmpty()) {
        return {};
    }
    const std::optional<QVariant> root = qor::PropertyList::readFile(path);
    // A list or a single string can also be a valid property list, so the root type is tested
    // before use. A missing file, an unreadable one and a wrong root all give an empty map, and
    // the caller sees no difference.
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        return {};
    }
    return root->toMap();
}

void QORSystemReportService::persistBootMetrics(const qor::BootMetrics& metrics) {
    const QString path = metricsPath();
    if (path.isEmpty()) {
        return;
    }
    // A folder that cannot be made shows as a failed write below, which is ignored too.
    files::createDirectoryWithIntermediates(Environment::applicationSupportFolder());
    // The old file is read before it is replaced, and the helper gets its contents with the new
    // figure and the identifier of this boot. Reading after the write would lose the earlier
    // figures.
    QVariantMap file = LaunchFacts::metricsFileWithLatestFigure(
        loadPreviousBootMetrics(), metrics.totalDesktopSeconds, qor::host::bootIdentifier());
    // Inserted after the merge, so it replaces any time carried over from the old file. UTC keeps
    // saved times comparable when the time zone changes.
    file.insert(kSavedAtKey, Environment::now().toUTC());
    qor::PropertyList::writeFile(path, file, qor::PlistFormat::Xml);
}
