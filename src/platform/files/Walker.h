#pragma once

#include "platform/files/FileStatus.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace qor::files {

// One item met by walk(). Valid only during the visit call: nativePath is the walker's own
// buffer, which changes with the next entry (copy it to keep it).
struct WalkEntry {
    const QByteArray& nativePath; // full path bytes as on disk (root as given + "/" + names)
    int depth;                    // 1 for the root's children
    FileType type;                // from one statx (AT_SYMLINK_NOFOLLOW) per entry
    quint64 size, allocatedSize;  // bytes; blocks * 512
    qint64 modificationNanos;     // since the epoch
    quint64 device, inode;

    QString path() const;          // decoded (QFile::decodeName)
    QByteArray name() const;       // the last component
    bool hasValidUtf8Name() const; // the native path round-trips through QString
};

enum class WalkAction { Continue, SkipDescendants, Stop };

struct WalkOptions {
    bool skipHidden = true;           // names beginning with "." are neither visited nor entered
    bool skipPackageContents = false; // a package folder is visited but not entered
    int maxDepth = -1;                // -1: no limit; entries deeper than this are not visited
};

// Pre-order walk below `root` (the root itself is not visited), on the calling thread. Each
// folder is read completely before its entries are visited, in the order the file system lists
// them. Never follows symbolic links (links are visited as links, never entered; a link as
// root is not walked); never enters a folder twice within one descent chain (bind-mount loops:
// the device and inode of the folders being walked are tracked); goes on after errors: a
// folder that cannot be opened or read is visited but yields no (or only the read) children,
// and an entry that vanishes before it is stat'ed is not visited. SkipDescendants for a folder
// keeps the walk out of it; Stop ends the walk at once. At most a few dozen descriptors are
// open at any time, however deep the tree (deeper folders are opened by their path relative
// to the deepest held one). Returns false when the root cannot be opened as a folder, else true
// (also when the visitor stopped the walk).
bool walk(const QString& root, const WalkOptions& options,
          const std::function<WalkAction(const WalkEntry&)>& visit);

} // namespace qor::files
