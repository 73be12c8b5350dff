#include "engine/utilities/SecureEraser.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueChecks.h"
#include "platform/environment/Environment.h"
#include "platform/files/BottomUpWalk.h"
#include "platform/files/FileErrors.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/OpenedRegularFile.h"
#include "platform/files/ProtectedLocations.h"
#include "platform/files/Volumes.h"
#include "platform/host/RandomBytes.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace qor {

namespace {

std::function<void(const QString&)>& fileErasedHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// Top-level names of a volume that an erase of the whole volume keeps.
bool isKeptVolumeEntry(QByteArrayView name) {
    return name == ".Trashes" || name == ".DS_Store" || name == ".fseventsd" || name == ".Spotlight-V100";
}

void fillMissingFileError(QORError* error, const QString& path) {
    if (error != nullptr) {
        *error = QORError{files::kCocoaErrorDomain,
                          files::FileNoSuchFileError,
                          QString(),
                          {{QStringLiteral("NSFilePath"), path}}};
    }
}

// The refusals of an erase that would reach past the chosen item: the manager's erase failure,
// naming the entry.
QORError otherHardLinksError(const files::ListedEntry& entry) {
    return QORUtilitiesManager::makeError(
        QORUtilitiesErrorEraseFailed,
        QString::fromUtf8("\u201c%1\u201d has other hard links and was not erased.")
            .arg(entry.decodedName()));
}

QORError otherVolumeError(const files::ListedEntry& entry) {
    return QORUtilitiesManager::makeError(
        QORUtilitiesErrorEraseFailed,
        QString::fromUtf8("\u201c%1\u201d is on another volume and was not erased.")
            .arg(entry.decodedName()));
}

QORError unreadableFolderError(const files::ListedEntry& folder) {
    return QORUtilitiesManager::makeError(
        QORUtilitiesErrorEraseFailed,
        QString::fromUtf8("\u201c%1\u201d could not be read and was not erased.").arg(folder.decodedName()));
}

// The first failure of one chosen item's walk, kept in the caller's error; later ones are passed
// over. Each fill returns false, for the step that failed to return.
class FirstFailure {
public:
    explicit FirstFailure(QORError* error) : error_(error) {}

    bool failed() const { return failed_; }

    bool fail(const QORError& error) {
        if (claim() && error_ != nullptr) {
            *error_ = error;
        }
        return false;
    }
    bool failPosix(int code, const QByteArray& path) {
        if (claim()) {
            files::fillPosixError(error_, code != 0 ? code : EIO, QFile::decodeName(path));
        }
        return false;
    }
    bool failRemoval(int code, const QByteArray& path) {
        if (claim()) {
            files::fillFileError(error_, code, files::FileOperation::Remove, QFile::decodeName(path));
        }
        return false;
    }

private:
    bool claim() { return !std::exchange(failed_, true); }

    QORError* const error_;
    bool failed_ = false;
};

// The volume whose mount point is the listed folder entry, opened beneath its folder, with the
// entries an erase of the whole volume acts on: all but the kept names, in listing order. Null
// (errno set, no entries added) when it cannot be opened or listed.
std::shared_ptr<const files::Folder> openVolume(const files::Folder& parent, const files::ListedEntry& entry,
                                                std::vector<files::ListedEntry>& erasedEntries) {
    std::shared_ptr<const files::Folder> volume = parent.openChild(entry.name, entry.device, entry.inode);
    if (volume == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    std::vector<files::ListedEntry> entries;
    if (!files::listFolderEntries(*volume, entries)) {
        return nullptr;
    }
    for (files::ListedEntry& item : entries) {
        if (!isKeptVolumeEntry(item.name)) {
            erasedEntries.push_back(std::move(item));
        }
    }
    return volume;
}

// Whether the chosen item is erased as a volume: a folder the mount table names as a mount point
// (the rule isVolumeMountPoint gives the screen).
bool isChosenVolume(const SecureEraser::ChosenItem& item) {
    return item.entry.isFolder() && files::isMountPoint(item.path);
}

// Writes one stretch of the file with the pass's bytes, at most 1 MiB at a time (a fresh
// random chunk each time for the random pass).
bool writeExtent(files::OpenedRegularFile& file, const files::FileExtent& extent, bool random,
                 QByteArray& chunk) {
    for (qint64 offset = extent.start; offset < extent.end; offset += SecureEraser::kChunkBytes) {
        const qint64 length = std::min(SecureEraser::kChunkBytes, extent.end - offset);
        if (random && !host::fillWithRandomBytes(chunk.data(), static_cast<std::size_t>(length))) {
            errno = EIO;
            return false;
        }
        if (!file.writeAllAt(reinterpret_cast<const unsigned char*>(chunk.constData()), length, offset)) {
            return false;
        }
    }
    return true;
}

// Writes one pass over the file's data, then flushes it. Only the stretches that hold data are
// written: a sparse file's holes have nothing to overwrite, and filling them could take more
// space than the volume has. False with errno set on failure.
bool writePass(files::OpenedRegularFile& file, quint64 pass, quint64 passCount, QByteArray& chunk) {
    const bool random = SecureEraser::isRandomPass(pass, passCount);
    if (!random) {
        chunk.fill(static_cast<char>(SecureEraser::patternByteForPass(pass)));
    }
    for (qint64 from = 0;;) {
        const std::optional<files::FileExtent> extent = file.nextDataExtent(from);
        if (!extent) {
            return false;
        }
        if (extent->start >= extent->end) {
            break;
        }
        if (!writeExtent(file, *extent, random, chunk)) {
            return false;
        }
        from = extent->end;
    }
    return file.flushToDevice();
}

// What the erase of one chosen item would reach, walked by the same bottom-up walk without
// changing anything, so that the job is refused before its first byte is written: a mount point
// of any kind below the item (the erase stays on the item's file system), a file with other hard
// links (overwriting it would destroy the data of its other names) or a folder that cannot be
// read (the erase would stop there half-way). The first refusal in the erase's own order is kept.
class ItemCheck {
public:
    explicit ItemCheck(QORError* error) : failure_(error) {
        visitor_.enterMountPoints = false;
        visitor_.visitEntry = [this](const files::Folder&, const files::ListedEntry& entry,
                                     const QByteArray&) { checkEntryBelow(entry); };
        visitor_.leaveFolder = [this](const files::Folder&, const files::ListedEntry& folder,
                                      const QByteArray&, files::FolderVisit visit) {
            if (visit == files::FolderVisit::MountPoint) {
                failure_.fail(otherVolumeError(folder));
            } else if (visit == files::FolderVisit::Unreadable) {
                failure_.fail(unreadableFolderError(folder));
            }
        };
    }

    // The chosen item: a file (or what is mounted onto its name: the user chose that name), or a
    // folder and everything below it.
    bool checkChosen(const std::shared_ptr<const files::Folder>& parent, const files::ListedEntry& entry) {
        if (!entry.isFolder()) {
            checkLinks(entry);
            return !failure_.failed();
        }
        return checkBelow(parent, entry);
    }

    // The entries of the volume whose mount point is the folder entry, but the kept ones; a volume
    // that cannot be listed refuses the job.
    bool checkVolume(const files::Folder& parent, const files::ListedEntry& entry) {
        std::vector<files::ListedEntry> entries;
        const std::shared_ptr<const files::Folder> volume = openVolume(parent, entry, entries);
        if (volume == nullptr) {
            return failure_.fail(unreadableFolderError(entry));
        }
        for (const files::ListedEntry& item : entries) {
            if (!checkBelow(volume, item)) {
                return false;
            }
        }
        return true;
    }

private:
    // An entry below the chosen item and everything below it.
    bool checkBelow(const std::shared_ptr<const files::Folder>& parent, const files::ListedEntry& entry) {
        files::walkBottomUp(parent, entry, visitor_);
        return !failure_.failed();
    }

    void checkEntryBelow(const files::ListedEntry& entry) {
        if (entry.isMountPoint) {
            failure_.fail(otherVolumeError(entry)); // a file, device or anything else mounted there
        } else {
            checkLinks(entry);
        }
    }

    void checkLinks(const files::ListedEntry& entry) {
        if (entry.type == FileType::Regular && entry.linkCount > 1) {
            failure_.fail(otherHardLinksError(entry));
        }
    }

    FirstFailure failure_;
    files::BottomUpVisitor visitor_;
};

// One chosen item's erase below its opened folder. The platform's walk hands over every
// entry bottom up, each checked again as the erase meets it; the first failure is kept and
// everything after it is left untouched.
class ItemErase {
public:
    ItemErase(quint64 method, QORError* error) : passCount_(std::max<quint64>(method, 1)), failure_(error) {
        visitor_.enterMountPoints = false; // the erase stays on the item's file system
        visitor_.visitEntry = [this](const files::Folder& parent, const files::ListedEntry& entry,
                                     const QByteArray& path) { visitEntry(parent, entry, path); };
        visitor_.leaveFolder = [this](const files::Folder& parent, const files::ListedEntry& folder,
                                      const QByteArray& path,
                                      files::FolderVisit visit) { leaveFolder(parent, folder, path, visit); };
        visitor_.failed = [this](int code, const QByteArray& path) { failure_.failPosix(code, path); };
    }

    // The chosen item: a file (through what is mounted onto its name, as the user chose that
    // name), a link or the like, or a folder and everything below it.
    bool eraseChosen(const std::shared_ptr<const files::Folder>& parent, const files::ListedEntry& entry,
                     const QByteArray& path) {
        if (!entry.isFolder()) {
            return eraseEntry(*parent, entry, path, files::OpenedRegularFile::MountedName::Chosen);
        }
        return eraseBelow(parent, entry);
    }

    // The volume whose mount point is the folder entry: its entries but the kept ones, in listing
    // order; the mount point itself stays.
    bool eraseVolume(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path) {
        std::vector<files::ListedEntry> entries;
        const std::shared_ptr<const files::Folder> volume = openVolume(parent, entry, entries);
        if (volume == nullptr) {
            return failure_.failPosix(errno, path);
        }
        for (const files::ListedEntry& item : entries) {
            if (!eraseBelow(volume, item)) {
                return false;
            }
        }
        return true;
    }

    // A regular file: overwritten pass after pass through a descriptor opened beneath its folder,
    // then removed. Only a chosen name is opened through a file mounted onto it.
    bool eraseFile(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path,
                   files::OpenedRegularFile::MountedName mounted) {
        int openError = 0;
        std::optional<files::OpenedRegularFile> file = files::OpenedRegularFile::openForOverwritingBeneath(
            parent, entry.name, entry.device, entry.inode, mounted, &openError);
        if (!file && openError == EXDEV) {
            return failure_.fail(otherVolumeError(entry)); // mounted since it was listed
        }
        if (!file) {
            // Never counted as erased: a file that cannot be overwritten stays where it is.
            return failure_.failPosix(openError, path);
        }
        if (file->linkCountAtOpen() > 1) {
            // Overwriting would destroy the data of every other name too (a backup's).
            return failure_.fail(otherHardLinksError(entry));
        }
        QByteArray chunk(static_cast<qsizetype>(
                             std::min(SecureEraser::kChunkBytes, std::max<qint64>(file->sizeAtOpen(), 1))),
                         '\0');
        for (quint64 pass = 0; pass < passCount_; ++pass) {
            if (!writePass(*file, pass, passCount_, chunk)) {
                return failure_.failPosix(errno, path);
            }
        }
        file.reset();
        const bool removed = remove(parent, entry, path);
        if (fileErasedHook()) {
            fileErasedHook()(QFile::decodeName(path));
        }
        return removed;
    }

private:
    // An entry below the chosen item and everything below it.
    bool eraseBelow(const std::shared_ptr<const files::Folder>& parent, const files::ListedEntry& entry) {
        files::walkBottomUp(parent, entry, visitor_);
        return !failure_.failed();
    }

    // What the walk met below the chosen item that is not a folder. A mount point there (mounted
    // since the check) is another file system's, whatever its kind: never written, never removed.
    void visitEntry(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path) {
        if (failure_.failed()) {
            return;
        }
        if (entry.isMountPoint) {
            failure_.fail(otherVolumeError(entry));
            return;
        }
        eraseEntry(parent, entry, path, files::OpenedRegularFile::MountedName::Refused);
    }

    bool eraseEntry(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path,
                    files::OpenedRegularFile::MountedName mounted) {
        if (entry.type == FileType::Regular) {
            return eraseFile(parent, entry, path, mounted);
        }
        // A link has no data of its own to overwrite, and opening a pipe would wait for a
        // writer: they, devices and sockets are unlinked unopened.
        return remove(parent, entry, path);
    }

    void leaveFolder(const files::Folder& parent, const files::ListedEntry& folder, const QByteArray& path,
                     files::FolderVisit visit) {
        if (failure_.failed()) {
            return;
        }
        switch (visit) {
        case files::FolderVisit::Walked:
            remove(parent, folder, path); // empty now, or it stays with what it still holds
            break;
        case files::FolderVisit::MountPoint:
            failure_.fail(otherVolumeError(folder)); // mounted since the check: not entered
            break;
        case files::FolderVisit::Changed:
            failure_.failPosix(ENOENT, path); // no longer the listed folder: not entered, not erased
            break;
        case files::FolderVisit::Unreadable:
            break; // failed() was told why
        }
    }

    // Removes the listed entry beneath its folder: never a folder's contents with it.
    bool remove(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path) {
        return parent.removeEntry(entry.name, entry.device, entry.inode) || failure_.failRemoval(errno, path);
    }

    const quint64 passCount_;
    FirstFailure failure_;
    files::BottomUpVisitor visitor_;
};

} // namespace

QString SecureEraser::standardizedPath(const QString& path) {
    QString expanded = path;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/"))) {
        expanded = Environment::processHomeDirectory() + expanded.mid(1);
    }
    QString standardized = files::standardizePath(expanded);
    if (standardized.startsWith(QLatin1String("/private/"))) {
        const QString shorter = standardized.mid(8);
        if (files::status(shorter)) {
            standardized = shorter;
        }
    }
    return standardized;
}

QString SecureEraser::erasedPath(const QString& path) {
    return files::withParentLinksResolved(standardizedPath(path));
}

std::optional<SecureEraser::ChosenItem> SecureEraser::chosenItem(const QString& standardizedPath) {
    std::optional<files::ItemBeneathParent> item = files::resolveItemBeneathParent(standardizedPath);
    std::optional<files::ListedEntry> entry =
        item ? files::listedEntryOf(*item->parent, item->name) : std::nullopt;
    if (!entry) {
        return std::nullopt;
    }
    const QString path =
        files::appendingPathComponent(QFile::decodeName(item->parent->nativePath()), entry->decodedName());
    return ChosenItem{std::move(item->parent), std::move(*entry), path};
}

bool SecureEraser::checkItemBeforeErasing(const ChosenItem& item, QORError* error) {
    ItemCheck check(error);
    if (isChosenVolume(item)) {
        return check.checkVolume(*item.parent, item.entry);
    }
    return check.checkChosen(item.parent, item.entry);
}

bool SecureEraser::secureEraseItem(const ChosenItem& item, quint64 method, QORError* error) {
    ItemErase erase(method, error);
    if (isChosenVolume(item)) {
        return erase.eraseVolume(*item.parent, item.entry, QFile::encodeName(item.path));
    }
    return erase.eraseChosen(item.parent, item.entry, QFile::encodeName(item.path));
}

namespace {

// The item at the path, or nullopt with the missing-file error.
std::optional<SecureEraser::ChosenItem> chosenItemOrError(const QString& path, QORError* error) {
    std::optional<SecureEraser::ChosenItem> item = SecureEraser::chosenItem(path);
    if (!item) {
        fillMissingFileError(error, path);
    }
    return item;
}

} // namespace

bool SecureEraser::secureErasePath(const QString& path, quint64 method, QORError* error) {
    const auto item = chosenItemOrError(path, error);
    return item && secureEraseItem(*item, method, error);
}

bool SecureEraser::secureEraseVolumeAtPath(const QString& path, quint64 method, QORError* error) {
    const auto item = chosenItemOrError(path, error);
    return item &&
           ItemErase(method, error).eraseVolume(*item->parent, item->entry, QFile::encodeName(item->path));
}

bool SecureEraser::secureEraseDirectoryAtPath(const QString& path, quint64 method, QORError* error) {
    const auto item = chosenItemOrError(path, error);
    return item &&
           ItemErase(method, error).eraseChosen(item->parent, item->entry, QFile::encodeName(item->path));
}

bool SecureEraser::secureEraseFileAtPath(const QString& path, quint64 method, QORError* error) {
    const auto item = chosenItemOrError(path, error);
    return item && ItemErase(method, error)
                       .eraseFile(*item->parent, item->entry, QFile::encodeName(item->path),
                                  files::OpenedRegularFile::MountedName::Chosen);
}

void SecureEraser::setFileErasedHookForTesting(std::function<void(const QString& path)> hook) {
    fileErasedHook() = std::move(hook);
}

} // namespace qor

bool QORUtilitiesManager::isProtectedSystemPath(const QString& path) const {
    return qor::files::isProtectedSystemLocation(qor::SecureEraser::standardizedPath(path));
}

bool QORUtilitiesManager::isVolumeMountPoint(const QString& path) const {
    // The erase's own rule: every mount point the table names is a volume, a tmpfs or a bind
    // mount as much as a disk.
    return qor::files::isMountPoint(qor::SecureEraser::erasedPath(path));
}

namespace {

// Whether the job refuses the chosen path as a protected location: as given, or as the real path
// of the item it names.
bool isRefusedAsProtected(const QORUtilitiesManager& manager, const QString& standardized,
                          const std::optional<qor::SecureEraser::ChosenItem>& item) {
    return manager.isProtectedSystemPath(standardized) ||
           (item && qor::files::isProtectedSystemLocation(item->path));
}

// Checks, before anything is erased, every chosen item the job goes on to erase: those before the
// first protected or missing one, where the job stops with its own error anyway. The first
// refusal, or nullopt. On the job queue.
std::optional<QORError> refusalOfChosenItems(const QORUtilitiesManager& manager, const QStringList& paths) {
    for (const QString& path : paths) {
        const QString standardized = qor::SecureEraser::standardizedPath(path);
        const auto item = qor::SecureEraser::chosenItem(standardized);
        if (!item || isRefusedAsProtected(manager, standardized, item)) {
            break;
        }
        QORError refusal;
        if (!qor::SecureEraser::checkItemBeforeErasing(*item, &refusal)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// Erases the chosen paths in order, each with its progress text, up to the first failure, which
// it returns. On the job queue.
std::optional<QORError> eraseChosenItems(const QORUtilitiesManager& manager, const QStringList& paths,
                                         quint64 method,
                                         const std::function<void(const QString&)>& progress) {
    for (const QString& path : paths) {
        const QString standardized = qor::SecureEraser::standardizedPath(path);
        // Resolved once: the protected check and the erase see the same folder.
        const auto item = qor::SecureEraser::chosenItem(standardized);
        if (isRefusedAsProtected(manager, standardized, item)) {
            return QORUtilitiesManager::makeError(
                QORUtilitiesErrorProtectedSystemPath,
                QStringLiteral("Cannot erase protected system path: %1").arg(standardized));
        }
        if (progress) {
            const QString text =
                QStringLiteral("Erasing %1\u2026").arg(qor::files::lastPathComponent(standardized));
            qor::mainQueue()->async([progress, text] { progress(text); });
        }
        QORError error;
        if (!item) {
            qor::fillMissingFileError(&error, standardized);
        }
        if (!item || !qor::SecureEraser::secureEraseItem(*item, method, &error)) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace

void QORUtilitiesManager::secureErasePaths(
    const QStringList& paths, quint64 method, std::function<void(const QString&)> progress,
    std::function<void(bool, const std::optional<QORError>&)> completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    if (!completion) {
        return; // an asynchronous start without a completion does nothing
    }
    backgroundQueue_->async(
        [this, paths, method, progress = std::move(progress), completion = std::move(completion)] {
            // Every chosen item is checked before the first byte of any of them is written.
            std::optional<QORError> failure = refusalOfChosenItems(*this, paths);
            if (!failure) {
                failure = eraseChosenItems(*this, paths, method, progress);
            }
            qor::mainQueue()->async([completion, failure] { completion(!failure.has_value(), failure); });
        });
}
