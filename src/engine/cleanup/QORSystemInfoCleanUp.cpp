// The public operations of the clean-up scan and of removing its rows: forwards to the
// clean-up pipeline.

#include "engine/cleanup/CleanUpPipeline.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"

const qor::DispatchQueuePtr& QORSystemInfo::cleanUpQueue() const {
    return cleanUp_->queue();
}

// The check holds callers to the main queue; the completion is moved on to the pipeline, so this
// function keeps no copy of it.
void QORSystemInfo::fetchCleanUpSnapshotAsync(CleanUpSnapshotCompletion completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    cleanUp_->fetchSnapshotAsync(std::move(completion));
}

void QORSystemInfo::invalidateCleanUpCache() {
    cleanUp_->invalidateCache();
}

std::optional<QORCleanUpSnapshot> QORSystemInfo::cachedCleanUpSnapshotIfComplete() const {
    return cleanUp_->cachedSnapshotIfComplete();
}

// Returns the result to the caller directly instead of through a completion, and has no main-queue
// check, unlike the asynchronous form.
std::optional<QORCleanUpSnapshot> QORSystemInfo::fetchCleanUpSnapshot() {
    return cleanUp_->fetchSnapshot();
}

quint64 QORSystemInfo::totalBytesForItems(const QList<QORCleanUpItem>& items) {
    return qor::CleanUpPipeline::totalBytesForItems(items);
}

// The pipeline's static removal gets just the rows and the completion, not this object's cleanUp_,
// so the rows must carry all that removal needs, such as kind, device and inode.
void QORSystemInfo::removeCleanUpItems(const QList<QORCleanUpItem>& items,
                                       CleanUpRemovalCompletion completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    qor::CleanUpPipeline::removeItems(items, std::move(completion));
}

void QORSystemInfo::cancelCleanUpScan() {
    cleanUp_->cancelScan();
}

// Generations are compared for equality, not order: a scan started as 3 is stale once the counter
// reaches 4.
bool QORSystemInfo::isCleanUpScanCancelled(quint64 generation) const {
    return cleanUp_->isScanCancelled(generation);
}
