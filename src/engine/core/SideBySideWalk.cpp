// A folder's subfolders walked side by side, each with the shared walker.

#include "engine/core/SideBySideWalk.h"

#include "engine/core/WorkerWait.h"
#include "platform/files/FileStatus.h"

#include <QFile>

#include <algorithm>
#include <atomic>

namespace qor {

namespace {

struct Subfolder {
    QByteArray name;
    files::FolderIdentity identity;
};

bool isEnclosing(const std::vector<files::FolderIdentity>& chain, quint64 device, quint64 inode) {
    return std::any_of(chain.begin(), chain.end(), [&](const files::FolderIdentity& id) {
        return id.device == device && id.inode == inode;
    });
}

} // namespace

// What the walk shares with its jobs, which may outlive a wait that gave up.
struct SideBySideWalk::Shared {
    std::shared_ptr<const files::Folder> root;
    files::WalkOptions rootOptions;      // the root's own entries only
    int maxDepth = -1;                   // of the whole walk
    files::WalkOptions subfolderOptions; // one level less deep, the root among the enclosing folders
    std::vector<Subfolder> subfolders;
    std::atomic<size_t> next{0};
    SubfolderVisit visit;
    std::function<bool()> cancelled;

    // Whether the walk enters this folder entry of the root, as files::walk would.
    bool enters(const files::WalkEntry& entry) const {
        if (entry.type != FileType::Directory || (maxDepth >= 0 && maxDepth <= 1)) {
            return false;
        }
        if (rootOptions.skipPackageContents &&
            files::isPackageExtension(files::pathExtension(QFile::decodeName(entry.name())))) {
            return false;
        }
        return !isEnclosing(subfolderOptions.enclosingFolders, entry.device, entry.inode);
    }

    // One worker: the next subfolder until none is left. A subfolder that is no longer the
    // folder the root's listing named is not walked.
    void walkUntilDone() {
        for (size_t index = next++; index < subfolders.size(); index = next++) {
            if (cancelled && cancelled()) {
                return;
            }
            const Subfolder& subfolder = subfolders[index];
            const auto folder =
                root->openChild(subfolder.name, subfolder.identity.device, subfolder.identity.inode);
            if (!folder) {
                continue;
            }
            files::walk(*folder, subfolderOptions, [&](const files::WalkEntry& entry) {
                // Depths as seen from the root.
                const files::WalkEntry fromRoot{entry.nativePath, entry.depth + 1,     entry.type,
                                                entry.size,       entry.allocatedSize, entry.modificationTime,
                                                entry.device,     entry.inode};
                return visit(index, folder, fromRoot);
            });
        }
    }
};

SideBySideWalk::SideBySideWalk(std::shared_ptr<const files::Folder> root, files::WalkOptions options)
    : shared_(std::make_shared<Shared>()) {
    shared_->root = std::move(root);
    shared_->subfolderOptions = options;
    shared_->subfolderOptions.enclosingFolders.push_back({shared_->root->device(), shared_->root->inode()});
    if (options.maxDepth > 0) {
        shared_->subfolderOptions.maxDepth = options.maxDepth - 1;
    }
    shared_->maxDepth = options.maxDepth;
    shared_->rootOptions = std::move(options);
    shared_->rootOptions.maxDepth = shared_->maxDepth == 0 ? 0 : 1;
}

bool SideBySideWalk::readRootEntries(const RootVisit& visit) {
    Shared& shared = *shared_;
    bool stopped = false;
    files::walk(*shared.root, shared.rootOptions, [&](const files::WalkEntry& entry) {
        const bool enters = shared.enters(entry);
        const std::optional<size_t> index = enters ? std::optional(shared.subfolders.size()) : std::nullopt;
        const files::WalkAction action = visit(entry, index);
        if (action == files::WalkAction::Stop) {
            stopped = true;
        } else if (action == files::WalkAction::Continue && enters) {
            shared.subfolders.push_back({entry.name(), {entry.device, entry.inode}});
        }
        return action;
    });
    return !stopped;
}

size_t SideBySideWalk::subfolderCount() const {
    return shared_->subfolders.size();
}

bool SideBySideWalk::walkSubfolders(const Workers& workers, SubfolderVisit visit,
                                    const std::function<bool()>& cancelled,
                                    const std::function<void()>& whileWaiting) {
    shared_->visit = std::move(visit);
    shared_->cancelled = cancelled;
    const int count =
        static_cast<int>(std::min<size_t>(shared_->subfolders.size(), std::max(workers.count, 1)));
    const auto never = [] { return false; };
    return WorkerWait::runSideBySide(
        count, workers.queueFor, [shared = shared_](int) { shared->walkUntilDone(); },
        cancelled ? cancelled : std::function<bool()>(never), whileWaiting);
}

} // namespace qor
