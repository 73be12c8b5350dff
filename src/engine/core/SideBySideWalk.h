#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/files/Folder.h"
#include "platform/files/Walker.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qor {

// A walk below a folder whose subfolders are walked side by side. The folder's own entries are
// read first, on the calling thread; then every subfolder the walk enters is walked with
// files::walk on a pool of workers, each worker taking the next subfolder until none is left,
// while the calling thread waits. Together the two steps visit exactly the entries one
// files::walk of the folder visits, with the same paths, types, sizes and depths, under the same
// rules (links never followed, a folder entered only when it is the one its listing named, no
// folder entered twice within one descent chain, hidden entries and package contents skipped on
// request); only the order differs between subfolders.
class SideBySideWalk {
public:
    // Where the subfolders are walked: worker i (0 to count - 1) on queueFor(i).
    struct Workers {
        int count = 1;
        std::function<DispatchQueuePtr(int worker)> queueFor;
    };
    // An entry of the folder itself. subfolder is the index a folder gets among the walked
    // subfolders when the visit returns Continue (0, 1, … in listing order); none for entries
    // the walk does not enter. Stop ends the walk before any subfolder is walked.
    using RootVisit =
        std::function<files::WalkAction(const files::WalkEntry& entry, std::optional<size_t> subfolder)>;
    // An entry below subfolder `subfolder`, which the walk opened beneath the root as the folder
    // the root's listing named: on a worker, one thread at a time for each subfolder. Stop ends
    // that subfolder's walk.
    using SubfolderVisit = std::function<files::WalkAction(
        size_t subfolder, const std::shared_ptr<const files::Folder>& folder, const files::WalkEntry& entry)>;

    SideBySideWalk(std::shared_ptr<const files::Folder> root, files::WalkOptions options);

    // Step 1: the folder's own entries, in the order the file system lists them. False when the
    // visit stopped the walk.
    bool readRootEntries(const RootVisit& visit);
    // The number of subfolders step 2 walks.
    size_t subfolderCount() const;
    // Step 2: the subfolders on the workers. The jobs keep the visit and what it holds until
    // they end, also after the wait gave up. cancelled() is tested before each subfolder and
    // while waiting; whileWaiting runs on the calling thread about every 20 ms. False when
    // cancelled.
    bool walkSubfolders(const Workers& workers, SubfolderVisit visit, const std::function<bool()>& cancelled,
                        const std::function<void()>& whileWaiting = {});

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace qor
