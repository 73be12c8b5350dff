#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace qor::files {
struct WalkEntry;
struct ListedEntry;
class Folder;
} // namespace qor::files

enum QORFullDiskAccessStatus : quint32 {
    QORFullDiskAccessStatusGranted = 0,
    QORFullDiskAccessStatusNotListed = 1,
    QORFullDiskAccessStatusSwitchedOff = 2,
    QORFullDiskAccessStatusGrantedInDatabase = 3,
};

inline const QString QORFolderAccessStatusDidChangeNotification =
    QStringLiteral("QORFolderAccessStatusDidChangeNotification");
inline const QString QORUserOpenedFDASettingsKey = QStringLiteral("QORUserOpenedFDASettings");
inline const QString QORFolderAccessRemindLaterKey = QStringLiteral("QORFolderAccessRemindLater");
inline const QString QORHomeFolderBookmarkDataKey = QStringLiteral("QORHomeFolderBookmarkData");

// Whether the program has Full Disk Access and why not; the home-folder notions; and the small
// privacy-aware file helpers that every scan uses, so that all scans skip the same protected
// places. Class operations only.
//
// Threads: the Full Disk Access operations, the preference keys and the notification belong to
// the main thread. The path helpers may run on any thread: they only read the granted home
// folder, which is set once at start-up before any scan.
class QORPermissionChecker {
public:
    QORPermissionChecker() = delete;

    static bool isDirectDistributionBuild() { return true; }
    static bool isRunningSandboxed() { return false; }

    // ----- Full Disk Access (main thread) -----
    static bool hasFullDiskAccess();
    static void invalidateFullDiskAccessCache();
    static bool needsFullDiskAccessReminder();
    static bool hasRequiredFolderAccess();
    static QORFullDiskAccessStatus fullDiskAccessStatus();
    static QString fullDiskAccessReminderTitle();
    static QString fullDiskAccessReminderMessage();
    static QString applicationDisplayName();
    static void openFullDiskAccessSettings();
    static void refreshFullDiskAccessStatus();
    static void refreshFolderAccessStatus();
    static bool shouldShowFolderAccessPrompt();
    static void setRemindLater(bool remindLater);
    static void clearRemindLater();

    // ----- Home folders -----
    static QString realUserHomeDirectoryPath();
    // Holds the home folder the stored bookmark names (a stale bookmark is stored afresh) and
    // returns whether it can be read. With nothing stored, or a bookmark that no longer
    // resolves, the folder held before is let go and none is held. Main thread, before scans.
    static bool restoreStoredHomeFolderAccess();
    static bool hasHomeFolderAccess() { return true; }
    static std::optional<QString> grantedHomeFolderURL();
    static QString accessibleUserHomeDirectoryPath();
    static void performWithGrantedHomeFolderAccess(const std::function<void()>& block);

    // ----- Path helpers (any thread). "URLs" are absolute path strings. -----
    static bool shouldSkipPrivacyProtectedPath(const QString& path);
    static std::optional<QString> directoryURLInGrantedHomeWithRelativePath(const QString& relativePath);
    static quint64 directorySizeAtAccessibleRelativePath(const QString& relativePath);
    static std::optional<QString> fileURLInGrantedHomeForPath(const QString& path, bool isDirectory);
    static std::optional<QString> accessibleURLForPath(const QString& path, bool isDirectory);
    static std::optional<QString> directoryURLForSizeAtPath(const QString& path);
    static bool URLExists(const std::optional<QString>& url, bool* isDirectory);
    static bool accessibleItemExistsAtPath(const QString& path, bool* isDirectory);
    static std::optional<QStringList> directoryContentsAtAccessiblePath(const QString& path);
    static quint64 fileSizeAtAccessiblePath(const QString& path);
    // The same measure of a path's bytes as the file system names them (a name that is not
    // UTF-8 included).
    static quint64 fileSizeAtAccessibleNativePath(const QByteArray& path);
    // The same measure of an entry a folder listed, named by its raw name beneath the open
    // folder (never by a path, which a name that is not UTF-8 could not spell).
    static quint64 fileSizeOfAccessibleEntry(const qor::files::Folder& folder,
                                             const qor::files::ListedEntry& entry);
    // For the folder-size walks: true for an entry that is protected (skipped with its subtree);
    // empty where the platform protects nothing.
    static std::function<bool(const qor::files::WalkEntry&)> privacyProtectedEntryTest();
    static std::optional<QVariantMap> dictionaryFromAccessiblePlistAtPath(const QString& path);
    static QImage workspaceIconForAccessiblePath(const QString& path);

    // The privacy database read for the program's client identifiers (exposed for the status
    // wording and for tests).
    static QStringList clientIdentifiers();
    static QString privacyDatabasePath();

    // Drops every cached answer and the held home folder (tests only).
    static void resetForTesting();
};
