#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace qor {

// How the records of the activity history file are read, shared by the weekly activity data
// and the system report, so both count the same days and the same traffic. A record is a
// dictionary with the keys below; the file may hold anything (it can be edited by hand), so
// every reader takes what it finds without trusting it. No state; any thread.
class ReporterHistory {
public:
    static inline const QString kDayKey = QStringLiteral("day");
    static inline const QString kStorageUsedKey = QStringLiteral("storageUsed");
    static inline const QString kNetworkInKey = QStringLiteral("networkIn");
    static inline const QString kNetworkOutKey = QStringLiteral("networkOut");
    static inline const QString kFilesAddedKey = QStringLiteral("filesAdded");
    static inline const QString kTrashCountKey = QStringLiteral("trashCount");

    // The record's day key: nullopt when the entry is no dictionary or its "day" is no string.
    static std::optional<QString> dayOf(const QVariant& record);
    // One figure of the record as an unsigned 64-bit number: nullopt when the entry is no
    // dictionary, lacks the key, or holds anything but a non-negative number there (a real
    // number counts by its whole part).
    static std::optional<quint64> figureOf(const QVariant& record, const QString& key);

    // The first moments of the n calendar days that end with the end's own day, oldest first, in
    // the local time zone: a change of daylight-saving time neither drops nor repeats a day.
    // Empty for n of 0 or less.
    static QList<QDateTime> startsOfLastDays(qint64 n, const QDateTime& end);

    // Which record a day takes when the history holds two with its key.
    enum class SameDay { FirstRecord, LastRecord };

    // The running total of a network figure ("networkIn" or "networkOut", counted since the
    // machine started) on each of the consecutive days whose keys are given, oldest first. A day
    // with a record has that record's figure (0 when it lacks it); a day without one keeps the
    // last known total: that of the day before, and for the first day that of the newest record
    // before it (by day key), else 0.
    static QList<quint64> networkRunningTotalsForDays(const QVariantList& history, const QString& figureKey,
                                                      const QStringList& dayKeys, SameDay sameDay);

    // The bytes moved on each of those days: 0 on the first (it has no day before it in the
    // window), else the growth of the running total since the day before, or 0 when the total
    // fell (the machine restarted). So a day after a day without a record counts only its growth
    // since the last record, never the days before it again.
    static QList<quint64> networkDailyAmountsForDays(const QVariantList& history, const QString& figureKey,
                                                     const QStringList& dayKeys, SameDay sameDay);
};

} // namespace qor
