#pragma once

#include <QString>

struct QORError;

namespace qor::files {

// Moves (renames) the item at `from` to `to` on the same file system and never replaces an
// item at `to`: renameat2 with RENAME_NOREPLACE; where the file system refuses that flag, a
// file (anything but a folder) is linked at `to` and then unlinked at `from`, and a folder is
// not moved. Never a plain rename, never a copy: another file system fails. A symbolic link
// is moved as the link itself, its target untouched. On failure nothing has moved and the
// file error (FileOperation::Move, for `from`) is filled when asked. Any thread.
bool moveItemWithoutReplacing(const QString& from, const QString& to, QORError* error = nullptr);

// Moves the regular file at `from` to `to` on another file system, for where a rename cannot
// go: the copy is made at `to` without replacing anything (created exclusively, never through a
// link, both parents resolved once), keeps the dates, is flushed to disk, and only then is the
// original removed, when it is still the file that was copied. Anything but a regular file is
// refused (EOPNOTSUPP). On failure nothing is left at `to`, the original stays, and the file
// error (FileOperation::Move, for `from`) is filled when asked. Any thread; blocks on the copy.
bool moveFileByCopying(const QString& from, const QString& to, QORError* error = nullptr);

namespace detail {

// moveItemWithoutReplacing on native paths: 0, or the errno of the failure.
int moveWithoutReplacing(const QByteArray& from, const QByteArray& to);
// The same for names relative to open folders (AT_FDCWD for the working folder).
int moveWithoutReplacingAt(int fromFolder, const char* from, int toFolder, const char* to);

// The fallback of moveItemWithoutReplacing for file systems without RENAME_NOREPLACE; public
// for its tests. Returns 0 or the errno of the failure (EISDIR-like refusal for a folder:
// EOPNOTSUPP); on failure nothing is left at `to`.
int moveByLinkAndUnlink(const QByteArray& from, const QByteArray& to);
int moveByLinkAndUnlinkAt(int fromFolder, const char* from, int toFolder, const char* to);

} // namespace detail

} // namespace qor::files
