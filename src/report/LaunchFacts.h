#pragma once

#include "engine/utilities/QORUtilitiesRecords.h"

#include <QList>
#include <QString>

namespace qor {

// What the launch, service and network rows of the report say, worked out from the start-up
// items and from the text the system's tools print. The report service runs the tools and hands
// their output here; nothing here runs anything, keeps state or fails: text that is empty,
// truncated or not what the tool prints gives the row's text for nothing found. Any thread.
class LaunchFacts {
public:
    // "0 items", else "N items (first, second, third…)" over the login items.
    static QString loginItemsSummary(const QList<QORStartupItemRecord>& items);
    // The first "High" item's name, else the first "Medium" one's, else "None detected".
    static QString slowStartupItem(const QList<QORStartupItemRecord>& items);
    // "N items" of the given type, "—" when there is none.
    static QString itemCountSummary(const QList<QORStartupItemRecord>& items, quint64 itemType);
    // The first four daemons whose names do not hold "com.apple" (in any case), "—" for none.
    static QString thirdPartyServicesSummary(const QList<QORStartupItemRecord>& items);
    static QString launchRecommendation(const QList<QORStartupItemRecord>& items);

    // The process with the highest CPU share of at least 5 % in "pid pcpu comm" lines, the
    // listing's own "ps" left out: "name (N%)", else "None detected".
    static QString highCPUServiceSummaryFromProcessList(const QString& output);
    // "N third-party loaded": the lines that hold "com." but not "com.apple.".
    static QString legacyKextCountSummaryFromKextList(const QString& output);
    // "✓ On" when the answer holds "enabled" (any case), else "✕ Off"; "—" without an answer.
    static QString firewallStatusFromGlobalState(const QString& output);
    // The quoted name on the first "Connected" line that has one, else "None detected".
    static QString vpnUsageSummaryFromConnectionList(const QString& output);
    // "Quality · N dBm" from the agrCtlRSSI and agrCtlNoise lines; "—" without a signal level.
    static QString wifiQualitySummaryFromAirportInfo(const QString& output);
    // "N running": the lines that hold "Label" in double quotes; "—" for none.
    static QString loadedServiceCountSummaryFromLaunchctlPrint(const QString& output);

    // The number at the start of the text (white space before it skipped), as a double or a
    // 32-bit integer (clamped); 0 when it starts with none.
    static double leadingDouble(const QString& text);
    static qint32 leadingInteger(const QString& text);
};

} // namespace qor
