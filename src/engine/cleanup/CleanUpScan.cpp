// The clean-up scan: the placeholder and the assembly of the four categories from the finders.

#include "engine/access/QORPermissionChecker.h"
#include "engine/cleanup/CleanUpPipeline.h"
#include "engine/cleanup/CleanUpScanner.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/MachineFacts.h"
#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Trash.h"

#include <algorithm>

namespace qor {

namespace {

// The fixed texts of the four categories, in snapshot order.
struct CategoryText {
    const char* type;
    const char* name;
    // Used for the complete categories only; the placeholder puts a scanning text in its place.
    const char* description;
};

const CategoryText kSystemJunk{"systemJunk", "System Junks",
                               "Caches · App Support · Logs · Saved App State · Snapshots"};
const CategoryText kTrashes{"trashes", "Trashes", "Mac Trash + Failed downloads"};
// The size in this text is not derived from kLargeFileThresholdBytes, so the two have to be
// changed together.
const CategoryText kLargeFiles{"largeFiles", "Large Files", "> 50 MB (customizable)"};
const CategoryText kRemovable{"removable", "Removable Data",
                              "iOS Backups · Screenshots · Installers · Downloads"};
// The placeholder's cards follow this array, while the complete snapshot lists its categories by
// hand in fetchCleanUpSnapshotWithGeneration. Both orders must agree, or cards would change places
// when the scan finishes.
const CategoryText* const kCategoriesInOrder[] = {&kSystemJunk, &kTrashes, &kLargeFiles, &kRemovable};

// Files bigger than this are large files (50 MiB).
constexpr quint64 kLargeFileThresholdBytes = 50ull * 1048576;
// The card of large files shows this many of them.
constexpr qsizetype kLargeFilesOnCard = 4;

QORCleanUpCategory categoryWithText(const CategoryText& text) {
    QORCleanUpCategory category;
    // The descriptions hold characters outside ASCII, such as the middle dot, so the texts are
    // decoded as UTF-8.
    category.categoryType = QString::fromUtf8(text.type);
    category.name = QString::fromUtf8(text.name);
    category.categoryDescription = QString::fromUtf8(text.description);
    return category;
}

QORCleanUpItem row(const QString& name, const QString& displayPath, const QString& filePath, quint64 bytes,
                   QORCleanUpItem::Kind kind = QORCleanUpItem::Kind::Plain) {
    // The device and inode are not set here; noteIdentities fills them in once the whole snapshot
    // is assembled.
    return QORCleanUpItem{name, displayPath, filePath, bytes, /*nameOnlyInList=*/false, kind};
}

// What a folder row adds to the files-analysed estimate: one per 512 KiB, at least one.
quint64 estimatedFilesOf(const QORCleanUpItem& item) {
    // The shift by 19 divides by 524288: 1300000 bytes count as 2 files, while 300000 bytes give
    // 0, which is lifted to 1.
    return std::max<quint64>(1, item.bytes >> 19);
}

QString inHome(const QString& relativePath) {
    return files::appendingPathComponent(QORPermissionChecker::accessibleUserHomeDirectoryPath(),
                                         relativePath);
}

// Notes on each plain row the item the scan found at its path (never following a link there),
// so removal moves only that item.
void noteIdentities(QList<QORCleanUpItem>& rows) {
    for (QORCleanUpItem& row : rows) {
        // Removal moves an item by the row's own path for plain rows only, so a noted identity
        // would serve no purpose on the other kinds.
        if (row.kind != QORCleanUpItem::Kind::Plain || row.filePath.isEmpty()) {
            continue;
        }
        // When no status can be read the row keeps the inode it had, and removal takes an inode of
        // 0 to mean that no item was noted.
        if (const auto status = files::statusOfNativePath(row.pathBytes(), /*followLinks=*/false)) {
            row.device = status->device;
            row.inode = status->inode;
        }
    }
}

// The card's rows and the full list hold separate copies of the same row, so both are marked.
// Otherwise a row picked from the unmarked list would be moved without the identity check. A
// category without a full list has only its card's rows to mark.
void noteIdentities(QORCleanUpSnapshot& snapshot) {
    for (QORCleanUpCategory& category : snapshot.categories) {
        noteIdentities(category.items);
        if (category.allItems) {
            noteIdentities(*category.allItems);
        }
    }
}

} // namespace

bool CleanUpScanner::isCancelled(quint64 generation) const {
    return scanGeneration_.isCancelled(generation);
}

// Reads no folder and needs no generation, so it can be built at once on the caller's thread.
QORCleanUpSnapshot CleanUpScanner::fetchCleanUpSnapshotPartial() {
    QORCleanUpSnapshot snapshot;
    snapshot.scanDate = Environment::now();
    snapshot.isPartial = true;
    for (const CategoryText* text : kCategoriesInOrder) {
        snapshot.categories << placeholderCategory(QString::fromUtf8(text->type),
                                                   QString::fromUtf8(text->name));
    }
    return snapshot;
}

QORCleanUpCategory CleanUpScanner::placeholderCategory(const QString& categoryType, const QString& name) {
    QORCleanUpCategory category;
    category.categoryType = categoryType;
    category.name = name;
    category.categoryDescription = QStringLiteral("Scanning…");
    // The row has no path and no bytes, so it adds nothing to a total, and removal passes over a
    // plain row whose path is empty.
    category.items << row(QStringLiteral("Scanning in background…"), QString(), QString(), 0);
    return category;
}

// Runs the four categories one after another and stops at the first that reports a cancel, so the
// result is either a whole snapshot or nothing. The first three add to the running file count
// through the reference they are given; the removable data takes no part in it.
std::optional<QORCleanUpSnapshot> CleanUpScanner::fetchCleanUpSnapshotWithGeneration(quint64 generation) {
    quint64 filesAnalyzed = 0;
    std::optional<QORCleanUpCategory> junk = systemJunkCategory(generation, filesAnalyzed);
    if (!junk) {
        return std::nullopt;
    }
    std::optional<QORCleanUpCategory> trashes = trashesCategory(generation, filesAnalyzed);
    if (!trashes) {
        return std::nullopt;
    }
    std::optional<QORCleanUpCategory> large = largeFilesCategory(generation, filesAnalyzed);
    if (!large) {
        return std::nullopt;
    }
    std::optional<QORCleanUpCategory> removable = removableCategory(generation);
    if (!removable) {
        return std::nullopt;
    }
    QORCleanUpSnapshot snapshot;
    // Same order as kCategoriesInOrder, so each complete card lands where its placeholder stood.
    snapshot.categories = {*junk, *trashes, *large, *removable};
    // Has to follow the line above, since it marks the copies held by the snapshot, not the four
    // local categories.
    noteIdentities(snapshot);
    for (const QORCleanUpCategory& category : snapshot.categories) {
        snapshot.totalReclaimableBytes += category.totalBytes;
    }
    machine_.bootVolumeUsageTotal(&snapshot.storageTotalBytes, nullptr);
    // A scan that counted nothing still reports one file.
    snapshot.filesAnalyzed = std::max<quint64>(1, filesAnalyzed);
    snapshot.scanDate = Environment::now();
    snapshot.isPartial = false;
    return snapshot;
}

// A row for a folder of the home with the folder's size, when it holds anything.
std::optional<QORCleanUpItem> CleanUpScanner::homeFolderRow(const QString& name, const QString& folder) {
    const quint64 bytes = diskUsageAtPath(folder);
    if (bytes == 0) {
        return std::nullopt;
    }
    return row(name, folders_.shortenHomePath(folder), folder, bytes);
}

// Gathers caches, application support and a few fixed rows. The full list holds all of them, while
// the card shows only the first cache row, the first support row and the fixed rows.
std::optional<QORCleanUpCategory> CleanUpScanner::systemJunkCategory(quint64 generation,
                                                                     quint64& filesAnalyzed) {
    const QList<QORCleanUpItem> caches = thirdPartyCacheItemsUnderCachesRoot(
        Environment::cachesFolder(QORPermissionChecker::accessibleUserHomeDirectoryPath()), generation);
    const QList<QORCleanUpItem> support = thirdPartyApplicationSupportItemsUnderRoot(
        inHome(QStringLiteral("Library/Application Support")), generation);
    QList<QORCleanUpItem> fixedRows;
    const std::pair<const char*, const char*> fixedFolders[] = {
        {"Logs", "Library/Logs"}, {"Saved Application State", "Library/Saved Application State"}};
    for (const auto& [name, relativePath] : fixedFolders) {
        // Tested before each folder, so a cancelled scan does not begin sizing the next one.
        if (isCancelled(generation)) {
            return std::nullopt;
        }
        if (auto folderRow =
                homeFolderRow(QString::fromUtf8(name), inHome(QString::fromUtf8(relativePath)))) {
            fixedRows << *folderRow;
        }
    }
    // Has to run before the snapshots row joins fixedRows. That row counts as a single file below,
    // whereas 2 GiB of snapshots would add 4096 by this estimate.
    for (const QORCleanUpItem& item : caches + support + fixedRows) {
        filesAnalyzed += estimatedFilesOf(item);
    }
    if (const quint64 snapshots = localSnapshotBytes(); snapshots > 0) {
        fixedRows << row(QStringLiteral("Time Machine Snapshots"), QStringLiteral("/"), QStringLiteral("/"),
                         snapshots);
        filesAnalyzed += 1;
    }

    QORCleanUpCategory category = categoryWithText(kSystemJunk);
    category.allItems = caches + support + fixedRows;
    // first() needs a list that is not empty, hence the test here and for the support rows.
    if (!caches.isEmpty()) {
        category.items << caches.first();
    }
    if (!support.isEmpty()) {
        category.items << support.first();
    }
    category.items << fixedRows;
    // Summed over the full list and not the card: with caches of 300 MB and 200 MB the card shows
    // one row, yet both count, giving 500 MB.
    category.totalBytes = CleanUpPipeline::totalBytesForItems(*category.allItems);
    // The finders return plain lists, which cannot tell that a scan was cancelled partway, so the
    // generation is tested once more before the category is handed on.
    if (isCancelled(generation)) {
        return std::nullopt;
    }
    return category;
}

// Combines the user's Trash with the failed downloads. The card gets one row for each of the two,
// while the full list has the Trash row followed by every failed download on its own.
std::optional<QORCleanUpCategory> CleanUpScanner::trashesCategory(quint64 generation,
                                                                  quint64& filesAnalyzed) {
    quint64 trashBytes = 0;
    const quint64 trashCount = trashItemCountAndBytes(&trashBytes);
    const QList<QORCleanUpItem> failed = failedDownloadItemsWithGeneration(generation);
    const quint64 failedBytes = CleanUpPipeline::totalBytesForItems(failed);
    // Each failed download counts as one file whatever its size, unlike the folder rows of the
    // system junk.
    filesAnalyzed += trashCount + static_cast<quint64>(failed.size());

    QORCleanUpCategory category = categoryWithText(kTrashes);
    // The full list must exist before rows are added through it. It also stays present but empty
    // when there is nothing to clean.
    category.allItems.emplace();
    // Either figure is enough: a Trash with three empty files has 0 bytes but still gets a row, so
    // it can be emptied.
    if (trashCount > 0 || trashBytes > 0) {
        const QString trash = files::userTrashFolder();
        const QORCleanUpItem trashRow = row(QStringLiteral("Mac Trash"), folders_.shortenHomePath(trash),
                                            trash, trashBytes, QORCleanUpItem::Kind::TrashContents);
        category.items << trashRow;
        *category.allItems << trashRow;
    }
    *category.allItems << failed;
    if (!failed.isEmpty()) {
        // This row stands on the card only and repeats the bytes of the failed rows in the full
        // list. Its path is just a marker, and its kind makes removal skip it, so what gets moved
        // are the single rows.
        QORCleanUpItem aggregate = row(QStringLiteral("Failed downloads"), QStringLiteral("~/Downloads"),
                                       inHome(QStringLiteral("Downloads/") + failedDownloadsMarkerName()),
                                       failedBytes, QORCleanUpItem::Kind::FailedDownloadsPreview);
        aggregate.nameOnlyInList = true;
        category.items << aggregate;
    }
    // Added from the two sums and not from the rows, so the aggregate and the rows it stands for
    // are counted once.
    category.totalBytes = trashBytes + failedBytes;
    if (isCancelled(generation)) {
        return std::nullopt;
    }
    return category;
}

std::optional<QORCleanUpCategory> CleanUpScanner::largeFilesCategory(quint64 generation,
                                                                     quint64& filesAnalyzed) {
    const QList<QORCleanUpItem> rows = scanLargeFilesOverBytes(kLargeFileThresholdBytes, generation);
    filesAnalyzed += static_cast<quint64>(rows.size());
    QORCleanUpCategory category = categoryWithText(kLargeFiles);
    category.allItems = rows;
    // first(n) must not ask for more rows than there are, so a short list is taken whole. With 13
    // rows the card shows 4, while the full list and the total cover all 13.
    category.items = rows.size() > kLargeFilesOnCard ? rows.first(kLargeFilesOnCard) : rows;
    category.totalBytes = CleanUpPipeline::totalBytesForItems(rows);
    if (isCancelled(generation)) {
        return std::nullopt;
    }
    return category;
}

// Leaves allItems unset, since the card already holds every row of this category; the total is
// therefore summed from items.
std::optional<QORCleanUpCategory> CleanUpScanner::removableCategory(quint64 generation) {
    QORCleanUpCategory category = categoryWithText(kRemovable);
    category.items = iosBackupItemsWithGeneration(generation);
    const std::pair<const char*, const char*> fixedFolders[] = {{"Screenshots", "Pictures/Screenshots"},
                                                                {"Downloads folder", "Downloads"}};
    for (const auto& [name, relativePath] : fixedFolders) {
        if (isCancelled(generation)) {
            return std::nullopt;
        }
        const QString relative = QString::fromUtf8(relativePath);
        const quint64 bytes = QORPermissionChecker::directorySizeAtAccessibleRelativePath(relative);
        if (bytes > 0) {
            const QString folder = inHome(relative);
            category.items << row(QString::fromUtf8(name), folders_.shortenHomePath(folder), folder, bytes);
        }
    }
    if (const quint64 installers = installerPackageBytesInDownloads(generation); installers > 0) {
        // The path is the whole Downloads folder, the same as in the row above for that folder.
        // Only the kind tells them apart: removal looks the packages up again and moves those,
        // whereas a plain row here would send the entire folder to the Trash.
        category.items << row(QStringLiteral("Installer Packages"), QStringLiteral("~/Downloads"),
                              inHome(QStringLiteral("Downloads")), installers,
                              QORCleanUpItem::Kind::InstallerPackages);
    }
    category.totalBytes = CleanUpPipeline::totalBytesForItems(category.items);
    // The generation is not tested after the installer search. A cancel during that search is
    // caught by runScan before it stores the snapshot.
    return category;
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const QString& CleanUpScanner::failedDownloadsMarkerName() {
    static const QString name = QStringLiteral(".qor-failed-downloads-preview");
    return name;
}

// Largest first, with equal sizes ordered by name: a of 10 bytes, c of 30 and b of 30 become b, c,
// a. The name comparison is case-sensitive, so "Zoom" comes before "apple". Rows equal in both
// keep their order.
void CleanUpScanner::sortBySize(QList<QORCleanUpItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const QORCleanUpItem& a, const QORCleanUpItem& b) {
        if (a.bytes != b.bytes) {
            return a.bytes > b.bytes;
        }
        return a.name.compare(b.name) < 0;
    });
}

// Removal sizes items through this function and the raw one below, so the bytes it reports are
// measured the same way as those the scan showed.
quint64 CleanUpScanner::diskUsageAtPath(const QString& path) {
    return QORPermissionChecker::fileSizeAtAccessiblePath(path);
}

// Takes the path as bytes, for names that would not survive a conversion to QString and back.
quint64 CleanUpScanner::diskUsageAtRawPath(const QByteArray& path) {
    return QORPermissionChecker::fileSizeAtAccessibleNativePath(path);
}

} // namespace qor
