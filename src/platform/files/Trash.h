#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct QORError;

namespace qor::files {

// The folder of the user's Trash that holds the trashed items, the one every caller lists,
// sizes and empties where the program speaks of "~/.Trash": on Linux the desktop's Trash,
// <data home>/Trash/files (qor::Environment::dataHomeDirectory), with an info record of each
// item in <data home>/Trash/info. The folder may not exist yet; "" when there is no data
// home. Any thread.
QString userTrashFolder();

// Moves the item at path to the Trash, where the user's file manager shows it and can put it
// back, and returns its new path. An item on the volume of the user's Trash goes there; one on
// another volume goes to that volume's "<top>/.Trash-<uid>" (made when missing); nothing is
// ever copied, and where no such Trash can be used the move fails. The item keeps its name
// when that is free in the Trash, else gets the first free "name 2.ext", "name 3.ext", ...:
// the info record ("[Trash Info]", Path= the percent-encoded absolute original path,
// DeletionDate= local time) claims the name first (created exclusively), then the item is
// moved without ever replacing anything (moveItemWithoutReplacing), and the record goes again
// when the move fails. A symbolic link is moved as the link. Refused before anything is
// touched: "/", a mount point, the Trash itself and anything in it. On failure nothing has
// moved and the file error is filled when asked. Any thread; blocks.
//
// The item's parent folder is resolved once, links included (resolveItemBeneathParent), and the
// item is only named beneath that open folder, never followed; the info record gives that real
// path. When the caller knows the item it means (what a scan saw: its device and inode), the
// move goes only while the entry there is still that item; one swapped meanwhile, or reached
// through a folder swapped for a link, stays, with the file error of a missing item (ENOENT).
struct ExpectedItem {
    quint64 device = 0, inode = 0;
};
std::optional<QString> moveItemToTrash(const QString& path, QORError* error = nullptr,
                                       std::optional<ExpectedItem> expected = std::nullopt);
// The same for a path's bytes as the file system names them, a name that is not UTF-8
// included: the item keeps its bytes in the Trash, its info record gives them percent-encoded,
// and the new path comes back as bytes. The file error spells the path decoded.
std::optional<QByteArray> moveNativeItemToTrash(const QByteArray& path, QORError* error = nullptr,
                                                std::optional<ExpectedItem> expected = std::nullopt);

// Where a trashed item came from, as its info record says: the record's "Path=" decoded from
// percent-encoding; a path relative to a volume's Trash is made absolute under that volume's
// top. nullopt when the item lies in no Trash's files folder, has no readable record or the
// record names no path. Any thread; reads the record once.
std::optional<QString> originalPathOfTrashedItem(const QString& trashedItemPath);

namespace detail {

// The info record that belongs to an item lying directly in a Trash's files folder (the
// user's or a volume's); nullopt for any other path. Never touches the disk.
std::optional<QString> infoRecordPathOf(const QString& trashedItemPath);

} // namespace detail

} // namespace qor::files
