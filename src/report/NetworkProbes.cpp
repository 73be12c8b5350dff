/*
 * Builds the week's network row: bytes received and sent, and a leading application. The byte
 * totals come from the reporter history, with the engine's own counters as a substitute when the
 * history yields nothing. The application is ranked by its time in use, not by its traffic: first
 * from the knowledge store, then from the engine's usage list, and last from the weekly snapshot.
 * These steps pass small maps with a summary and a domain key, and textOr turns a missing key into
 * the no-value text.
 */
#include "report/NetworkProbes.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/activity/QORReporterSnapshot.h"
#include "engine/activity/ReporterHistory.h"
#include "engine/activity/WeeklyActivity.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/services/LaunchServices.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "report/ReportFacts.h"
#include "report/ReportNoValue.h"

#include <limits>

namespace qor {

namespace {

const QString kSummaryKey = QStringLiteral("summary");
const QString kDomainKey = QStringLiteral("domain");
constexpr double kSecondsPerDay = 86400;
constexpr qint64 kWeekDays = 7;

quint64 saturatingSum(const QList<quint64>& amounts) {
    quint64 sum = 0;
    for (const quint64 amount : amounts) {
        // The room left is compared before adding, because the sum itself could wrap round to a
        // small number. Once the limit is reached the total stays there.
        sum = amount > std::numeric_limits<quint64>::max() - sum ? std::numeric_limits<quint64>::max()
                                                                 : sum + amount;
    }
    return sum;
}

// The bytes the figure grew by over the days: a day without a record keeps the last known
// running total, so the days before a gap are never counted twice; a fall adds nothing.
quint64 weekTotal(const QVariantList& history, const QString& figureKey, const QStringList& dayKeys) {
    return saturatingSum(ReporterHistory::networkDailyAmountsForDays(history, figureKey, dayKeys,
                                                                     ReporterHistory::SameDay::FirstRecord));
}

QString textOr(const QVariantMap& dictionary, const QString& key) {
    const QVariant value = dictionary.value(key);
    // The type is checked instead of converting, so a missing key or a number gives the no-value
    // text and not an empty or converted string.
    return value.typeId() == QMetaType::QString ? value.toString() : kReportNoValue;
}

QString knowledgeStorePath() {
    return files::appendingPathComponent(
        QORPermissionChecker::accessibleUserHomeDirectoryPath(),
        QStringLiteral("Library/Application Support/Knowledge/knowledgeC.db"));
}

} // namespace

QString NetworkProbes::historyDayKeyForDate(const QDateTime& date) const {
    return engine_.historyDayKeyForDate(date);
}

NetworkWeek
NetworkProbes::networkSevenDayTotalsFromHistory(const QVariantList& history,
                                                const std::shared_ptr<const QORReporterSnapshot>& weekly) {
    QStringList dayKeys;
    // One list of day keys serves both directions, so download and upload cover the same seven
    // days.
    for (const QDateTime& start : ReporterHistory::startsOfLastDays(kWeekDays, Environment::now())) {
        dayKeys.append(historyDayKeyForDate(start));
    }
    quint64 download = weekTotal(history, ReporterHistory::kNetworkInKey, dayKeys);
    quint64 upload = weekTotal(history, ReporterHistory::kNetworkOutKey, dayKeys);
    // Both totals must be 0 before the engine's counters are asked. If only one is 0 it stays, so
    // that the two figures come from the same source.
    if (download == 0 && upload == 0) {
        engine_.networkByteCounts(&download, &upload);
    }
    QVariantMap top = topNetworkAppFromKnowledgeSinceDays(kWeekDays);
    if (textOr(top, kSummaryKey) == kReportNoValue && weekly && !weekly->appUsageEntries.isEmpty()) {
        const QORReporterAppUsageEntry& first = weekly->appUsageEntries.first();
        // The new map is built in full before it replaces the old one, so the domain can still be
        // read from the old map here.
        top = QVariantMap{
            {kSummaryKey, QString(first.name + QStringLiteral(" (") + first.detailText + QLatin1Char(')'))},
            {kDomainKey, textOr(top, kDomainKey)}};
    }
    NetworkWeek week;
    week.download = QORSystemInfo::formatBytesShort(download);
    week.upload = QORSystemInfo::formatBytesShort(upload);
    week.topApp = textOr(top, kSummaryKey);
    week.topDomain = textOr(top, kDomainKey);
    return week;
}

const QString& NetworkProbes::topNetworkAppQuery() {
    // The time in use is added up for each application, and "ORDER BY 2" sorts by that sum, so the
    // single row is the largest. The limit applies to the start of a session: one that began
    // before it is left out whole, even if it ran on into the period.
    static const QString query = QStringLiteral(
        "SELECT ZVALUESTRING, SUM(ZENDDATE - ZSTARTDATE) FROM ZOBJECT WHERE ZSTREAMNAME LIKE '%/app/%' AND "
        "ZSTARTDATE >= ? GROUP BY ZVALUESTRING ORDER BY 2 DESC LIMIT 1");
    return query;
}

QVariantMap NetworkProbes::topNetworkAppFromKnowledgeSinceDays(qint64 days) {
    const QString path = knowledgeStorePath();
    if (!files::status(path, /*followLinks=*/true)) {
        return topNetworkAppFromUsageFallbackSinceDays(days);
    }
    // A store that is locked, corrupt or lacks the table fails to open or to prepare.
    const std::unique_ptr<SqliteDatabase> store = SqliteDatabase::openReadOnly(path);
    // A store that did not open skips the preparation and takes the same fallback as a failed one.
    // The statement is declared after the store and so is destroyed before it, as it must not
    // outlive its connection.
    const std::unique_ptr<SqliteStatement> query = store ? store->prepare(topNetworkAppQuery()) : nullptr;
    if (!query) {
        return topNetworkAppFromUsageFallbackSinceDays(days);
    }
    // Seven days are 7 * 86400 * 1000 = 604800000 milliseconds back from now, a moving period and
    // not one that starts at midnight.
    const QDateTime start =
        Environment::now().addMSecs(-static_cast<qint64>(static_cast<double>(days) * kSecondsPerDay * 1000));
    // Must be bound before the first step, and in seconds since the reference date, because the
    // query compares it directly with the stored start times.
    query->bindDouble(1, WeeklyActivity::secondsSinceReferenceDate(start));
    // An empty period gives no row. A top row without an application identifier has no name to
    // show, so it goes to the fallback too.
    if (query->step() != SqliteStatement::Step::Row || query->columnIsNull(0)) {
        return topNetworkAppFromUsageFallbackSinceDays(days);
    }
    const QString identifier = query->columnText(0);
    const double seconds = query->columnDouble(1);
    // Written as a negation so that 0, a negative sum and a value that is not a number all go to
    // the fallback.
    if (!(seconds > 0)) {
        return topNetworkAppFromUsageFallbackSinceDays(days);
    }
    const QString summary = applicationNameForIdentifier(identifier) + QStringLiteral(" (") +
                            QORSystemInfo::formatApproximateUsageDuration(seconds) +
                            QStringLiteral(" active)");
    // No domain key is set here; the caller reads the missing key as the no-value text.
    return QVariantMap{{kSummaryKey, summary}};
}

QVariantMap NetworkProbes::topNetworkAppFromUsageFallbackSinceDays(qint64 days) {
    const QDateTime since =
        Environment::now().addMSecs(-static_cast<qint64>(static_cast<double>(days) * kSecondsPerDay * 1000));
    const QList<QORReporterAppUsageEntry> entries = engine_.appUsageFromKnowledgeDatabaseSince(since, 1);
    if (entries.isEmpty()) {
        // The no-value summary is what lets the caller notice that nothing was found and try the
        // weekly snapshot.
        return QVariantMap{{kSummaryKey, kReportNoValue}, {kDomainKey, kReportNoValue}};
    }
    const QORReporterAppUsageEntry& first = entries.first();
    return QVariantMap{
        {kSummaryKey, QString(first.name + QStringLiteral(" (") + first.detailText + QLatin1Char(')'))}};
}

// The name an application goes by in the row: its bundle's file name without the extension, or
// the identifier itself when no application has it.
QString NetworkProbes::applicationNameForIdentifier(const QString& identifier) const {
    if (const auto path = LaunchServices::applicationPathForBundleIdentifier(identifier)) {
        // Takes "/Applications/Example.app" to "Example".
        return files::deletingPathExtension(files::lastPathComponent(*path));
    }
    return engine_.displayNameForAppBundlePath(QString(), identifier);
}

} // namespace qor
