#pragma once

#include "engine/cleanup/QORCleanUpRecords.h"
#include "platform/files/Trash.h"
#include "platform/foundation/QORError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qor {

// What one removal of clean-up rows achieved.
struct CleanUpRemovalTally {
    quint64 removedCount = 0;
    quint64 removedBytes = 0;
    std::optional<QORError> lastError; // the error of the last move that failed
};

// The internal steps of removing clean-up rows, each decided by the row's kind (never by its
// name or path): the Trash row empties the user's Trash for good, once and before any other row
// moves (so nothing this removal moves there is deleted or counted twice), the installer-packages row
// moves the packages its query finds, the failed-downloads aggregate does nothing, every other
// row is moved to the Trash. Synchronous, on the caller's thread; touches nothing but the rows'
// items.
class CleanUpRemoval {
public:
    // Empties the Trash when a row asks for it, then handles the other rows in order, and adds
    // up what went.
    static CleanUpRemovalTally removeItems(const QList<QORCleanUpItem>& items);

    // Whether the row stands for the user's Trash: the scan made it as the Trash row.
    static bool isMacTrashCleanUpItem(const QORCleanUpItem& item);
    // Deletes every entry of the user's Trash but ".DS_Store" (a link as the link, never what it
    // points to) and adds what went to the outputs that are given; whether anything went.
    static bool emptyMacTrashBytesRemoved(quint64* bytes, quint64* items);
    // 0 when nothing is at the path, else its size in the clean-up measure.
    static quint64 itemSizeAtPath(const QString& path);
    // The same for a path's bytes as the file system names them (a name that is not UTF-8
    // included).
    static quint64 itemSizeAtRawPath(const QByteArray& path);
    static quint64 folderSizeAtPath(const QString& path);
    static quint64 fileSizeAtPath(const QString& path);

private:
    // Moves the item at the path's bytes to the Trash and counts it, or notes the error.
    static void moveToTrash(const QByteArray& path, CleanUpRemovalTally& tally,
                            std::optional<files::ExpectedItem> expected = std::nullopt);
};

} // namespace qor
