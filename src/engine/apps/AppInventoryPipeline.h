#pragma once

#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/apps/QORRelatedPathScanIndex.h"
#include "engine/core/Generation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/QORError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace qor {

class ApplicationDiscovery;
class FolderAccess;
class OverviewPipeline;

// The application-inventory pipeline behind QORSystemInfo's application operations: the
// application-inventory queue and its generation, the cached inventory snapshot and the cached
// related-path index (all under the engine's instance lock), and the steps of the inventory,
// metadata, sizes, related paths and uninstalling, over the bundles of the application discovery
// it is given. The passes are AppInventory's, the search RelatedPathSearch's; what the pipeline
// needs of the rest of the engine (folder sizes, listings, home paths) it asks the folder helpers it
// is given; a successful uninstall also drops the cached snapshot of the overview pipeline it is
// given, which would still show the removed application.
// The operations keep the names and the threads of the façade's operations that forward to them.
class AppInventoryPipeline {
public:
    using Handler = std::function<void(const QORAppInventorySnapshot&)>;
    using RelatedPathsCompletion = std::function<void(const QList<QORInstalledAppRelatedPath>&)>;
    using UninstallCompletion =
        std::function<void(bool success, quint64 removedCount, const std::optional<QORError>& error)>;

    // Makes the queue "rez.aderurivozad.appinventory"; the counter and the caches use the lock.
    AppInventoryPipeline(const FolderAccess& folders, ApplicationDiscovery& discovery,
                         OverviewPipeline& overview, std::recursive_mutex& lock);

    // The folder helpers the passes and the related-path search size and list folders with.
    const FolderAccess& folders() const { return folders_; }
    // The discovery whose bundles the inventory lists and whose cache it drops with its own.
    ApplicationDiscovery& discovery() const { return discovery_; }
    const DispatchQueuePtr& queue() const { return queue_; }
    const LockedGeneration& scanGeneration() const { return scanGeneration_; }

    // ----- Generation and caches -----
    void cancelAppInventoryScan() { scanGeneration_.cancel(); }
    bool isAppInventoryScanCancelled(quint64 generation) const {
        return scanGeneration_.isCancelled(generation);
    }
    // Drops the discovery, the inventory and the related-path index without touching the counter.
    void invalidateAppInventoryCache();
    // Cancels the inventory and drops the caches.
    void resetForTesting();

    // ----- The inventory -----
    void scanInstalledApplicationsWithProgress(Handler progress, Handler completion);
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

    // ----- Metadata readers and labels (AppInventoryPipelineMetadata.cpp) -----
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

    // ----- Related paths (AppInventoryPipelineRelatedPaths.cpp) -----
    void loadRelatedPathsForApp(const QORInstalledAppRecordPtr& app, RelatedPathsCompletion completion);
    // The cached index, built and stored first when there is none, with the lock held for the
    // whole build, so a caller that comes meanwhile waits and gets the same index.
    QORRelatedPathScanIndexPtr relatedPathScanIndex();
    QORRelatedPathScanIndexPtr buildRelatedPathScanIndex();
    QList<QORInstalledAppRelatedPath> relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app,
                                                                  const QORRelatedPathScanIndexPtr& index);
    QList<QORInstalledAppRelatedPath> relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app);
    QStringList relatedPathTokensForApp(const QORInstalledAppRecordPtr& app) const;
    QStringList embeddedBundleIdentifiersForAppPath(const QString& path) const;
    quint64 fileSizeAtPath(const QString& path) const;
    QORInstalledAppRecordPtr installedAppRecordForBundlePath(const QString& path, bool includeRelatedPaths);

    // ----- Uninstalling (AppInventoryPipelineUninstall.cpp) -----
    void uninstallApp(const QORInstalledAppRecordPtr& app, UninstallCompletion completion);
    void terminateRunningInstancesForBundleIdentifier(const QString& bundleIdentifier);
    QStringList uninstallPathsForApp(const QORInstalledAppRecordPtr& app) const;
    bool isSafeUninstallPath(const QString& path) const;
    static QStringList minimalRootPathsFromPaths(const QStringList& paths);

private:
    // After a successful uninstall: drops the cached discovery and the overview's cached
    // snapshot, so that neither still counts or shows the removed application.
    void forgetRemovedApplication();

    const FolderAccess& folders_;
    ApplicationDiscovery& discovery_;
    OverviewPipeline& overview_;
    std::recursive_mutex& lock_;
    DispatchQueuePtr queue_;
    LockedGeneration scanGeneration_{lock_};
    LockedCache<QORAppInventorySnapshot> cachedAppInventorySnapshot_{lock_};
    LockedCache<QORRelatedPathScanIndexPtr> cachedRelatedPathScanIndex_{lock_};
};

} // namespace qor
