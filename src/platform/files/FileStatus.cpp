/*
 * Reads an item's status, lists folders, and reads and writes whole files with direct system
 * calls. Failures come back as an empty optional, except from the writer, which returns false and
 * fills the QORError. Writing goes through a temporary file that is renamed over the target as the
 * last step; reading maps large regular files and loops over read for the rest. FdCloser covers
 * the early returns of both.
 */
#include "platform/files/FileStatus.h"

#include "platform/foundation/QORError.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qor::files {

namespace {

FileType typeOfMode(quint32 mode) {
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

QDateTime instantOf(const struct statx_timestamp& stamp) {
    // tv_nsec counts forward from tv_sec even before 1970: half a second before the epoch is -1 s
    // and 500000000 ns, which gives -1000 + 500 = -500.
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000);
}

// Closes a file descriptor when it goes out of scope.
struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// A write may take fewer bytes than asked: of 10 bytes, 4 may go first, then the loop sends the
// other 6. On false, errno is still that of the failed write.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

void fillPosixError(QORError* error, int code, const QString& path) {
    if (error == nullptr) {
        return;
    }
    error->domain = QStringLiteral("NSPOSIXErrorDomain");
    error->code = code;
    const char* description = ::strerrordesc_np(code); // unlike strerror, safe from any thread
    error->localizedDescription = description ? QString::fromLocal8Bit(description) : QString::number(code);
    error->userInfo = {{QStringLiteral("NSFilePath"), path}};
}

// Files at least this large are mapped instead of read.
constexpr qint64 kMapThreshold = 256 * 1024;

} // namespace

std::optional<FileStatus> status(const QString& path, bool followLinks) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray native = QFile::encodeName(path);
    struct statx info {};
    const int flags = (followLinks ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
    if (::statx(AT_FDCWD, native.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    FileStatus result;
    result.type = typeOfMode(info.stx_mode);
    result.size = info.stx_size;
    // 8 blocks make 4096 bytes, whatever the size says: a sparse file can use less than its
    // length.
    result.allocatedSize = (info.stx_mask & STATX_BLOCKS) ? info.stx_blocks * 512 : 0;
    result.modificationDate = instantOf(info.stx_mtime);
    result.accessDate = instantOf(info.stx_atime);
    if (info.stx_mask & STATX_BTIME) {
        result.creationDate = instantOf(info.stx_btime);
    }
    result.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    result.inode = info.stx_ino;
    result.mode = info.stx_mode;
    result.uid = info.stx_uid;
    result.linkCount = info.stx_nlink;
    return result;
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
        // With skipHidden any leading dot is enough; otherwise just "." and ".." are dropped, and
        // "..a" stays.
        if (name[0] == '.' && (skipHidden || name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        names.append(QFile::decodeName(name));
    }
    ::closedir(folder);
    // readdir gives no particular order; this one compares character codes, so "Z" comes before
    // "a".
    std::sort(names.begin(), names.end());
    return names;
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QORError* error) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.sliced(slash + 1);
    // A path ending in "/" or ".." names no file to replace, and is refused before anything is
    // created.
    if (!isSingleNameComponent(name)) {
        fillPosixError(error, EINVAL, path);
        return false;
    }
    const QString folder =
        slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.first(slash));

    // An existing file keeps its mode; a new one is created 0666 and the kernel applies the umask.
    std::optional<mode_t> keptMode;
    struct stat existing {};
    const QByteArray nativePath = QFile::encodeName(path);
    if (::stat(nativePath.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        keptMode = existing.st_mode & 07777;
    }

    // Same folder as the target, since rename can't cross file systems; "/a/x" gets "/a/.x." and a
    // random number in base 36.
    const QByteArray prefix = QFile::encodeName(folder + QStringLiteral("/.") + name);
    QByteArray temporary;
    FdCloser file;
    // O_EXCL fails with EEXIST when the name is taken, and then a new one is tried; another error
    // ends the loop with errno intact.
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = prefix + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        file.fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (file.fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (file.fd < 0) {
        fillPosixError(error, errno, path);
        return false;
    }
    int failure = 0;
    // The mode is set after the data, as writing can clear the set-ID bits, and fsync comes before
    // the rename, so the target's name isn't moved onto data still waiting to reach the disk.
    if (!writeAll(file.fd, data.constData(), data.size())) {
        failure = errno;
    } else if ((keptMode && ::fchmod(file.fd, *keptMode) != 0) || ::fsync(file.fd) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        // Closed by hand because close can report a late write error. Linux releases the
        // descriptor even then, so fd goes back to -1 to keep FdCloser from closing it twice.
        const int closed = ::close(file.fd);
        file.fd = -1;
        if (closed != 0) {
            failure = errno;
        } else if (::rename(temporary.constData(), nativePath.constData()) != 0) {
            failure = errno;
        }
    }
    // No step follows the rename, so on failure the target is untouched and just the temporary
    // file has to go. failure holds the errno from before unlink could change it.
    if (failure != 0) {
        ::unlink(temporary.constData());
        fillPosixError(error, failure, path);
        return false;
    }
    return true;
}

std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    FdCloser file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    const qint64 limit = maxBytes < 0 ? std::numeric_limits<qint64>::max() : maxBytes;
    if (S_ISREG(info.st_mode) && info.st_size >= kMapThreshold) {
        // maxBytes cuts the result rather than failing: 300000 bytes with a limit of 1000 map and
        // return 1000.
        const qint64 length = std::min<qint64>(info.st_size, limit);
        // mmap refuses a length of 0.
        if (length == 0) {
            return QByteArray();
        }
        void* mapped = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_PRIVATE, file.fd, 0);
        // A file that can't be mapped falls through to the read loop.
        if (mapped != MAP_FAILED) {
            QByteArray contents(static_cast<const char*>(mapped), static_cast<qsizetype>(length));
            ::munmap(mapped, static_cast<size_t>(length));
            return contents;
        }
    }
    // Small files, and files whose size stat does not tell (pipes, kernel files): read to the end.
    QByteArray contents;
    // A 1000-byte file is asked for 1001, gives 1000, and the next read returns 0, which ends the
    // loop.
    qint64 chunk = S_ISREG(info.st_mode) && info.st_size > 0 ? info.st_size + 1 : 16384;
    while (contents.size() < limit) {
        const qint64 want = std::min<qint64>(chunk, limit - contents.size());
        const qsizetype before = contents.size();
        contents.resize(before + static_cast<qsizetype>(want));
        const ssize_t got = ::read(file.fd, contents.data() + before, static_cast<size_t>(want));
        if (got < 0) {
            if (errno == EINTR) {
                // Drops the room made for this read; kept, its bytes would count as content.
                contents.resize(before);
                continue;
            }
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
