/*
 * Turns one statx call into a FileStatus; the QString form merely encodes the path and hands on to
 * the one for native bytes. The allocated size and the birth time are taken only when stx_mask
 * says the kernel supplied them.
 */
#include "platform/files/FileStatus.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace qor::files {

namespace {

QDateTime instantOf(const struct statx_timestamp& stamp) {
    return FileTime{stamp.tv_sec, stamp.tv_nsec}.toDateTime();
}

} // namespace

std::optional<FileStatus> status(const QString& path, bool followLinks) {
    return statusOfNativePath(QFile::encodeName(path), followLinks);
}

std::optional<FileStatus> statusOfNativePath(const QByteArray& path, bool followLinks) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    struct statx info {};
    // AT_NO_AUTOMOUNT keeps a mere status query from mounting a volume.
    const int flags = (followLinks ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
    if (::statx(AT_FDCWD, path.constData(), flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    FileStatus result;
    result.type = fileTypeOfMode(info.stx_mode);
    result.size = info.stx_size;
    result.allocatedSize = (info.stx_mask & STATX_BLOCKS) ? info.stx_blocks * 512 : 0;
    result.modificationDate = instantOf(info.stx_mtime);
    result.accessDate = instantOf(info.stx_atime);
    // Without the bit creationDate stays invalid, rather than showing a zeroed stamp as 1970.
    if (info.stx_mask & STATX_BTIME) {
        result.creationDate = instantOf(info.stx_btime);
    }
    // Major and minor fold into one number, so isSameItem can compare devices directly.
    result.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    result.inode = info.stx_ino;
    result.mode = info.stx_mode;
    result.uid = info.stx_uid;
    result.linkCount = info.stx_nlink;
    return result;
}

} // namespace qor::files
