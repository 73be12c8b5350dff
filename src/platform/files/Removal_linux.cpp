#include "platform/files/Removal.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileErrors.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"
#include "platform/files/Trash.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::files {

namespace {

std::function<void(const QByteArray&)>& listingHook() {
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

// One entry as the listing saw it.
struct ListedEntry {
    QByteArray name;
    bool isFolder = false;
    quint64 device = 0, inode = 0;
};

// The first failure of one removal; later ones are passed over.
struct FirstFailure {
    int code = 0;
    QByteArray path;
    void note(int errorCode, const QByteArray& failedPath) {
        if (code == 0) {
            code = errorCode;
            path = failedPath;
        }
    }
};

QByteArray childPath(const QByteArray& folder, const QByteArray& name) {
    return folder == "/" ? QByteArray(folder + name) : QByteArray(folder + '/' + name);
}

// The entries of the open folder, sorted by name so removals repeat, with the type and
// identity each had when it was listed; false (errno set) when it cannot be read.
bool listEntries(const Folder& folder, std::vector<ListedEntry>& entries) {
    const int copy = ::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    DIR* stream = ::fdopendir(copy);
    if (stream == nullptr) {
        ::close(copy);
        return false;
    }
    ::rewinddir(stream);
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        struct stat item {};
        if (::fstatat(folder.descriptor(), entry->d_name, &item, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone already
        }
        entries.push_back({name, S_ISDIR(item.st_mode), quint64(item.st_dev), quint64(item.st_ino)});
    }
    ::closedir(stream);
    std::sort(entries.begin(), entries.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
    return true;
}

// Folders deeper than this give their parent's descriptor up while they are worked on, and
// open it again through ".." afterwards (checked by device and inode), so a deep tree holds
// only a few dozen descriptors at a time.
constexpr int kHeldDepth = 24;

void removeContents(std::shared_ptr<const Folder>& folder, int depth, FirstFailure& failure);

// The folder above the child, opened again through "..", and only when it is still the one of
// the given device and inode (the child was not moved meanwhile); null otherwise.
std::shared_ptr<const Folder> reopenParent(const Folder& child, const QByteArray& path, quint64 device,
                                           quint64 inode) {
    FileDescriptor fd(retryOnInterrupt(
        [&] { return ::openat(child.descriptor(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    quint64 openedDevice = 0, openedInode = 0;
    if (!fd.isValid() || !detail::identityOf(fd.get(), openedDevice, openedInode) || openedDevice != device ||
        openedInode != inode) {
        return nullptr;
    }
    return std::make_shared<const Folder>(std::move(fd), path, device, inode);
}

// Removes one listed entry of the folder; a folder only when it is still the listed one. The
// folder may be given up and opened again meanwhile; it is null afterwards when it could not
// be opened again.
void removeEntry(std::shared_ptr<const Folder>& folder, const ListedEntry& entry, int depth,
                 FirstFailure& failure) {
    const QByteArray folderPath = folder->nativePath();
    const QByteArray path = childPath(folderPath, entry.name);
    if (!entry.isFolder) {
        if (::unlinkat(folder->descriptor(), entry.name.constData(), 0) != 0 && errno != ENOENT) {
            failure.note(errno, path);
        }
        return;
    }
    if (auto child = folder->openChild(entry.name, entry.device, entry.inode)) {
        const quint64 device = folder->device(), inode = folder->inode();
        if (depth >= kHeldDepth) {
            folder.reset();
        }
        removeContents(child, depth + 1, failure);
        if (folder == nullptr) {
            folder = child ? reopenParent(*child, folderPath, device, inode) : nullptr;
            if (folder == nullptr) {
                failure.note(ENOENT, folderPath);
                return;
            }
        }
    } else {
        // No longer the listed folder: what stands there now is not entered. A link or file
        // in its place is removed as itself; another folder is left alone.
        struct stat now {};
        if (::fstatat(folder->descriptor(), entry.name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(now.st_mode)) {
            if (::unlinkat(folder->descriptor(), entry.name.constData(), 0) != 0 && errno != ENOENT) {
                failure.note(errno, path);
            }
            return;
        }
    }
    if (::unlinkat(folder->descriptor(), entry.name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        failure.note(errno, path);
    }
}

void removeContents(std::shared_ptr<const Folder>& folder, int depth, FirstFailure& failure) {
    std::vector<ListedEntry> entries;
    if (!listEntries(*folder, entries)) {
        failure.note(errno, folder->nativePath());
        return;
    }
    if (listingHook()) {
        listingHook()(folder->nativePath());
    }
    for (const ListedEntry& entry : entries) {
        removeEntry(folder, entry, depth, failure);
        if (folder == nullptr) {
            return; // lost: the rest is not reached again through another path
        }
    }
}

// Removes the info record of an item that lay in a Trash; a missing record is no failure.
void removeInfoRecordOf(const QString& path) {
    if (const auto record = detail::infoRecordPathOf(path)) {
        ::unlink(QFile::encodeName(*record).constData());
    }
}

} // namespace

namespace detail {

void setRemovalListingHookForTesting(std::function<void(const QByteArray& folderPath)> hook) {
    listingHook() = std::move(hook);
}

} // namespace detail

bool removeItemPermanently(const QString& path, QORError* error) {
    const QString item = standardizePath(path);
    const QString name = lastPathComponent(item);
    const QString parentPath = item.left(item.size() - name.size());
    auto parent = isSingleNameComponent(name)
                      ? Folder::open(parentPath.isEmpty() ? QStringLiteral(".") : parentPath)
                      : nullptr;
    if (parent == nullptr) {
        fillFileError(error, isSingleNameComponent(name) ? ENOENT : EPERM, FileOperation::Remove, item);
        return false;
    }
    const QByteArray nativeName = QFile::encodeName(name);
    struct stat listed {};
    if (::fstatat(parent->descriptor(), nativeName.constData(), &listed, AT_SYMLINK_NOFOLLOW) != 0) {
        fillFileError(error, errno, FileOperation::Remove, item);
        return false;
    }
    FirstFailure failure;
    removeEntry(parent, {nativeName, S_ISDIR(listed.st_mode), quint64(listed.st_dev), quint64(listed.st_ino)},
                0, failure);
    if (failure.code != 0) {
        fillFileError(error, failure.code, FileOperation::Remove, QFile::decodeName(failure.path));
        return false;
    }
    removeInfoRecordOf(item);
    return true;
}

} // namespace qor::files
