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

int moveByLinkAndUnlink(const QByteArray& from, const QByteArray& to) {
    struct stat item {};
    if (::lstat(from.constData(), &item) != 0) {
        return errno;
    }
    if (S_ISDIR(item.st_mode)) {
        return EOPNOTSUPP; // a folder cannot be hard-linked, and a rename could replace
    }
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself; it fails with EEXIST
    // rather than replace anything at `to`.
    if (retryOnInterrupt([&] { return ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), 0); }) !=
        0) {
        return errno;
    }
    if (::unlink(from.constData()) != 0) {
        const int code = errno;
        ::unlink(to.constData()); // the new name is ours: take it back so nothing has moved
        return code;
    }
    return 0;
}

int moveWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (retryOnInterrupt([&] {
            return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        }) == 0) {
        return 0;
    }
    const int code = errno;
    if (!flagRefused(code)) {
        return code;
    }
    const int fallback = moveByLinkAndUnlink(from, to);
    return fallback == EOPNOTSUPP ? code : fallback; // a folder keeps the rename's own answer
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
