// Folder sizes from one walk whose folders are shared out among the sizing workers at every depth.

#include "engine/core/FolderSizing.h"

#include "engine/core/SideBySideWalk.h"
#include "platform/files/FileStatus.h"

#include <array>
#include <vector>

namespace qor {

namespace {

// One worker's sum, alone on its cache line: the workers add to theirs side by side.
struct alignas(64) WorkerSum {
    quint64 bytes = 0;
};

// What an entry adds: the allocated blocks of everything but folders.
quint64 bytesOf(const files::WalkEntry& entry) {
    return entry.type == FileType::Directory ? 0 : entry.allocatedSize;
}

files::WalkOptions sizingWalkOptions() {
    files::WalkOptions options;
    options.skipHidden = true;
    options.skipPackageContents = false;
    return options;
}

} // namespace

DispatchQueuePtr FolderSizing::sizingWorkerQueueForIndex(int index) {
    static const std::array<DispatchQueuePtr, kSizingWorkerCount> workers = [] {
        std::array<DispatchQueuePtr, kSizingWorkerCount> made;
        for (int i = 0; i < kSizingWorkerCount; ++i) {
            made[static_cast<size_t>(i)] =
                makeSerialQueue(QStringLiteral("rez.aderurivozad.sizing.%1").arg(i));
        }
        return made;
    }();
    return workers[static_cast<size_t>(index) % workers.size()];
}

quint64 FolderSizing::allocatedBytesBelow(const std::shared_ptr<const files::Folder>& folder,
                                          const std::function<bool(const files::WalkEntry&)>& skip) {
    if (!folder) {
        return 0;
    }
    SideBySideWalk walk(folder, sizingWalkOptions());
    quint64 total = 0;
    walk.readRootEntries([&](const files::WalkEntry& entry, std::optional<size_t>) {
        if (skip && skip(entry)) {
            return files::WalkAction::SkipDescendants;
        }
        total += bytesOf(entry);
        return files::WalkAction::Continue;
    });
    // The jobs hold the sums and the test: the wait below never gives up, but they stay valid
    // whatever the jobs outlive.
    auto sums = std::make_shared<std::vector<WorkerSum>>(kSizingWorkerCount);
    walk.walkSubfolders({kSizingWorkerCount, &FolderSizing::sizingWorkerQueueForIndex},
                        [sums, skip](const SideBySideWalk::Place& place, const files::WalkEntry& entry) {
                            if (skip && skip(entry)) {
                                return files::WalkAction::SkipDescendants;
                            }
                            (*sums)[static_cast<size_t>(place.worker)].bytes += bytesOf(entry);
                            return files::WalkAction::Continue;
                        },
                        {});
    for (const WorkerSum& sum : *sums) {
        total += sum.bytes;
    }
    return total;
}

} // namespace qor
