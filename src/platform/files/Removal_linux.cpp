#include "platform/files/Removal.h"

#include "platform/files/FileErrors.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"
#include "platform/files/Trash.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

void removeContents(const Folder& folder, FirstFailure& failure);

// Removes one listed entry of the folder; a folder only when it is still the listed one.
void removeEntry(const Folder& folder, const ListedEntry& entry, FirstFailure& failure) {
    const QByteArray path = childPath(folder.nativePath(), entry.name);
    if (!entry.isFolder) {
        if (::unlinkat(folder.descriptor(), entry.name.constData(), 0) != 0 && errno != ENOENT) {
            failure.note(errno, path);
        }
        return;
    }
    if (const auto child = folder.openChild(entry.name, entry.device, entry.inode)) {
        removeContents(*child, failure);
    } else {
        // No longer the listed folder: what stands there now is not entered. A link or file
        // in its place is removed as itself; another folder is left alone.
        struct stat now {};
        if (::fstatat(folder.descriptor(), entry.name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(now.st_mode)) {
            if (::unlinkat(folder.descriptor(), entry.name.constData(), 0) != 0 && errno != ENOENT) {
                failure.note(errno, path);
            }
            return;
        }
    }
    if (::unlinkat(folder.descriptor(), entry.name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        failure.note(errno, path);
    }
}

void removeContents(const Folder& folder, FirstFailure& failure) {
    std::vector<ListedEntry> entries;
    if (!listEntries(folder, entries)) {
        failure.note(errno, folder.nativePath());
        return;
    }
    if (listingHook()) {
        listingHook()(folder.nativePath());
    }
    for (const ListedEntry& entry : entries) {
        removeEntry(folder, entry, failure);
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
    const auto parent = isSingleNameComponent(name)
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
    removeEntry(*parent,
                {nativeName, S_ISDIR(listed.st_mode), quint64(listed.st_dev), quint64(listed.st_ino)},
                failure);
    if (failure.code != 0) {
        fillFileError(error, failure.code, FileOperation::Remove, QFile::decodeName(failure.path));
        return false;
    }
    removeInfoRecordOf(item);
    return true;
}

} // namespace qor::files
