// The duplicate pipeline's frame: its queues and generation, the start of a scan and the
// default folders.

#include "engine/duplicates/DuplicatePipeline.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/duplicates/DuplicateScanner.h"
#include "platform/files/FilePaths.h"

namespace qor {

// Each scan runs as one block on a serial queue, so two scans never overlap, and a newer one stops
// its predecessor through the generation number both check. The hash workers are serial queues as
// well, all on the global utility queue. Queued blocks hold a bare pointer to the pipeline, which
// therefore has to outlive them.
DuplicatePipeline::DuplicatePipeline(const FolderAccess& folders) : folders_(folders) {
    const DispatchQueuePtr utility = globalQueue(QualityOfService::Utility);
    duplicateQueue_ = makeSerialQueue(QStringLiteral("rez.aderurivozad.duplicates"), utility);
    for (size_t worker = 0; worker < hashWorkers_.size(); ++worker) {
        hashWorkers_[worker] =
            makeSerialQueue(QStringLiteral("rez.aderurivozad.duplicates.hash.%1").arg(worker), utility);
    }
}

const DispatchQueuePtr& DuplicatePipeline::hashWorkerQueueForIndex(qint32 index) const {
    // The lowest bits of the two's-complement index: -1 gives worker 3, 5 gives worker 1.
    constexpr auto workers = static_cast<quint32>(kHashWorkerCount);
    // Casting a negative index adds 2^32, which only a power of two divides evenly, so the cycle
    // runs on unbroken below zero: -4 gives worker 0, as 0 and 4 do.
    static_assert((workers & (workers - 1)) == 0, "a power of two");
    return hashWorkers_[static_cast<quint32>(index) % workers];
}

void DuplicatePipeline::scanDuplicatesInPaths(const QStringList& paths, SnapshotHandler progress,
                                              SnapshotHandler completion) {
    // Returning before the generation starts leaves a running scan undisturbed.
    if (!completion) {
        return;
    }
    // Started on the caller's thread, not in the block: the block waits behind the running scan,
    // which has to see the change to end early.
    const quint64 generation = generation_.start();

    QORDuplicateSnapshot first = DuplicateScanner::buildDuplicateSnapshotFromPaths(
        paths, generation, QStringLiteral("Preparing scan…"));
    first.scanProgress = 0.01;
    // Has to come before the block below, which moves the handler away.
    deliverOnMainQueueUnchecked<QORDuplicateSnapshot>(progress, std::move(first));

    duplicateQueue_->async([this, paths, generation, progress = std::move(progress),
                            completion = std::move(completion)]() mutable {
        DuplicateScanner scanner(*this);
        std::optional<QORDuplicateSnapshot> result =
            scanner.duplicateSnapshotForPaths(paths, generation, progress);
        // A scan given up midway ends silently: its completion is never called.
        if (!result) {
            return;
        }
        deliverOnMainQueue<AtomicGeneration, QORDuplicateSnapshot>(generation_, generation,
                                                                   std::move(completion), std::move(*result));
    });
}

QStringList DuplicatePipeline::defaultDuplicateScanPaths() const {
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    QStringList paths;
    for (const char* name : {"Pictures", "Downloads"}) {
        const QString path = files::appendingPathComponent(home, QString::fromLatin1(name));
        bool isDirectory = false;
        if (QORPermissionChecker::accessibleItemExistsAtPath(path, &isDirectory) && isDirectory) {
            paths << path;
        }
    }
    // Home stands in only when neither folder qualifies; with Downloads alone, the list is that
    // one path.
    if (paths.isEmpty()) {
        paths << home;
    }
    return paths;
}

} // namespace qor
