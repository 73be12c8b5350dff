/*
 * Connects each row to its source: most methods run one command through the shared runner and pass
 * the text unchanged to the matching LaunchFacts function, which decides the wording. The start-up
 * folder is counted directly, without a tool. The runner is held by reference, so it must outlive
 * this object. No result is kept between calls, so asking twice runs the tool twice.
 */
#include "report/LaunchProbes.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/UserEntry.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ToolLocator.h"
#include "report/CommandRunner.h"
#include "report/LaunchFacts.h"
#include "report/ReportNoValue.h"

namespace qor {

namespace {

const QString kAirport = QStringLiteral(
    "/System/Library/PrivateFrameworks/Apple80211.framework/Versions/Current/Resources/airport");
const QString kLaunchctl = QStringLiteral("/bin/launchctl");

} // namespace

qint64 LaunchProbes::legacyStartupItemsCount() {
    const std::optional<QStringList> entries =
        files::listDirectory(Environment::systemPath(QStringLiteral("/Library/StartupItems")), false);
    // A folder that cannot be listed and an empty one both count as 0.
    return entries ? entries->size() : 0;
}

QString LaunchProbes::highCPUServiceSummary() {
    return LaunchFacts::highCPUServiceSummaryFromProcessList(
        commands_.shellOutput(QStringLiteral("/bin/ps"), processListArguments()));
}

QString LaunchProbes::legacyKextCountSummary() {
    return LaunchFacts::legacyKextCountSummaryFromKextList(
        commands_.shellOutput(QStringLiteral("/usr/sbin/kextstat"), {}));
}

QString LaunchProbes::firewallStatus() {
    return LaunchFacts::firewallStatusFromGlobalState(
        commands_.shellOutput(QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw"),
                              {QStringLiteral("--getglobalstate")}));
}

QString LaunchProbes::vpnUsageSummary() {
    return LaunchFacts::vpnUsageSummaryFromConnectionList(commands_.shellOutput(
        QStringLiteral("/usr/sbin/scutil"), {QStringLiteral("--nc"), QStringLiteral("list")}));
}

QString LaunchProbes::wifiQualitySummary() {
    // Checked before the command is started, so a system without the tool costs no process launch.
    if (!ToolLocator::locate(kAirport)) {
        return kReportNoValue;
    }
    return LaunchFacts::wifiQualitySummaryFromAirportInfo(
        commands_.shellOutput(kAirport, {QStringLiteral("-I")}));
}

QString LaunchProbes::launchDaemonCountSummary() {
    return LaunchFacts::loadedServiceCountSummaryFromLaunchctlPrint(
        commands_.shellOutput(kLaunchctl, {QStringLiteral("print"), QStringLiteral("system")}));
}

QString LaunchProbes::launchAgentCountSummary() {
    // The user's number is needed to name the launchd domain below; without an entry there is
    // nothing to ask for.
    const std::optional<UserEntry> user = currentUserEntry();
    if (!user) {
        return kReportNoValue;
    }
    // launchd keeps a separate domain for each user's graphical session, so user 501 is asked for
    // as "gui/501", while the daemons are read from "system".
    return LaunchFacts::loadedServiceCountSummaryFromLaunchctlPrint(commands_.shellOutput(
        kLaunchctl, {QStringLiteral("print"), QStringLiteral("gui/") + QString::number(user->uid)}));
}

} // namespace qor
