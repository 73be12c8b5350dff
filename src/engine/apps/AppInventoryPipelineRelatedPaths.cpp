// The related-path search of the application-inventory pipeline: the cached index and the
// search for one application. The index's build, the tokens and the rules are the internal steps
// of RelatedPathSearch.cpp.

#include "engine/access/QORPermissionChecker.h"
#include "engine/apps/AppInventoryPipeline.h"
#include "engine/apps/RelatedPathSearch.h"
#include "engine/sysinfo/FolderAccess.h"
#include "platform/dispatch/QueueChecks.h"

namespace {

quint64 totalBytesOf(const QList<QORInstalledAppRelatedPath>& paths) {
    quint64 total = 0;
    for (const QORInstalledAppRelatedPath& path : paths) {
        total += path.bytes;
    }
    return total;
}

} // namespace

// The completion runs on the main queue after this call has returned, even when the paths are
// already known. With a null app or an empty completion nothing is called.
void qor::AppInventoryPipeline::loadRelatedPathsForApp(const QORInstalledAppRecordPtr& app,
                                                       RelatedPathsCompletion completion) {
    if (!app || !completion) {
        return;
    }
    // The list is copied into the block here, so a later change to the record does not alter what
    // this caller receives.
    if (app->relatedPathsLoaded()) {
        qor::mainQueue()->async([completion = std::move(completion), paths = app->relatedPaths()] {
            QOR_CHECK_ON_MAIN_QUEUE();
            completion(paths);
        });
        return;
    }
    // The block shares ownership of the record but holds the pipeline by plain pointer, so the
    // pipeline must outlive its queued work.
    queue_->async([this, app, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(queue_);
        const QList<QORInstalledAppRelatedPath> paths =
            relatedPathsForInstalledApp(app, relatedPathScanIndex());
        // The list goes in before the flag, because the shortcut above hands out the list as soon
        // as the flag is set.
        app->setRelatedPaths(paths);
        app->setRelatedPathsLoaded(true);
        // Zero means the bundle has no measured size; the total is then left alone rather than
        // showing the related files as the whole app. With 300 MB measured and 20 MB related, it
        // becomes 320 MB.
        if (const quint64 bundleBytes = app->bundleSizeBytes(); bundleBytes != 0) {
            app->setTotalSizeBytes(bundleBytes + totalBytesOf(paths));
        }
        qor::mainQueue()->async([completion, paths] {
            QOR_CHECK_ON_MAIN_QUEUE();
            completion(paths);
        });
    });
}

QORRelatedPathScanIndexPtr qor::AppInventoryPipeline::relatedPathScanIndex() {
    // The lock is held for the whole build: a caller that comes meanwhile waits for it.
    std::lock_guard guard(lock_);
    // A stored null index counts as missing and is built again. uninstallApp clears the cache
    // after its moves, so the next search sees the changed folders.
    if (const auto cached = cachedRelatedPathScanIndex_.get(); cached && *cached) {
        return *cached;
    }
    QORRelatedPathScanIndexPtr built = buildRelatedPathScanIndex();
    cachedRelatedPathScanIndex_.set(built);
    return built;
}

// Called with lock_ held, so no step of the build may come back to relatedPathScanIndex().
QORRelatedPathScanIndexPtr qor::AppInventoryPipeline::buildRelatedPathScanIndex() {
    return qor::RelatedPathSearch(*this).buildScanIndex();
}

QList<QORInstalledAppRelatedPath>
qor::AppInventoryPipeline::relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app,
                                                       const QORRelatedPathScanIndexPtr& index) {
    if (!app) {
        return {};
    }
    // A null index is searched as an empty one, so callers need not check it.
    const QORRelatedPathScanIndex empty;
    return qor::RelatedPathSearch(*this).relatedPathsForInstalledApp(*app, index ? *index : empty);
}

QList<QORInstalledAppRelatedPath>
qor::AppInventoryPipeline::relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app) {
    // The index is fetched before the other overload tests the app, so even a null app can cost a
    // full build.
    return relatedPathsForInstalledApp(app, relatedPathScanIndex());
}

QStringList qor::AppInventoryPipeline::relatedPathTokensForApp(const QORInstalledAppRecordPtr& app) const {
    if (!app) {
        return {};
    }
    return qor::RelatedPathSearch::relatedPathTokensForApp(*app);
}

QStringList qor::AppInventoryPipeline::embeddedBundleIdentifiersForAppPath(const QString& path) const {
    return qor::RelatedPathSearch::embeddedBundleIdentifiersForAppPath(path);
}

quint64 qor::AppInventoryPipeline::fileSizeAtPath(const QString& path) const {
    return QORPermissionChecker::fileSizeAtAccessiblePath(path);
}

// The complete variant of the lightweight record: it also measures the whole bundle on disk and,
// on request, searches the related paths.
QORInstalledAppRecordPtr
qor::AppInventoryPipeline::installedAppRecordForBundlePath(const QString& path, bool includeRelatedPaths) {
    QORInstalledAppRecordPtr app = lightweightInstalledAppRecordForBundlePath(path);
    if (!app) {
        return nullptr;
    }
    // Replaces the date from the lightweight record, this time with the metadata search as a
    // second source.
    app->setLastOpenedDate(lastOpenedDateForAppBundlePath(path));
    app->setDisplayMetadataLoaded(true);
    const quint64 bundleBytes = folders_.directorySizeAtPath(path);
    app->setBundleSizeBytes(bundleBytes);
    // Stands as the total when related paths are not requested. Their flag then stays unset, so a
    // later loadRelatedPathsForApp still searches and adds to the bundle size.
    app->setTotalSizeBytes(bundleBytes);
    if (includeRelatedPaths) {
        const QList<QORInstalledAppRelatedPath> paths = relatedPathsForInstalledApp(app);
        app->setRelatedPaths(paths);
        app->setRelatedPathsLoaded(true);
        app->setTotalSizeBytes(bundleBytes + totalBytesOf(paths));
    }
    return app;
}
