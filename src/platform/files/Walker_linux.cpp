#include "platform/files/Walker.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FilePaths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace qor::files {

QString WalkEntry::path() const {
    return QFile::decodeName(nativePath);
}

QByteArray WalkEntry::name() const {
    return nativePath.sliced(nativePath.lastIndexOf('/') + 1);
}

bool WalkEntry::hasValidUtf8Name() const {
    return QFile::encodeName(QFile::decodeName(nativePath)) == nativePath;
}

namespace {

// Folders down to this depth keep their descriptor open while their entries are walked;
// deeper ones are closed once read, and their subfolders opened relative to the held one.
constexpr int kHeldDepth = 32;

constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_INO;
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;

FileType typeOf(const struct statx& info, unsigned char direntType) {
    if (info.stx_mask & STATX_TYPE) {
        return fileTypeOfMode(info.stx_mode);
    }
    switch (direntType) {
    case DT_REG:
        return FileType::Regular;
    case DT_DIR:
        return FileType::Directory;
    case DT_LNK:
        return FileType::SymbolicLink;
    default:
        return FileType::Other;
    }
}

// Whether a folder's name ends in a package extension; a QString is made only for the
// extension of names that have one.
bool isPackageName(const char* name, size_t length) {
    const auto* dot = static_cast<const char*>(::memrchr(name, '.', length));
    if (dot == nullptr || dot == name || dot == name + length - 1) {
        return false;
    }
    const char* extension = dot + 1;
    return isPackageExtension(
        QString::fromUtf8(extension, static_cast<qsizetype>(name + length - extension)));
}

struct Item {
    size_t nameOffset;
    size_t nameLength;
    FileType type;
    quint64 size, allocatedSize;
    FileTime modificationTime;
    quint64 device, inode;
};

// The entries of one folder, read completely. One per depth, reused for every folder met at
// that depth so that their buffers keep their capacity.
struct Level {
    std::vector<Item> items;
    std::string names; // NUL-separated
};

class Walk {
public:
    Walk(const WalkOptions& options, const std::function<WalkAction(const WalkEntry&)>& visit)
        : options_(options), visit_(visit), buffer_(new char[kBufferSize]) {}

    // Walks below the folder; a descriptor of its own is opened on it, so the walk's reading
    // position is not the folder's.
    void run(const Folder& root) {
        path_ = root.nativePath();
        FileDescriptor fd =
            detail::openAtKeepingAccessTime(root.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!fd.isValid()) {
            return;
        }
        if (path_ == "/") {
            path_.clear(); // children become "/name"
        }
        chain_ = options_.enclosingFolders;
        chain_.push_back({root.device(), root.inode()});
        if (options_.maxDepth != 0) {
            walkFolder(std::move(fd), 1);
        }
    }

private:
    static constexpr size_t kBufferSize = 64 * 1024;

    Level& levelAt(int depth) {
        while (levels_.size() < static_cast<size_t>(depth)) {
            levels_.emplace_back();
        }
        return levels_[static_cast<size_t>(depth - 1)];
    }

    // Reads every entry of the folder open at fd into the level, with one statx each.
    void readFolder(int fd, Level& level) {
        level.items.clear();
        level.names.clear();
        for (;;) {
            const ssize_t got =
                retryOnInterrupt([&] { return ::getdents64(fd, buffer_.get(), kBufferSize); });
            if (got <= 0) {
                return; // the end, or a folder that cannot be read further
            }
            for (ssize_t offset = 0; offset < got;) {
                const auto* record = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset);
                offset += record->d_reclen;
                const char* name = record->d_name;
                if (name[0] == '.' &&
                    (options_.skipHidden || name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                    continue;
                }
                struct statx info {};
                if (::statx(fd, name, kStatxFlags, kStatxMask, &info) != 0) {
                    if (errno == ENOENT) {
                        continue; // vanished since the folder was read
                    }
                    info.stx_mask = 0;
                }
                const size_t length = std::strlen(name);
                Item item{};
                item.nameOffset = level.names.size();
                item.nameLength = length;
                item.type = typeOf(info, record->d_type);
                item.size = (info.stx_mask & STATX_SIZE) ? info.stx_size : 0;
                item.allocatedSize = (info.stx_mask & STATX_BLOCKS) ? info.stx_blocks * 512 : 0;
                if (info.stx_mask & STATX_MTIME) {
                    item.modificationTime = {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
                }
                item.device = makedev(info.stx_dev_major, info.stx_dev_minor);
                item.inode = (info.stx_mask & STATX_INO) ? info.stx_ino : record->d_ino;
                level.names.append(name, length + 1);
                level.items.push_back(item);
            }
        }
    }

    bool inChain(quint64 device, quint64 inode) const {
        for (const FolderIdentity& id : chain_) {
            if (id.device == device && id.inode == inode) {
                return true;
            }
        }
        return false;
    }

    // Opens the child folder of the item just visited (path_ ends in its name) and checks that
    // it is the folder the listing named. Held folders open it by name; deeper ones beneath the
    // deepest held folder, never through a link.
    FileDescriptor openChildFolder(int parentFd, const char* name, const Item& item, bool parentHeld) const {
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        FileDescriptor child =
            parentHeld ? detail::openAtKeepingAccessTime(parentFd, name, kFlags)
                       : detail::openBeneath(anchorFd_, path_.constData() + anchorLength_ + 1, kFlags);
        quint64 device = 0, inode = 0;
        if (!child.isValid() || !detail::identityOf(child.get(), device, inode) || device != item.device ||
            inode != item.inode) {
            return {}; // replaced or removed since it was read, or too long a path
        }
        return child;
    }

    // Visits the entries of the open folder (whose children have the given depth) and walks
    // below them. Returns false when the visitor asked to stop.
    bool walkFolder(FileDescriptor fd, int depth) {
        Level& level = levelAt(depth);
        readFolder(fd.get(), level);
        const qsizetype base = path_.size();
        const bool holds = depth <= kHeldDepth;
        if (depth == kHeldDepth) {
            anchorFd_ = fd.get();
            anchorLength_ = base;
        }
        if (!holds) {
            fd.reset();
        }
        const bool mayDescend = options_.maxDepth < 0 || depth < options_.maxDepth;
        bool goOn = true;
        for (const Item& item : level.items) {
            const char* name = level.names.data() + item.nameOffset;
            path_.resize(base);
            path_.append('/');
            path_.append(name, static_cast<qsizetype>(item.nameLength));
            const WalkEntry entry{
                path_,       depth,     item.type, item.size, item.allocatedSize, item.modificationTime,
                item.device, item.inode};
            const WalkAction action = visit_(entry);
            if (action == WalkAction::Stop) {
                goOn = false;
                break;
            }
            if (action != WalkAction::Continue || item.type != FileType::Directory || !mayDescend) {
                continue;
            }
            if (options_.skipPackageContents && isPackageName(name, item.nameLength)) {
                continue;
            }
            if (inChain(item.device, item.inode)) {
                continue;
            }
            FileDescriptor child = openChildFolder(fd.get(), name, item, holds);
            if (!child.isValid()) {
                continue;
            }
            chain_.push_back({item.device, item.inode});
            goOn = walkFolder(std::move(child), depth + 1);
            chain_.pop_back();
            if (!goOn) {
                break;
            }
        }
        path_.resize(base);
        if (depth == kHeldDepth) {
            anchorFd_ = -1;
        }
        return goOn;
    }

    const WalkOptions& options_;
    const std::function<WalkAction(const WalkEntry&)>& visit_;
    // Listing buffer, left uninitialised: only what getdents64 wrote into it is read.
    std::unique_ptr<char[]> buffer_;
    QByteArray path_;
    std::deque<Level> levels_;
    std::vector<FolderIdentity> chain_;
    int anchorFd_ = -1;
    qsizetype anchorLength_ = 0;
};

} // namespace

bool walk(const QString& root, const WalkOptions& options,
          const std::function<WalkAction(const WalkEntry&)>& visit) {
    if (root.isEmpty() || !visit) {
        return false;
    }
    const std::shared_ptr<const Folder> folder = Folder::open(root);
    if (!folder) {
        return false;
    }
    return walk(*folder, options, visit);
}

bool walk(const Folder& root, const WalkOptions& options,
          const std::function<WalkAction(const WalkEntry&)>& visit) {
    if (!visit) {
        return false;
    }
    Walk(options, visit).run(root);
    return true;
}

} // namespace qor::files
