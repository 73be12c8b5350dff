#pragma once

#include "platform/files/BottomUpWalk.h"

#include <QByteArray>
#include <QString>

#include <functional>

struct QORError;

namespace qor::files {

// Removes the item at path permanently: a file, a symbolic link (the link itself, never its
// target) or a folder with everything in it, as rm --one-file-system does. The item's parent
// folder is resolved once, links included (a linked Downloads or Trash is worked through its
// link); from there the item is only named beneath it and the tree is worked down by the
// bottom-up walk (BottomUpWalk.h): each subfolder is opened beneath its parent without following
// links and entered only when it is still the folder the listing named (device and inode), so a
// folder swapped for a link or another folder meanwhile is never entered (a link in its place is
// removed as a link, another folder only when it is empty); a mount point met inside is neither
// entered nor removed, so the folders holding it stay; any depth, few descriptors. Goes on after
// a failure and fills the file error (FileOperation::Remove) of the first failed item when
// asked. An item of the user's Trash (or of a volume's Trash) also loses its info record.
// Returns true when everything is gone. Any thread; blocks.
bool removeItemPermanently(const QString& path, QORError* error = nullptr);

// Removes entries of the folder at folderPath (resolved once, links included) permanently, by
// their raw names, each as removeItemPermanently removes an item: every entry for which
// choose(folder, entry) answers true (it may measure the entry beneath the open folder first),
// in the order of listFolderEntries. removed(entry) is called after each entry that went
// entirely. An entry of a Trash's files folder also loses its info record. False when the folder
// cannot be opened or listed. Any thread; blocks.
bool removeEntriesOfFolder(const QString& folderPath,
                           const std::function<bool(const Folder& folder, const ListedEntry& entry)>& choose,
                           const std::function<void(const ListedEntry& entry)>& removed);

namespace detail {

// Called with a folder's path after its entries were listed and before any of them is
// removed; tests change the tree there. Empty by default. Set it while no removal runs.
void setRemovalListingHookForTesting(std::function<void(const QByteArray& folderPath)> hook);

} // namespace detail

} // namespace qor::files
