#include "platform/files/SafeMove.h"

#include "platform/files/BottomUpWalk.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileErrors.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::files {

namespace {

// Whether the errno of renameat2 means the file system does not take RENAME_NOREPLACE.
bool flagRefused(int code) {
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
}

} // namespace

namespace detail {

int moveByLinkAndUnlinkAt(int fromFolder, const char* from, int toFolder, const char* to) {
    struct stat item {};
    if (::fstatat(fromFolder, from, &item, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    if (S_ISDIR(item.st_mode)) {
        return EOPNOTSUPP; // a folder cannot be hard-linked, and a rename could replace
    }
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself; it fails with EEXIST
    // rather than replace anything at `to`.
    if (retryOnInterrupt([&] { return ::linkat(fromFolder, from, toFolder, to, 0); }) != 0) {
        return errno;
    }
    if (::unlinkat(fromFolder, from, 0) != 0) {
        const int code = errno;
        ::unlinkat(toFolder, to, 0); // the new name is ours: take it back so nothing has moved
        return code;
    }
    return 0;
}

int moveByLinkAndUnlink(const QByteArray& from, const QByteArray& to) {
    return moveByLinkAndUnlinkAt(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

int moveWithoutReplacingAt(int fromFolder, const char* from, int toFolder, const char* to) {
    if (retryOnInterrupt([&] { return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE); }) ==
        0) {
        return 0;
    }
    const int code = errno;
    if (!flagRefused(code)) {
        return code;
    }
    const int fallback = moveByLinkAndUnlinkAt(fromFolder, from, toFolder, to);
    return fallback == EOPNOTSUPP ? code : fallback; // a folder keeps the rename's own answer
}

int moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    return moveWithoutReplacingAt(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
}

} // namespace detail

bool moveItemWithoutReplacing(const QString& from, const QString& to, QORError* error) {
    const int code = detail::moveWithoutReplacing(QFile::encodeName(from), QFile::encodeName(to));
    if (code != 0) {
        fillFileError(error, code, FileOperation::Move, from);
        return false;
    }
    return true;
}

namespace {

// Copies everything the source descriptor holds to the destination descriptor; 0 or the errno.
int copyContents(int source, int destination) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = retryOnInterrupt([&] { return ::read(source, buffer.data(), buffer.size()); });
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = retryOnInterrupt(
                [&] { return ::write(destination, buffer.data() + written, size_t(got - written)); });
            if (n <= 0) {
                return n < 0 ? errno : EIO;
            }
            written += n;
        }
    }
}

// The copy step of moveFileByCopying: 0 or the errno; on failure nothing is left at `to`.
int copyThenRemove(const QString& from, const QString& to) {
    const auto source = resolveItemBeneathParent(from);
    const auto target = resolveItemBeneathParent(to);
    if (!source || !target) {
        return ENOENT;
    }
    FileDescriptor input(retryOnInterrupt([&] {
        return ::openat(source->parent->descriptor(), source->name.constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }));
    struct stat item {};
    if (!input.isValid() || ::fstat(input.get(), &item) != 0) {
        return errno == ELOOP ? EOPNOTSUPP : errno;
    }
    if (!S_ISREG(item.st_mode)) {
        return EOPNOTSUPP; // one regular file only: a folder or a link is never copied
    }
    FileDescriptor output(retryOnInterrupt([&] {
        return ::openat(target->parent->descriptor(), target->name.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, item.st_mode & 07777);
    }));
    if (!output.isValid()) {
        return errno;
    }
    const struct timespec times[2] = {item.st_atim, item.st_mtim};
    int code = copyContents(input.get(), output.get());
    if (code == 0 && (::futimens(output.get(), times) != 0 || ::fsync(output.get()) != 0)) {
        code = errno;
    }
    // The original goes only when it is still the file that was copied.
    struct stat now {};
    if (code == 0 &&
        (::fstatat(source->parent->descriptor(), source->name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
         now.st_dev != item.st_dev || now.st_ino != item.st_ino)) {
        code = ENOENT;
    }
    if (code == 0 && ::unlinkat(source->parent->descriptor(), source->name.constData(), 0) != 0) {
        code = errno;
    }
    if (code != 0) {
        ::unlinkat(target->parent->descriptor(), target->name.constData(), 0);
    }
    return code;
}

} // namespace

bool moveFileByCopying(const QString& from, const QString& to, QORError* error) {
    const int code = copyThenRemove(from, to);
    if (code != 0) {
        fillFileError(error, code, FileOperation::Move, from);
        return false;
    }
    return true;
}

} // namespace qor::files
