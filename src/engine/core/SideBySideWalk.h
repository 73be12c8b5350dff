#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/files/Folder.h"
#include "platform/files/Walker.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qor {

// A walk below a folder whose folders are shared out among workers at every depth. The
// folder's own entries are read first, on the calling thread; then the folders the walk enters
// go into one queue, and each worker takes the next folder, lists it with files::walk and puts
// the subfolders it enters back into the queue, until none is left, while the calling thread
// waits. Folders deeper than kSharedDepth are walked whole by the worker that meets them (one
// files::walk, which holds few descriptors however deep the tree). Together the steps visit
// exactly the entries one files::walk of the folder visits, with the same paths, types, sizes
// and depths, under the same rules (links never followed, a folder entered only when the folder
// opened beneath its parent is the one the parent's listing named, no folder entered twice
// within one descent chain, hidden entries and package contents skipped on request); only the
// order differs between folders, and each folder's place in walk order is told (see Place).
class SideBySideWalk {
public:
    // Folders down to this depth below the root are shared out; deeper ones are walked whole.
    static constexpr int kSharedDepth = 24;

    // Where the folders are walked: worker i (0 to count - 1) on queueFor(i).
    struct Workers {
        int count = 1;
        std::function<DispatchQueuePtr(int worker)> queueFor;
    };
    // An entry of the folder itself. subfolder is the index a folder gets among the walked
    // subfolders when the visit returns Continue (0, 1, … in listing order); none for entries
    // the walk does not enter. Stop ends the walk before any subfolder is walked.
    using RootVisit =
        std::function<files::WalkAction(const files::WalkEntry& entry, std::optional<size_t> subfolder)>;

    // Where an entry below the root was met. Each walked folder is a listing: the root's
    // subfolders are listings 0 to subfolderCount() - 1, folders shared out further down get the
    // next numbers. A listing's entries are visited on one worker, one at a time, in the order
    // one files::walk visits them (a folder walked whole within the listing comes right after
    // its own entry); a folder entry that the walk shares out gets its listing number in
    // `sharedOut` (when the visit returns Continue), and its entries are visited only after
    // that visit returned. In walk order, that listing's entries come right after the entry.
    struct Place {
        size_t subfolder;                                   // the root's subfolder it lies in
        const std::shared_ptr<const files::Folder>& folder; // that subfolder, opened beneath the root
        size_t listing;
        std::optional<size_t> sharedOut;
        int worker;
    };
    // An entry below a subfolder of the root, on a worker. Stop ends the walk of the listing it
    // came from (folders it shared out earlier are still walked).
    using SubfolderVisit =
        std::function<files::WalkAction(const Place& place, const files::WalkEntry& entry)>;

    SideBySideWalk(std::shared_ptr<const files::Folder> root, files::WalkOptions options);

    // Step 1: the folder's own entries, in the order the file system lists them. False when the
    // visit stopped the walk.
    bool readRootEntries(const RootVisit& visit);
    // The number of subfolders step 2 walks.
    size_t subfolderCount() const;
    // Step 2: the subfolders on the workers. The jobs keep the visit and what it holds until
    // they end, also after the wait gave up. cancelled() is tested before each folder and while
    // waiting; whileWaiting runs on the calling thread about every 20 ms. False when cancelled.
    bool walkSubfolders(const Workers& workers, SubfolderVisit visit, const std::function<bool()>& cancelled,
                        const std::function<void()>& whileWaiting = {});

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace qor
