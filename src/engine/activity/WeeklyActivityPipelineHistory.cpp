// The activity history file: one record per day of the boot volume's use and the network's
// running byte totals, at most the 30 newest days, and the readers that turn it into the
// seven-day bars of the weekly activity data. The writer runs on the reporter queue; the
// readers there and on the report service's queue. No lock: every write replaces the file in
// one step, so a reader sees the old file or the new one.

#include "engine/activity/WeeklyActivityPipeline.h"

#include "engine/activity/ReporterHistory.h"
#include "engine/sysinfo/MachineFacts.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/PropertyList.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace qor {

namespace {

const QString kHistoryFileName = QStringLiteral("reporter-history.plist");

QVariantMap recordForDay(const QString& key, quint64 storageUsed, quint64 networkIn, quint64 networkOut,
                         quint64 filesAdded, quint64 trashCount) {
    return QVariantMap{
        {ReporterHistory::kDayKey, key},
        {ReporterHistory::kStorageUsedKey, QVariant::fromValue(storageUsed)},
        {ReporterHistory::kNetworkInKey, QVariant::fromValue(networkIn)},
        {ReporterHistory::kNetworkOutKey, QVariant::fromValue(networkOut)},
        {ReporterHistory::kFilesAddedKey, QVariant::fromValue(filesAdded)},
        {ReporterHistory::kTrashCountKey, QVariant::fromValue(trashCount)},
    };
}

// The records of a file as read, made fit to be written back: an entry that is no dictionary or
// has no day is dropped (no reader can match it), a later record of a day already seen too (the
// first one is the one the writer replaces), and every kept record holds exactly the six keys,
// a figure that is missing or not a number being 0.
QVariantList wellFormedRecords(const QVariantList& records) {
    QVariantList kept;
    QSet<QString> days;
    for (const QVariant& record : records) {
        const std::optional<QString> day = ReporterHistory::dayOf(record);
        if (!day || days.contains(*day)) {
            continue;
        }
        days.insert(*day);
        const auto figure = [&record](const QString& key) {
            return ReporterHistory::figureOf(record, key).value_or(0);
        };
        kept.append(
            recordForDay(*day, figure(ReporterHistory::kStorageUsedKey),
                         figure(ReporterHistory::kNetworkInKey), figure(ReporterHistory::kNetworkOutKey),
                         figure(ReporterHistory::kFilesAddedKey), figure(ReporterHistory::kTrashCountKey)));
    }
    return kept;
}

} // namespace

QString WeeklyActivityPipeline::historyPath() const {
    // Without a home there is no file: nothing is read or written.
    const QString folder = Environment::applicationSupportFolder();
    if (folder.isEmpty()) {
        return QString();
    }
    files::createDirectoryWithIntermediates(folder);
    return files::appendingPathComponent(folder, kHistoryFileName);
}

QVariantList WeeklyActivityPipeline::historyRecords() const {
    const std::optional<QVariant> root = PropertyList::readFile(historyPath());
    if (!root || root->typeId() != QMetaType::QVariantList) {
        return {};
    }
    return root->toList();
}

QString WeeklyActivityPipeline::historyDayKeyForDate(const QDateTime& date) const {
    return format::datePattern(date, QStringLiteral("yyyy-MM-dd"));
}

QDateTime WeeklyActivityPipeline::startOfDay(const QDateTime& date) const {
    return date.toLocalTime().date().startOfDay();
}

void WeeklyActivityPipeline::updateHistoryForDate(const QDateTime& date, quint64 storageUsedBytes,
                                                  quint64 networkInputBytes, quint64 networkOutputBytes,
                                                  quint64 filesAddedCount, quint64 trashItemCount) {
    QOR_CHECK_ON_QUEUE(queue_);
    const QString key = historyDayKeyForDate(date);
    QVariantList records = wellFormedRecords(historyRecords());
    const QVariantMap record = recordForDay(key, storageUsedBytes, networkInputBytes, networkOutputBytes,
                                            filesAddedCount, trashItemCount);
    const auto sameDay = std::find_if(records.begin(), records.end(), [&key](const QVariant& entry) {
        return ReporterHistory::dayOf(entry) == key;
    });
    if (sameDay != records.end()) {
        *sameDay = record;
    } else {
        records.append(record);
    }
    std::stable_sort(records.begin(), records.end(), [](const QVariant& a, const QVariant& b) {
        return *ReporterHistory::dayOf(a) < *ReporterHistory::dayOf(b);
    });
    constexpr qsizetype limit = kHistoryLimit;
    if (records.size() > limit) {
        records.erase(records.begin(), records.end() - limit);
    }
    // A failed write leaves the previous file; the weekly data is built from what it holds.
    PropertyList::writeFile(historyPath(), records, PlistFormat::Xml);
}

QStringList WeeklyActivityPipeline::dayLabelsForLastDays(qint64 days, const QDateTime& end) const {
    QStringList labels;
    for (const QDateTime& start : ReporterHistory::startsOfLastDays(days, end)) {
        labels.append(format::datePattern(start, QStringLiteral("EEEEE")));
    }
    return labels;
}

QList<double> WeeklyActivityPipeline::dailyStorageFractionsFromHistory(const QVariantList& history,
                                                                       quint64 totalBytes, qint64 days,
                                                                       const QDateTime& end) {
    QList<double> fractions;
    for (const QString& key : dayKeysOfWindow(days, end)) {
        const auto record = std::find_if(history.begin(), history.end(), [&key](const QVariant& entry) {
            return ReporterHistory::dayOf(entry) == key;
        });
        std::optional<quint64> used;
        if (record != history.end()) {
            used = ReporterHistory::figureOf(*record, ReporterHistory::kStorageUsedKey);
        }
        fractions.append(totalBytes > 0 && used
                             ? std::min(1.0, static_cast<double>(*used) / static_cast<double>(totalBytes))
                             : 0.0);
    }
    // Without a record for the oldest day the gaps show today's live use instead.
    if (!fractions.isEmpty() && fractions.first() == 0.0) {
        quint64 total = 0;
        quint64 used = 0;
        machine_.bootVolumeUsageTotal(&total, &used);
        const double fill = total > 0 ? static_cast<double>(used) / static_cast<double>(total) : 0.0;
        std::replace(fractions.begin(), fractions.end(), 0.0, fill);
    }
    return fractions;
}

QList<double> WeeklyActivityPipeline::dailyNetworkFractionsFromHistory(const QVariantList& history,
                                                                       bool download, qint64 days,
                                                                       const QDateTime& end) const {
    const QList<quint64> amounts = ReporterHistory::networkDailyAmountsForDays(
        history, download ? ReporterHistory::kNetworkInKey : ReporterHistory::kNetworkOutKey,
        dayKeysOfWindow(days, end), ReporterHistory::SameDay::LastRecord);
    const quint64 largest =
        std::max<quint64>(1, amounts.isEmpty() ? 1 : *std::max_element(amounts.begin(), amounts.end()));
    QList<double> fractions;
    for (const quint64 amount : amounts) {
        fractions.append(static_cast<double>(amount) / static_cast<double>(largest));
    }
    return fractions;
}

QStringList WeeklyActivityPipeline::dayKeysOfWindow(qint64 days, const QDateTime& end) const {
    QStringList keys;
    for (const QDateTime& start : ReporterHistory::startsOfLastDays(days, end)) {
        keys.append(historyDayKeyForDate(start));
    }
    return keys;
}

} // namespace qor
