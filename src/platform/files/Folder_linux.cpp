/*
 * Opens folders and the items beneath them by descriptor, so that later steps work on the folder
 * that was opened and not on whatever its path names by then. openBeneath goes through openat2
 * while the kernel takes it, and otherwise opens one path component after another with openat;
 * opens for reading try O_NOATIME first. A Folder keeps its descriptor with the device and inode
 * it was identified by, and its methods name entries relative to that descriptor. The flag
 * openat2Usable is shared by the whole process and only ever goes from true to false.
 */
#include "platform/files/Folder.h"

#include "platform/files/FilePaths.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qor::files {

namespace detail {

namespace {

// Whether openat2 may be tried: false once the kernel (or a filter in front of it) refused it.
std::atomic<bool> openat2Usable{true};

// O_RDONLY is 0 on Linux and cannot be tested as a bit, so the access mode is masked out and
// compared.
bool opensForReadingOnly(int flags) {
    return (flags & O_ACCMODE) == O_RDONLY;
}

long openat2Once(int folderFd, const char* relativePath, open_how how) {
    return retryOnInterrupt([&] { return ::syscall(SYS_openat2, folderFd, relativePath, &how, sizeof how); });
}

// openat2 that keeps access times as openAtKeepingAccessTime does; EPERM after the plain retry
// is the kernel's (or a filter's) refusal of openat2 itself.
long openat2KeepingAccessTime(int folderFd, const char* relativePath, open_how how) {
    if (!opensForReadingOnly(static_cast<int>(how.flags))) {
        return openat2Once(folderFd, relativePath, how);
    }
    // Changed in a copy, because the second try below must go out without O_NOATIME.
    open_how keeping = how;
    keeping.flags |= O_NOATIME;
    const long fd = openat2Once(folderFd, relativePath, keeping);
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    return openat2Once(folderFd, relativePath, how);
}

} // namespace

FileDescriptor openAtKeepingAccessTime(int folderFd, const char* name, int flags) {
    // The kernel grants O_NOATIME only to the file's owner or a privileged process and answers
    // EPERM to others; the open is then repeated with the caller's own flags. Any other error is
    // final.
    if (opensForReadingOnly(flags)) {
        FileDescriptor fd(retryOnInterrupt([&] { return ::openat(folderFd, name, flags | O_NOATIME); }));
        if (fd.isValid() || errno != EPERM) {
            return fd;
        }
    }
    return FileDescriptor(retryOnInterrupt([&] { return ::openat(folderFd, name, flags); }));
}

// Each component is opened relative to the folder before it with O_NOFOLLOW, so a link anywhere on
// the way fails the open. For "a/b//", "a" is opened as a folder, then "b" with the caller's
// flags, since only slashes follow it.
FileDescriptor openBeneathOneComponentAtATime(int folderFd, const char* relativePath, int flags) {
    if (relativePath[0] == '/') {
        errno = EXDEV;
        return {};
    }
    const char* cursor = relativePath;
    FileDescriptor current; // invalid: still at folderFd
    for (;;) {
        while (*cursor == '/') {
            ++cursor;
        }
        const char* end = std::strchr(cursor, '/');
        const bool last = end == nullptr || end[std::strspn(end, "/")] == '\0';
        const std::string name(cursor, end ? static_cast<size_t>(end - cursor) : std::strlen(cursor));
        // ".." is refused even where it would stay inside, as in "a/../b". An empty path ends here
        // too.
        if (name.empty() || name == "." || name == "..") {
            errno = EXDEV; // would leave the folder, or name nothing
            return {};
        }
        const int base = current.isValid() ? current.get() : folderFd;
        const int componentFlags = last ? flags : (O_RDONLY | O_DIRECTORY);
        FileDescriptor next =
            openAtKeepingAccessTime(base, name.c_str(), componentFlags | O_CLOEXEC | O_NOFOLLOW);
        if (!next.isValid() || last) {
            return next;
        }
        // Replaced only after the next folder was opened, because base borrows the descriptor that
        // current owns.
        current = std::move(next);
        cursor = end;
    }
}

namespace {

// extraResolve reaches openat2 only; the component walk knows nothing of it, so a caller passing
// RESOLVE_NO_XDEV has to check the mount of the result itself. The flags must not contain O_CREAT,
// since neither way passes a mode.
FileDescriptor openBeneathAnyMount(int folderFd, const char* relativePath, int flags, quint64 extraResolve) {
    if (openat2Usable.load(std::memory_order_relaxed)) {
        struct open_how how {};
        how.flags = static_cast<quint64>(flags | O_CLOEXEC | O_NOFOLLOW);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | extraResolve;
        const long fd = openat2KeepingAccessTime(folderFd, relativePath, how);
        if (fd >= 0) {
            return FileDescriptor(static_cast<int>(fd));
        }
        // Errors such as ENOENT or ELOOP are the answer about the path itself, so they go to the
        // caller without a second attempt.
        if (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EAGAIN) {
            return {};
        }
        // EAGAIN concerns this one lookup, which raced with a rename or mount elsewhere: only this
        // call takes the slower way, and openat2 stays in use.
        if (errno != EAGAIN) {
            openat2Usable.store(false, std::memory_order_relaxed);
        }
    }
    return openBeneathOneComponentAtATime(folderFd, relativePath, flags);
}

} // namespace

FileDescriptor openBeneath(int folderFd, const char* relativePath, int flags, MountCrossing crossing) {
    if (crossing == MountCrossing::Allowed) {
        return openBeneathAnyMount(folderFd, relativePath, flags, 0);
    }
    FileDescriptor fd = openBeneathAnyMount(folderFd, relativePath, flags, RESOLVE_NO_XDEV);
    // A path that stays beneath the folder can only go down into other mounts, never back up to
    // the folder's own: the mount of what was opened tells whether any was entered.
    if (fd.isValid() && !isOnSameMount(fd.get(), folderFd)) {
        errno = EXDEV;
        return {};
    }
    return fd;
}

bool identityOf(int fd, quint64& device, quint64& inode) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    device = static_cast<quint64>(info.st_dev);
    inode = static_cast<quint64>(info.st_ino);
    return true;
}

// 0 stands for unknown. statx can succeed on a kernel that does not report mount IDs, so the
// returned mask is checked as well.
quint64 mountIdOf(int fd) {
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &info) != 0 ||
        !(info.stx_mask & STATX_MNT_ID)) {
        return 0;
    }
    return info.stx_mnt_id;
}

// Mount IDs come first because a bind mount of the same file system has the same device number but
// another ID. Devices are compared only when an ID is unknown, and a descriptor that cannot be
// examined counts as being on another mount.
bool isOnSameMount(int fd, int otherFd) {
    const quint64 mount = mountIdOf(fd), otherMount = mountIdOf(otherFd);
    if (mount != 0 && otherMount != 0) {
        return mount == otherMount;
    }
    quint64 device = 0, otherDevice = 0, inode = 0;
    return identityOf(fd, device, inode) && identityOf(otherFd, otherDevice, inode) && device == otherDevice;
}

} // namespace detail

Folder::Folder(FileDescriptor fd, QByteArray path, quint64 device, quint64 inode)
    : fd_(std::move(fd)), path_(std::move(path)), device_(device), inode_(inode) {}

std::shared_ptr<const Folder> Folder::open(const QString& path) {
    return openNativePath(QFile::encodeName(path));
}

std::shared_ptr<const Folder> Folder::openNativePath(QByteArray path) {
    // "/a//" becomes "/a", while "/" keeps its only slash. A slash left at the end would make the
    // kernel follow a link there despite O_NOFOLLOW.
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    if (path.isEmpty()) {
        return nullptr;
    }
    FileDescriptor fd = detail::openAtKeepingAccessTime(AT_FDCWD, path.constData(),
                                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    quint64 device = 0, inode = 0;
    if (!fd.isValid() || !detail::identityOf(fd.get(), device, inode)) {
        return nullptr;
    }
    return std::make_shared<const Folder>(std::move(fd), std::move(path), device, inode);
}

std::shared_ptr<const Folder> Folder::openChild(QByteArrayView name, quint64 device, quint64 inode) const {
    if (!isSingleNameComponent(name)) {
        return nullptr;
    }
    const QByteArray child = name.toByteArray();
    FileDescriptor fd = detail::openAtKeepingAccessTime(fd_.get(), child.constData(),
                                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The identity is read from the opened descriptor, not from the name, so it describes the very
    // folder that is handed out.
    quint64 openedDevice = 0, openedInode = 0;
    if (!fd.isValid() || !detail::identityOf(fd.get(), openedDevice, openedInode) || openedDevice != device ||
        openedInode != inode) {
        return nullptr;
    }
    // The root already ends in a slash: "/" and "etc" give "/etc", while "/home" and "a" give
    // "/home/a".
    QByteArray path = path_;
    if (path != "/") {
        path += '/';
    }
    path += child;
    return std::make_shared<const Folder>(std::move(fd), std::move(path), device, inode);
}

bool Folder::removeEntry(QByteArrayView name, quint64 device, quint64 inode) const {
    if (!isSingleNameComponent(name)) {
        errno = EINVAL;
        return false;
    }
    const QByteArray entry = name.toByteArray();
    struct stat now {};
    // A link is examined as itself, so its own inode is compared and not its target's.
    if (::fstatat(fd_.get(), entry.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    if (static_cast<quint64>(now.st_dev) != device || static_cast<quint64>(now.st_ino) != inode) {
        errno = ENOENT; // not the listed item any more
        return false;
    }
    // AT_REMOVEDIR removes only an empty folder; a filled one stays and the call fails.
    return ::unlinkat(fd_.get(), entry.constData(), S_ISDIR(now.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

} // namespace qor::files
