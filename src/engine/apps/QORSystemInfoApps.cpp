// The public operations of application discovery, the application inventory, its metadata,
// related paths and uninstalling: forwards to application discovery and the
// application-inventory pipeline.

#include "engine/apps/AppInventoryPipeline.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"

// The queue on which the inventory passes fill the records. enrichAppInventoryMetadataInBackground
// checks that it is called on it. The pointer comes back by reference, so a caller who keeps the
// queue should copy the pointer.
const qor::DispatchQueuePtr& QORSystemInfo::appInventoryQueue() const {
    return apps_->queue();
}

void QORSystemInfo::cancelAppInventoryScan() {
    apps_->cancelAppInventoryScan();
}

// Asks about the scan with the given generation number, the same number the enrich passes below
// receive, so a pass can find out about its own scan rather than about whichever one is current.
bool QORSystemInfo::isAppInventoryScanCancelled(quint64 generation) const {
    return apps_->isAppInventoryScanCancelled(generation);
}

// This goes to the pipeline. The cached list of bundle paths belongs to discovery, which has its
// own invalidate(), not called from this forward.
void QORSystemInfo::invalidateAppInventoryCache() {
    apps_->invalidateAppInventoryCache();
}

// ----- Discovery -----

QStringList QORSystemInfo::applicationSearchPaths() const {
    return discovery_->applicationSearchPaths();
}

// Static, like shouldSkipDirectoryInUserAppSearch below: both rules can be asked without an engine
// instance.
QStringList QORSystemInfo::applicationUserFolderSearchRelativePaths() {
    return qor::ApplicationDiscovery::applicationUserFolderSearchRelativePaths();
}

bool QORSystemInfo::shouldSkipDirectoryInUserAppSearch(const QString& relativePath) {
    return qor::ApplicationDiscovery::shouldSkipDirectoryInUserAppSearch(relativePath);
}

// The bundles found come back through the caller's set instead of a return value, so one set can
// be passed along for several roots.
void QORSystemInfo::collectApplicationBundlesUnderPath(const QString& root, int maxDepth,
                                                       qor::OrderedPathSet& paths) {
    discovery_->collectApplicationBundlesUnderPath(root, maxDepth, paths);
}

// No queue check stands here, yet the walk runs on the caller's thread: a call from the main queue
// while the cache is empty holds up the interface until the walk ends.
QStringList QORSystemInfo::collectApplicationBundlePaths() {
    return discovery_->collectApplicationBundlePaths();
}

// ----- The inventory -----

void QORSystemInfo::scanInstalledApplicationsWithProgress(AppInventoryHandler progress,
                                                          AppInventoryHandler completion) {
    // Both handlers are moved into the pipeline, so neither may be used here after the call.
    QOR_CHECK_ON_MAIN_QUEUE();
    apps_->scanInstalledApplicationsWithProgress(std::move(progress), std::move(completion));
}

// The result can be empty and must be tested before it is read. The list in a returned snapshot is
// the caller's own, but its records are shared, so their fields can still change while the caller
// shows them.
std::optional<QORAppInventorySnapshot> QORSystemInfo::cachedAppInventorySnapshotIfComplete() const {
    return apps_->cachedAppInventorySnapshotIfComplete();
}

// Takes a bare list of records, where storeCachedAppInventorySnapshot below takes a whole snapshot
// with its counts, status text and date already set.
void QORSystemInfo::updateCachedAppInventoryWithApps(const QORInstalledAppList& apps) {
    apps_->updateCachedAppInventoryWithApps(apps);
}

void QORSystemInfo::storeCachedAppInventorySnapshot(const QORAppInventorySnapshot& snapshot) {
    apps_->storeCachedAppInventorySnapshot(snapshot);
}

// Besides the list, the caller hands over what the records themselves cannot tell: the status
// text, whether the size pass is done, and how many applications were scanned.
void QORSystemInfo::refreshCachedAppInventoryAfterMetadataUpdate(const QORInstalledAppList& apps,
                                                                 const QString& statusText,
                                                                 bool isSizeCalculationComplete,
                                                                 quint64 scannedCount) {
    apps_->refreshCachedAppInventoryAfterMetadataUpdate(apps, statusText, isSizeCalculationComplete,
                                                        scannedCount);
}

void QORSystemInfo::enrichAppInventoryMetadataInBackground(const QORInstalledAppList& apps,
                                                           quint64 generation) {
    // The metadata pass belongs on the inventory queue, so the caller has to be there already. The
    // size pass below has no such check at this level.
    QOR_CHECK_ON_QUEUE(appInventoryQueue());
    apps_->enrichAppInventoryMetadataInBackground(apps, generation);
}

void QORSystemInfo::enrichAppInventorySizesInBackground(const QORInstalledAppList& apps, quint64 generation) {
    apps_->enrichAppInventorySizesInBackground(apps, generation);
}

// Takes neither a list nor a generation: what is left to calculate is for the pipeline to work out
// from its own state.
void QORSystemInfo::resumeAppInventorySizeCalculationIfNeeded() {
    QOR_CHECK_ON_MAIN_QUEUE();
    apps_->resumeAppInventorySizeCalculationIfNeeded();
}

// The completion carries no value. The caller keeps its pointer to the record and reads the size
// from there, through the getters that take the record's lock.
void QORSystemInfo::loadBundleSizeForApp(const QORInstalledAppRecordPtr& app,
                                         std::function<void()> completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    apps_->loadBundleSizeForApp(app, std::move(completion));
}

QORAppInventorySnapshot QORSystemInfo::inventorySnapshotWithApps(const QORInstalledAppList& apps,
                                                                 quint64 scannedCount, quint64 totalCount,
                                                                 const QString& statusText, bool isComplete) {
    return qor::AppInventoryPipeline::inventorySnapshotWithApps(apps, scannedCount, totalCount, statusText,
                                                                isComplete);
}

// ----- Metadata readers and labels -----

QORInstalledAppRecordPtr QORSystemInfo::lightweightInstalledAppRecordForBundlePath(const QString& path) {
    return apps_->lightweightInstalledAppRecordForBundlePath(path);
}

// Returns nothing because the given record is filled in place; each snapshot that lists the same
// record shows the new values too.
void QORSystemInfo::enrichAppRecordDisplayMetadata(const QORInstalledAppRecordPtr& app) {
    apps_->enrichAppRecordDisplayMetadata(app);
}

QORInstalledAppSource QORSystemInfo::sourceForAppBundlePath(const QString& path) const {
    return apps_->sourceForAppBundlePath(path);
}

QString QORSystemInfo::architectureLabelForAppBundlePath(const QString& path) const {
    return apps_->architectureLabelForAppBundlePath(path);
}

// An absent plist value arrives as an empty optional, which keeps it apart from a key that is
// present with an empty string.
QString QORSystemInfo::categoryLabelForPlistValue(const std::optional<QString>& value) {
    return qor::AppInventoryPipeline::categoryLabelForPlistValue(value);
}

QString QORSystemInfo::developerFromCopyright(const std::optional<QString>& copyright,
                                              const std::optional<QString>& fallback) {
    return qor::AppInventoryPipeline::developerFromCopyright(copyright, fallback);
}

std::optional<QDateTime> QORSystemInfo::lastOpenedDateForAppBundlePath(const QString& path) const {
    return apps_->lastOpenedDateForAppBundlePath(path);
}

QString QORSystemInfo::formatAppManageInstalledDate(const std::optional<QDateTime>& date) {
    return qor::AppInventoryPipeline::formatAppManageInstalledDate(date);
}

// An empty date is a valid argument: a record has no last-opened date until one is found, and
// isUnused counts an application never opened as unused.
QString QORSystemInfo::formatAppManageLastOpened(const std::optional<QDateTime>& date) {
    return qor::AppInventoryPipeline::formatAppManageLastOpened(date);
}

// Takes the plain number rather than the enum, so a value outside the three known ones (0 App
// Store, 1 direct, 2 system) can reach this method and the detail variant below.
QString QORSystemInfo::sourceLabelForInstalledAppSource(quint64 source) {
    return qor::AppInventoryPipeline::sourceLabelForInstalledAppSource(source);
}

QString QORSystemInfo::detailSourceLabelForInstalledAppSource(quint64 source) {
    return qor::AppInventoryPipeline::detailSourceLabelForInstalledAppSource(source);
}

// Answered by discovery, unlike the other readers in this section, which go to the pipeline.
QString QORSystemInfo::displayNameForAppBundlePath(const QString& path, const QString& fallback) const {
    return discovery_->displayNameForAppBundlePath(path, fallback);
}

// ----- Related paths -----

void QORSystemInfo::loadRelatedPathsForApp(const QORInstalledAppRecordPtr& app,
                                           RelatedPathsCompletion completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    apps_->loadRelatedPathsForApp(app, std::move(completion));
}

// The index the engine keeps, while buildRelatedPathScanIndex below makes one. Since it travels in
// a shared pointer, a search that already holds an index can finish with it after the engine has
// dropped its own.
QORRelatedPathScanIndexPtr QORSystemInfo::relatedPathScanIndex() {
    return apps_->relatedPathScanIndex();
}

QORRelatedPathScanIndexPtr QORSystemInfo::buildRelatedPathScanIndex() {
    return apps_->buildRelatedPathScanIndex();
}

// With the index passed in, a caller working through many applications can list the shared folders
// once and use the result for each of them; the overload below spares a single search from
// supplying one.
QList<QORInstalledAppRelatedPath>
QORSystemInfo::relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app,
                                           const QORRelatedPathScanIndexPtr& index) {
    return apps_->relatedPathsForInstalledApp(app, index);
}

QList<QORInstalledAppRelatedPath>
QORSystemInfo::relatedPathsForInstalledApp(const QORInstalledAppRecordPtr& app) {
    return apps_->relatedPathsForInstalledApp(app);
}

QStringList QORSystemInfo::relatedPathTokensForApp(const QORInstalledAppRecordPtr& app) const {
    return apps_->relatedPathTokensForApp(app);
}

QStringList QORSystemInfo::embeddedBundleIdentifiersForAppPath(const QString& path) const {
    return apps_->embeddedBundleIdentifiersForAppPath(path);
}

// The related-path search measures whatever is not a folder with this pipeline call, and an answer
// of 0 keeps the item out of the results.
quint64 QORSystemInfo::fileSizeAtPath(const QString& path) const {
    return apps_->fileSizeAtPath(path);
}

QORInstalledAppRecordPtr QORSystemInfo::installedAppRecordForBundlePath(const QString& path,
                                                                        bool includeRelatedPaths) {
    return apps_->installedAppRecordForBundlePath(path, includeRelatedPaths);
}

// ----- Uninstalling -----

void QORSystemInfo::uninstallApp(const QORInstalledAppRecordPtr& app, UninstallCompletion completion) {
    // An uninstall also ends the life of the kept scan index, whose listings would otherwise still
    // name items that have been moved away.
    QOR_CHECK_ON_MAIN_QUEUE();
    apps_->uninstallApp(app, std::move(completion));
}

void QORSystemInfo::terminateRunningInstancesForBundleIdentifier(const QString& bundleIdentifier) {
    apps_->terminateRunningInstancesForBundleIdentifier(bundleIdentifier);
}

QStringList QORSystemInfo::uninstallPathsForApp(const QORInstalledAppRecordPtr& app) const {
    return apps_->uninstallPathsForApp(app);
}

bool QORSystemInfo::isSafeUninstallPath(const QString& path) const {
    return apps_->isSafeUninstallPath(path);
}

QStringList QORSystemInfo::minimalRootPathsFromPaths(const QStringList& paths) {
    return qor::AppInventoryPipeline::minimalRootPathsFromPaths(paths);
}
