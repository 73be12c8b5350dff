// The public operations of the clean-up scan and of removing its rows.

#include "engine/access/QORPermissionChecker.h"
#include "engine/cleanup/CleanUpRemoval.h"
#include "engine/cleanup/CleanUpScanner.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"

void QORSystemInfo::fetchCleanUpSnapshotAsync(CleanUpSnapshotCompletion completion) {
    if (!completion) {
        return;
    }
    if (auto cached = cachedCleanUpSnapshotIfComplete()) {
        qor::deliverOnMainQueueUnchecked<QORCleanUpSnapshot>(std::move(completion), std::move(*cached));
        return;
    }
    const quint64 generation = cleanUpScanGeneration_.start();
    // The placeholder lets the screen draw its four cards at once; it is never withheld.
    qor::deliverOnMainQueueUnchecked<QORCleanUpSnapshot>(completion,
                                                         qor::CleanUpScanner::fetchCleanUpSnapshotPartial());
    cleanUpQueue_->async([this, generation, completion = std::move(completion)] {
        QOR_CHECK_ON_QUEUE(cleanUpQueue_);
        if (isCleanUpScanCancelled(generation)) {
            return;
        }
        std::optional<QORCleanUpSnapshot> snapshot;
        QORPermissionChecker::performWithGrantedHomeFolderAccess([&] {
            if (!isCleanUpScanCancelled(generation)) {
                snapshot = qor::CleanUpScanner(*this).fetchCleanUpSnapshotWithGeneration(generation);
            }
        });
        if (!snapshot) {
            return;
        }
        snapshot->isPartial = false;
        {
            // Tested and stored in one hold, so an invalidation cannot slip in between.
            std::lock_guard guard(lock_);
            if (isCleanUpScanCancelled(generation)) {
                return;
            }
            cachedCleanUpSnapshot_.set(*snapshot);
        }
        qor::deliverOnMainQueue<qor::LockedGeneration, QORCleanUpSnapshot>(
            cleanUpScanGeneration_, generation, std::move(completion), std::move(*snapshot));
    });
}

void QORSystemInfo::invalidateCleanUpCache() {
    std::lock_guard guard(lock_);
    cleanUpScanGeneration_.cancel();
    cachedCleanUpSnapshot_.clear();
}

std::optional<QORCleanUpSnapshot> QORSystemInfo::cachedCleanUpSnapshotIfComplete() const {
    std::optional<QORCleanUpSnapshot> cached = cachedCleanUpSnapshot_.get();
    if (cached && cached->isPartial) {
        return std::nullopt;
    }
    return cached;
}

std::optional<QORCleanUpSnapshot> QORSystemInfo::fetchCleanUpSnapshot() {
    return qor::CleanUpScanner(*this).fetchCleanUpSnapshotWithGeneration(cleanUpScanGeneration_.current());
}

quint64 QORSystemInfo::totalBytesForItems(const QList<QORCleanUpItem>& items) {
    quint64 total = 0;
    for (const QORCleanUpItem& item : items) {
        total += item.bytes;
    }
    return total;
}

void QORSystemInfo::removeCleanUpItems(const QList<QORCleanUpItem>& items,
                                       CleanUpRemovalCompletion completion) {
    qor::globalQueue(qor::QualityOfService::UserInitiated)
        ->async([items, completion = std::move(completion)] {
            qor::CleanUpRemovalTally tally;
            QORPermissionChecker::performWithGrantedHomeFolderAccess(
                [&] { tally = qor::CleanUpRemoval::removeItems(items); });
            qor::mainQueue()->async([completion, tally = std::move(tally)] {
                QOR_CHECK_ON_MAIN_QUEUE();
                if (completion) {
                    completion(tally.removedCount, tally.removedBytes, tally.lastError);
                }
            });
        });
}
