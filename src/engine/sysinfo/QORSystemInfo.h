#pragma once

#include "engine/apps/QORAppInventoryRecordsFwd.h"
#include "engine/apps/QORRelatedPathScanIndexFwd.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/QORError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct QORAppUsageInfo;
struct QORCleanUpItem;
struct QORCleanUpSnapshot;
struct QORDuplicateSnapshot;
struct QORReporterAppUsageEntry;
struct QORReporterSnapshot;
struct QORStorageCategory;
struct QORSystemSnapshot;

namespace qor {
class AppInventoryPipeline;
class ApplicationDiscovery;
class CleanUpPipeline;
class DuplicatePipeline;
class FolderAccess;
class MachineFacts;
class OverviewPipeline;
class OrderedPathSet;
class WeeklyActivityPipeline;
} // namespace qor

// The engine object behind every screen: answers the questions about the machine and runs the
// long scans. Exactly one instance exists for the life of the process (shared()). It is a façade:
// it holds the one instance lock; each pipeline is an object of its own in its folder (its queue,
// generation counter, cache and internal steps, such as qor::CleanUpPipeline or
// qor::DuplicatePipeline; the machine's facts, which hold no state, in qor::MachineFacts), held
// behind a private pointer and sharing that lock, and the operations here forward to it. The
// façade makes each collaborator once and hands it to the constructors of the objects that use
// it; none of them holds the façade.
//
// Threads: operations documented as asynchronous return at once and call their blocks on the
// main queue; the synchronous questions run on the caller's thread.
class QORSystemInfo {
public:
    static QORSystemInfo& shared();

    QORSystemInfo(const QORSystemInfo&) = delete;
    QORSystemInfo& operator=(const QORSystemInfo&) = delete;

    // ----- Queues -----
    const qor::DispatchQueuePtr& reporterQueue() const;
    const qor::DispatchQueuePtr& cleanUpQueue() const;
    const qor::DispatchQueuePtr& duplicateQueue() const;
    const qor::DispatchQueuePtr& appInventoryQueue() const;
    // The number of hash workers of the duplicate scan.
    static constexpr int kDuplicateHashWorkerCount = 4;
    // The hash worker whose number is the index modulo the worker count (its two lowest bits,
    // also for negative indexes).
    const qor::DispatchQueuePtr& duplicateHashWorkerQueueForIndex(qint32 index) const;

    // ----- Formatting (any thread, no side effects) -----
    static QString formatBytesShort(quint64 bytes);
    static QString formatBytes(quint64 bytes);
    static QString formatSignedBytesShort(qint64 bytes);
    static QString formatThroughput(double megabytesPerSecond);
    static QString formatCount(quint64 count);
    static QString formatDuration(double seconds);
    static QString formatApproximateUsageDuration(double seconds);
    static QString formatRelativeScanTime(const std::optional<QDateTime>& date);
    // A path inside the accessible home folder in its "~" form; any other path unchanged.
    QString shortenHomePath(const QString& path) const;

    // ----- Machine identity (any thread, never fails; qor::MachineFacts) -----
    QString machineTitle();
    QString hardwareModelName();
    QString chipName();
    QString computerName();
    QString macOSVersionLine();
    static QString macOSMarketingNameForMajorVersion(qint64 majorVersion);
    QString serialNumber();
    QString specsLine();
    QString systemProfilerValueForKey(const QString& key);
    QString sysctlStringForName(const QString& name);

    // ----- Machine state and live metrics (any thread, never fails; qor::MachineFacts) -----
    QString uptimeText();
    std::optional<QString> batteryTextHasBattery(bool* hasBattery);
    // Used is what the file system holds (total minus free blocks); available, when asked for,
    // is what the user can still write, which leaves out the blocks reserved for the system.
    void bootVolumeUsageTotal(quint64* total, quint64* used, quint64* available = nullptr);
    void populateStorageMetrics(QORSystemSnapshot& snapshot);
    void populateMemoryMetrics(QORSystemSnapshot& snapshot);
    qint64 cpuCoreCount();
    double currentMemoryUsageFraction();
    // Replaces the CPU baseline (the overview pipeline keeps the baselines); 0 on the first
    // sample of the process.
    double currentCPUUsageFraction();
    QString primaryNetworkInterfaceBSDName();
    QString primaryNetworkInterfaceName();
    void networkByteCounts(quint64* inputBytes, quint64* outputBytes);
    // Replaces the network baseline; all three 0 on the first sample and with forceReset.
    void sampleNetworkThroughputIntoDownload(double* download, double* upload, double* activity,
                                             bool forceReset);

    // ----- Storage (qor::MachineFacts), folder sizing (qor::FolderAccess) and application
    // discovery (qor::ApplicationDiscovery), on background threads -----
    quint64 directorySizeAtPath(const QString& path);
    // The size of a file, or of a folder as "/usr/bin/du -k -d 0" measures it (KiB times 1024);
    // 0 for an empty, privacy-protected or missing path and when du fails. Blocks on du.
    quint64 fastFolderSizeAtFilePath(const QString& path);
    QStringList directoryEntriesAtPath(const QString& path);
    QList<QORStorageCategory> storageCategoriesForUsedBytes(quint64 usedBytes, quint64 totalBytes);
    QStringList applicationSearchPaths() const;
    static QStringList applicationUserFolderSearchRelativePaths();
    static bool shouldSkipDirectoryInUserAppSearch(const QString& relativePath);
    // The folder to walk for a scan root: none for an empty or privacy-protected path.
    std::optional<QString> directoryURLForScanRoot(const QString& path) const;
    void collectApplicationBundlesUnderPath(const QString& root, int maxDepth, qor::OrderedPathSet& paths);
    QStringList collectApplicationBundlePaths();
    qint64 installedApplicationCount();
    QList<QORAppUsageInfo> topApplicationsBySize(qint64 limit);

    // ----- Overview snapshot and live sampling (engine/overview/, qor::OverviewPipeline) -----
    using SnapshotCompletion = std::function<void(const QORSystemSnapshot&)>;
    using LiveMetricsCompletion =
        std::function<void(double cpu, double memory, double download, double upload, double activity)>;
    void fetchSnapshotAsync(SnapshotCompletion completion);
    void cancelOverviewSnapshotFetch();
    bool isOverviewFetchCancelled(quint64 generation) const;
    void invalidateOverviewCache();
    std::optional<QORSystemSnapshot> cachedOverviewSnapshotIfAvailable() const;
    QORSystemSnapshot fetchSnapshot();
    void sampleLiveMetricsWithCompletion(LiveMetricsCompletion completion);

    // ----- Clean-up scan and removal -----
    using CleanUpSnapshotCompletion = std::function<void(const QORCleanUpSnapshot&)>;
    using CleanUpRemovalCompletion = std::function<void(quint64 removedCount, quint64 removedBytes,
                                                        const std::optional<QORError>& lastError)>;
    // The cached complete snapshot once, or the placeholder at once and then the complete
    // snapshot, both on the main queue.
    void fetchCleanUpSnapshotAsync(CleanUpSnapshotCompletion completion);
    // Moves the counter on and drops the cached snapshot.
    void invalidateCleanUpCache();
    std::optional<QORCleanUpSnapshot> cachedCleanUpSnapshotIfComplete() const;
    // The full scan on the caller's thread under the current generation (no screen calls it).
    std::optional<QORCleanUpSnapshot> fetchCleanUpSnapshot();
    static quint64 totalBytesForItems(const QList<QORCleanUpItem>& items);
    // Empties the Trash for its row and moves every other row to the Trash, on the global
    // user-initiated queue; the completion is called once on the main queue.
    void removeCleanUpItems(const QList<QORCleanUpItem>& items, CleanUpRemovalCompletion completion);

    // ----- Duplicate scan -----
    using DuplicateSnapshotHandler = std::function<void(const QORDuplicateSnapshot&)>;
    void scanDuplicatesInPaths(const QStringList& paths, DuplicateSnapshotHandler progress,
                               DuplicateSnapshotHandler completion);
    void cancelDuplicateScan();
    bool isDuplicateScanCancelled(quint64 generation) const;
    QStringList defaultDuplicateScanPaths() const;
    static QString duplicateCategoryForExtension(const QString& extension);
    static QString duplicateCategoryName(const QString& categoryKey);
    static QString duplicateCategorySymbol(const QString& categoryKey);

    // ----- Weekly activity data (engine/activity/, qor::WeeklyActivityPipeline) -----
    using ReporterSnapshotCompletion = std::function<void(const QORReporterSnapshot&)>;
    // Returns at once. On the reporter queue the completion receives the cached full snapshot
    // once (while it is younger than kReporterCacheSeconds), or else the partial snapshot and
    // then, unless the job was cancelled meanwhile, the full one.
    void fetchReporterSnapshotAsync(ReporterSnapshotCompletion completion);
    static constexpr double kReporterCacheSeconds = 600;
    // The quick snapshot from live counters and the history file (its isPartial stays false).
    QORReporterSnapshot fetchReporterSnapshotPartial();
    // The full scan on the caller's thread; it writes today's history record. Nothing when the
    // generation is stale before its work starts.
    std::optional<QORReporterSnapshot> fetchReporterSnapshotWithGeneration(quint64 generation);
    std::optional<QORReporterSnapshot> fetchReporterSnapshot();
    QString formattedDateRangeFrom(const QDateTime& from, const QDateTime& to) const;
    QString networkPeriodDescription() const;
    QString joinedAppNames(const QList<QORAppUsageInfo>& apps, qint64 limit, const QString& emptyText) const;
    QString joinedStrings(const QStringList& strings, qint64 limit, const QString& emptyText) const;
    QList<QORAppUsageInfo> applicationsInstalledSince(const QDateTime& since);
    QStringList applicationsRemovedSince(const QDateTime& since) const;
    QList<QORReporterAppUsageEntry> appUsageTimeSince(const QDateTime& since, qint64 limit,
                                                      quint64 generation);
    // Also run by the report service on its own queue.
    QList<QORReporterAppUsageEntry> appUsageFromKnowledgeDatabaseSince(const QDateTime& since,
                                                                       qint64 limit) const;
    QList<QORReporterAppUsageEntry> appUsageFromSpotlightSince(const QDateTime& since, qint64 limit) const;
    QString spotlightTimeTokenForDate(const QDateTime& date) const;
    QString relativeDayTextForDate(const QDateTime& date) const;

    // ----- Activity history file (engine/activity/, qor::WeeklyActivityPipeline) -----
    // The file's path; makes its folder (and missing parents) every time, ignoring failures.
    QString reporterHistoryPath() const;
    // The file's root array as read; empty when it is missing, no property list or no array.
    QVariantList reporterHistoryRecords() const;
    QString historyDayKeyForDate(const QDateTime& date) const;
    QDateTime startOfDay(const QDateTime& date) const;
    // Replaces (or adds) the day's record and keeps the newest kReporterHistoryLimit days.
    // Reporter queue only.
    void updateReporterHistoryForDate(const QDateTime& date, quint64 storageUsedBytes,
                                      quint64 networkInputBytes, quint64 networkOutputBytes,
                                      quint64 filesAddedCount, quint64 trashItemCount);
    static constexpr qsizetype kReporterHistoryLimit = 30;
    QStringList dayLabelsForLastDays(qint64 days, const QDateTime& end) const;
    QList<double> dailyStorageFractionsFromHistory(const QVariantList& history, quint64 totalBytes,
                                                   qint64 days, const QDateTime& end);
    QList<double> dailyNetworkFractionsFromHistory(const QVariantList& history, bool download, qint64 days,
                                                   const QDateTime& end) const;

    // ----- Generations of the pipelines that later parts of the engine drive -----
    void cancelReporterScan();
    bool isReporterScanCancelled(quint64 generation) const;
    void cancelCleanUpScan();
    bool isCleanUpScanCancelled(quint64 generation) const;
    void cancelAppInventoryScan();
    bool isAppInventoryScanCancelled(quint64 generation) const;
    // Drops the application discovery (and the inventory caches) without touching the counter.
    void invalidateAppInventoryCache();

    // ----- Application inventory (engine/apps/) -----
    using AppInventoryHandler = std::function<void(const QORAppInventorySnapshot&)>;
    // Discovery, then the metadata and size passes on the application-inventory queue; progress
    // and completion on the main queue. A cache hit hands out the cached inventory instead.
    void scanInstalledApplicationsWithProgress(AppInventoryHandler progress, AppInventoryHandler completion);
    std::optional<QORAppInventorySnapshot> cachedAppInventorySnapshotIfComplete() const;
    void updateCachedAppInventoryWithApps(const QORInstalledAppList& apps);
    void storeCachedAppInventorySnapshot(const QORAppInventorySnapshot& snapshot);
    void refreshCachedAppInventoryAfterMetadataUpdate(const QORInstalledAppList& apps,
                                                      const QString& statusText,
                                                      bool isSizeCalculationComplete, quint64 scannedCount);
    void enrichAppInventoryMetadataInBackground(const QORInstalledAppList& apps, quint64 generation);
    void enrichAppInventorySizesInBackground(const QORInstalledAppList& apps, quint64 generation);
    void resumeAppInventorySizeCalculationIfNeeded();
    void loadBundleSizeForApp(const QORInstalledAppRecordPtr& app, std::function<void()> completion);
    static QORAppInventorySnapshot inventorySnapshotWithApps(const QORInstalledAppList& apps,
                                                             quint64 scannedCount, quint64 totalCount,
                                                             const QString& statusText, bool isComplete);

    // ----- Application metadata readers and labels (engine/apps/) -----
    QORInstalledAppRecordPtr lightweightInstalledAppRecordForBundlePath(const QString& path);
    void enrichAppRecordDisplayMetadata(const QORInstalledAppRecordPtr& app);
    QORInstalledAppSource sourceForAppBundlePath(const QString& path) const;
    QString architectureLabelForAppBundlePath(const QString& path) const;
    static QString categoryLabelForPlistValue(const std::optional<QString>& value);
    static QString developerFromCopyright(const std::optional<QString>& copyright,
                                          const std::optional<QString>& fallback);
    std::optional<QDateTime> lastOpenedDateForAppBundlePath(const QString& path) const;
    static QString formatAppManageInstalledDate(const std::optional<QDateTime>& date);
    static QString formatAppManageLastOpened(const std::optional<QDateTime>& date);
    static QString sourceLabelForInstalledAppSource(quint64 source);
    static QString detailSourceLabelForInstalledAppSource(quint64 source);
    QString displayNameForAppBundlePath(const QString& path, const QString& fallback) const;

    // ----- Related paths and uninstalling (engine/apps/) -----
    using RelatedPathsCompletion = std::function<void(const QList<QORInstalledAppRelatedPath>&)>;
    using UninstallCompletion =
        std::function<void(bool success, quint64 removedCount, const std::optional<QORError>& error)>;
    // The error domain of a failed uninstall (codes 100 to 104).
    static inline const QString QORSystemInfoErrorDomain = QStringLiteral("QORSystemInfo");
    // The record's related paths on the main queue: the stored list when they were searched
    // before, else a search on the application-inventory queue that stores them in the record.
    void loadRelatedPathsForApp(const QORInstalledAppRecordPtr& app, RelatedPathsCompletion completion);
    // The cached index, built first when there is none; the build holds the instance lock
    // throughout, so a caller that comes meanwhile waits and gets the same index. Any thread.
    QORRelatedPathScanIndexPtr relatedPathScanIndex();
    QORRelatedPathScanIndexPtr buildRelatedPathScanIndex();
    // The search for one application, largest first, on the calling thread.
    QList<QORInstalledAppRelatedPath> relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app,
                                                                  const QORRelatedPathScanIndexPtr& index);
    QList<QORInstalledAppRelatedPath> relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app);
    QStringList relatedPathTokensForApp(const QORInstalledAppRecordPtr& app) const;
    QStringList embeddedBundleIdentifiersForAppPath(const QString& path) const;
    quint64 fileSizeAtPath(const QString& path) const;
    // A complete record made on the calling thread; none without a bundle identifier.
    QORInstalledAppRecordPtr installedAppRecordForBundlePath(const QString& path, bool includeRelatedPaths);
    // Moves the bundle and the safe related paths to the Trash on the application-inventory
    // queue, after asking running copies to quit; the completion once on the main queue. A
    // successful uninstall drops the cached discovery and the overview's cached snapshot first
    // (not the inventory snapshot: its owner updates it).
    void uninstallApp(const QORInstalledAppRecordPtr& app, UninstallCompletion completion);
    // Asks running copies to quit and waits up to 3 s for them to go (the environment's clock).
    void terminateRunningInstancesForBundleIdentifier(const QString& bundleIdentifier);
    QStringList uninstallPathsForApp(const QORInstalledAppRecordPtr& app) const;
    bool isSafeUninstallPath(const QString& path) const;
    static QStringList minimalRootPathsFromPaths(const QStringList& paths);

    // Cancels every pipeline and drops every cache and sampling baseline (tests only).
    void resetForTesting();

private:
    QORSystemInfo();
    ~QORSystemInfo();

    // Guards the locked counters and every cache field, the pipelines' too (built on it).
    mutable std::recursive_mutex lock_;

    // Made first, in this order, and handed to the pipelines that use them.
    std::unique_ptr<qor::FolderAccess> folders_;
    std::unique_ptr<qor::ApplicationDiscovery> discovery_;
    std::unique_ptr<qor::MachineFacts> machine_;
    std::unique_ptr<qor::WeeklyActivityPipeline> weeklyActivity_;
    std::unique_ptr<qor::CleanUpPipeline> cleanUp_;
    std::unique_ptr<qor::DuplicatePipeline> duplicates_;
    std::unique_ptr<qor::AppInventoryPipeline> apps_;
    std::unique_ptr<qor::OverviewPipeline> overview_;
};
