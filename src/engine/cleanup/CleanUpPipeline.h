#pragma once

#include "engine/cleanup/QORCleanUpRecords.h"
#include "engine/core/Generation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/QORError.h"

#include <QList>

#include <functional>
#include <mutex>
#include <optional>

namespace qor {

class FolderAccess;
class MachineFacts;

// The clean-up pipeline behind QORSystemInfo's clean-up operations: the clean-up queue, the scan
// generation and the cached complete snapshot (both under the engine's instance lock), the scan
// on that queue and the removal of rows on the global user-initiated queue. The scan's own steps
// are CleanUpScanner's, the removal's CleanUpRemoval's; the scanner gets the folder helpers and
// the machine's facts the pipeline is given, and the pipeline's scan counter.
class CleanUpPipeline {
public:
    using SnapshotCompletion = std::function<void(const QORCleanUpSnapshot&)>;
    using RemovalCompletion = std::function<void(quint64 removedCount, quint64 removedBytes,
                                                 const std::optional<QORError>& lastError)>;

    // Makes the queue "rez.aderurivozad.cleanup"; the counter and the cache use the lock.
    CleanUpPipeline(const FolderAccess& folders, MachineFacts& machine, std::recursive_mutex& lock);

    const DispatchQueuePtr& queue() const { return queue_; }

    // The cached complete snapshot once, or the placeholder at once and then the complete
    // snapshot, both on the main queue.
    void fetchSnapshotAsync(SnapshotCompletion completion);
    // Moves the counter on and drops the cached snapshot, in one hold of the lock.
    void invalidateCache();
    std::optional<QORCleanUpSnapshot> cachedSnapshotIfComplete() const;
    // The full scan on the caller's thread under the current generation.
    std::optional<QORCleanUpSnapshot> fetchSnapshot();
    static quint64 totalBytesForItems(const QList<QORCleanUpItem>& items);
    // The rows removed on the global user-initiated queue; the completion once on the main queue.
    static void removeItems(const QList<QORCleanUpItem>& items, RemovalCompletion completion);

    void cancelScan() { scanGeneration_.cancel(); }
    bool isScanCancelled(quint64 generation) const { return scanGeneration_.isCancelled(generation); }
    // Cancels the scan and drops the cache.
    void resetForTesting();

private:
    // The job of one generation on the clean-up queue: the scan, then the store and delivery.
    void runScan(quint64 generation, const SnapshotCompletion& completion);

    const FolderAccess& folders_;
    MachineFacts& machine_;
    std::recursive_mutex& lock_;
    DispatchQueuePtr queue_;
    LockedGeneration scanGeneration_{lock_};
    LockedCache<QORCleanUpSnapshot> cachedSnapshot_{lock_};
};

} // namespace qor
