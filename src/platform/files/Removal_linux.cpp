#include "platform/files/Removal.h"

#include "platform/files/FileErrors.h"
#include "platform/files/FilePaths.h"
#include "platform/files/Trash.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qor::files {

namespace {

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

void unlinkNoting(const Folder& parent, const ListedEntry& entry, const QByteArray& path, int flags,
                  FirstFailure& failure) {
    if (::unlinkat(parent.descriptor(), entry.name.constData(), flags) != 0 && errno != ENOENT) {
        failure.note(errno, path);
    }
}

// Unlinks what is not a folder, and each folder once the walk emptied it. A mount point met
// inside stays (as the rmdir of a mount point would fail: busy), and so does a folder that
// could not be listed (the walk told why) or another, non-empty folder put in a listed one's place.
BottomUpVisitor removalVisitor(FirstFailure& failure) {
    BottomUpVisitor visitor;
    visitor.enterMountPoints = false;
    visitor.visitEntry = [&failure](const Folder& parent, const ListedEntry& entry, const QByteArray& path) {
        unlinkNoting(parent, entry, path, 0, failure);
    };
    visitor.leaveFolder = [&failure](const Folder& parent, const ListedEntry& folder, const QByteArray& path,
                                     FolderVisit visit) {
        switch (visit) {
        case FolderVisit::Walked:
        case FolderVisit::Changed:
            unlinkNoting(parent, folder, path, AT_REMOVEDIR, failure);
            break;
        case FolderVisit::MountPoint:
            failure.note(EBUSY, path);
            break;
        case FolderVisit::Unreadable:
            break;
        }
    };
    visitor.failed = [&failure](int code, const QByteArray& path) { failure.note(code, path); };
    return visitor;
}

// Removes the info record of an item that lay in a Trash; a missing record is no failure.
void removeInfoRecordOf(const QString& path) {
    if (const auto record = detail::infoRecordPathOf(path)) {
        ::unlink(QFile::encodeName(*record).constData());
    }
}

// The info folder of a Trash whose files folder is the given one, as native bytes; empty for
// any other folder.
QByteArray infoFolderForTrashFiles(const QString& folderPath) {
    const auto record = detail::infoRecordPathOf(appendingPathComponent(folderPath, QStringLiteral("x")));
    if (!record) {
        return {};
    }
    const QByteArray native = QFile::encodeName(*record);
    return native.left(native.lastIndexOf('/'));
}

} // namespace

namespace detail {

void setRemovalListingHookForTesting(std::function<void(const QByteArray& folderPath)> hook) {
    setBottomUpListingHookForTesting(std::move(hook));
}

} // namespace detail

bool removeItemPermanently(const QString& path, QORError* error) {
    const QString item = standardizePath(path);
    const std::optional<ItemBeneathParent> resolved = resolveItemBeneathParent(item);
    if (!resolved) {
        fillFileError(error, errno == EPERM ? EPERM : ENOENT, FileOperation::Remove, item);
        return false;
    }
    const std::optional<ListedEntry> entry = listedEntryOf(*resolved->parent, resolved->name);
    if (!entry) {
        fillFileError(error, errno, FileOperation::Remove, item);
        return false;
    }
    FirstFailure failure;
    walkBottomUp(resolved->parent, *entry, removalVisitor(failure));
    if (failure.code != 0) {
        fillFileError(error, failure.code, FileOperation::Remove, QFile::decodeName(failure.path));
        return false;
    }
    removeInfoRecordOf(item);
    return true;
}

bool removeEntriesOfFolder(const QString& folderPath,
                           const std::function<bool(const Folder& folder, const ListedEntry& entry)>& choose,
                           const std::function<void(const ListedEntry& entry)>& removed) {
    const std::optional<QString> resolved = resolvedRealPath(folderPath);
    const std::shared_ptr<const Folder> folder = resolved ? Folder::open(*resolved) : nullptr;
    std::vector<ListedEntry> entries;
    if (folder == nullptr || !listFolderEntries(*folder, entries)) {
        return false;
    }
    const QByteArray infoFolder = infoFolderForTrashFiles(folderPath);
    for (const ListedEntry& entry : entries) {
        if (choose && !choose(*folder, entry)) {
            continue;
        }
        FirstFailure failure;
        walkBottomUp(folder, entry, removalVisitor(failure));
        if (failure.code != 0) {
            continue;
        }
        if (!infoFolder.isEmpty()) {
            const QByteArray record = infoFolder + '/' + entry.name + ".trashinfo";
            ::unlink(record.constData());
        }
        if (removed) {
            removed(entry);
        }
    }
    return true;
}

} // namespace qor::files
