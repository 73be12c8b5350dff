#pragma once

#include "platform/files/FileDescriptor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace qor::files {

// An open folder whose identity was checked when it was opened: later steps (walks, digests,
// removals) work relative to it instead of by an absolute path that could be changed under
// them. Immutable once made; share it through the pointer. Any thread.
class Folder {
public:
    // The folder at path, opened without following a symbolic link as its last component;
    // null when the path is not a folder (or cannot be opened).
    static std::shared_ptr<const Folder> open(const QString& path);
    // The same for a path's bytes as the file system names them (a name that is not UTF-8
    // included).
    static std::shared_ptr<const Folder> openNativePath(QByteArray path);

    // The child folder `name` (exactly one component), opened without following links, and only
    // when it is still the folder of the given device and inode (what a listing said of it);
    // null otherwise, for instance when it was swapped for a link or another folder.
    std::shared_ptr<const Folder> openChild(QByteArrayView name, quint64 device, quint64 inode) const;

    // Removes the entry `name` (exactly one component) of this folder, and only while it is
    // still the item of the given device and inode (what a listing said of it): anything but a
    // folder is unlinked (a link itself, never its target); a folder is removed only when it is
    // empty, never with its contents. False with errno set otherwise (ENOENT when something else
    // stands there now, ENOTEMPTY for a folder that still holds entries).
    bool removeEntry(QByteArrayView name, quint64 device, quint64 inode) const;

    // The path it was opened by (native bytes, no trailing "/" except for "/" itself).
    const QByteArray& nativePath() const { return path_; }
    quint64 device() const { return device_; }
    quint64 inode() const { return inode_; }
    // For the platform's own calls relative to this folder (openat and the like).
    int descriptor() const { return fd_.get(); }

    Folder(FileDescriptor fd, QByteArray path, quint64 device, quint64 inode);

private:
    FileDescriptor fd_;
    QByteArray path_;
    quint64 device_, inode_;
};

namespace detail {

// Whether an open beneath a folder may enter other mounts met on the way (a folder or a file
// mounted onto a name counts as much as a volume).
enum class MountCrossing { Allowed, Refused };

// Opens a path relative to the folder open at folderFd, never leaving it and never following a
// symbolic link on any component (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the
// kernel has it, else one O_NOFOLLOW component at a time). flags are open(2) flags;
// O_CLOEXEC and O_NOFOLLOW are always added. With MountCrossing::Refused nothing on another
// mount than the folder's is opened (RESOLVE_NO_XDEV), and what was opened is checked to lie on
// the folder's mount, so kernels without openat2 keep the rule too: EXDEV otherwise. Invalid on
// failure, errno set.
FileDescriptor openBeneath(int folderFd, const char* relativePath, int flags,
                           MountCrossing crossing = MountCrossing::Allowed);
// The fallback of openBeneath for kernels without openat2; public for its tests.
FileDescriptor openBeneathOneComponentAtATime(int folderFd, const char* relativePath, int flags);
// openat(2) of a name in the folder open at folderFd (AT_FDCWD: a path of the process). An open
// for reading never changes the access time of what it reads where the system lets this process
// avoid it: with O_NOATIME, which Linux allows on what the process owns (or to a process that may
// change any file's times), and as a plain open where that is refused. Every read-only open of
// the files layer goes through here or openBeneath, so walks that size, list or hash leave an
// application's "last opened" date as it was.
FileDescriptor openAtKeepingAccessTime(int folderFd, const char* name, int flags);

// The device and inode of an open descriptor; false when fstat fails.
bool identityOf(int fd, quint64& device, quint64& inode);
// The kernel's id of the mount the open descriptor lies on; 0 when the kernel gives none.
quint64 mountIdOf(int fd);
// Whether the two open descriptors lie on one mount: by mount id where the kernel gives one, else
// by device (which cannot tell a bind mount from the file system it shows). False when either
// cannot be asked.
bool isOnSameMount(int fd, int otherFd);

} // namespace detail

} // namespace qor::files
