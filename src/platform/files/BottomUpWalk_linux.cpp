#include "platform/files/BottomUpWalk.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FilePaths.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qor::files {

namespace {

std::function<void(const QByteArray&)>& listingHook() {
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

std::function<int(const QByteArray&)>& openFailureHook() {
    static std::function<int(const QByteArray&)> hook;
    return hook;
}

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_SIZE | STATX_BLOCKS |
                                STATX_MTIME | STATX_INO | STATX_MNT_ID;
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;

// The entry as one statx sees it; false (errno set) when it is not there. A mount point is
// known by the kernel's mount-root attribute, else by a mount id or device other than the
// folder's.
bool describe(int folderFd, const char* name, quint64 folderMountId, quint64 folderDevice,
              ListedEntry& entry) {
    struct statx info {};
    if (::statx(folderFd, name, kStatxFlags, kStatxMask, &info) != 0) {
        return false;
    }
    entry.type = fileTypeOfMode(info.stx_mode);
    entry.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    entry.inode = info.stx_ino;
    entry.size = info.stx_size;
    entry.allocatedSize = info.stx_blocks * 512;
    entry.modificationTime = {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
    entry.linkCount = info.stx_nlink;
    if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
        entry.isMountPoint = (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    } else if ((info.stx_mask & STATX_MNT_ID) && folderMountId != 0) {
        entry.isMountPoint = info.stx_mnt_id != folderMountId;
    } else {
        entry.isMountPoint = entry.device != folderDevice;
    }
    return true;
}

QByteArray childPath(const QByteArray& folder, QByteArrayView name) {
    QByteArray path = folder;
    if (path != "/") {
        path += '/';
    }
    path += name;
    return path;
}

// Folders deeper than this give their descriptors up while the walk is below them.
constexpr size_t kHeldFolders = 24;

// One folder being walked: its listed entries and the next one to visit.
struct Frame {
    std::shared_ptr<const Folder> folder; // null while given up
    ListedEntry self;                     // as the folder above listed it
    qsizetype pathLength = 0;             // its path is the walk's path buffer up to here
    std::vector<ListedEntry> entries;
    size_t next = 0;
};

class Walk {
public:
    Walk(const std::shared_ptr<const Folder>& top, const BottomUpVisitor& visitor)
        : top_(top), visitor_(visitor), path_(top->nativePath()) {}

    void run(const ListedEntry& entry) {
        if (!entry.isFolder()) {
            visitEntry(*top_, entry, childPath(path_, entry.name));
            return;
        }
        enterOrLeave(*top_, entry);
        while (!frames_.empty()) {
            step();
        }
    }

private:
    void visitEntry(const Folder& parent, const ListedEntry& entry, const QByteArray& path) {
        if (visitor_.visitEntry) {
            visitor_.visitEntry(parent, entry, path);
        }
    }
    void leave(const Folder& parent, const ListedEntry& entry, const QByteArray& path, FolderVisit visit) {
        if (visitor_.leaveFolder) {
            visitor_.leaveFolder(parent, entry, path, visit);
        }
    }
    void fail(int code, const QByteArray& path) {
        if (visitor_.failed) {
            visitor_.failed(code, path);
        }
    }

    // Enters the listed folder entry of the open parent as a new frame, or hands it to
    // leaveFolder (or, when no folder stands there any more, to visitEntry) at once.
    void enterOrLeave(const Folder& parent, const ListedEntry& entry) {
        const QByteArray path = childPath(path_, entry.name);
        if (entry.isMountPoint && !visitor_.enterMountPoints) {
            leave(parent, entry, path, FolderVisit::MountPoint);
            return;
        }
        std::shared_ptr<const Folder> child = openListedFolder(parent, entry, path);
        if (child == nullptr) {
            const int code = errno;
            const std::optional<ListedEntry> now = listedEntryOf(parent, entry.name);
            if (now && !now->isFolder()) {
                visitEntry(parent, *now, path); // a link or file in its place is what it is
            } else if (now && now->device == entry.device && now->inode == entry.inode) {
                fail(code != 0 ? code : EIO, path); // still the listed folder: it cannot be opened
                leave(parent, entry, path, FolderVisit::Unreadable);
            } else if (now) {
                leave(parent, entry, path, FolderVisit::Changed);
            }
            return;
        }
        Frame frame;
        frame.self = entry;
        if (!listFolderEntries(*child, frame.entries)) {
            fail(errno, path);
            leave(parent, entry, path, FolderVisit::Unreadable);
            return;
        }
        if (listingHook()) {
            listingHook()(path);
        }
        path_ = path;
        frame.pathLength = path_.size();
        frame.folder = std::move(child);
        if (frames_.size() >= kHeldFolders) {
            frames_.back().folder.reset(); // opened again through ".." when the walk comes back
        }
        frames_.push_back(std::move(frame));
    }

    // The listed folder entry opened beneath its folder; null (errno set) when it cannot be, or
    // is no longer the listed folder.
    static std::shared_ptr<const Folder> openListedFolder(const Folder& parent, const ListedEntry& entry,
                                                          const QByteArray& path) {
        if (openFailureHook()) {
            if (const int code = openFailureHook()(path); code != 0) {
                errno = code;
                return nullptr;
            }
        }
        errno = 0;
        return parent.openChild(entry.name, entry.device, entry.inode);
    }

    // One step: the next entry of the newest frame, or the frame itself once it has none left.
    void step() {
        Frame& frame = frames_.back();
        if (frame.next < frame.entries.size()) {
            const ListedEntry entry = frame.entries[frame.next++];
            if (entry.isFolder()) {
                enterOrLeave(*frame.folder, entry);
            } else {
                visitEntry(*frame.folder, entry, childPath(path_, entry.name));
            }
            return;
        }
        finishNewest();
    }

    // Hands the finished newest frame to leaveFolder, with its parent reached again when it was
    // given up; a parent that cannot be reached again is lost with every given-up one above it.
    void finishNewest() {
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        truncatePathToNewest();
        if (!frames_.empty() && frames_.back().folder == nullptr) {
            frames_.back().folder = reopenParent(*done.folder, frames_.back());
            if (frames_.back().folder == nullptr) {
                fail(ENOENT, path_);
                dropLostFrames();
                return;
            }
        }
        leave(frames_.empty() ? *top_ : *frames_.back().folder, done.self, childPath(path_, done.self.name),
              FolderVisit::Walked);
    }

    void truncatePathToNewest() { path_.truncate(frames_.empty() ? topLength_ : frames_.back().pathLength); }

    // The folder of the frame, opened again through ".." of its child, and only when it is still
    // the same folder (the child was not moved meanwhile); null otherwise.
    std::shared_ptr<const Folder> reopenParent(const Folder& child, const Frame& frame) const {
        FileDescriptor fd(retryOnInterrupt([&] {
            return ::openat(child.descriptor(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        quint64 device = 0, inode = 0;
        if (!fd.isValid() || !detail::identityOf(fd.get(), device, inode) || device != frame.self.device ||
            inode != frame.self.inode) {
            return nullptr;
        }
        return std::make_shared<const Folder>(std::move(fd), path_, device, inode);
    }

    // Drops the frames that cannot be reached again: the newest, and each given-up one below it.
    void dropLostFrames() {
        do {
            frames_.pop_back();
        } while (!frames_.empty() && frames_.back().folder == nullptr);
        truncatePathToNewest();
    }

    std::shared_ptr<const Folder> top_;
    const BottomUpVisitor& visitor_;
    QByteArray path_; // the newest frame's path
    qsizetype topLength_ = path_.size();
    std::vector<Frame> frames_;
};

} // namespace

QString ListedEntry::decodedName() const {
    return QFile::decodeName(name);
}

bool listFolderEntries(const Folder& folder, std::vector<ListedEntry>& entries) {
    const int copy = ::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        const int code = errno;
        ::close(copy);
        errno = code;
        return false;
    }
    ::rewinddir(stream);
    const quint64 mountId = detail::mountIdOf(folder.descriptor());
    errno = 0;
    while (const dirent* item = ::readdir(stream)) {
        const QByteArrayView name(item->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        ListedEntry entry;
        if (!describe(folder.descriptor(), item->d_name, mountId, folder.device(), entry)) {
            continue; // gone already
        }
        entry.name = name.toByteArray();
        entries.push_back(std::move(entry));
        errno = 0;
    }
    const int code = errno;
    ::closedir(stream);
    std::sort(entries.begin(), entries.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
    errno = code;
    return code == 0;
}

std::optional<ListedEntry> listedEntryOf(const Folder& folder, QByteArrayView name) {
    if (!isSingleNameComponent(name)) {
        errno = EPERM;
        return std::nullopt;
    }
    ListedEntry entry;
    entry.name = name.toByteArray();
    if (!describe(folder.descriptor(), entry.name.constData(), detail::mountIdOf(folder.descriptor()),
                  folder.device(), entry)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<ItemBeneathParent> resolveItemBeneathParent(const QString& path) {
    return resolveNativeItemBeneathParent(QFile::encodeName(path));
}

std::optional<ItemBeneathParent> resolveNativeItemBeneathParent(const QByteArray& path) {
    const QByteArray item = standardizeNativePath(path);
    const QByteArray name = item.mid(item.lastIndexOf('/') + 1);
    if (!isSingleNameComponent(QByteArrayView(name))) {
        errno = item.isEmpty() ? ENOENT : EPERM;
        return std::nullopt;
    }
    const QByteArray resolved = nativePathWithParentLinksResolved(item);
    const QByteArray parentPath = resolved.left(resolved.size() - name.size());
    std::shared_ptr<const Folder> parent =
        Folder::openNativePath(parentPath.isEmpty() ? QByteArray(".") : parentPath);
    if (parent == nullptr) {
        errno = ENOENT;
        return std::nullopt;
    }
    return ItemBeneathParent{std::move(parent), name};
}

void walkBottomUp(const std::shared_ptr<const Folder>& parent, const ListedEntry& entry,
                  const BottomUpVisitor& visitor) {
    if (parent == nullptr) {
        return;
    }
    Walk(parent, visitor).run(entry);
}

namespace detail {

void setBottomUpListingHookForTesting(std::function<void(const QByteArray& folderPath)> hook) {
    listingHook() = std::move(hook);
}

void setBottomUpOpenFailureForTesting(std::function<int(const QByteArray& folderPath)> failure) {
    openFailureHook() = std::move(failure);
}

} // namespace detail

} // namespace qor::files
