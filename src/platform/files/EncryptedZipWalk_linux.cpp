/*
 * Reads a folder tree level by level without recursion and hands each entry to a visitor.
 * walkArchivedFolder takes the chosen folder's identity from its open descriptor and starts an
 * ArchiveWalk, which keeps a stack of fully read listings and one growing entry name. Before each
 * visit the walk asks ArchiveFolders for the holding folder, because entering a subfolder moves
 * the shared descriptor. A subfolder is visited first, then recorded with add, then opened by its
 * new index. Those indexes stay usable after the walk, as long as the ArchiveFolders object lives.
 */
#include "platform/files/EncryptedZipWalk.h"

#include "platform/files/Folder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace qor::files::detail {

namespace {

// Both numbers are compared because an inode number is unique only within one device. An identity
// that cannot be read counts as a mismatch.
bool isFolderAt(int fd, quint64 device, quint64 inode) {
    quint64 openedDevice = 0, openedInode = 0;
    return identityOf(fd, openedDevice, openedInode) && openedDevice == device && openedInode == inode;
}

} // namespace

// The chosen folder becomes node 0, matching kChosen. Its parent -1 and empty name are never used
// to open anything, since chosenFd_ stays open for it.
ArchiveFolders::ArchiveFolders(FileDescriptor chosen, quint64 device, quint64 inode)
    : chosenFd_(std::move(chosen)) {
    nodes_.push_back({-1, 0, {}, device, inode});
}

// `parent` must be an index returned earlier, or kChosen. The name is copied because the caller's
// view may point into a listing that is about to move, and openat needs it NUL-terminated. Nodes
// are only appended, so indexes never change.
qint64 ArchiveFolders::add(qint64 parent, QByteArrayView name, quint64 device, quint64 inode) {
    nodes_.push_back(
        {parent, nodes_[static_cast<size_t>(parent)].depth + 1, name.toByteArray(), device, inode});
    return static_cast<qint64>(nodes_.size()) - 1;
}

// Makes `folder`, opened as `name` relative to the current one, the current folder: 0, or the
// errno of the failure (ENOENT when what opened is not the folder the walk met there).
int ArchiveFolders::step(qint64 folder, const char* name, int flags) {
    FileDescriptor next(retryOnInterrupt([&] { return ::openat(current(), name, flags | O_CLOEXEC); }));
    if (!next.isValid()) {
        return errno;
    }
    const Node& node = nodes_[static_cast<size_t>(folder)];
    if (!isFolderAt(next.get(), node.device, node.inode)) {
        return ENOENT; // moved elsewhere, or another folder under its name
    }
    // Descriptor and index change together, and only after the identity check, so a failed step
    // leaves the previous folder current and usable.
    currentFd_ = std::move(next);
    current_ = folder;
    return 0;
}

int ArchiveFolders::climb() {
    const qint64 parent = nodes_[static_cast<size_t>(current_)].parent;
    // No ".." is opened here: dropping currentFd_ makes current() fall back to the descriptor held
    // for the chosen folder.
    if (parent == kChosen) {
        currentFd_.reset();
        current_ = kChosen;
        return 0;
    }
    // If the current folder was moved, ".." leads to its new parent, which the identity check in
    // step refuses.
    return step(parent, "..", O_RDONLY | O_DIRECTORY);
}

// `child` must have the current folder as its parent, since its name is looked up there.
int ArchiveFolders::descend(qint64 child) {
    return step(child, nodes_[static_cast<size_t>(child)].name.constData(),
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

// Starts again at the chosen folder and descends by name, for when climbing failed. The way is
// collected from the target upwards, so it is walked in reverse.
int ArchiveFolders::openFromChosen(qint64 folder) {
    currentFd_.reset();
    current_ = kChosen;
    std::vector<qint64> way;
    for (qint64 at = folder; at != kChosen; at = nodes_[static_cast<size_t>(at)].parent) {
        way.push_back(at);
    }
    for (auto step = way.rbegin(); step != way.rend(); ++step) {
        if (const int code = descend(*step); code != 0) {
            // Set last, because an identity mismatch yields ENOENT without touching errno, and
            // callers read errno.
            errno = code;
            return -1;
        }
    }
    return current();
}

// Example: from "a/b" (depth 2) to "c" (depth 1), the second loop climbs to "a" (ups 1), the third
// reaches the chosen folder (ups 2) and queues "c": two climbs, one descent. Asking for the
// current folder again makes no system call.
int ArchiveFolders::open(qint64 folder) {
    // The way from the current folder up to the lowest folder holding both, then down.
    std::vector<qint64> down;
    qint64 from = current_, to = folder, ups = 0;
    auto depthOf = [this](qint64 index) { return nodes_[static_cast<size_t>(index)].depth; };
    auto parentOf = [this](qint64 index) { return nodes_[static_cast<size_t>(index)].parent; };
    while (depthOf(to) > depthOf(from)) {
        down.push_back(to);
        to = parentOf(to);
    }
    while (depthOf(from) > depthOf(to)) {
        from = parentOf(from);
        ++ups;
    }
    while (from != to) {
        from = parentOf(from);
        ++ups;
        down.push_back(to);
        to = parentOf(to);
    }
    for (; ups > 0; --ups) {
        if (climb() != 0) {
            return openFromChosen(folder); // a folder on the way up moved: take the way from the top
        }
    }
    for (auto step = down.rbegin(); step != down.rend(); ++step) {
        if (const int code = descend(*step); code != 0) {
            errno = code;
            return -1;
        }
    }
    return current();
}

namespace {

// The device needs no bit here: statx fills in its numbers regardless of the mask.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_INO;
constexpr int kStatxFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;
constexpr size_t kListingBufferSize = 64 * 1024;

struct Listed {
    // An offset, not a pointer, since `names` may reallocate while the listing grows.
    size_t nameOffset, nameLength;
    FileType type;
    quint32 mode;
    quint64 size;
    FileTime modified;
    quint64 device, inode;
};

// One folder on the walk's stack: its entries, read completely, and how far they are visited.
struct Level {
    qint64 folder;
    quint64 device, inode;
    qsizetype entryNameLength; // of the folder's own entry name, "/" included
    std::vector<Listed> items;
    std::string names; // NUL-separated
    size_t next = 0;
};

QString sentence(QByteArrayView entryName, int code) {
    QByteArrayView shown = entryName;
    if (shown.endsWith('/')) {
        shown.chop(1);
    }
    return QStringLiteral("“%1” could not be read: %2.")
        .arg(QFile::decodeName(shown.toByteArray()), QString::fromLocal8Bit(std::strerror(code)));
}

class ArchiveWalk {
public:
    ArchiveWalk(ArchiveFolders& folders, const std::function<bool(const ArchiveItem&)>& visit,
                QString* failure)
        : folders_(folders), visit_(visit), failure_(failure), buffer_(new char[kListingBufferSize]) {}

    bool run(QByteArrayView rootEntryName, quint64 device, quint64 inode) {
        entryName_ = rootEntryName.toByteArray() + '/';
        if (!enter(ArchiveFolders::kChosen, device, inode)) {
            return false;
        }
        while (!stack_.empty()) {
            // This reference holds only until enter pushes another level, which may reallocate
            // stack_.
            Level& level = stack_.back();
            if (level.next == level.items.size()) {
                // Forgotten on leaving, so only a folder inside itself is skipped; the same folder
                // met again elsewhere is entered.
                chain_.erase({level.device, level.inode});
                stack_.pop_back();
                continue;
            }
            // Copied because `level` may move in enter below. `name` still points into
            // level.names, but add copies it before the push.
            const Listed item = level.items[level.next++];
            const qint64 folder = level.folder;
            const QByteArrayView name(level.names.data() + item.nameOffset,
                                      static_cast<qsizetype>(item.nameLength));
            // Cuts the previous item's name off: in "a/b/" (length 4), "a/b/c/d" becomes "a/b/"
            // again, then "a/b/x".
            entryName_.truncate(level.entryNameLength);
            entryName_.append(name);
            if (item.type == FileType::Directory) {
                entryName_.append('/');
            }
            if (!visitItem(folder, name, item)) {
                return false;
            }
            // The chain is checked before add, so a repeated folder gets no node.
            if (item.type == FileType::Directory && !chain_.contains({item.device, item.inode}) &&
                !enter(folders_.add(folder, name, item.device, item.inode), item.device, item.inode)) {
                return false;
            }
        }
        return true;
    }

private:
    // Names whatever entryName_ holds now: the item being visited, or the folder being entered
    // when one of its entries fails.
    bool fail(int code) {
        *failure_ = sentence(entryName_, code);
        return false;
    }

    bool visitItem(qint64 folder, QByteArrayView name, const Listed& item) {
        const int folderFd = folders_.open(folder);
        if (folderFd < 0) {
            return fail(errno);
        }
        const ArchiveItem visited{folder,    folderFd,  name,          entryName_,  item.type,
                                  item.mode, item.size, item.modified, item.device, item.inode};
        // On false, *failure stays as the visitor left it.
        return visit_(visited);
    }

    // Opens the folder, reads it onto the stack and marks it as being walked.
    bool enter(qint64 folder, quint64 device, quint64 inode) {
        const int fd = folders_.open(folder);
        if (fd < 0) {
            return fail(errno);
        }
        // entryName_ already ends in "/" here, so its size is the length run truncates to for each
        // entry.
        Level level{folder, device, inode, entryName_.size(), {}, {}, 0};
        if (const int code = read(fd, level); code != 0) {
            return fail(code);
        }
        // Marked and pushed only after a complete read, keeping chain_ and stack_ in step.
        chain_.insert({device, inode});
        stack_.push_back(std::move(level));
        return true;
    }

    // Reads every entry of the folder open at fd, with one statx each: 0 or the errno.
    int read(int fd, Level& level) {
        // A descriptor of its own, so the listing starts at the folder's beginning.
        const FileDescriptor listing(
            retryOnInterrupt([&] { return ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (!listing.isValid()) {
            return errno;
        }
        for (;;) {
            const ssize_t got = retryOnInterrupt(
                [&] { return ::getdents64(listing.get(), buffer_.get(), kListingBufferSize); });
            if (got < 0) {
                return errno;
            }
            if (got == 0) {
                return 0;
            }
            // Records vary in length, so d_reclen leads to the next one.
            for (ssize_t offset = 0; offset < got;) {
                const auto* record = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset);
                offset += record->d_reclen;
                if (const int code = add(fd, record->d_name, level); code != 0) {
                    return code;
                }
            }
        }
    }

    // Skips just "." and ".."; hidden names, even "...", are kept.
    int add(int fd, const char* name, Level& level) {
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            return 0;
        }
        struct statx info {};
        if (::statx(fd, name, kStatxFlags, kStatxMask, &info) != 0) {
            return errno == ENOENT ? 0 : errno; // an entry gone since the listing is not archived
        }
        const size_t length = std::strlen(name);
        // The offset is taken before the name is appended: after "ab" and its NUL, the next name
        // starts at 3.
        level.items.push_back({level.names.size(), length, fileTypeOfMode(info.stx_mode), info.stx_mode,
                               info.stx_size, FileTime{info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec},
                               makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino});
        level.names.append(name, length + 1);
        return 0;
    }

    ArchiveFolders& folders_;
    const std::function<bool(const ArchiveItem&)>& visit_;
    QString* failure_;
    std::unique_ptr<char[]> buffer_; // left uninitialised: only what getdents64 wrote is read
    std::vector<Level> stack_;
    std::set<std::pair<quint64, quint64>> chain_; // the folders on the stack
    QByteArray entryName_;
};

} // namespace

bool walkArchivedFolder(ArchiveFolders& folders, QByteArrayView rootEntryName,
                        const std::function<bool(const ArchiveItem&)>& visit, QString* failure) {
    // This identity also seeds the chain, so a bind mount of the chosen folder below itself is not
    // entered.
    quint64 device = 0, inode = 0;
    const int chosen = folders.open(ArchiveFolders::kChosen);
    if (chosen < 0 || !identityOf(chosen, device, inode)) {
        *failure = sentence(rootEntryName, errno);
        return false;
    }
    return ArchiveWalk(folders, visit, failure).run(rootEntryName, device, inode);
}

} // namespace qor::files::detail
