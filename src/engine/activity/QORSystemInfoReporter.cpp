// The façade's weekly activity operations and those of the activity history file: each one hands
// over to the weekly activity pipeline.

#include "engine/activity/WeeklyActivityPipeline.h"
#include "engine/sysinfo/QORSystemInfo.h"

// Both classes declare this value, and callers of the façade see only its copy. Changing one
// without the other stops the build here instead of letting the two drift apart.
static_assert(QORSystemInfo::kReporterCacheSeconds == qor::WeeklyActivityPipeline::kCacheSeconds,
              "the façade tells the pipeline's cache age");
static_assert(QORSystemInfo::kReporterHistoryLimit == qor::WeeklyActivityPipeline::kHistoryLimit,
              "the façade tells the pipeline's history length");

// This is the pipeline's own queue, not a second one, so work a caller puts on it shares the queue
// with the pipeline's work. It comes back by reference and should not be kept beyond the life of
// the façade.
const qor::DispatchQueuePtr& QORSystemInfo::reporterQueue() const {
    return weeklyActivity_->queue();
}

// ----- Weekly activity data -----

void QORSystemInfo::fetchReporterSnapshotAsync(ReporterSnapshotCompletion completion) {
    // The completion is moved on, so the façade keeps no copy and must not touch it after this
    // line.
    weeklyActivity_->fetchSnapshotAsync(std::move(completion));
}

// Returns a plain snapshot, not an optional one as the two fetches below do, so the caller has no
// "none" case to handle.
QORReporterSnapshot QORSystemInfo::fetchReporterSnapshotPartial() {
    return weeklyActivity_->fetchSnapshotPartial();
}

// The generation is passed on unchanged and is the same kind of number that
// isReporterScanCancelled takes. Callers must be ready for none.
std::optional<QORReporterSnapshot> QORSystemInfo::fetchReporterSnapshotWithGeneration(quint64 generation) {
    return weeklyActivity_->fetchSnapshotWithGeneration(generation);
}

std::optional<QORReporterSnapshot> QORSystemInfo::fetchReporterSnapshot() {
    return weeklyActivity_->fetchSnapshot();
}

QString QORSystemInfo::formattedDateRangeFrom(const QDateTime& from, const QDateTime& to) const {
    return weeklyActivity_->formattedDateRangeFrom(from, to);
}

QString QORSystemInfo::networkPeriodDescription() const {
    return weeklyActivity_->networkPeriodDescription();
}

QString QORSystemInfo::joinedAppNames(const QList<QORAppUsageInfo>& apps, qint64 limit,
                                      const QString& emptyText) const {
    return weeklyActivity_->joinedAppNames(apps, limit, emptyText);
}

QString QORSystemInfo::joinedStrings(const QStringList& strings, qint64 limit,
                                     const QString& emptyText) const {
    return weeklyActivity_->joinedStrings(strings, limit, emptyText);
}

QList<QORAppUsageInfo> QORSystemInfo::applicationsInstalledSince(const QDateTime& since) {
    return weeklyActivity_->applicationsInstalledSince(since);
}

QStringList QORSystemInfo::applicationsRemovedSince(const QDateTime& since) const {
    return weeklyActivity_->applicationsRemovedSince(since);
}

// Takes a generation, while the two single-source queries below do not, so only this one can be
// tied to a particular scan.
QList<QORReporterAppUsageEntry> QORSystemInfo::appUsageTimeSince(const QDateTime& since, qint64 limit,
                                                                 quint64 generation) {
    return weeklyActivity_->appUsageTimeSince(since, limit, generation);
}

QList<QORReporterAppUsageEntry> QORSystemInfo::appUsageFromKnowledgeDatabaseSince(const QDateTime& since,
                                                                                  qint64 limit) const {
    return weeklyActivity_->appUsageFromKnowledgeDatabaseSince(since, limit);
}

QList<QORReporterAppUsageEntry> QORSystemInfo::appUsageFromSpotlightSince(const QDateTime& since,
                                                                          qint64 limit) const {
    return weeklyActivity_->appUsageFromSpotlightSince(since, limit);
}

QString QORSystemInfo::spotlightTimeTokenForDate(const QDateTime& date) const {
    return weeklyActivity_->spotlightTimeTokenForDate(date);
}

QString QORSystemInfo::relativeDayTextForDate(const QDateTime& date) const {
    return weeklyActivity_->relativeDayTextForDate(date);
}

// ----- Activity history file -----

QString QORSystemInfo::reporterHistoryPath() const {
    return weeklyActivity_->historyPath();
}

QVariantList QORSystemInfo::reporterHistoryRecords() const {
    return weeklyActivity_->historyRecords();
}

QString QORSystemInfo::historyDayKeyForDate(const QDateTime& date) const {
    return weeklyActivity_->historyDayKeyForDate(date);
}

QDateTime QORSystemInfo::startOfDay(const QDateTime& date) const {
    return weeklyActivity_->startOfDay(date);
}

// Five counts of the same type stand side by side, so the compiler cannot notice two of them
// swapped. The order is storage used, network in, network out, files added, items in the trash,
// and it has to match at the call and in the pipeline.
void QORSystemInfo::updateReporterHistoryForDate(const QDateTime& date, quint64 storageUsedBytes,
                                                 quint64 networkInputBytes, quint64 networkOutputBytes,
                                                 quint64 filesAddedCount, quint64 trashItemCount) {
    weeklyActivity_->updateHistoryForDate(date, storageUsedBytes, networkInputBytes, networkOutputBytes,
                                          filesAddedCount, trashItemCount);
}

// Pass the same number of days and the same end date here as to the two fraction methods below, so
// that each label stands under its own value.
QStringList QORSystemInfo::dayLabelsForLastDays(qint64 days, const QDateTime& end) const {
    return weeklyActivity_->dayLabelsForLastDays(days, end);
}

// The records come in as an argument, so one result of reporterHistoryRecords can serve this
// method and the network one. Storage also needs the total size, which the network fractions do
// without.
QList<double> QORSystemInfo::dailyStorageFractionsFromHistory(const QVariantList& history, quint64 totalBytes,
                                                              qint64 days, const QDateTime& end) {
    return weeklyActivity_->dailyStorageFractionsFromHistory(history, totalBytes, days, end);
}

// One method serves both directions: true asks for the download series and false for the upload
// series, so a full chart takes two calls over the same history.
QList<double> QORSystemInfo::dailyNetworkFractionsFromHistory(const QVariantList& history, bool download,
                                                              qint64 days, const QDateTime& end) const {
    return weeklyActivity_->dailyNetworkFractionsFromHistory(history, download, days, end);
}

// ----- Generation -----

void QORSystemInfo::cancelReporterScan() {
    // Takes no generation, so a caller cannot pick out one scan to stop. Whether a given scan is
    // affected is answered by isReporterScanCancelled with that scan's number.
    weeklyActivity_->cancelScan();
}

bool QORSystemInfo::isReporterScanCancelled(quint64 generation) const {
    return weeklyActivity_->isScanCancelled(generation);
}
