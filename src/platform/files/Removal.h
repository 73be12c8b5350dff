#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

struct QORError;

namespace qor::files {

// Removes the item at path permanently: a file, a symbolic link (the link itself, never its
// target) or a folder with everything in it. A folder is worked down through descriptors:
// each one is listed, and each subfolder is opened beneath it without following links and
// entered only when it is still the folder the listing named (device and inode), so a folder
// swapped for a link or another folder meanwhile is never entered (a link in its place is
// removed as a link). However deep the tree, only a few dozen descriptors are open: a deep
// folder gives its parent up while it is worked on and takes it back through "..", only when
// it is still the parent (device and inode), so a folder moved away meanwhile is not followed
// to its new place (that branch fails). Goes on after a failure and fills the file error
// (FileOperation::Remove) of the first failed item when asked. An item of the user's Trash (or of a volume's
// Trash) also loses its info record. Returns true when everything is gone. Any thread; blocks.
bool removeItemPermanently(const QString& path, QORError* error = nullptr);

namespace detail {

// Called with a folder's path after its entries were listed and before any of them is
// removed; tests change the tree there. Empty by default. Set it while no removal runs.
void setRemovalListingHookForTesting(std::function<void(const QByteArray& folderPath)> hook);

} // namespace detail

} // namespace qor::files
