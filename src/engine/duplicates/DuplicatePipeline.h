#pragma once

#include "engine/core/Generation.h"
#include "engine/duplicates/QORDuplicateRecords.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace qor {

class FolderAccess;

// The duplicate scan of the engine: its serial duplicates queue, the four hash workers, the
// atomic scan generation, and the scan's steps (DuplicateScanner, made for each scan on the
// duplicates queue), which find the folder to walk for each root through the folder helpers it
// is given. Made once by the engine and kept for its life. Its counter is atomic, so it takes no
// part of the engine's instance lock. Any thread.
class DuplicatePipeline {
public:
    using SnapshotHandler = std::function<void(const QORDuplicateSnapshot&)>;

    // The number of hash workers (QORSystemInfo::kDuplicateHashWorkerCount); a power of two.
    static constexpr int kHashWorkerCount = 4;

    // Makes the duplicates queue, then the four hash workers; starts nothing.
    explicit DuplicatePipeline(const FolderAccess& folders);

    DuplicatePipeline(const DuplicatePipeline&) = delete;
    DuplicatePipeline& operator=(const DuplicatePipeline&) = delete;

    // The folder helpers the scan asks for the folder to walk for a scan root.
    const FolderAccess& folders() const { return folders_; }

    const DispatchQueuePtr& duplicateQueue() const { return duplicateQueue_; }
    // The hash worker whose number is the index modulo the worker count (its two lowest bits,
    // also for negative indexes).
    const DispatchQueuePtr& hashWorkerQueueForIndex(qint32 index) const;

    // A new generation (cancelling the running scan), the opening snapshot, then the pipeline on
    // the duplicates queue; nothing at all without a completion.
    void scanDuplicatesInPaths(const QStringList& paths, SnapshotHandler progress,
                               SnapshotHandler completion);
    void cancelDuplicateScan() { generation_.cancel(); }
    bool isDuplicateScanCancelled(quint64 generation) const { return generation_.isCancelled(generation); }
    QStringList defaultDuplicateScanPaths() const;

    // ----- Categories (DuplicateCategories.cpp; any thread, no state) -----
    static QString categoryForExtension(const QString& extension);
    static QString categoryName(const QString& categoryKey);
    static QString categorySymbol(const QString& categoryKey);
    // The six category keys in the fixed order of a result.
    static const QStringList& categoryKeysInResultOrder();

    // Cancels the running scan (tests only).
    void resetForTesting() { generation_.cancel(); }

private:
    const FolderAccess& folders_;
    DispatchQueuePtr duplicateQueue_;
    std::array<DispatchQueuePtr, kHashWorkerCount> hashWorkers_;
    AtomicGeneration generation_;
};

} // namespace qor
