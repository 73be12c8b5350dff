#include "platform/files/SafeMove.h"

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileErrors.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace qor::files
