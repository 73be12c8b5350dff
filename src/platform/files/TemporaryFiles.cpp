// Temporary files beside a target, with POSIX calls only, so every backend shares them.

#include "platform/files/TemporaryFiles.h"

#include "platform/environment/Environment.h"
#include "platform/files/Folder.h"
#include "platform/host/RandomBytes.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {

constexpr qsizetype kNameLimit = 255; // bytes in one name
constexpr qsizetype kRandomDigits = 16;

QByteArrayView suffixOf(TemporaryKind kind) {
    return kind == TemporaryKind::AtomicWrite ? QByteArrayView(".rir-edivazuze-tmp")
                                              : QByteArrayView(".rir-edivazuze-partial");
}

// The part of the target's name that a temporary's name holds: all of it when it fits.
QByteArrayView targetPart(QByteArrayView targetName, TemporaryKind kind) {
    const qsizetype room = kNameLimit - 2 - kRandomDigits - suffixOf(kind).size();
    return targetName.first(std::min(targetName.size(), room));
}

bool isHexDigits(QByteArrayView digits) {
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

QByteArray randomDigits() {
    quint64 random = 0;
    host::fillWithRandomBytes(&random, sizeof random);
    return QByteArray::number(random, 16).rightJustified(kRandomDigits, '0');
}

bool isOld(const struct stat& info) {
    return Environment::now().toSecsSinceEpoch() - static_cast<qint64>(info.st_mtim.tv_sec) >
           kStaleTemporaryAgeSeconds;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name in the folder still leads to the file `info` describes, without following a link.
bool nameLeadsTo(int folderFd, const char* name, const struct stat& info) {
    struct stat now {};
    return ::fstatat(folderFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, info);
}

// Takes the new archive temporary's lock while its name is still the file's: a clearing that
// opened it first holds the lock or has removed the name, and the file is given up for another.
// A file system that refuses locks leaves it unlocked.
bool holdsItsLock(int folderFd, const QByteArray& name, int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    if (!tryLockExclusively(fd)) {
        return errno != EWOULDBLOCK;
    }
    return nameLeadsTo(folderFd, name.constData(), info);
}

// Removes the archive temporary listed under name (a regular file, `listed`) when its lock can be
// taken, or, on a file system that refuses locks, once it is old.
void removeUnlockedArchive(int folderFd, const char* name, const struct stat& listed) {
    const FileDescriptor file = detail::openAtKeepingAccessTime(
        folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (!file.isValid() || ::fstat(file.get(), &opened) != 0 || !sameFile(opened, listed)) {
        return;
    }
    const bool leftOver = tryLockExclusively(file.get()) || (errno != EWOULDBLOCK && isOld(listed));
    if (leftOver && nameLeadsTo(folderFd, name, opened)) {
        ::unlinkat(folderFd, name, 0);
    }
}

} // namespace

FileDescriptor createTemporaryFile(int folderFd, QByteArrayView targetName, TemporaryKind kind,
                                   QByteArray* name) {
    const QByteArray stem = '.' + targetPart(targetName, kind).toByteArray() + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = stem + randomDigits() + suffixOf(kind).toByteArray();
        FileDescriptor file(retryOnInterrupt([&] {
            return ::openat(folderFd, name->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0666);
        }));
        if (!file.isValid() && errno != EEXIST) {
            return file;
        }
        if (file.isValid() &&
            (kind == TemporaryKind::AtomicWrite || holdsItsLock(folderFd, *name, file.get()))) {
            return file;
        }
    }
    errno = EEXIST;
    return {};
}

bool isTemporaryName(QByteArrayView name, TemporaryKind kind, std::optional<QByteArrayView> targetName) {
    const QByteArrayView suffix = suffixOf(kind);
    // "." target "." digits suffix, with a target of at least one byte.
    if (name.size() < 3 + kRandomDigits + suffix.size() || name.front() != '.' || !name.endsWith(suffix)) {
        return false;
    }
    const QByteArrayView rest = name.chopped(suffix.size());
    const QByteArrayView digits = rest.last(kRandomDigits);
    const QByteArrayView target = rest.sliced(1, rest.size() - 2 - kRandomDigits);
    if (!isHexDigits(digits) || rest.at(rest.size() - kRandomDigits - 1) != '.') {
        return false;
    }
    return !targetName || target == targetPart(*targetName, kind);
}

void removeStaleTemporaryFiles(int folderFd, TemporaryKind kind, std::optional<QByteArrayView> targetName) {
    // A descriptor of its own, so the listing's position is not the caller's.
    const int listingFd =
        retryOnInterrupt([&] { return ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (listingFd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(listingFd);
    if (folder == nullptr) {
        ::close(listingFd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (!isTemporaryName(QByteArrayView(entry->d_name), kind, targetName)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (kind == TemporaryKind::Archive) {
            removeUnlockedArchive(folderFd, entry->d_name, info);
        } else if (isOld(info)) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

} // namespace qor::files
