// Removing the rows the user selected on the Clean Up screen.

#include "engine/cleanup/CleanUpRemoval.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/cleanup/CleanUpScanner.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Removal.h"
#include "platform/files/Trash.h"
#include "platform/services/MetadataSearch.h"

#include <QFile>

#include <algorithm>

namespace qor {

namespace {

// The installer packages of ~/Downloads, as the scan's query finds them.
QStringList installerPackagePathsInDownloads() {
    const QString downloads = files::appendingPathComponent(
        QORPermissionChecker::accessibleUserHomeDirectoryPath(), QStringLiteral("Downloads"));
    std::optional<MetadataQuery> query =
        CleanUpScanner::createScopedQuery(CleanUpScanner::installerPackageQuery(), downloads);
    QStringList paths;
    if (!query) {
        return paths;
    }
    query->limit = 100;
    for (const MetadataItem& item : MetadataSearch::search(*query)) {
        paths << item.path;
    }
    return paths;
}

// The bytes a path's removal acts on: the path as the granted home spells it.
QByteArray removalTargetOf(const QString& path) {
    return QFile::encodeName(QORPermissionChecker::fileURLInGrantedHomeForPath(path, false).value_or(path));
}

// The bytes a plain row's removal acts on: the raw path the scan listed, which no text may
// spell, else its path's text.
QByteArray removalTargetOf(const QORCleanUpItem& item) {
    return item.rawPath.isEmpty() ? removalTargetOf(item.filePath) : item.rawPath;
}

// The item the scan saw at the row's path, when it noted one.
std::optional<files::ExpectedItem> identityOf(const QORCleanUpItem& item) {
    if (item.inode == 0) {
        return std::nullopt;
    }
    return files::ExpectedItem{item.device, item.inode};
}

} // namespace

CleanUpRemovalTally CleanUpRemoval::removeItems(const QList<QORCleanUpItem>& items) {
    CleanUpRemovalTally tally;
    // The Trash is emptied once and before anything moves, so it never deletes what this
    // removal moves there and nothing is counted twice.
    const bool emptiesTrash = std::any_of(items.begin(), items.end(), [](const QORCleanUpItem& item) {
        return item.kind == QORCleanUpItem::Kind::TrashContents;
    });
    if (emptiesTrash) {
        emptyMacTrashBytesRemoved(&tally.removedBytes, &tally.removedCount);
    }
    for (const QORCleanUpItem& item : items) {
        switch (item.kind) {
        case QORCleanUpItem::Kind::FailedDownloadsPreview: // the aggregate stands for rows of its own
        case QORCleanUpItem::Kind::TrashContents:          // emptied above
            break;
        case QORCleanUpItem::Kind::InstallerPackages:
            for (const QString& package : installerPackagePathsInDownloads()) {
                moveToTrash(removalTargetOf(package), tally);
            }
            break;
        case QORCleanUpItem::Kind::Plain:
            if (!item.filePath.isEmpty()) {
                moveToTrash(removalTargetOf(item), tally, identityOf(item));
            }
            break;
        }
    }
    return tally;
}

void CleanUpRemoval::moveToTrash(const QByteArray& path, CleanUpRemovalTally& tally,
                                 std::optional<files::ExpectedItem> expected) {
    QORError error;
    // Sized where the move put it: the same item, and an item the Trash refuses ("/", a whole
    // volume) is never walked for nothing.
    if (const std::optional<QByteArray> moved = files::moveNativeItemToTrash(path, &error, expected)) {
        tally.removedCount += 1;
        tally.removedBytes += itemSizeAtRawPath(*moved);
    } else {
        tally.lastError = error;
    }
}

bool CleanUpRemoval::isMacTrashCleanUpItem(const QORCleanUpItem& item) {
    return item.kind == QORCleanUpItem::Kind::TrashContents;
}

bool CleanUpRemoval::emptyMacTrashBytesRemoved(quint64* bytes, quint64* items) {
    quint64 size = 0;
    bool removedAny = false;
    files::removeEntriesOfFolder(
        files::userTrashFolder(),
        [&](const files::Folder& trash, const files::ListedEntry& entry) {
            if (entry.name == ".DS_Store") {
                return false;
            }
            size = QORPermissionChecker::fileSizeOfAccessibleEntry(trash, entry);
            return true;
        },
        [&](const files::ListedEntry&) {
            if (bytes != nullptr) {
                *bytes += size;
            }
            if (items != nullptr) {
                *items += 1;
            }
            removedAny = true;
        });
    return removedAny;
}

quint64 CleanUpRemoval::itemSizeAtPath(const QString& path) {
    return itemSizeAtRawPath(QFile::encodeName(path));
}

quint64 CleanUpRemoval::itemSizeAtRawPath(const QByteArray& path) {
    if (!files::statusOfNativePath(path, /*followLinks=*/true)) {
        return 0;
    }
    return CleanUpScanner::diskUsageAtRawPath(path);
}

quint64 CleanUpRemoval::folderSizeAtPath(const QString& path) {
    return CleanUpScanner::diskUsageAtPath(path);
}

quint64 CleanUpRemoval::fileSizeAtPath(const QString& path) {
    return QORPermissionChecker::fileSizeAtAccessiblePath(path);
}

} // namespace qor
