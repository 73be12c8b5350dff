#pragma once

#include "platform/files/BottomUpWalk.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct QORError;

namespace qor {

// The internal steps of secure erase: every file's data is overwritten in place, pass after
// pass, then the item is removed. The chosen item is met beneath its folder, resolved once;
// from there the erase walks by descriptor (the platform's bottom-up walk): each folder opened
// beneath the one above and only when it is the listed one, never through a link, names kept
// as raw bytes, any depth. Links are removed as links and never followed; devices, pipes and
// sockets are unlinked without being opened; a folder is removed only once empty. The erase
// stays on the chosen item's file system: only a chosen item that is itself a volume has its
// entries erased (its mount point kept), and a chosen file mounted onto its name is overwritten
// through that mount, as the user chose that name. A mount point of any kind below a chosen item
// (a folder, a file or anything else mounted there), a file with other hard links or a folder that
// cannot be read refuses the job before a byte is written; the erase refuses a mount point again
// wherever it meets one, and no file below a chosen item is opened for writing across a mount.
// Everything stops at the first failure. Stateless; runs on the manager's job queue.
class SecureEraser {
public:
    // The path as the eraser compares and reports it: "~" expanded to the process's home, ".",
    // ".." and doubled separators resolved, and a leading "/private" dropped where the shorter
    // path exists.
    static QString standardizedPath(const QString& path);
    // What an erase of the chosen path acts on: the standardized path with its folder's links
    // resolved once; the item itself, a link included, is then met beneath that folder.
    static QString erasedPath(const QString& path);

    // The byte of every pass but the last (0x00 for even numbers, 0xFF for odd ones); the last
    // pass writes random bytes.
    static bool isRandomPass(quint64 pass, quint64 passCount) { return pass + 1 == passCount; }
    static unsigned char patternByteForPass(quint64 pass) { return pass % 2 == 0 ? 0x00 : 0xFF; }

    // A chosen item: its folder resolved once, links included, and opened; the item itself as
    // that folder lists it, never followed.
    struct ChosenItem {
        std::shared_ptr<const files::Folder> parent;
        files::ListedEntry entry;
        QString path; // the folder's real path and the item's name: what the protected check sees
    };
    // The item at the standardized path; nullopt when nothing is there (or its folder is gone).
    static std::optional<ChosenItem> chosenItem(const QString& standardizedPath);
    // Walks what the erase of the chosen item would reach (for a volume, its entries but the kept
    // names) without changing anything: false with the manager's erase failure naming the first
    // mount point below the item, file with other hard links or folder that cannot be read, in the
    // erase's order ("“%1” is on another volume and was not erased.", "“%1” has other hard links
    // and was not erased.", "“%1” could not be read and was not erased.").
    static bool checkItemBeforeErasing(const ChosenItem& item, QORError* error);
    // Erases the chosen item: a volume when the mount table names it as a mount point (the rule
    // isVolumeMountPoint gives the screen), else a folder, a file or a link.
    static bool secureEraseItem(const ChosenItem& item, quint64 method, QORError* error);

    // Each takes a standardized path and looks at the item beneath its folder, resolved once;
    // nothing there is the Cocoa missing-file error.
    static bool secureErasePath(const QString& path, quint64 method, QORError* error);
    static bool secureEraseVolumeAtPath(const QString& path, quint64 method, QORError* error);
    static bool secureEraseDirectoryAtPath(const QString& path, quint64 method, QORError* error);
    static bool secureEraseFileAtPath(const QString& path, quint64 method, QORError* error);

    static constexpr qint64 kChunkBytes = 1048576;

    // Called with a file's path after it was overwritten and removed, before the erase goes on
    // to the next entry; tests change the tree there. Empty by default; set it while no erase runs.
    static void setFileErasedHookForTesting(std::function<void(const QString& path)> hook);
};

} // namespace qor
