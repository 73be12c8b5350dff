#pragma once

#include "engine/utilities/QORUtilitiesRecords.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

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

    // ----- The boot metrics file -----
    // Besides "lastTotalDesktopSeconds" the file keeps the boot that figure was taken in
    // ("lastBootIdentifier") and the latest figure of the boot before that one
    // ("previousBootTotalDesktopSeconds"), so that a report compares with an earlier boot only:
    // the estimate grows with uptime, so two reports of one boot would always differ.
    // The latest figure of a boot before the current one; 0 (no prior data) when there is none or
    // when the file or the system cannot say which boot a figure is of.
    static double earlierBootTotalDesktopSeconds(const QVariantMap& file,
                                                 const std::optional<QString>& currentBoot);
    // The file with a complete report's total to desktop as the current boot's figure; the
    // figure of an earlier boot moves to "previousBootTotalDesktopSeconds". Other keys stay.
    static QVariantMap metricsFileWithLatestFigure(QVariantMap file, double totalDesktopSeconds,
                                                   const std::optional<QString>& currentBoot);

    // The number at the start of the text (white space before it skipped), as a double or a
    // 32-bit integer (clamped); 0 when it starts with none.
    static double leadingDouble(const QString& text);
    static qint32 leadingInteger(const QString& text);
};

} // namespace qor
