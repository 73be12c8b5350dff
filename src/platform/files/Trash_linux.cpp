#include "platform/files/Trash.h"

#include "platform/environment/Environment.h"
#include "platform/files/BottomUpWalk.h"
#include "platform/files/FileContents.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileErrors.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"
#include "platform/files/SafeMove.h"
#include "platform/files/Volumes.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {

constexpr int kMaxNameAttempts = 10000;

QString parentOf(const QString& path) {
    const QString name = lastPathComponent(path);
    QString parent = path.left(path.size() - name.size());
    if (parent.size() > 1 && parent.endsWith(QLatin1Char('/'))) {
        parent.chop(1);
    }
    return parent;
}

// The folder of a path's bytes: everything before its last "/", "/" for a top-level item.
QByteArray nativeParentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QString volumeTrashName() {
    return QStringLiteral(".Trash-%1").arg(::getuid());
}

// A Trash folder: its top and the two folders under it.
struct TrashFolders {
    QString top;
    QString files() const { return top.isEmpty() ? QString() : top + QStringLiteral("/files"); }
    QString info() const { return top.isEmpty() ? QString() : top + QStringLiteral("/info"); }
};

// The user's Trash; an empty top when there is no data home (no home folder).
TrashFolders userTrash() {
    const QString dataHome = Environment::dataHomeDirectory();
    return {dataHome.startsWith(QLatin1Char('/')) ? dataHome + QStringLiteral("/Trash") : QString()};
}

// Why the item may not go to the Trash, if it may not: checked on the item and each folder
// above it (the path's bytes, standardized and absolute), by device and inode against the user's
// Trash and by name for a volume's Trash.
std::optional<TrashRefusal> refusalFor(const QByteArray& path, const FileStatus& item,
                                       const ListedEntry& entry) {
    if (path == "/") {
        return TrashRefusal::VolumeRoot;
    }
    if (entry.isMountPoint || isMountPoint(QFile::decodeName(path))) {
        return TrashRefusal::MountPoint;
    }
    const TrashFolders trash = userTrash();
    const auto trashTop = status(trash.top), trashFiles = status(trash.files()),
               trashInfo = status(trash.info());
    const QByteArray volumeTrash = QFile::encodeName(volumeTrashName());
    for (QByteArray at = path; at != "/"; at = nativeParentOf(at)) {
        const auto here = at == path ? std::optional<FileStatus>(item) : statusOfNativePath(at);
        const bool isTrash = isSameItem(here, trashTop) || isSameItem(here, trashFiles) ||
                             isSameItem(here, trashInfo) || at.mid(at.lastIndexOf('/') + 1) == volumeTrash;
        if (isTrash) {
            return at == path ? TrashRefusal::TrashItself : TrashRefusal::AlreadyInTrash;
        }
    }
    return std::nullopt;
}

// Makes each missing folder of the path with mode 0700; true when it is a folder (not a link)
// afterwards.
bool makeFolders(const QString& path) {
    const auto existing = status(path);
    if (existing) {
        return existing->isDirectory();
    }
    if (path == QLatin1String("/") || path.isEmpty() || !makeFolders(parentOf(path))) {
        return false;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    const auto made = status(path);
    return made && made->isDirectory();
}

// The file system the user's Trash lies on, or would lie on once made: that of its nearest
// folder that exists.
std::optional<quint64> deviceOfUserTrash(const TrashFolders& user) {
    for (QString at = user.files(); !at.isEmpty(); at = parentOf(at)) {
        if (const auto found = status(at, /*followLinks=*/true)) {
            return found->device;
        }
        if (at == QLatin1String("/")) {
            break;
        }
    }
    return std::nullopt;
}

// The Trash the item goes to: the user's on its file system, else the volume's own, made when
// missing and used only when it is a real folder of this user on the item's file system. An
// item on the user's Trash's own file system has no other Trash: when the user's Trash cannot
// be made there, there is none.
std::optional<TrashFolders> trashFor(const QString& path, const FileStatus& item) {
    const TrashFolders user = userTrash();
    if (!user.top.isEmpty() && deviceOfUserTrash(user) == item.device) {
        if (!makeFolders(user.files()) || !makeFolders(user.info())) {
            return std::nullopt;
        }
        const auto files = status(user.files());
        return files && files->device == item.device ? std::optional(user) : std::nullopt;
    }
    const auto top = mountPointOfPath(path);
    if (!top) {
        return std::nullopt;
    }
    const TrashFolders volume{appendingPathComponent(*top, volumeTrashName())};
    if (!makeFolders(volume.files()) || !makeFolders(volume.info())) {
        return std::nullopt;
    }
    const auto trashTop = status(volume.top), files = status(volume.files());
    // A volume Trash is used only as a real folder of the user's (never a link someone put
    // there) on the item's own device.
    if (!trashTop || !files || !trashTop->isDirectory() || !files->isDirectory() ||
        trashTop->uid != ::getuid() || files->device != item.device) {
        return std::nullopt;
    }
    return volume;
}

// The n-th name the item may take in the Trash (its bytes): the name itself, then
// "name 2.ext", ... The extension begins at the last "." that neither starts nor ends the name.
QByteArray candidateName(const QByteArray& name, int n) {
    if (n == 1) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = ' ' + QByteArray::number(n);
    return dot > 0 && dot < name.size() - 1 ? QByteArray(name.left(dot) + number + name.mid(dot))
                                            : QByteArray(name + number);
}

QByteArray infoRecordContents(const QByteArray& originalPath) {
    const QByteArray encodedPath = originalPath.toPercentEncoding("/");
    const QByteArray date =
        Environment::now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toUtf8();
    return "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=" + date + "\n";
}

// Claims the name by creating its info record exclusively; 0, or the errno (EEXIST: taken).
int claimName(const Folder& info, const QByteArray& name, const QByteArray& originalPath) {
    const QByteArray recordName = name + ".trashinfo";
    FileDescriptor record(retryOnInterrupt([&] {
        return ::openat(info.descriptor(), recordName.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (!record.isValid()) {
        return errno;
    }
    const QByteArray contents = infoRecordContents(originalPath);
    qsizetype written = 0;
    while (written < contents.size()) {
        const auto n = retryOnInterrupt([&] {
            return ::write(record.get(), contents.constData() + written, size_t(contents.size() - written));
        });
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::unlinkat(info.descriptor(), recordName.constData(), 0);
            return code;
        }
        written += n;
    }
    return 0;
}

void dropClaim(const Folder& info, const QByteArray& name) {
    ::unlinkat(info.descriptor(), QByteArray(name + ".trashinfo").constData(), 0);
}

// Claims a free name in the Trash and moves the item (named beneath its open parent, never
// followed) there; its new path, or nullopt with the error filled. path is the item's bytes.
std::optional<QByteArray> moveIntoTrash(const QByteArray& path, const ItemBeneathParent& item,
                                        const TrashFolders& trash, QORError* error) {
    const QString shown = QFile::decodeName(path);
    const auto info = Folder::open(trash.info());
    const auto files = Folder::open(trash.files());
    if (info == nullptr || files == nullptr) {
        fillTrashRefusal(error, TrashRefusal::NoTrashOnVolume, shown);
        return std::nullopt;
    }
    for (int n = 1; n <= kMaxNameAttempts; ++n) {
        const QByteArray candidate = candidateName(item.name, n);
        const int claimed = claimName(*info, candidate, path);
        if (claimed == EEXIST) {
            continue;
        }
        if (claimed != 0) {
            fillFileError(error, claimed, FileOperation::MoveToTrash, shown);
            return std::nullopt;
        }
        const int moved = detail::moveWithoutReplacingAt(item.parent->descriptor(), item.name.constData(),
                                                         files->descriptor(), candidate.constData());
        if (moved == 0) {
            return QByteArray(files->nativePath() + '/' + candidate);
        }
        dropClaim(*info, candidate);
        if (moved != EEXIST) {
            fillFileError(error, moved, FileOperation::MoveToTrash, shown);
            return std::nullopt;
        }
    }
    fillFileError(error, EEXIST, FileOperation::MoveToTrash, shown);
    return std::nullopt;
}

} // namespace

QString userTrashFolder() {
    return userTrash().files();
}

// Whether the entry is the item the caller means: any item when it names none.
bool isExpectedItem(const ListedEntry& entry, const std::optional<ExpectedItem>& expected) {
    return !expected || (entry.device == expected->device && entry.inode == expected->inode);
}

std::optional<QString> moveItemToTrash(const QString& path, QORError* error,
                                       std::optional<ExpectedItem> expected) {
    const std::optional<QByteArray> moved = moveNativeItemToTrash(QFile::encodeName(path), error, expected);
    return moved ? std::optional<QString>(QFile::decodeName(*moved)) : std::nullopt;
}

std::optional<QByteArray> moveNativeItemToTrash(const QByteArray& path, QORError* error,
                                                std::optional<ExpectedItem> expected) {
    const QByteArray item = nativePathWithParentLinksResolved(standardizeNativePath(path));
    const QString shown = QFile::decodeName(item);
    if (!item.startsWith('/')) {
        fillFileError(error, ENOENT, FileOperation::MoveToTrash, QFile::decodeName(path));
        return std::nullopt;
    }
    if (item == "/") {
        fillTrashRefusal(error, TrashRefusal::VolumeRoot, shown);
        return std::nullopt;
    }
    const std::optional<ItemBeneathParent> beneath = resolveNativeItemBeneathParent(item);
    const std::optional<ListedEntry> entry =
        beneath ? listedEntryOf(*beneath->parent, beneath->name) : std::nullopt;
    const auto itemStatus = statusOfNativePath(item);
    if (!entry || !itemStatus || !isExpectedItem(*entry, expected) || entry->device != itemStatus->device ||
        entry->inode != itemStatus->inode) {
        fillFileError(error, ENOENT, FileOperation::MoveToTrash, shown);
        return std::nullopt;
    }
    if (const auto refusal = refusalFor(item, *itemStatus, *entry)) {
        fillTrashRefusal(error, *refusal, shown);
        return std::nullopt;
    }
    // The item's mount point is found by its path's text, as the mount table spells mount
    // points: names below the mount point that are not UTF-8 leave it in front of the text; where
    // they do not, the Trash found is not on the item's device and the move is refused.
    const auto trash = trashFor(shown, *itemStatus);
    if (!trash) {
        fillTrashRefusal(error, TrashRefusal::NoTrashOnVolume, shown);
        return std::nullopt;
    }
    return moveIntoTrash(item, *beneath, *trash, error);
}

std::optional<QString> originalPathOfTrashedItem(const QString& trashedItemPath) {
    const std::optional<QString> record = detail::infoRecordPathOf(trashedItemPath);
    if (!record) {
        return std::nullopt;
    }
    const std::optional<QByteArray> contents = readFile(*record, ReadLimits{64 * 1024, false});
    if (!contents) {
        return std::nullopt;
    }
    for (const QByteArray& line : contents->split('\n')) {
        if (!line.startsWith("Path=")) {
            continue;
        }
        const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5).trimmed()));
        if (path.isEmpty()) {
            return std::nullopt;
        }
        if (path.startsWith(QLatin1Char('/'))) {
            return standardizePath(path);
        }
        // A volume's Trash records paths relative to the volume's top, the folder of ".Trash-<uid>".
        const QString trashTop = parentOf(parentOf(standardizePath(trashedItemPath)));
        return standardizePath(appendingPathComponent(parentOf(trashTop), path));
    }
    return std::nullopt;
}

namespace detail {

std::optional<QString> infoRecordPathOf(const QString& trashedItemPath) {
    const QString item = standardizePath(trashedItemPath);
    const QString files = parentOf(item);
    if (lastPathComponent(files) != QLatin1String("files")) {
        return std::nullopt;
    }
    const QString top = parentOf(files);
    if (files != standardizePath(userTrashFolder()) && lastPathComponent(top) != volumeTrashName()) {
        return std::nullopt;
    }
    return top + QStringLiteral("/info/") + lastPathComponent(item) + QStringLiteral(".trashinfo");
}

} // namespace detail

} // namespace qor::files
