#pragma once

#include "engine/cleanup/QORCleanUpRecords.h"
#include "platform/services/MetadataSearch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace qor {

class FolderAccess;
class LockedGeneration;
class MachineFacts;

// The internal steps of the clean-up scan: the placeholder, the full scan that assembles the four
// categories, and the finders behind their rows. Everything runs synchronously on the caller's
// thread (the clean-up queue); the finders that take a generation stop at their next entry once
// it is stale and return what they have so far, and the caller then drops the whole scan.
// Nothing here reports an error: what cannot be read contributes nothing. It lists folders and
// writes the "~" form of paths with the folder helpers, reads the boot volume's size from the
// machine's facts, and tests a generation against the scan counter it is given (its pipeline's).
class CleanUpScanner {
public:
    CleanUpScanner(const FolderAccess& folders, MachineFacts& machine, const LockedGeneration& scanGeneration)
        : folders_(folders), machine_(machine), scanGeneration_(scanGeneration) {}

    // ----- Snapshots -----
    // Four cards "Scanning…" with one "Scanning in background…" row each, dated now.
    static QORCleanUpSnapshot fetchCleanUpSnapshotPartial();
    static QORCleanUpCategory placeholderCategory(const QString& categoryType, const QString& name);
    // The full scan; nullopt when the generation turns stale between its steps.
    std::optional<QORCleanUpSnapshot> fetchCleanUpSnapshotWithGeneration(quint64 generation);

    // ----- Library folders -----
    static bool isExcludedAppleLibraryFolderName(const QString& name);
    static bool isExcludedAppleCacheFolder(const QString& name);
    static bool isExcludedAppleApplicationSupportFolder(const QString& name);
    // One row per folder under root that the test does not exclude and that holds something,
    // named "<prefix>. <folder>", largest first. The program's own Application Support folder
    // (Environment::applicationSupportFolder, however it is reached) is never a row.
    QList<QORCleanUpItem>
    thirdPartyLibraryFolderItemsUnderRoot(const QString& root, const QString& namePrefix,
                                          const std::function<bool(const QString&)>& isExcludedFolderName,
                                          quint64 generation);
    QList<QORCleanUpItem> thirdPartyCacheItemsUnderCachesRoot(const QString& root, quint64 generation);
    QList<QORCleanUpItem> thirdPartyApplicationSupportItemsUnderRoot(const QString& root, quint64 generation);

    // ----- Trash and downloads -----
    // The number of visible entries of the user's Trash, and its size when asked.
    quint64 trashItemCountAndBytes(quint64* bytes);
    // The "*.download" entries at the top of ~/Downloads, largest first.
    QList<QORCleanUpItem> failedDownloadItemsWithGeneration(quint64 generation);

    // ----- Large files, snapshots, installers -----
    // 2 GiB for every local snapshot the backup tool lists; 0 when it cannot run.
    quint64 localSnapshotBytes();
    // The regular files over the threshold (whole MiB, at least 1) in the user's home outside its
    // Library folder, its caches and its Trash, the bytes of each path as the file search printed
    // them (a name that is not UTF-8 included); empty when the search fails.
    QList<QByteArray> largeFilePathsOverBytes(quint64 thresholdBytes, quint64 generation);
    QList<QORCleanUpItem> scanLargeFilesOverBytes(quint64 thresholdBytes, quint64 generation);
    quint64 installerPackageBytesInDownloads(quint64 generation);
    // The metadata query the text stands for, scoped to a folder when one is given; none for a
    // query text the index does not know.
    static std::optional<MetadataQuery> createScopedQuery(const QString& queryString,
                                                          const QString& scopePath);
    // The summed file sizes of the query's first results.
    static quint64 mdQueryTotalSize(const QString& queryString, const QString& scopePath,
                                    qsizetype maxResults);
    // The installer-package query of ~/Downloads, shared with the removal of its row.
    static const QString& installerPackageQuery();

    // ----- Device backups -----
    QList<QORCleanUpItem> iosBackupItemsWithGeneration(quint64 generation);
    static QString iosBackupDisplayNameWithInfoDict(const std::optional<QVariantMap>& info,
                                                    const std::optional<QVariantMap>& manifest,
                                                    const QString& referencePlistPath);
    static QString backupDateLabelForPlistAtPath(const QString& path);

    // The aggregate "Failed downloads" row's path ends in this name, which names no file.
    static const QString& failedDownloadsMarkerName();

    // The size measure of every row: a file's length, a folder's allocated blocks.
    static quint64 diskUsageAtPath(const QString& path);
    // The same for a path's bytes as the file system names them.
    static quint64 diskUsageAtRawPath(const QByteArray& path);
    // Largest first; equal sizes by name ascending.
    static void sortBySize(QList<QORCleanUpItem>& items);

private:
    bool isCancelled(quint64 generation) const;
    std::optional<QORCleanUpCategory> systemJunkCategory(quint64 generation, quint64& filesAnalyzed);
    std::optional<QORCleanUpCategory> trashesCategory(quint64 generation, quint64& filesAnalyzed);
    std::optional<QORCleanUpCategory> largeFilesCategory(quint64 generation, quint64& filesAnalyzed);
    std::optional<QORCleanUpCategory> removableCategory(quint64 generation);
    std::optional<QORCleanUpItem> homeFolderRow(const QString& name, const QString& folder);

    const FolderAccess& folders_;
    MachineFacts& machine_;
    const LockedGeneration& scanGeneration_;
};

} // namespace qor
