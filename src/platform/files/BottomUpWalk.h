#pragma once

#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The walk every destruction shares: permanent removal and the Trash's emptying here, secure
// erase on top of it. It goes down a tree by descriptors and gives each entry to its visitor
// bottom up (a folder's entries before the folder itself), so the visitor can unlink, overwrite
// or keep each one relative to the open folder that holds it.
//
// How to build a destruction on it:
//   1. Resolve the top once: `resolveItemBeneathParent(path)` resolves the item's parent folder
//      with every link in it (the home, the Trash or Downloads may be links) and opens it; the
//      item itself is then only ever named beneath that folder, never followed.
//      `listedEntryOf(parent, name)` describes it as a listing would.
//   2. Fill a `BottomUpVisitor`: `visitEntry` for everything that is not a folder (act on it with
//      `parent.descriptor()` and `entry.name`, e.g. unlinkat), `leaveFolder` for each folder
//      once everything below it was visited (say, unlinkat with AT_REMOVEDIR), `failed` for what
//      the walk itself could not do. Choose whether mount points met inside are entered.
//   3. Call `walkBottomUp(parent, entry, visitor)`: the entry itself is visited last.
// Names are raw bytes throughout; nothing is ever decoded to find an entry again.
namespace qor::files {

// One entry of a folder as one statx (links not followed) saw it when the folder was listed.
struct ListedEntry {
    QByteArray name; // raw bytes, exactly as the folder lists it
    FileType type = FileType::Missing;
    quint64 device = 0, inode = 0;
    quint64 size = 0, allocatedSize = 0; // bytes; blocks * 512
    FileTime modificationTime;
    quint32 linkCount = 0;
    // The root of another mount than the folder that lists it (a mount point met inside; a bind
    // mount of a folder of the same file system counts too).
    bool isMountPoint = false;

    bool isFolder() const { return type == FileType::Directory; }
    // The name decoded for display and path comparisons (never to find the entry again).
    QString decodedName() const;
};

// The entries of the open folder, "." and ".." left out, sorted by their bytes so walks repeat;
// false (errno set) when the folder cannot be read. An entry that vanishes before its stat is
// left out. Any thread.
bool listFolderEntries(const Folder& folder, std::vector<ListedEntry>& entries);

// The entry `name` (one component) of the open folder, stat'ed without following a link; nullopt
// (errno set) when it is not there.
std::optional<ListedEntry> listedEntryOf(const Folder& folder, QByteArrayView name);

// An item named beneath its opened parent folder.
struct ItemBeneathParent {
    std::shared_ptr<const Folder> parent;
    QByteArray name; // the item's last component, raw bytes
};

// The item at a path, its parent folder resolved once with every link in it
// (withParentLinksResolved) and opened; the last component is kept as a name beneath it and never followed. nullopt (errno
// set: ENOENT, or EPERM for "/" and names that are no single component) when the parent cannot
// be resolved and opened. Blocks on the lookups; any thread.
std::optional<ItemBeneathParent> resolveItemBeneathParent(const QString& path);
// The same for a path's bytes as the file system names them (a name that is not UTF-8 included).
std::optional<ItemBeneathParent> resolveNativeItemBeneathParent(const QByteArray& path);

// Why a folder entry is handed to leaveFolder.
enum class FolderVisit {
    Walked,     // entered: everything below it has been visited
    MountPoint, // the root of another mount, not entered (enterMountPoints is false)
    Changed,    // no longer the folder its listing named (another folder now stands there)
    Unreadable, // still the listed folder, but it could not be opened or listed (failed knows why)
};

struct BottomUpVisitor {
    // Whether the roots of other mounts met below the top are entered or left alone (removal and
    // secure erase stay on the item's file system).
    bool enterMountPoints = false;
    // Everything that is not a folder: files, links (never followed), devices, sockets; also
    // what stands in a listed folder's place when that is no folder any more.
    std::function<void(const Folder& parent, const ListedEntry& entry, const QByteArray& path)> visitEntry;
    // Each folder entry after the walk below it, or with the reason it was not walked.
    std::function<void(const Folder& parent, const ListedEntry& folder, const QByteArray& path,
                       FolderVisit visit)>
        leaveFolder;
    // What the walk could not do (a folder it could not open or list, a folder above it that it
    // could not reach again), with the errno and the path; the walk goes on with the rest.
    std::function<void(int code, const QByteArray& path)> failed;
};

// Visits the entry of the open parent folder and, for a folder, everything below it, bottom up,
// on the calling thread. Each folder is opened beneath the one above it without following a link
// and entered only when it is still the one its listing named (device and inode). It uses a loop
// with its own stack, never one call per level, so any depth works; only a few dozen descriptors
// are open at a time: a deep folder's ancestors give their descriptors up and are opened again
// through ".." afterwards, only when they are still the same folder (device and inode), so a
// branch moved away meanwhile is not followed to its new place (failed is told, and the folders
// above it that could not be reached again are not left through leaveFolder). Blocks.
void walkBottomUp(const std::shared_ptr<const Folder>& parent, const ListedEntry& entry,
                  const BottomUpVisitor& visitor);

namespace detail {

// Called with a folder's path after its entries were listed and before any of them is visited;
// tests change the tree there. Empty by default. Set it while no walk runs.
void setBottomUpListingHookForTesting(std::function<void(const QByteArray& folderPath)> hook);
// Called with a folder's path before the walk opens it; a nonzero errno it returns makes that
// open fail with it, as a folder the process may not read would. Empty by default. Set it while
// no walk runs.
void setBottomUpOpenFailureForTesting(std::function<int(const QByteArray& folderPath)> failure);

} // namespace detail

} // namespace qor::files
