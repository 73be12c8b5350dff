/*
 * Turns loosely typed history records into one figure per day. The two series functions first
 * reduce the records to a map sorted by day key, then walk the requested days: the running totals
 * carry the last known figure across gaps, and the daily amounts are the differences between
 * neighbouring totals. Both rely on day keys whose text order is also their date order, and on the
 * caller passing the days oldest first.
 */
#include "engine/activity/ReporterHistory.h"

#include <QVariantMap>

#include <cmath>
#include <limits>
#include <map>

namespace qor {

namespace {

// A real number as an unsigned 64-bit figure: its whole part, when it fits.
std::optional<quint64> wholePartOf(double value) {
    // A double holds 2^64 exactly but not 2^64 - 1, so the bound is exclusive. The range is tested
    // before the cast because casting NaN or an out-of-range number is undefined. 3.9 gives 3, and
    // -0.5 gives nothing.
    constexpr double kLimit = 18446744073709551616.0; // 2^64
    if (!std::isfinite(value) || value < 0 || value >= kLimit) {
        return std::nullopt;
    }
    return static_cast<quint64>(value);
}

// The figure of each day key, by the given rule for two records of one day.
std::map<QString, quint64> figuresByDay(const QVariantList& history, const QString& figureKey,
                                        ReporterHistory::SameDay sameDay) {
    std::map<QString, quint64> figures;
    for (const QVariant& record : history) {
        const std::optional<QString> day = ReporterHistory::dayOf(record);
        if (!day) {
            continue;
        }
        const quint64 figure = ReporterHistory::figureOf(record, figureKey).value_or(0);
        if (sameDay == ReporterHistory::SameDay::LastRecord) {
            figures[*day] = figure;
        } else {
            // emplace leaves an existing key alone, so the first record wins, while the assignment
            // above overwrites it.
            figures.emplace(*day, figure);
        }
    }
    return figures;
}

} // namespace

std::optional<QString> ReporterHistory::dayOf(const QVariant& record) {
    if (record.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariant day = record.toMap().value(kDayKey);
    if (day.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return day.toString();
}

std::optional<quint64> ReporterHistory::figureOf(const QVariant& record, const QString& key) {
    if (record.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariant value = record.toMap().value(key);
    // The stored type is matched exactly: text such as "12" is not converted to a number.
    switch (value.typeId()) {
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong();
        return number < 0 ? std::nullopt : std::optional(static_cast<quint64>(number));
    }
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
        return wholePartOf(value.toDouble());
    default:
        return std::nullopt;
    }
}

QList<QDateTime> ReporterHistory::startsOfLastDays(qint64 n, const QDateTime& end) {
    QList<QDateTime> starts;
    const QDate last = end.toLocalTime().date();
    // For n = 3 the steps back are 2, 1 and 0. Each start comes from the calendar date, not from
    // subtracting 24 hours.
    for (qint64 back = n - 1; back >= 0; --back) {
        starts.append(last.addDays(-back).startOfDay());
    }
    return starts;
}

QList<quint64> ReporterHistory::networkRunningTotalsForDays(const QVariantList& history,
                                                            const QString& figureKey,
                                                            const QStringList& dayKeys, SameDay sameDay) {
    const std::map<QString, quint64> figures = figuresByDay(history, figureKey, sameDay);
    QList<quint64> totals;
    if (dayKeys.isEmpty()) {
        return totals;
    }
    // The total known before the window: that of the newest record before its first day.
    quint64 known = 0;
    // The first record at or after the window's first day; the one before it, if there is one,
    // supplies the starting total. With 100 on the 1st and 250 on the 4th, the days 3, 4 and 5
    // give 100, 250 and 250.
    const auto firstInWindow = figures.lower_bound(dayKeys.first());
    if (firstInWindow != figures.begin()) {
        known = std::prev(firstInWindow)->second;
    }
    for (const QString& key : dayKeys) {
        const auto found = figures.find(key);
        if (found != figures.end()) {
            known = found->second;
        }
        totals.append(known);
    }
    return totals;
}

QList<quint64> ReporterHistory::networkDailyAmountsForDays(const QVariantList& history,
                                                           const QString& figureKey,
                                                           const QStringList& dayKeys, SameDay sameDay) {
    const QList<quint64> totals = networkRunningTotalsForDays(history, figureKey, dayKeys, sameDay);
    QList<quint64> amounts;
    for (qsizetype day = 0; day < totals.size(); ++day) {
        // The comparison also protects the unsigned subtraction, which would wrap to a huge number
        // after a fall. Totals of 100, 250 and 40 give 0, 150 and 0.
        const bool grew = day > 0 && totals[day] >= totals[day - 1];
        amounts.append(grew ? totals[day] - totals[day - 1] : 0);
    }
    return amounts;
}

} // namespace qor
