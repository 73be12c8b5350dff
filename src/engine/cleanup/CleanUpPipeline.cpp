/*
 * Runs the clean-up scan in the background and hands its results to the main queue. A request
 * takes a generation number, delivers a placeholder and queues runScan, which tests that number
 * before the scan and again before the store, so a cancelled scan leaves nothing in the cache. The
 * counter and the cached snapshot share one recursive lock, which lets the store and the
 * invalidation each act as a single step. Removal runs apart from this and leaves the cache alone,
 * so a cached snapshot still lists removed rows until invalidateCache is called.
 */
#include "engine/cleanup/CleanUpPipeline.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/cleanup/CleanUpRemoval.h"
#include "engine/cleanup/CleanUpScanner.h"
#include "platform/dispatch/QueueChecks.h"

namespace qor {

// The folders, the machine and the lock are held by reference and must outlive the pipeline. The
// counter and the cache are built from lock_ by their initialisers in the class, so lock_ has to
// stay declared ahead of them.
CleanUpPipeline::CleanUpPipeline(const FolderAccess& folders, MachineFacts& machine,
                                 std::recursive_mutex& lock)
    : folders_(folders), machine_(machine), lock_(lock),
      queue_(makeSerialQueue(QStringLiteral("rez.aderurivozad.cleanup"),
                             globalQueue(QualityOfService::Utility))) {}

void CleanUpPipeline::fetchSnapshotAsync(SnapshotCompletion completion) {
    if (!completion) {
        return;
    }
    if (auto cached = cachedSnapshotIfComplete()) {
        deliverOnMainQueueUnchecked<QORCleanUpSnapshot>(std::move(completion), std::move(*cached));
        return;
    }
    // Taken here and not inside the job, so a cancel that comes while the job still waits in the
    // queue already applies to it.
    const quint64 generation = scanGeneration_.start();
    // The placeholder lets the screen draw its four cards at once; it is never withheld.
    deliverOnMainQueueUnchecked<QORCleanUpSnapshot>(completion,
                                                    CleanUpScanner::fetchCleanUpSnapshotPartial());
    // The placeholder's delivery was given a copy of the completion, so the job can take the
    // original. The job holds a bare this, so the pipeline must still exist when it runs.
    queue_->async(
        [this, generation, completion = std::move(completion)] { runScan(generation, completion); });
}

void CleanUpPipeline::runScan(quint64 generation, const SnapshotCompletion& completion) {
    QOR_CHECK_ON_QUEUE(queue_);
    if (isScanCancelled(generation)) {
        return;
    }
    std::optional<QORCleanUpSnapshot> snapshot;
    // The snapshot stays empty when the generation is cancelled here and when the scanner gives up
    // midway, so the one test below covers both.
    QORPermissionChecker::performWithGrantedHomeFolderAccess([&] {
        if (!isScanCancelled(generation)) {
            snapshot = CleanUpScanner(folders_, machine_, scanGeneration_)
                           .fetchCleanUpSnapshotWithGeneration(generation);
        }
    });
    if (!snapshot) {
        return;
    }
    snapshot->isPartial = false;
    {
        // Tested and stored in one hold, so an invalidation cannot slip in between.
        std::lock_guard guard(lock_);
        if (isScanCancelled(generation)) {
            return;
        }
        cachedSnapshot_.set(*snapshot);
    }
    deliverOnMainQueue<LockedGeneration, QORCleanUpSnapshot>(scanGeneration_, generation, completion,
                                                             std::move(*snapshot));
}

void CleanUpPipeline::invalidateCache() {
    // The counter and the cache use this same lock themselves, so the outer hold relies on the
    // mutex being recursive.
    std::lock_guard guard(lock_);
    scanGeneration_.cancel();
    cachedSnapshot_.clear();
}

std::optional<QORCleanUpSnapshot> CleanUpPipeline::cachedSnapshotIfComplete() const {
    std::optional<QORCleanUpSnapshot> cached = cachedSnapshot_.get();
    if (cached && cached->isPartial) {
        return std::nullopt;
    }
    return cached;
}

// Joins the current generation instead of starting one, so a running background scan goes on. A
// cancel during the scan gives nullopt, and the result is not cached.
std::optional<QORCleanUpSnapshot> CleanUpPipeline::fetchSnapshot() {
    return CleanUpScanner(folders_, machine_, scanGeneration_)
        .fetchCleanUpSnapshotWithGeneration(scanGeneration_.current());
}

quint64 CleanUpPipeline::totalBytesForItems(const QList<QORCleanUpItem>& items) {
    quint64 total = 0;
    for (const QORCleanUpItem& item : items) {
        total += item.bytes;
    }
    return total;
}

void CleanUpPipeline::removeItems(const QList<QORCleanUpItem>& items, RemovalCompletion completion) {
    // The rows are copied into the job because the caller's list may be gone by the time it runs.
    globalQueue(QualityOfService::UserInitiated)->async([items, completion = std::move(completion)] {
        CleanUpRemovalTally tally;
        QORPermissionChecker::performWithGrantedHomeFolderAccess(
            [&] { tally = CleanUpRemoval::removeItems(items); });
        mainQueue()->async([completion, tally = std::move(tally)] {
            QOR_CHECK_ON_MAIN_QUEUE();
            // An empty completion skips only the report; the rows have been handled by then.
            if (completion) {
                completion(tally.removedCount, tally.removedBytes, tally.lastError);
            }
        });
    });
}

void CleanUpPipeline::resetForTesting() {
    scanGeneration_.cancel();
    cachedSnapshot_.clear();
}

} // namespace qor
