#pragma once

#include <QString>

namespace qor {

class CommandRunner;

// The launch, service and network facts of the report that a tool or a folder answers: each
// runs its tool once (the default time-out) and reads its output with LaunchFacts.
// Synchronous on the report service's queue, which a running tool blocks.
class LaunchProbes {
public:
    explicit LaunchProbes(CommandRunner& commands) : commands_(commands) {}

    // The entries of "/Library/StartupItems" (hidden ones too); 0 when it cannot be listed.
    qint64 legacyStartupItemsCount();
    QString highCPUServiceSummary();
    QString legacyKextCountSummary();
    QString firewallStatus();
    QString vpnUsageSummary();
    // "—" without running anything when the airport tool is not there.
    QString wifiQualitySummary();
    // The services launchd has loaded for the system and for this user.
    QString launchDaemonCountSummary();
    QString launchAgentCountSummary();

private:
    CommandRunner& commands_;
};

} // namespace qor
