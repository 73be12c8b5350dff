#pragma once

#include "platform/files/BottomUpWalk.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qor {

// The folder helpers every pipeline shares: the size of a folder (by the shared sizing walk, or by
// du), a folder's entries, the folder a scan root walks, and a path's "~" form. Each one leaves
// privacy-protected paths alone. It holds no state, so one instance serves every caller at once;
// the engine façade makes one and hands it to the pipelines. Each step runs on the caller's thread,
// and the sizes and listings take seconds for a large tree: never the main thread for those.
class FolderAccess {
public:
    // The blocks a folder's tree holds, by the shared sizing walk; 0 for a protected, missing
    // or non-folder path.
    quint64 directorySizeAtPath(const QString& path) const;
    // The size of a file, or of a folder as "/usr/bin/du -k -d 0" measures it (KiB times 1024);
    // 0 for an empty, privacy-protected or missing path and when du fails. Blocks on du.
    quint64 fastFolderSizeAtFilePath(const QString& path) const;
    // The names in a folder, hidden ones too; none for an empty or protected path.
    QStringList directoryEntriesAtPath(const QString& path) const;
    // The entries of a folder (a link to one followed), each with its name's raw bytes (a name
    // that is not UTF-8 included); none when the folder is missing, unreadable or protected.
    std::vector<files::ListedEntry> listedEntriesAtPath(const QString& path) const;
    // The folder to walk for a scan root: none for an empty or privacy-protected path.
    std::optional<QString> directoryURLForScanRoot(const QString& path) const;
    // A path inside the accessible home folder in its "~" form; any other path unchanged.
    QString shortenHomePath(const QString& path) const;
};

} // namespace qor
