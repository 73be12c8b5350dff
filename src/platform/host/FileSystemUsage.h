#pragma once

#include <QString>

#include <optional>

namespace qor::host {

struct FileSystemUsage {
    quint64 totalBytes = 0, freeBytes = 0;
};

// Size and space free to ordinary users of the file system holding path (statvfs:
// f_blocks * f_frsize and f_bavail * f_frsize). The path is a real path, not a host file;
// nullopt when it is empty or cannot be examined. Safe from any thread; may block on a slow
// network volume.
std::optional<FileSystemUsage> fileSystemUsage(const QString& path);

} // namespace qor::host
