/*
 * Asks statvfs about the file system holding a path and converts its block counts to bytes.
 */
#include "platform/host/FileSystemUsage.h"

#include "platform/files/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <sys/statvfs.h>

namespace qor::host {

std::optional<FileSystemUsage> fileSystemUsage(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // The C call ends the path at the first null byte, so a path holding one would examine a
    // different file.
    if (encoded.isEmpty() || encoded.contains('\0')) {
        return std::nullopt;
    }
    struct statvfs status {};
    if (retryOnInterrupt([&] { return ::statvfs(encoded.constData(), &status); }) != 0) {
        return std::nullopt;
    }
    // Block counts are in units of f_frsize; f_bsize stands in when that is zero. With 4096-byte
    // fragments, 1000 blocks make 4096000 bytes.
    const auto fragment = static_cast<quint64>(status.f_frsize != 0 ? status.f_frsize : status.f_bsize);
    FileSystemUsage usage;
    usage.totalBytes = static_cast<quint64>(status.f_blocks) * fragment;
    usage.freeBytes = static_cast<quint64>(status.f_bfree) * fragment;
    usage.availableBytes = static_cast<quint64>(status.f_bavail) * fragment;
    return usage;
}

} // namespace qor::host
