#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

struct QORError;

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

// Items on disk and path strings. Every function is safe from any thread and keeps no state.
namespace files {

// The type a file mode (st_mode / stx_mode) tells.
FileType fileTypeOfMode(quint32 mode);

// One statx of the item; followLinks false describes a symbolic link itself. nullopt when the
// item cannot be stat'ed (missing, a parent that is not a folder, an empty path).
std::optional<FileStatus> status(const QString& path, bool followLinks = false);

// ----- Path strings (never touch the disk) -----
// Collapses "//", removes "." components, resolves "x/.." lexically in absolute paths (".." at
// "/" stays at "/"; in relative paths ".." is kept in place), removes a trailing "/" and keeps
// "/" itself. Does not expand "~". "" stays ""; a relative path that reduces to nothing is ".".
QString standardizePath(const QString& path);
// The last component, trailing "/" ignored: "/a/b/" -> "b", "/" -> "/", "" -> "".
QString lastPathComponent(const QString& path);
// The extension of the last component, without the dot; "" when there is none. A leading dot
// does not start an extension (".bashrc" has none, ".a.b" has "b"), nor does a trailing one.
QString pathExtension(const QString& path);
// The path without the extension of its last component (and without a trailing "/").
QString deletingPathExtension(const QString& name);
// base + "/" + component with exactly one "/" between them; "" as base gives the component.
QString appendingPathComponent(const QString& base, const QString& component);
// Whether the name begins with ".".
bool isHiddenName(const QString& name);
// Whether a folder with this extension is a package (an application, bundle, framework, ...),
// case-insensitively.
bool isPackageExtension(const QString& extension);
// Whether the name can be joined under a folder as exactly one component: not "", ".", "..",
// and no "/" or NUL.
bool isSingleNameComponent(const QString& name);
bool isSingleNameComponent(QByteArrayView nativeName); // the same for a name's bytes

// The absolute path with every symbolic link, "." and ".." resolved against the disk
// (realpath), or nullopt when some component is missing or cannot be resolved. Blocks on the
// lookups.
std::optional<QString> resolvedRealPath(const QString& path);
// The absolute, standardized path with its parent folder's links resolved (resolvedRealPath)
// and its last component kept as written, so a link there stays the link: "/var/run/x" is
// "/run/x" where "/var/run" links to "/run". The path itself for "/", a relative path, or when
// the parent cannot be resolved. Blocks on the lookups.
QString withParentLinksResolved(const QString& path);

// ----- Contents -----
// The names of the folder's entries ("." and ".." excluded, hidden ones skipped when asked),
// sorted by code unit so results repeat. nullopt when the path is not a folder that can be
// listed (missing, a file).
std::optional<QStringList> listDirectory(const QString& path, bool skipHidden);
// Makes the folder at path and every missing folder above it (each new one 0777 less the
// umask). True when a folder, or a link to one, stands at path afterwards; false, with the
// error (POSIX domain, errno code) filled when asked, when path is empty or a component is no
// folder or cannot be made. Any thread.
bool createDirectoryWithIntermediates(const QString& path, QORError* error = nullptr);
// Writes the data to a temporary file beside the path (TemporaryFiles.h: a name of this
// program's own), flushes it to disk and renames it over the path, so readers see the old or the
// new contents, never a part. The path's folder is resolved once. An existing file keeps its
// permission bits when they let its owner read and write it; any other file gets 0666 less the
// umask. Temporaries of the same path older than a day, left by writes that were killed, are
// removed first. On failure nothing is left behind, the old file is untouched and the error
// (POSIX domain, errno code) is filled when asked.
bool writeFileAtomically(const QString& path, const QByteArray& data, QORError* error = nullptr);
// How much of a file readFile() takes, and whether a link may stand for it.
inline constexpr qint64 kDefaultReadLimit = 64 * 1024 * 1024;
struct ReadLimits {
    qint64 maxBytes = kDefaultReadLimit; // a longer file gives its first maxBytes bytes
    bool followFinalLink = true;         // false: a symbolic link as the last component is refused
    bool fromEnd = false;                // true: a longer file gives its last maxBytes bytes instead
};

// The one bounded read of the program: the contents of a regular file, read with read() to its
// end or to limits.maxBytes, whichever comes first. Nothing but a regular file is ever opened
// (the type is checked before the open and again on the open descriptor, which is opened
// without blocking and never becomes a controlling terminal), so a FIFO, a device or a folder
// in a file's place gives nullopt at once instead of blocking or growing without end; nothing
// is mapped, so a file that shrinks meanwhile only gives fewer bytes. nullopt too when the file
// is missing or cannot be read. With limits.fromEnd the read starts maxBytes before the end the
// stat tells, so the cost of a file's tail does not grow with the file. Any thread.
std::optional<QByteArray> readFile(const QString& path, const ReadLimits& limits = {});

} // namespace files
} // namespace qor
