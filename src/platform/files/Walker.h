#pragma once

#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace qor::files {

// One item met by walk(). Valid only during the visit call: nativePath is the walker's own
// buffer, which changes with the next entry (copy it to keep it).
struct WalkEntry {
    const QByteArray& nativePath; // full path bytes as on disk (root as given + "/" + names)
    int depth;                    // 1 for the root's children
    FileType type;                // from one statx (AT_SYMLINK_NOFOLLOW) per entry
    quint64 size, allocatedSize;  // bytes; blocks * 512
    FileTime modificationTime;    // as the file system stores it
    quint64 device, inode;

    QString path() const;          // decoded (QFile::decodeName)
    QByteArray name() const;       // the last component
    bool hasValidUtf8Name() const; // the native path round-trips through QString
};

enum class WalkAction { Continue, SkipDescendants, Stop };

// A folder's identity: what a listing said of it.
struct FolderIdentity {
    quint64 device, inode;
};

struct WalkOptions {
    bool skipHidden = true;           // names beginning with "." are neither visited nor entered
    bool skipPackageContents = false; // a package folder is visited but not entered
    int maxDepth = -1;                // -1: no limit; entries deeper than this are not visited
    // Folders above the root in a walk that goes on in several parts (a folder's subfolders
    // walked one by one): never entered again, as if they were the root's own parents in the
    // descent chain.
    std::vector<FolderIdentity> enclosingFolders;
};

// Pre-order walk below `root` (the root itself is not visited), on the calling thread. Each
// folder is read completely before its entries are visited, in the order the file system lists
// them. Never follows symbolic links (links are visited as links, never entered; a link as
// root is not walked); never enters a folder twice within one descent chain (bind-mount loops:
// the device and inode of the folders being walked are tracked); enters a folder only when the
// folder it opens is the one its listing named (same device and inode), opening each folder
// relative to its parent without following links on any component, so a folder swapped for a
// link or another folder during the walk is never entered; goes on after errors: a
// folder that cannot be opened or read is visited but yields no (or only the read) children,
// and an entry that vanishes before it is stat'ed is not visited. SkipDescendants for a folder
// keeps the walk out of it; Stop ends the walk at once. At most a few dozen descriptors are
// open at any time, however deep the tree (deeper folders are opened beneath the deepest held
// one, still never through a link). Returns false when the root cannot be opened as a folder
// (a link as root is not walked), else true (also when the visitor stopped the walk).
bool walk(const QString& root, const WalkOptions& options,
          const std::function<WalkAction(const WalkEntry&)>& visit);

// The same below a folder opened earlier; entries' paths start with root.nativePath(). The
// folder may be walked again or from several threads at once.
bool walk(const Folder& root, const WalkOptions& options,
          const std::function<WalkAction(const WalkEntry&)>& visit);

} // namespace qor::files
