#pragma once

#include <QString>

#include <optional>

namespace qor::host {

struct FileSystemUsage {
    quint64 totalBytes = 0;     // the file system's size (f_blocks)
    quint64 freeBytes = 0;      // blocks not in use, the reserved ones included (f_bfree)
    quint64 availableBytes = 0; // what an ordinary user can still write (f_bavail)
};

// Size, free and available space of the file system holding path, in bytes of f_frsize.
// Total minus free is what the file system holds (df's Used); available leaves out the blocks
// reserved for the administrator (df's Avail). The path is a real path, not a host file;
// nullopt when it is empty or cannot be examined. Safe from any thread; may block on a slow
// network volume.
std::optional<FileSystemUsage> fileSystemUsage(const QString& path);

} // namespace qor::host
