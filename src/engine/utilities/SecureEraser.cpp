#include "engine/utilities/SecureEraser.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileErrors.h"
#include "platform/files/FileStatus.h"
#include "platform/files/OpenedRegularFile.h"
#include "platform/files/ProtectedLocations.h"
#include "platform/files/Removal.h"
#include "platform/files/Volumes.h"
#include "platform/host/RandomBytes.h"

#include <QByteArray>

#include <cerrno>

namespace qor {

namespace {

// Top-level names of a volume that an erase of the whole volume keeps.
bool isKeptVolumeEntry(const QString& name) {
    return name == QLatin1String(".Trashes") || name == QLatin1String(".DS_Store") ||
           name == QLatin1String(".fseventsd") || name == QLatin1String(".Spotlight-V100");
}

void fillMissingFileError(QORError* error, const QString& path) {
    if (error != nullptr) {
        *error = QORError{files::kCocoaErrorDomain,
                          files::FileNoSuchFileError,
                          QString(),
                          {{QStringLiteral("NSFilePath"), path}}};
    }
}

// A folder that could not be listed; the reason is what the failed listing left in errno.
void fillListingError(QORError* error, int code, const QString& path) {
    files::fillPosixError(error, code != 0 ? code : EIO, path);
}

bool eraseEntries(const QString& folder, quint64 method, bool keepVolumeEntries, QORError* error) {
    errno = 0;
    const std::optional<QStringList> names = files::listDirectory(folder, false);
    if (!names) {
        fillListingError(error, errno, folder);
        return false;
    }
    for (const QString& name : *names) {
        if (keepVolumeEntries && isKeptVolumeEntry(name)) {
            continue;
        }
        if (!SecureEraser::secureErasePath(files::appendingPathComponent(folder, name), method, error)) {
            return false;
        }
    }
    return true;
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

bool SecureEraser::secureErasePath(const QString& path, quint64 method, QORError* error) {
    const std::optional<FileStatus> status = files::status(path);
    if (!status) {
        fillMissingFileError(error, path);
        return false;
    }
    if (status->isSymbolicLink()) {
        return files::removeItemPermanently(path, error); // the link itself, never its target
    }
    if (status->isDirectory() && files::isMountPoint(path)) {
        return secureEraseVolumeAtPath(path, method, error);
    }
    if (status->isDirectory()) {
        return secureEraseDirectoryAtPath(path, method, error);
    }
    if (!status->isRegularFile()) {
        // A device, pipe or socket has no data of its own to overwrite, and opening a pipe
        // would wait for a writer: it is unlinked unopened.
        return files::removeItemPermanently(path, error);
    }
    return secureEraseFileAtPath(path, method, error);
}

bool SecureEraser::secureEraseVolumeAtPath(const QString& path, quint64 method, QORError* error) {
    return eraseEntries(path, method, true, error);
}

bool SecureEraser::secureEraseDirectoryAtPath(const QString& path, quint64 method, QORError* error) {
    return eraseEntries(path, method, false, error) && files::removeItemPermanently(path, error);
}

bool SecureEraser::secureEraseFileAtPath(const QString& path, quint64 method, QORError* error) {
    int openError = 0;
    std::optional<files::OpenedRegularFile> file =
        files::OpenedRegularFile::openForOverwriting(path, &openError);
    if (!file) {
        // Never counted as erased: a file that cannot be overwritten stays where it is.
        files::fillPosixError(error, openError, path);
        return false;
    }
    if (file->linkCountAtOpen() > 1) {
        // Overwriting would destroy the data of every other name too (a backup's).
        if (error != nullptr) {
            *error = QORUtilitiesManager::makeError(
                QORUtilitiesErrorEraseFailed,
                QString::fromUtf8("\u201c%1\u201d has other hard links and was not erased.")
                    .arg(files::lastPathComponent(path)));
        }
        return false;
    }
    // At least one pass: a file is never removed as "erased" without being overwritten.
    const quint64 passCount = std::max<quint64>(method, 1);
    QByteArray chunk(static_cast<qsizetype>(std::min(kChunkBytes, std::max<qint64>(file->sizeAtOpen(), 1))),
                     '\0');
    for (quint64 pass = 0; pass < passCount; ++pass) {
        if (!writePass(*file, pass, passCount, chunk)) {
            files::fillPosixError(error, errno, path);
            return false;
        }
    }
    file.reset();
    return files::removeItemPermanently(path, error);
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
                const QString erased = qor::files::withParentLinksResolved(standardized);
                if (isProtectedSystemPath(standardized) || qor::files::isProtectedSystemLocation(erased)) {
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
                if (!qor::SecureEraser::secureErasePath(erased, method, &error)) {
                    failure = error;
                    break;
                }
            }
            if (completion) {
                qor::mainQueue()->async([completion, failure] { completion(!failure.has_value(), failure); });
            }
        });
}
