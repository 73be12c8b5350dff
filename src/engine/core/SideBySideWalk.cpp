// A folder's folders shared out among workers at every depth, each listed with the shared walker.

#include "engine/core/SideBySideWalk.h"

#include "engine/core/WorkerWait.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qor {

namespace {

bool isEnclosing(const std::vector<files::FolderIdentity>& chain, quint64 device, quint64 inode) {
    return std::any_of(chain.begin(), chain.end(), [&](const files::FolderIdentity& id) {
        return id.device == device && id.inode == inode;
    });
}

// A folder waiting to be walked: its parent stays open until a worker opens the folder beneath
// it, as the parent's listing named it.
struct FolderJob {
    std::shared_ptr<const files::Folder> parent;
    QByteArray name;
    files::FolderIdentity identity;
    size_t subfolder;
    std::shared_ptr<const files::Folder> subfolderFolder; // null for a subfolder of the root itself
    size_t listing;
    int depth;                                // of the folder itself; the root's subfolders are at 1
    std::vector<files::FolderIdentity> chain; // the folders above it, the root's parents included
};

} // namespace

// What the walk shares with its jobs, which may outlive a wait that gave up.
struct SideBySideWalk::Shared {
    std::shared_ptr<const files::Folder> root;
    files::WalkOptions options; // of the whole walk
    std::vector<FolderJob> rootSubfolders;
    size_t subfolderCount = 0;
    SubfolderVisit visit;
    std::function<bool()> cancelled;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FolderJob> queue; // the last one queued is taken first: the walk stays deep, few parents open
    int busy = 0;
    bool stopped = false;
    std::atomic<size_t> nextListing{0};

    // Whether the walk enters this folder entry (depth as seen from the root) below a folder
    // whose descent chain is given, as files::walk would.
    bool enters(const files::WalkEntry& entry, const std::vector<files::FolderIdentity>& chain) const {
        if (entry.type != FileType::Directory || (options.maxDepth >= 0 && entry.depth >= options.maxDepth)) {
            return false;
        }
        if (options.skipPackageContents &&
            files::isPackageExtension(files::pathExtension(QFile::decodeName(entry.name())))) {
            return false;
        }
        return !isEnclosing(chain, entry.device, entry.inode);
    }

    std::vector<files::FolderIdentity> rootChain() const {
        std::vector<files::FolderIdentity> chain = options.enclosingFolders;
        chain.push_back({root->device(), root->inode()});
        return chain;
    }

    // One worker: the next queued folder until none is left and no worker can queue more.
    void work(int worker) {
        while (std::optional<FolderJob> job = take()) {
            walkListing(*job, worker);
            finished();
        }
    }

    std::optional<FolderJob> take() {
        for (;;) {
            const bool isCancelled = cancelled && cancelled();
            std::unique_lock lock(mutex);
            if (isCancelled || stopped) {
                stopped = true;
                changed.notify_all();
                return std::nullopt;
            }
            if (!queue.empty()) {
                FolderJob job = std::move(queue.back());
                queue.pop_back();
                ++busy;
                return job;
            }
            if (busy == 0) {
                return std::nullopt;
            }
            changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    void finished() {
        std::lock_guard guard(mutex);
        --busy;
        if (busy == 0 && queue.empty()) {
            changed.notify_all();
        }
    }

    void share(FolderJob&& job) {
        std::lock_guard guard(mutex);
        queue.push_back(std::move(job));
        changed.notify_one();
    }

    files::WalkOptions listingOptions(const FolderJob& job, bool sharesOut) const {
        files::WalkOptions listing;
        listing.skipHidden = options.skipHidden;
        listing.skipPackageContents = options.skipPackageContents;
        listing.maxDepth = sharesOut ? 1 : (options.maxDepth < 0 ? -1 : options.maxDepth - job.depth);
        listing.enclosingFolders = job.chain;
        return listing;
    }

    // Opens the job's folder beneath its parent and visits its entries; folders down to the
    // shared depth go back into the queue, deeper ones are walked here whole.
    void walkListing(FolderJob& job, int worker) {
        const auto folder = job.parent->openChild(job.name, job.identity.device, job.identity.inode);
        if (!folder) {
            return; // no longer the folder the parent's listing named
        }
        job.parent.reset();
        const std::shared_ptr<const files::Folder>& subfolderFolder =
            job.subfolderFolder ? job.subfolderFolder : folder;
        const bool sharesOut = job.depth < kSharedDepth;
        const files::WalkOptions listing = listingOptions(job, sharesOut);
        std::vector<files::FolderIdentity> chain = job.chain;
        chain.push_back(job.identity);
        files::walk(*folder, listing, [&](const files::WalkEntry& entry) {
            // Depths as seen from the root.
            const files::WalkEntry fromRoot{
                entry.nativePath,    entry.depth + job.depth, entry.type,   entry.size,
                entry.allocatedSize, entry.modificationTime,  entry.device, entry.inode};
            const std::optional<size_t> sharedOut =
                sharesOut && enters(fromRoot, chain) ? std::optional(nextListing++) : std::nullopt;
            const files::WalkAction action =
                visit(Place{job.subfolder, subfolderFolder, job.listing, sharedOut, worker}, fromRoot);
            if (action == files::WalkAction::Continue && sharedOut) {
                share({folder,
                       entry.name(),
                       {entry.device, entry.inode},
                       job.subfolder,
                       subfolderFolder,
                       *sharedOut,
                       fromRoot.depth,
                       chain});
            }
            return action;
        });
    }
};

SideBySideWalk::SideBySideWalk(std::shared_ptr<const files::Folder> root, files::WalkOptions options)
    : shared_(std::make_shared<Shared>()) {
    shared_->root = std::move(root);
    shared_->options = std::move(options);
}

bool SideBySideWalk::readRootEntries(const RootVisit& visit) {
    Shared& shared = *shared_;
    files::WalkOptions rootOptions = shared.options;
    rootOptions.maxDepth = shared.options.maxDepth == 0 ? 0 : 1;
    const std::vector<files::FolderIdentity> chain = shared.rootChain();
    bool stopped = false;
    files::walk(*shared.root, rootOptions, [&](const files::WalkEntry& entry) {
        const bool enters = shared.enters(entry, chain);
        const size_t index = shared.rootSubfolders.size();
        const files::WalkAction action = visit(entry, enters ? std::optional(index) : std::nullopt);
        if (action == files::WalkAction::Stop) {
            stopped = true;
        } else if (action == files::WalkAction::Continue && enters) {
            shared.rootSubfolders.push_back(
                {shared.root, entry.name(), {entry.device, entry.inode}, index, nullptr, index, 1, chain});
            shared.subfolderCount = shared.rootSubfolders.size();
        }
        return action;
    });
    return !stopped;
}

size_t SideBySideWalk::subfolderCount() const {
    return shared_->subfolderCount;
}

bool SideBySideWalk::walkSubfolders(const Workers& workers, SubfolderVisit visit,
                                    const std::function<bool()>& cancelled,
                                    const std::function<void()>& whileWaiting) {
    Shared& shared = *shared_;
    shared.visit = std::move(visit);
    shared.cancelled = cancelled;
    shared.subfolderCount = shared.rootSubfolders.size();
    shared.nextListing = shared.subfolderCount;
    // Queued last to first, so that the first subfolder is taken first.
    shared.queue.assign(std::make_move_iterator(shared.rootSubfolders.rbegin()),
                        std::make_move_iterator(shared.rootSubfolders.rend()));
    shared.rootSubfolders.clear();
    const int count = shared.queue.empty() ? 0 : std::max(workers.count, 1);
    const auto never = [] { return false; };
    return WorkerWait::runSideBySide(
        count, workers.queueFor, [shared = shared_](int worker) { shared->work(worker); },
        cancelled ? cancelled : std::function<bool()>(never), whileWaiting);
}

} // namespace qor
