#include "engine/utilities/SecureEraser.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/dispatch/DispatchQueue.h"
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

// One chosen item's erase below its opened folder. The platform's walk hands over every
// entry bottom up; the first failure is kept and everything after it is left untouched.
class ItemErase {
public:
    ItemErase(quint64 method, QORError* error) : passCount_(std::max<quint64>(method, 1)), error_(error) {
        visitor_.enterMountPoints = false; // a mount point is erased as a volume instead
        visitor_.visitEntry = [this](const files::Folder& parent, const files::ListedEntry& entry,
                                     const QByteArray& path) { visitEntry(parent, entry, path); };
        visitor_.leaveFolder = [this](const files::Folder& parent, const files::ListedEntry& folder,
                                      const QByteArray& path,
                                      files::FolderVisit visit) { leaveFolder(parent, folder, path, visit); };
        visitor_.failed = [this](int code, const QByteArray& path) { failPosix(code, path); };
    }

    // The entry and everything below it.
    bool erase(const std::shared_ptr<const files::Folder>& parent, const files::ListedEntry& entry) {
        files::walkBottomUp(parent, entry, visitor_);
        return !failed_;
    }

    // The volume whose mount point is the folder entry: its entries but the kept ones, in listing
    // order; the mount point itself stays.
    bool eraseVolume(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path) {
        const std::shared_ptr<const files::Folder> volume =
            parent.openChild(entry.name, entry.device, entry.inode);
        std::vector<files::ListedEntry> entries;
        if (volume == nullptr || !files::listFolderEntries(*volume, entries)) {
            return failPosix(volume == nullptr ? ENOENT : errno, path);
        }
        for (const files::ListedEntry& item : entries) {
            if (!isKeptVolumeEntry(item.name) && !erase(volume, item)) {
                return false;
            }
        }
        return true;
    }

    // A regular file: overwritten pass after pass through a descriptor opened beneath its folder,
    // then removed.
    bool eraseFile(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path) {
        int openError = 0;
        std::optional<files::OpenedRegularFile> file = files::OpenedRegularFile::openForOverwritingBeneath(
            parent, entry.name, entry.device, entry.inode, &openError);
        if (!file) {
            // Never counted as erased: a file that cannot be overwritten stays where it is.
            return failPosix(openError, path);
        }
        if (file->linkCountAtOpen() > 1) {
            // Overwriting would destroy the data of every other name too (a backup's).
            return fail(QORUtilitiesManager::makeError(
                QORUtilitiesErrorEraseFailed,
                QString::fromUtf8("\u201c%1\u201d has other hard links and was not erased.")
                    .arg(entry.decodedName())));
        }
        QByteArray chunk(static_cast<qsizetype>(
                             std::min(SecureEraser::kChunkBytes, std::max<qint64>(file->sizeAtOpen(), 1))),
                         '\0');
        for (quint64 pass = 0; pass < passCount_; ++pass) {
            if (!writePass(*file, pass, passCount_, chunk)) {
                return failPosix(errno, path);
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
    void visitEntry(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path) {
        if (failed_) {
            return;
        }
        if (entry.type == FileType::Regular) {
            eraseFile(parent, entry, path);
        } else {
            // A link has no data of its own to overwrite, and opening a pipe would wait for a
            // writer: they, devices and sockets are unlinked unopened.
            remove(parent, entry, path);
        }
    }

    void leaveFolder(const files::Folder& parent, const files::ListedEntry& folder, const QByteArray& path,
                     files::FolderVisit visit) {
        if (failed_) {
            return;
        }
        switch (visit) {
        case files::FolderVisit::Walked:
            remove(parent, folder, path); // empty now, or it stays with what it still holds
            break;
        case files::FolderVisit::MountPoint:
            eraseVolume(parent, folder, path);
            break;
        case files::FolderVisit::Changed:
            failPosix(ENOENT, path); // no longer the listed folder: not entered, not erased
            break;
        case files::FolderVisit::Unreadable:
            break; // failed() was told why
        }
    }

    // Removes the listed entry beneath its folder: never a folder's contents with it.
    bool remove(const files::Folder& parent, const files::ListedEntry& entry, const QByteArray& path) {
        if (parent.removeEntry(entry.name, entry.device, entry.inode)) {
            return true;
        }
        const int code = errno;
        if (!failed_) {
            failed_ = true;
            files::fillFileError(error_, code, files::FileOperation::Remove, QFile::decodeName(path));
        }
        return false;
    }

    bool failPosix(int code, const QByteArray& path) {
        if (!failed_) {
            failed_ = true;
            files::fillPosixError(error_, code != 0 ? code : EIO, QFile::decodeName(path));
        }
        return false;
    }

    bool fail(const QORError& error) {
        if (!failed_) {
            failed_ = true;
            if (error_ != nullptr) {
                *error_ = error;
            }
        }
        return false;
    }

    const quint64 passCount_;
    QORError* const error_;
    files::BottomUpVisitor visitor_;
    bool failed_ = false;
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

bool SecureEraser::secureEraseItem(const ChosenItem& item, quint64 method, QORError* error) {
    ItemErase erase(method, error);
    if (item.entry.isFolder() && files::isMountPoint(item.path)) {
        return erase.eraseVolume(*item.parent, item.entry, QFile::encodeName(item.path));
    }
    return erase.erase(item.parent, item.entry);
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
    return item && ItemErase(method, error).erase(item->parent, item->entry);
}

bool SecureEraser::secureEraseFileAtPath(const QString& path, quint64 method, QORError* error) {
    const auto item = chosenItemOrError(path, error);
    return item &&
           ItemErase(method, error).eraseFile(*item->parent, item->entry, QFile::encodeName(item->path));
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

void QORUtilitiesManager::secureErasePaths(
    const QStringList& paths, quint64 method, std::function<void(const QString&)> progress,
    std::function<void(bool, const std::optional<QORError>&)> completion) {
    if (!completion) {
        return; // an asynchronous start without a completion does nothing
    }
    backgroundQueue_->async(
        [this, paths, method, progress = std::move(progress), completion = std::move(completion)] {
            std::optional<QORError> failure;
            for (const QString& path : paths) {
                const QString standardized = qor::SecureEraser::standardizedPath(path);
                // Resolved once: the protected check and the erase see the same folder.
                const auto item = qor::SecureEraser::chosenItem(standardized);
                if (isProtectedSystemPath(standardized) ||
                    (item && qor::files::isProtectedSystemLocation(item->path))) {
                    failure =
                        makeError(QORUtilitiesErrorProtectedSystemPath,
                                  QStringLiteral("Cannot erase protected system path: %1").arg(standardized));
                    break;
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
                    failure = error;
                    break;
                }
            }
            if (completion) {
                qor::mainQueue()->async([completion, failure] { completion(!failure.has_value(), failure); });
            }
        });
}
