// The engine's public operations of the duplicate scan, forwarded to its pipeline.

#include "engine/duplicates/DuplicatePipeline.h"
#include "engine/sysinfo/QORSystemInfo.h"

// Reaches the scan, its queues and its cancellation through the instance's duplicates_ pipeline,
// while the category lookups are static calls that need no instance. Arguments and results pass
// through unchanged and unchecked, so any rule about queues, indexes or generations is the
// pipeline's to keep. The worker count is stated both here and in the pipeline, and the build
// stops if the two differ.
static_assert(QORSystemInfo::kDuplicateHashWorkerCount == qor::DuplicatePipeline::kHashWorkerCount,
              "the façade tells the pipeline's number of hash workers");

const qor::DispatchQueuePtr& QORSystemInfo::duplicateQueue() const {
    return duplicates_->duplicateQueue();
}

const qor::DispatchQueuePtr& QORSystemInfo::duplicateHashWorkerQueueForIndex(qint32 index) const {
    return duplicates_->hashWorkerQueueForIndex(index);
}

void QORSystemInfo::scanDuplicatesInPaths(const QStringList& paths, DuplicateSnapshotHandler progress,
                                          DuplicateSnapshotHandler completion) {
    // The handlers arrive by value and are moved on, so this function must not use them after the
    // call.
    duplicates_->scanDuplicatesInPaths(paths, std::move(progress), std::move(completion));
}

void QORSystemInfo::cancelDuplicateScan() {
    duplicates_->cancelDuplicateScan();
}

bool QORSystemInfo::isDuplicateScanCancelled(quint64 generation) const {
    return duplicates_->isDuplicateScanCancelled(generation);
}

QStringList QORSystemInfo::defaultDuplicateScanPaths() const {
    return duplicates_->defaultDuplicateScanPaths();
}

QString QORSystemInfo::duplicateCategoryForExtension(const QString& extension) {
    return qor::DuplicatePipeline::categoryForExtension(extension);
}

QString QORSystemInfo::duplicateCategoryName(const QString& categoryKey) {
    return qor::DuplicatePipeline::categoryName(categoryKey);
}

QString QORSystemInfo::duplicateCategorySymbol(const QString& categoryKey) {
    return qor::DuplicatePipeline::categorySymbol(categoryKey);
}
