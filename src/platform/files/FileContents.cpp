// Reading, writing and listing items on disk with POSIX calls only, so every backend shares it.

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileErrors.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/TemporaryFiles.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace qor {

QDateTime FileTime::toDateTime() const {
    // QDateTime holds milliseconds in 64 bits; seconds beyond what they can count are clamped.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 1000 - 1;
    const qint64 clamped = std::clamp(seconds, -kLimit, kLimit);
    return QDateTime::fromMSecsSinceEpoch(clamped * 1000 + nanoseconds / 1000000, Qt::UTC);
}

} // namespace qor

namespace qor::files {

namespace {

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written =
            retryOnInterrupt([&] { return ::write(fd, data, static_cast<size_t>(size)); });
        if (written < 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Opens a regular file for reading and nothing else: the path's type is checked before the
// open, so no device or FIFO is ever opened, and again on the descriptor, which must be the
// same file.
FileDescriptor openRegularFileForReading(const QByteArray& path, bool followFinalLink) {
    struct stat before {};
    const int statted =
        followFinalLink ? ::stat(path.constData(), &before) : ::lstat(path.constData(), &before);
    if (statted != 0 || !S_ISREG(before.st_mode)) {
        return {};
    }
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followFinalLink ? 0 : O_NOFOLLOW);
    FileDescriptor fd(retryOnInterrupt([&] { return ::open(path.constData(), flags); }));
    struct stat opened {};
    if (!fd.isValid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        return {};
    }
    return fd;
}

// The permission bits a replacement of the folder's file `name` keeps: the old file's, when it is
// a regular file (a link followed) whose owner may read and write it; else none, and the new
// file gets a new one's mode. A file its own user cannot read would otherwise stay unreadable
// with every replacement.
std::optional<mode_t> modeToKeep(int folderFd, const QByteArray& name) {
    struct stat existing {};
    if (::fstatat(folderFd, name.constData(), &existing, 0) != 0 || !S_ISREG(existing.st_mode) ||
        (existing.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
        return std::nullopt;
    }
    return existing.st_mode & 07777;
}

} // namespace

FileType fileTypeOfMode(quint32 mode) {
    if (S_ISREG(mode)) {
        return FileType::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::Directory;
    }
    if (S_ISLNK(mode)) {
        return FileType::SymbolicLink;
    }
    return FileType::Other;
}

std::optional<QStringList> listDirectory(const QString& path, bool skipHidden) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (folder == nullptr) {
        return std::nullopt;
    }
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (skipHidden || name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        names.append(QFile::decodeName(name));
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

bool createDirectoryWithIntermediates(const QString& path, QORError* error) {
    const QString standardized = standardizePath(path);
    if (standardized.isEmpty()) {
        fillPosixError(error, ENOENT, path);
        return false;
    }
    // Each prefix that ends before a "/" (and the whole path) is made in turn; one that exists
    // must be a folder.
    for (qsizetype end = 1; end <= standardized.size(); ++end) {
        if (end < standardized.size() && standardized.at(end) != QLatin1Char('/')) {
            continue;
        }
        const QByteArray prefix = QFile::encodeName(standardized.first(end));
        if (::mkdir(prefix.constData(), 0777) == 0) {
            continue;
        }
        const int failure = errno;
        struct stat existing {};
        if (failure == EEXIST && ::stat(prefix.constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            continue;
        }
        fillPosixError(error, failure == EEXIST ? ENOTDIR : failure, path);
        return false;
    }
    return true;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QORError* error) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QByteArray name = QFile::encodeName(path.sliced(slash + 1));
    if (!isSingleNameComponent(QByteArrayView(name))) {
        fillPosixError(error, EINVAL, path);
        return false;
    }
    const QByteArray folderPath = QFile::encodeName(
        slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.first(slash)));
    const FileDescriptor folder(
        retryOnInterrupt([&] { return ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!folder.isValid()) {
        fillPosixError(error, errno, path);
        return false;
    }
    const std::optional<mode_t> keptMode = modeToKeep(folder.get(), name);
    removeStaleTemporaryFiles(folder.get(), TemporaryKind::AtomicWrite, name);

    QByteArray temporary;
    FileDescriptor file = createTemporaryFile(folder.get(), name, TemporaryKind::AtomicWrite, &temporary);
    if (!file.isValid()) {
        fillPosixError(error, errno, path);
        return false;
    }
    int failure = 0;
    if (!writeAll(file.get(), data.constData(), data.size())) {
        failure = errno;
    } else if ((keptMode && ::fchmod(file.get(), *keptMode) != 0) || ::fsync(file.get()) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        if (::close(file.release()) != 0) {
            failure = errno;
        } else if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0) {
            failure = errno;
        }
    }
    if (failure != 0) {
        file.reset();
        ::unlinkat(folder.get(), temporary.constData(), 0);
        fillPosixError(error, failure, path);
        return false;
    }
    return true;
}

std::optional<QByteArray> readFile(const QString& path, const ReadLimits& limits) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const FileDescriptor file = openRegularFileForReading(QFile::encodeName(path), limits.followFinalLink);
    if (!file.isValid()) {
        return std::nullopt;
    }
    const qint64 limit = std::max<qint64>(limits.maxBytes, 0);
    struct stat info {};
    ::fstat(file.get(), &info);
    if (limits.fromEnd && info.st_size > limit &&
        ::lseek(file.get(), static_cast<off_t>(info.st_size - limit), SEEK_SET) < 0) {
        return std::nullopt;
    }
    // The stat'ed size sizes the first read (one more byte shows the end); files whose size stat
    // does not tell (kernel files) are read in chunks.
    qint64 chunk = info.st_size > 0 ? std::min<qint64>(info.st_size + 1, limit) : 16384;
    QByteArray contents;
    while (contents.size() < limit) {
        const qint64 want = std::clamp<qint64>(chunk, 1, limit - contents.size());
        const qsizetype before = contents.size();
        contents.resize(before + static_cast<qsizetype>(want));
        const ssize_t got = retryOnInterrupt(
            [&] { return ::read(file.get(), contents.data() + before, static_cast<size_t>(want)); });
        if (got < 0) {
            return std::nullopt;
        }
        contents.resize(before + got);
        if (got == 0) {
            break;
        }
        chunk = 65536;
    }
    return contents;
}

} // namespace qor::files
