/*
 * Turns already captured tool output and lists of start-up items into short row texts, using text
 * matching alone. The parsers for tool output share one shape: the text is cut into lines, the
 * lines are picked by a word or a column, and what is picked becomes a count, a name or a rating.
 * Numbers inside lines go through leadingDouble and leadingInteger, which give 0 instead of
 * failing, so the callers treat 0 as no reading. The last two functions work on the boot metrics
 * map: one reads the figure to compare with, the other writes the new figure, and both rely on the
 * same three keys.
 */
#include "report/LaunchFacts.h"

#include "platform/formatting/Formatting.h"
#include "report/ReportNoValue.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

namespace qor {

namespace {

const QString kLastTotalKey = QStringLiteral("lastTotalDesktopSeconds");
const QString kLastBootKey = QStringLiteral("lastBootIdentifier");
const QString kPreviousBootTotalKey = QStringLiteral("previousBootTotalDesktopSeconds");
const QString kReportNoValueDetected = QStringLiteral("None detected");

QString countOf(qsizetype count) {
    return QString::number(count) + QStringLiteral(" items");
}

// The name of the first item with exactly this impact.
std::optional<QString> firstWithImpact(const QList<QORStartupItemRecord>& items, const QString& impact) {
    for (const QORStartupItemRecord& item : items) {
        if (item.impact == impact) {
            return item.name;
        }
    }
    return std::nullopt;
}

// The views point into the caller's string, so that string must outlive the list; the parsers here
// meet this by holding their output parameter during the loop. Empty text gives one empty line,
// which matches none of their searches.
QList<QStringView> linesOf(const QString& output) {
    return QStringView(output).split(QLatin1Char('\n'));
}

} // namespace

QString LaunchFacts::loginItemsSummary(const QList<QORStartupItemRecord>& items) {
    qsizetype count = 0;
    QStringList names;
    for (const QORStartupItemRecord& item : items) {
        if (item.itemType != QORStartupItemTypeLoginItem) {
            continue;
        }
        ++count;
        // Counting goes on after the third name, so five login items A to E give "5 items (A, B,
        // C…)".
        if (names.size() < 3) {
            names.append(item.name);
        }
    }
    if (count == 0) {
        return QStringLiteral("0 items");
    }
    return countOf(count) + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral("…)");
}

QString LaunchFacts::slowStartupItem(const QList<QORStartupItemRecord>& items) {
    if (auto high = firstWithImpact(items, QStringLiteral("High"))) {
        return *high;
    }
    // The list is searched a second time only when no item is "High", so a "High" item at the end
    // still beats a "Medium" one at the start.
    return firstWithImpact(items, QStringLiteral("Medium")).value_or(kReportNoValueDetected);
}

QString LaunchFacts::itemCountSummary(const QList<QORStartupItemRecord>& items, quint64 itemType) {
    const qsizetype count =
        std::count_if(items.cbegin(), items.cend(),
                      [itemType](const QORStartupItemRecord& item) { return item.itemType == itemType; });
    return count > 0 ? countOf(count) : kReportNoValue;
}

QString LaunchFacts::thirdPartyServicesSummary(const QList<QORStartupItemRecord>& items) {
    QStringList names;
    for (const QORStartupItemRecord& item : items) {
        // The size check stops the collecting at four names in list order; later daemons are
        // passed over without a sign in the text.
        if (item.itemType == QORStartupItemTypeLaunchDaemon && names.size() < 4 &&
            !item.name.toLower().contains(QLatin1String("com.apple"))) {
            names.append(item.name);
        }
    }
    return names.isEmpty() ? kReportNoValue : names.join(QStringLiteral(", "));
}

QString LaunchFacts::launchRecommendation(const QList<QORStartupItemRecord>& items) {
    if (auto high = firstWithImpact(items, QStringLiteral("High"))) {
        return QStringLiteral("Disable ") + *high + QStringLiteral(" at login");
    }
    // Reached only when no item has the impact "High", so the name rule never overrides a measured
    // impact.
    for (const QORStartupItemRecord& item : items) {
        if (item.name.contains(QLatin1String("Adobe"), Qt::CaseInsensitive)) {
            return QStringLiteral("Disable Adobe CCXProcess at login");
        }
    }
    return QStringLiteral("No changes suggested");
}

QString LaunchFacts::highCPUServiceSummaryFromProcessList(const QString& output) {
    double best = 0;
    std::optional<QString> name;
    for (const QStringView line : linesOf(output)) {
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
        // Empty parts are skipped because padded columns would otherwise shift the indexes: "  412
        // 37.0 mds" must split into "412", "37.0" and "mds", which gives "mds (37%)".
        const QList<QStringView> pieces = line.split(whiteSpace, Qt::SkipEmptyParts);
        if (pieces.size() < 3) {
            continue;
        }
        // The listing's own ps is no service: on Linux one that has only just started reads as
        // a whole core, since its share is its CPU time over its short life.
        if (pieces.last() == QLatin1String("ps")) {
            continue;
        }
        // A second column that is not a number, such as a heading, reads as 0 and so cannot pass
        // the 5 % floor below.
        const double share = leadingDouble(pieces[1].toString());
        // The strict comparison keeps the earlier process when two have the same share. A top
        // share of 4.9 leaves the name unset, and the row then says that nothing was detected.
        if (share > best && share >= 5.0) {
            best = share;
            name = pieces.last().toString();
        }
    }
    if (!name) {
        return kReportNoValueDetected;
    }
    return *name + QStringLiteral(" (") + format::fixed(best, 0) + QStringLiteral("%)");
}

QString LaunchFacts::legacyKextCountSummaryFromKextList(const QString& output) {
    qsizetype count = 0;
    for (const QStringView line : linesOf(output)) {
        // The test is made on the whole line, so a line that holds "com.apple." anywhere is left
        // out even if it holds another "com." name too.
        if (line.contains(QLatin1String("com.")) && !line.contains(QLatin1String("com.apple."))) {
            ++count;
        }
    }
    return QString::number(count) + QStringLiteral(" third-party loaded");
}

QString LaunchFacts::firewallStatusFromGlobalState(const QString& output) {
    if (output.isEmpty()) {
        return kReportNoValue; // no answer: the firewall's state is unknown
    }
    // "disabled" does not contain "enabled", so a plain search is enough to tell the two answers
    // apart.
    return output.contains(QLatin1String("enabled"), Qt::CaseInsensitive) ? QStringLiteral("✓ On")
                                                                          : QStringLiteral("✕ Off");
}

QString LaunchFacts::vpnUsageSummaryFromConnectionList(const QString& output) {
    // The group leaves the quotes out of the name, and it needs at least one character, so an
    // empty pair of quotes gives no name.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    for (const QStringView line : linesOf(output)) {
        // The search must stay case-sensitive: "Disconnected" holds "connected" with a small c,
        // and ignoring case would take such a line for a live connection.
        if (!line.contains(QLatin1String("Connected"))) {
            continue;
        }
        const QRegularExpressionMatch match = quoted.match(line.toString());
        if (match.hasMatch()) {
            return match.captured(1);
        }
    }
    return kReportNoValueDetected;
}

QString LaunchFacts::wifiQualitySummaryFromAirportInfo(const QString& output) {
    qint64 rssi = 0;
    qint64 noise = 0;
    for (const QStringView line : linesOf(output)) {
        // The value is what follows the last colon, so "agrCtlRSSI: -55" gives -55. A line without
        // a number gives 0.
        const auto valueOfLine = [&line] {
            return leadingInteger(line.split(QLatin1Char(':')).last().trimmed().toString());
        };
        if (line.contains(QLatin1String("agrCtlRSSI"))) {
            rssi = valueOfLine();
        }
        if (line.contains(QLatin1String("agrCtlNoise"))) {
            noise = valueOfLine();
        }
    }
    // 0 stands for a signal line that is absent or unreadable, since it is both the starting value
    // and what leadingInteger gives on failure.
    if (rssi == 0) {
        return kReportNoValue;
    }
    // The rating comes from the distance between signal and noise, not from the signal alone: -55
    // against -90 is 35, "Excellent"; -70 against -90 is 20, "Good"; -80 against -90 is 10,
    // "Fair". Without a noise line the noise stays 0, so a negative signal gives a negative margin
    // and "Fair".
    const qint64 margin = rssi - noise;
    const QString quality = margin >= 26   ? QStringLiteral("Excellent")
                            : margin >= 16 ? QStringLiteral("Good")
                                           : QStringLiteral("Fair");
    return quality + QStringLiteral(" · ") + QString::number(rssi) + QStringLiteral(" dBm");
}

QString LaunchFacts::loadedServiceCountSummaryFromLaunchctlPrint(const QString& output) {
    qsizetype count = 0;
    for (const QStringView line : linesOf(output)) {
        if (line.contains(QLatin1String("\"Label\""))) {
            ++count;
        }
    }
    return count > 0 ? QString::number(count) + QStringLiteral(" running") : kReportNoValue;
}

double LaunchFacts::leadingDouble(const QString& text) {
    // Only the number at the front is captured and what follows is ignored: "12.5%" gives 12.5,
    // ".5" gives 0.5, and "3e" gives 3 because an exponent needs digits.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    // The pattern also accepts numbers too large for a double, such as "1e999"; their conversion
    // reports failure and the result is 0, not infinity.
    return ok ? value : 0;
}

qint32 LaunchFacts::leadingInteger(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    const bool negative = match.captured(1) == QLatin1String("-");
    bool ok = false;
    const qint64 magnitude = match.captured(2).toLongLong(&ok);
    // The group holds digits only, so a failed conversion means that the number exceeds even 64
    // bits, and it is clamped like any other large one. "-2147483648" takes this branch too, as
    // its magnitude is one above the positive limit, and still comes out exact.
    if (!ok || magnitude > std::numeric_limits<qint32>::max()) {
        return negative ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
    }
    return static_cast<qint32>(negative ? -magnitude : magnitude);
}

// ----- The boot metrics file -----

double LaunchFacts::earlierBootTotalDesktopSeconds(const QVariantMap& file,
                                                   const std::optional<QString>& currentBoot) {
    const QString recordedBoot = file.value(kLastBootKey).toString();
    if (!currentBoot || recordedBoot.isEmpty()) {
        return 0;
    }
    // If the file's last figure is from this very boot, the one set aside from the boot before is
    // used; otherwise the last figure is itself from an earlier boot. A missing key reads as 0.
    return file.value(recordedBoot == *currentBoot ? kPreviousBootTotalKey : kLastTotalKey).toDouble();
}

QVariantMap LaunchFacts::metricsFileWithLatestFigure(QVariantMap file, double totalDesktopSeconds,
                                                     const std::optional<QString>& currentBoot) {
    // Read before the key is replaced below, since the comparison needs the boot of the old
    // figure.
    const QString recordedBoot = file.value(kLastBootKey).toString();
    if (!currentBoot) {
        file.remove(kLastBootKey); // the new figure's boot is unknown
    } else {
        if (recordedBoot.isEmpty()) {
            file.remove(kPreviousBootTotalKey); // nothing says which boot came before
        } else if (recordedBoot != *currentBoot) {
            // This must come before the last total is overwritten at the end, or the earlier
            // boot's figure is lost. With boot A at 30, a report of 25 in boot B stores 30 as
            // previous and 25 as last; a second report of 27 in boot B changes only the last
            // figure, and 30 stays.
            file.insert(kPreviousBootTotalKey, file.value(kLastTotalKey).toDouble());
        }
        file.insert(kLastBootKey, *currentBoot);
    }
    file.insert(kLastTotalKey, totalDesktopSeconds);
    return file;
}

} // namespace qor
