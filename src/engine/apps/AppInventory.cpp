/*
 * Runs the stages that fill the list of installed applications: finding the bundles, reading their
 * display metadata and measuring their folders. Discovery builds a list sorted by name, puts it in
 * the pipeline's cache and queues the metadata pass, which goes on into the size pass within the
 * same job. A resume enters that chain at the first stage that still has work. The passes write
 * into the records the list points to, then rebuild the cached snapshot before they post a
 * notification. Each stage tests its generation before each item, so a cancelled one ends between
 * two items and keeps what it has done.
 */
#include "engine/apps/AppInventory.h"

#include "engine/apps/AppInventoryPipeline.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/sysinfo/FolderAccess.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/environment/Environment.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace qor {

namespace {

QString scanningStatus(qsizetype done, qsizetype total) {
    return QStringLiteral("Scanning apps… %1/%2").arg(done).arg(total);
}

QString sizingStatus(quint64 done, quint64 total) {
    return QStringLiteral("Calculating application size… %1/%2").arg(done).arg(total);
}

// Equal names compare as not less in both directions, as the sort requires, so names that differ
// only in case keep the order they had.
bool nameOrder(const QORInstalledAppRecordPtr& a, const QORInstalledAppRecordPtr& b) {
    return format::compareLocalizedCaseInsensitive(a->name(), b->name()) < 0;
}

} // namespace

void AppInventory::sortByName(QORInstalledAppList& apps) {
    std::stable_sort(apps.begin(), apps.end(), nameOrder);
}

void AppInventory::sortBySize(QORInstalledAppList& apps) {
    std::stable_sort(apps.begin(), apps.end(),
                     [](const QORInstalledAppRecordPtr& a, const QORInstalledAppRecordPtr& b) {
                         const quint64 sizeA = a->bundleSizeBytes();
                         const quint64 sizeB = b->bundleSizeBytes();
                         if (sizeA != sizeB) {
                             return sizeA > sizeB;
                         }
                         return nameOrder(a, b);
                     });
}

// Related bytes count only once they are loaded: a bundle of 300 with related paths of 50 and 20
// gets a total of 370, or 300 while they are not loaded. The bundle size is 300 either way.
void AppInventory::applyBundleSize(QORInstalledAppRecord& app, quint64 bundleBytes) {
    quint64 total = bundleBytes;
    if (app.relatedPathsLoaded()) {
        for (const QORInstalledAppRelatedPath& related : app.relatedPaths()) {
            total += related.bytes;
        }
    }
    app.setBundleSizeBytes(bundleBytes);
    app.setTotalSizeBytes(total);
}

void AppInventory::postMetadataDidUpdate(const QVariantMap& userInfo) {
    // The job holds a copy of the map and not this object, which the pipeline makes as a temporary
    // that may be gone before the main queue gets here.
    mainQueue()->async([userInfo] {
        NotificationCenter::defaultCenter().post(QORAppInventoryMetadataDidUpdateNotification, userInfo);
    });
}

void AppInventory::runDiscovery(quint64 generation, const Handler& progress, const Handler& completion) {
    QOR_CHECK_ON_QUEUE(pipeline_.queue());
    const LockedGeneration& counter = pipeline_.scanGeneration();
    if (counter.isCancelled(generation)) {
        return;
    }
    const QStringList paths = pipeline_.discovery().collectApplicationBundlePaths();
    const qsizetype total = paths.size();
    QORInstalledAppList apps;
    for (qsizetype i = 1; i <= total; ++i) {
        if (counter.isCancelled(generation)) {
            return;
        }
        QORInstalledAppRecordPtr app = pipeline_.lightweightInstalledAppRecordForBundlePath(paths[i - 1]);
        if (!app) {
            continue;
        }
        apps.append(std::move(app));
        // The index counts from 1, so 40 bundles report at 1, 17, 33 and 40. A path without a
        // record was skipped above and makes no report of its own.
        if (progress && (i == total || (i - 1) % kDiscoveryProgressInterval == 0)) {
            QORInstalledAppList sorted = apps;
            sortByName(sorted);
            deliverOnMainQueue(counter, generation, progress,
                               AppInventoryPipeline::inventorySnapshotWithApps(
                                   sorted, static_cast<quint64>(i), static_cast<quint64>(total),
                                   scanningStatus(i, total), false));
        }
    }
    sortByName(apps);
    const auto count = static_cast<quint64>(apps.size());
    QORAppInventorySnapshot final =
        AppInventoryPipeline::inventorySnapshotWithApps(apps, count, count, sizingStatus(0, count), true);
    // The builder sets this flag together with isComplete. It has to be false here, or a later
    // scan answered from the cache would not resume the sizing.
    final.isSizeCalculationComplete = false;
    // Stored whatever the counter says now: a cancel after the last test does not undo it.
    pipeline_.storeCachedAppInventorySnapshot(final);
    deliverOnMainQueue(counter, generation, completion, final);
    // Comes after the store, because the passes refresh only a complete snapshot that is already
    // in the cache.
    pipeline_.enrichAppInventoryMetadataInBackground(apps, generation);
}

bool AppInventory::enrichDisplayMetadata(const QORInstalledAppList& apps, quint64 generation,
                                         bool onlyMissing) {
    for (const QORInstalledAppRecordPtr& app : apps) {
        if (pipeline_.isAppInventoryScanCancelled(generation)) {
            return false;
        }
        if (onlyMissing && app->displayMetadataLoaded()) {
            continue;
        }
        pipeline_.enrichAppRecordDisplayMetadata(app);
        Environment::sleepFor(kMetadataPauseSeconds);
    }
    return true;
}

void AppInventory::refreshAfterMetadata(const QORInstalledAppList& apps) {
    const auto count = static_cast<quint64>(apps.size());
    // The cache is replaced before the notification is queued, so a listener that reads it then
    // does not get the older snapshot.
    pipeline_.refreshCachedAppInventoryAfterMetadataUpdate(apps, sizingStatus(0, count), false, 0);
    postMetadataDidUpdate();
}

void AppInventory::runMetadataPass(const QORInstalledAppList& apps, quint64 generation) {
    QOR_CHECK_ON_QUEUE(pipeline_.queue());
    if (!enrichDisplayMetadata(apps, generation, /*onlyMissing=*/false)) {
        return;
    }
    refreshAfterMetadata(apps);
    runSizePass(apps, generation);
}

void AppInventory::runResume(const QORInstalledAppList& apps, quint64 generation) {
    QOR_CHECK_ON_QUEUE(pipeline_.queue());
    const bool missing = std::any_of(apps.cbegin(), apps.cend(), [](const QORInstalledAppRecordPtr& app) {
        return !app->displayMetadataLoaded();
    });
    if (missing) {
        if (!enrichDisplayMetadata(apps, generation, /*onlyMissing=*/true)) {
            return;
        }
        refreshAfterMetadata(apps);
    }
    runSizePass(apps, generation);
}

void AppInventory::runSizePass(const QORInstalledAppList& apps, quint64 generation) {
    QOR_CHECK_ON_QUEUE(pipeline_.queue());
    const auto total = static_cast<quint64>(apps.size());
    // A resume with no metadata missing comes straight here, so the sizing status and a progress
    // of 0 have to be set here too.
    pipeline_.refreshCachedAppInventoryAfterMetadataUpdate(apps, sizingStatus(0, total), false, 0);
    postMetadataDidUpdate();
    quint64 sized = 0;
    for (const QORInstalledAppRecordPtr& app : apps) {
        if (pipeline_.isAppInventoryScanCancelled(generation)) {
            return;
        }
        // A size of 0 stands for not measured; sizes found by an earlier pass or by
        // loadBundleSizeForApp are kept.
        if (app->bundleSizeBytes() == 0) {
            applyBundleSize(*app, pipeline_.folders().directorySizeAtPath(app->bundlePath()));
            ++sized;
            // Counts only the sizes computed in this pass. With 25 unmeasured records it reports
            // at 10, 20 and 25; with 3 of the 25 already known it ends at 22, reports at 10 and
            // 20, and leaves the rest to the final refresh.
            if (sized == total || sized % kSizeProgressInterval == 0) {
                pipeline_.refreshCachedAppInventoryAfterMetadataUpdate(apps, sizingStatus(sized, total),
                                                                       false, sized);
                postMetadataDidUpdate();
            }
        }
        Environment::sleepFor(kSizePauseSeconds);
    }
    QORInstalledAppList bySize = apps;
    sortBySize(bySize);
    pipeline_.refreshCachedAppInventoryAfterMetadataUpdate(bySize, QStringLiteral("Scan complete"), true,
                                                           total);
    postMetadataDidUpdate({{QORAppInventorySortOrderChanged, true}});
}

} // namespace qor
