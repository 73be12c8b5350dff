#pragma once

#include "engine/activity/QORReporterSnapshot.h"
#include "engine/core/Generation.h"
#include "engine/sysinfo/QORAppUsageInfo.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <mutex>
#include <optional>

namespace qor {

class ApplicationDiscovery;
class MachineFacts;

// The weekly activity pipeline behind QORSystemInfo's weekly activity operations: the reporter
// queue, the scan generation and the cached full snapshot with the moment it was stored (both
// under the engine's instance lock), the partial and full snapshots and the activity history
// file. Its file-free steps are WeeklyActivity's, the reading of history records
// ReporterHistory's; what it needs of the rest of the engine it asks of the collaborators it is
// given: volume use and network counters of the machine's facts, the discovered bundles and
// their display names of application discovery.
class WeeklyActivityPipeline {
public:
    using SnapshotCompletion = std::function<void(const QORReporterSnapshot&)>;

    // How long a full snapshot is handed out again (QORSystemInfo::kReporterCacheSeconds).
    static constexpr double kCacheSeconds = 600;
    // The days the history file keeps (QORSystemInfo::kReporterHistoryLimit).
    static constexpr qsizetype kHistoryLimit = 30;

    // Makes the queue "rez.aderurivozad.reporter"; the counter and the cache use the lock.
    WeeklyActivityPipeline(MachineFacts& machine, ApplicationDiscovery& discovery,
                           std::recursive_mutex& lock);

    const DispatchQueuePtr& queue() const { return queue_; }

    // ----- Snapshots (WeeklyActivityPipeline.cpp) -----
    // On the reporter queue: the cached full snapshot once while it is younger than
    // kCacheSeconds, or else the partial snapshot and then, unless
    // cancelled meanwhile, the full one.
    void fetchSnapshotAsync(SnapshotCompletion completion);
    QORReporterSnapshot fetchSnapshotPartial();
    std::optional<QORReporterSnapshot> fetchSnapshotWithGeneration(quint64 generation);
    std::optional<QORReporterSnapshot> fetchSnapshot();

    QString formattedDateRangeFrom(const QDateTime& from, const QDateTime& to) const;
    QString networkPeriodDescription() const;
    QString joinedAppNames(const QList<QORAppUsageInfo>& apps, qint64 limit, const QString& emptyText) const;
    QString joinedStrings(const QStringList& strings, qint64 limit, const QString& emptyText) const;
    QString relativeDayTextForDate(const QDateTime& date) const;
    QString spotlightTimeTokenForDate(const QDateTime& date) const;

    QList<QORAppUsageInfo> applicationsInstalledSince(const QDateTime& since);
    QStringList applicationsRemovedSince(const QDateTime& since) const;
    QList<QORReporterAppUsageEntry> appUsageTimeSince(const QDateTime& since, qint64 limit,
                                                      quint64 generation);
    QList<QORReporterAppUsageEntry> appUsageFromKnowledgeDatabaseSince(const QDateTime& since,
                                                                       qint64 limit) const;
    QList<QORReporterAppUsageEntry> appUsageFromSpotlightSince(const QDateTime& since, qint64 limit) const;

    // ----- Activity history file (WeeklyActivityPipelineHistory.cpp) -----
    QString historyPath() const;
    QVariantList historyRecords() const;
    QString historyDayKeyForDate(const QDateTime& date) const;
    QDateTime startOfDay(const QDateTime& date) const;
    // Keeps the newest kHistoryLimit days. Reporter queue only.
    void updateHistoryForDate(const QDateTime& date, quint64 storageUsedBytes, quint64 networkInputBytes,
                              quint64 networkOutputBytes, quint64 filesAddedCount, quint64 trashItemCount);
    QStringList dayLabelsForLastDays(qint64 days, const QDateTime& end) const;
    QList<double> dailyStorageFractionsFromHistory(const QVariantList& history, quint64 totalBytes,
                                                   qint64 days, const QDateTime& end);
    QList<double> dailyNetworkFractionsFromHistory(const QVariantList& history, bool download, qint64 days,
                                                   const QDateTime& end) const;

    // ----- Generation -----
    void cancelScan() { scanGeneration_.cancel(); }
    bool isScanCancelled(quint64 generation) const { return scanGeneration_.isCancelled(generation); }
    // Cancels the scan and drops the cached snapshot.
    void resetForTesting();

private:
    // The job of one generation on the reporter queue: the partial snapshot, the full one, the
    // store and the delivery.
    void runScan(quint64 generation, const SnapshotCompletion& completion);
    // The seven daily series and their labels, from the history as it is now.
    void fillDailySeries(QORReporterSnapshot& snapshot, quint64 totalBytes, const QDateTime& now);
    // The day keys of the calendar days of the window, oldest first.
    QStringList dayKeysOfWindow(qint64 days, const QDateTime& end) const;

    // The last full snapshot and when it was stored.
    struct CachedSnapshot {
        QORReporterSnapshot snapshot;
        QDateTime date;
    };

    MachineFacts& machine_;
    ApplicationDiscovery& discovery_;
    std::recursive_mutex& lock_;
    DispatchQueuePtr queue_;
    LockedGeneration scanGeneration_{lock_};
    LockedCache<CachedSnapshot> cachedSnapshot_{lock_};
};

} // namespace qor
