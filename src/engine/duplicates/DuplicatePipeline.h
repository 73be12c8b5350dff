#pragma once

#include "engine/core/Generation.h"
#include "engine/duplicates/QORDuplicateRecords.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace qor {

// The duplicate scan of the engine: its serial duplicates queue, the four hash workers, the
// atomic scan generation, and the scan's steps (DuplicateScanner, made for each scan on the
// duplicates queue). Made once by the engine and kept for its life. Its counter is atomic, so it
// takes no part of the engine's instance lock. Any thread.
class DuplicatePipeline {
public:
    using SnapshotHandler = std::function<void(const QORDuplicateSnapshot&)>;

    // Makes the duplicates queue, then the four hash workers; starts nothing.
    explicit DuplicatePipeline(QORSystemInfo& engine);

    DuplicatePipeline(const DuplicatePipeline&) = delete;
    DuplicatePipeline& operator=(const DuplicatePipeline&) = delete;

    // The engine's public operations for the answers this pipeline asks of other rooms (the
    // folder to walk for a scan root).
    QORSystemInfo& engine() const { return engine_; }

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
    QORSystemInfo& engine_;
    DispatchQueuePtr duplicateQueue_;
    std::array<DispatchQueuePtr, QORSystemInfo::kDuplicateHashWorkerCount> hashWorkers_;
    AtomicGeneration generation_;
};

} // namespace qor
