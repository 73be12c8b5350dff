#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct QORError;

// The contents of folders and files: listing, making folders, the one atomic write and the one
// bounded read. Every function is safe from any thread and keeps no state.
namespace qor::files {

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

} // namespace qor::files
