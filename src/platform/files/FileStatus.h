#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace qor {

enum class FileType : quint8 { Missing, Regular, Directory, SymbolicLink, Other };

// A file date as the file system stores it: seconds since the epoch and the nanoseconds within
// that second. Holds every date a file system can store (no overflow past 2262, unlike a count
// of nanoseconds in 64 bits) and orders by the instant.
struct FileTime {
    qint64 seconds = 0;
    quint32 nanoseconds = 0;

    auto operator<=>(const FileTime&) const = default;
    // The instant, to the millisecond (toward the past), in UTC. Dates beyond what QDateTime
    // can hold are clamped to its range.
    QDateTime toDateTime() const;
};

// What one stat of an item tells. Dates are instants; creationDate is the birth time where the
// file system records one, else invalid.
struct FileStatus {
    FileType type = FileType::Missing;
    quint64 size = 0;          // length in bytes
    quint64 allocatedSize = 0; // blocks * 512: the space the item really uses
    QDateTime modificationDate, creationDate, accessDate;
    quint64 device = 0, inode = 0;
    quint32 mode = 0, uid = 0, linkCount = 0;

    // The date an item counts as made or last changed: its content modification date when that
    // is later than its creation date, else the creation date; where the file system keeps no
    // creation date, the modification date stands in. nullopt when neither is known.
    std::optional<QDateTime> laterOfCreationAndModificationDate() const {
        const QDateTime& created = creationDate.isValid() ? creationDate : modificationDate;
        if (modificationDate.isValid() && modificationDate > created) {
            return modificationDate;
        }
        return created.isValid() ? std::optional<QDateTime>(created) : std::nullopt;
    }

    bool isDirectory() const { return type == FileType::Directory; }
    bool isRegularFile() const { return type == FileType::Regular; }
    bool isSymbolicLink() const { return type == FileType::SymbolicLink; }
};

// The status of items on disk. Every function is safe from any thread and keeps no state.
namespace files {

// The type a file mode (st_mode / stx_mode) tells.
FileType fileTypeOfMode(quint32 mode);

// One statx of the item; followLinks false describes a symbolic link itself. nullopt when the
// item cannot be stat'ed (missing, a parent that is not a folder, an empty path).
std::optional<FileStatus> status(const QString& path, bool followLinks = false);
// The same for a path's bytes as the file system names them (a name that is not UTF-8 included).
std::optional<FileStatus> statusOfNativePath(const QByteArray& path, bool followLinks = false);
// Whether both statuses are there and describe one item, by device and inode.
inline bool isSameItem(const std::optional<FileStatus>& a, const std::optional<FileStatus>& b) {
    return a && b && a->device == b->device && a->inode == b->inode;
}

} // namespace files
} // namespace qor
