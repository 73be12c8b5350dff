/*
 * Decides whether the program may read privacy-protected folders, and gives the scans one set of
 * rules for skipping, mapping and measuring paths. The Full Disk Access answer comes from the
 * privacy database first and from probe files second, then stays cached in one process-wide state
 * until it is dropped; the status, the reminder texts and the prompt build on it. The same state
 * holds the granted home folder, which restoreStoredHomeFolderAccess has to set before scans
 * start, because the path helpers read it on other threads without a lock. The size helpers test a
 * path for protection before they open it and hand the same test to the folder walk.
 */
#include "engine/access/QORPermissionChecker.h"

#include "engine/core/FolderSizing.h"

#include "platform/dispatch/QueueChecks.h"

#include "platform/environment/Environment.h"
#include "platform/files/BottomUpWalk.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/host/Identity.h"
#include "platform/services/Workspace.h"
#include "platform/sqlite/SqliteDatabase.h"

#include <QFile>
#include <QUrl>

namespace files = qor::files;
using qor::Environment;

namespace {

// Process-wide answers. The access answer belongs to the main thread; the granted home folder
// is set once at start-up, before any scan reads it.
struct CheckerState {
    // Kept apart from the answer so that a "no" is cached as well as a "yes"; fullDiskAccess means
    // nothing while this is false.
    bool fullDiskAccessCached = false;
    bool fullDiskAccess = false;
    std::optional<QString> grantedHomeFolder;
    // True only after a successful start call, which is when a matching stop call is owed.
    bool grantedAccessStarted = false;
    bool homeAnswerResolved = false;
    bool homeAnswer = false;
};

// The static is built on first use, and C++ makes that construction thread-safe. Later reads and
// writes of the fields have no lock, so the thread rules of the class must hold.
CheckerState& state() {
    static CheckerState value;
    return value;
}

// The auth value of the program's Full Disk Access row for one client, if there is a row.
std::optional<qint32> authValueForClient(const QString& databasePath, const QString& client) {
    // Each failure from here on (no path, no database, a refused query, no row) gives none, so
    // computeFullDiskAccess then falls back to its probe files.
    if (databasePath.isEmpty() || client.isEmpty()) {
        return std::nullopt;
    }
    const auto database = qor::SqliteDatabase::openReadOnly(databasePath);
    if (!database) {
        return std::nullopt;
    }
    const auto statement =
        database->prepare(QStringLiteral("SELECT auth_value FROM access WHERE service = "
                                         "'kTCCServiceSystemPolicyAllFiles' AND client = ? LIMIT 1"));
    // SQLite counts bound parameters from 1 but result columns from 0, hence the 1 here and the 0
    // in columnInt below.
    if (!statement || !statement->bindText(1, client)) {
        return std::nullopt;
    }
    if (statement->step() != qor::SqliteStatement::Step::Row) {
        return std::nullopt;
    }
    return statement->columnInt(0);
}

// A row with any other value, such as 0, still counts as a row: the client is then listed but not
// granted.
bool isGrantedAuthValue(qint32 value) {
    return value == 1 || value == 2;
}

// What the privacy database says of the program: the status (0 granted, 2 listed but not
// granted, 1 not listed) and the granted value (none when no client has a row).
struct DatabaseAnswer {
    QORFullDiskAccessStatus status = QORFullDiskAccessStatusNotListed;
    std::optional<bool> granted;
};

// One granted client is enough, so a refused row does not end the search. With 0 for the bundle
// identifier and 2 for the executable path, the loop notes the first row, goes on, and returns
// granted at the second. Only when no client is granted does a noted row give "switched off".
DatabaseAnswer privacyDatabaseAnswer() {
    const QString databasePath = QORPermissionChecker::privacyDatabasePath();
    bool sawRow = false;
    for (const QString& client : QORPermissionChecker::clientIdentifiers()) {
        const std::optional<qint32> value = authValueForClient(databasePath, client);
        if (!value) {
            continue;
        }
        if (isGrantedAuthValue(*value)) {
            return {QORFullDiskAccessStatusGranted, true};
        }
        sawRow = true;
    }
    if (sawRow) {
        return {QORFullDiskAccessStatusSwitchedOff, false};
    }
    return {};
}

// A probe path can be read when it exists and a folder lists at least one entry or a file gives
// at least one byte.
bool canReadProbePath(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    // Permission bits can allow a read that privacy protection still refuses, so the access check
    // only rules paths out; the proof is the listing or the byte read below.
    const auto status = files::status(path, /*followLinks=*/true);
    if (!status || !Environment::checkAccess(path, Environment::Access::Readable)) {
        return false;
    }
    if (status->isDirectory()) {
        const auto entries = files::listDirectory(path, /*skipHidden=*/false);
        return entries && !entries->isEmpty();
    }
    // One byte proves access without loading what may be a large message database. An empty file
    // proves nothing and counts as unreadable.
    const auto contents = files::readFile(path, {.maxBytes = 1});
    return contents && !contents->isEmpty();
}

// Takes the most certain source first: a database row settles the answer either way, and the
// probes run only when no client has a row. A refused row therefore gives false even if a probe
// file could be read.
bool computeFullDiskAccess() {
    // Only a platform that enforces privacy protection can withhold access.
    if (!Environment::enforcesPrivacyProtection()) {
        return true;
    }
    if (const auto granted = privacyDatabaseAnswer().granted) {
        return *granted;
    }
    QString home = QORPermissionChecker::realUserHomeDirectoryPath();
    if (home.isEmpty()) {
        home = Environment::processHomeDirectory();
    }
    // Either file is enough. A missing file looks the same as a refused one, so a second probe
    // helps users who have no message database.
    for (const char* probe : {"Library/Messages/chat.db", "Library/Safari/Bookmarks.plist"}) {
        if (canReadProbePath(files::appendingPathComponent(home, QString::fromLatin1(probe)))) {
            return true;
        }
    }
    return false;
}

// Follows links, so a link to a readable folder passes, while a file or a missing path does not.
bool isReadableFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const auto status = files::status(path, /*followLinks=*/true);
    return status && status->isDirectory() && Environment::checkAccess(path, Environment::Access::Readable);
}

// Ends the access to the held home folder, if one is held, and holds none.
void releaseGrantedHomeFolder(CheckerState& s) {
    // The stop call needs the held path, so it has to come before the reset. It is skipped when
    // access never started, which keeps start and stop calls in pairs.
    if (s.grantedHomeFolder && s.grantedAccessStarted) {
        qor::Bookmarks::stopAccessingSecurityScopedResource(*s.grantedHomeFolder);
    }
    s.grantedHomeFolder.reset();
    s.grantedAccessStarted = false;
}

} // namespace

// ----- Full Disk Access -----

bool QORPermissionChecker::hasFullDiskAccess() {
    QOR_CHECK_ON_MAIN_QUEUE();
    CheckerState& s = state();
    // The database and probe files are read only on the first call after start-up or after the
    // cache was dropped; later calls cost nothing.
    if (!s.fullDiskAccessCached) {
        s.fullDiskAccess = computeFullDiskAccess();
        s.fullDiskAccessCached = true;
    }
    return s.fullDiskAccess;
}

// Only marks the answer as out of date: nothing is recomputed or posted here. A
// refreshFullDiskAccessStatus that follows directly no longer knows the old answer and takes it as
// false.
void QORPermissionChecker::invalidateFullDiskAccessCache() {
    QOR_CHECK_ON_MAIN_QUEUE();
    state().fullDiskAccessCached = false;
}

bool QORPermissionChecker::needsFullDiskAccessReminder() {
    QOR_CHECK_ON_MAIN_QUEUE();
    return !hasFullDiskAccess();
}

bool QORPermissionChecker::hasRequiredFolderAccess() {
    QOR_CHECK_ON_MAIN_QUEUE();
    return hasFullDiskAccess();
}

// Combines the cached answer with a fresh read of the database, so the two can differ when the
// user changes the switch while the program runs. The order of the tests decides which reason is
// shown.
QORFullDiskAccessStatus QORPermissionChecker::fullDiskAccessStatus() {
    QOR_CHECK_ON_MAIN_QUEUE();
    if (hasFullDiskAccess()) {
        return QORFullDiskAccessStatusGranted;
    }
    const QORFullDiskAccessStatus databaseStatus = privacyDatabaseAnswer().status;
    if (databaseStatus == QORFullDiskAccessStatusSwitchedOff) {
        return QORFullDiskAccessStatusSwitchedOff;
    }
    // Without a refused row, the stored mark that the user has opened the settings counts as
    // "switched off". This has to come before the "not listed" test, or that mark would have no
    // effect on a program without a row.
    if (qor::UserDefaults::standard().boolForKey(QORUserOpenedFDASettingsKey)) {
        return QORFullDiskAccessStatusSwitchedOff;
    }
    if (databaseStatus == QORFullDiskAccessStatusNotListed) {
        return QORFullDiskAccessStatusNotListed;
    }
    // Reached only when the database now grants access although the answer above was no, for
    // example when the switch was turned on after that answer was cached.
    return QORFullDiskAccessStatusGrantedInDatabase;
}

QString QORPermissionChecker::fullDiskAccessReminderTitle() {
    QOR_CHECK_ON_MAIN_QUEUE();
    return fullDiskAccessStatus() == QORFullDiskAccessStatusSwitchedOff
               ? QStringLiteral("Turn On Full Disk Access")
               : QStringLiteral("Allow Full Disk Access");
}

QString QORPermissionChecker::fullDiskAccessReminderMessage() {
    QOR_CHECK_ON_MAIN_QUEUE();
    const QString name = applicationDisplayName();
    if (fullDiskAccessStatus() == QORFullDiskAccessStatusSwitchedOff) {
        // Passing both names in one arg call fills %1 and %2 in a single pass, so a name that
        // itself contains "%2" is not expanded again.
        return QStringLiteral(
                   "%1 is already listed in Full Disk Access, but the permission switch is turned off. "
                   "Open System Settings, turn on the switch next to %2, then quit and reopen the app.")
            .arg(name, name);
    }
    return QStringLiteral(
               "%1 needs Full Disk Access to scan protected folders. Add %2 to the Full Disk Access "
               "list and turn on the switch in System Settings.")
        .arg(name, name);
}

QString QORPermissionChecker::applicationDisplayName() {
    QOR_CHECK_ON_MAIN_QUEUE();
    QString name = qor::MainBundle::stringForKey(QStringLiteral("CFBundleName"));
    if (name.isEmpty()) {
        name = qor::MainBundle::stringForKey(QStringLiteral("CFBundleDisplayName"));
    }
    return name.isEmpty() ? QStringLiteral("Rir Edivazuze 3") : name;
}

void QORPermissionChecker::openFullDiskAccessSettings() {
    QOR_CHECK_ON_MAIN_QUEUE();
    // The mark is stored before the settings open, so fullDiskAccessStatus can use it even if the
    // program is quit there. refreshFullDiskAccessStatus removes it once access is granted.
    qor::UserDefaults& defaults = qor::UserDefaults::standard();
    defaults.setBool(QORUserOpenedFDASettingsKey, true);
    defaults.synchronize();
    // The settings pane moved in macOS 13; every other system gets the newer address.
    const qor::host::OperatingSystemVersion version = qor::host::operatingSystemVersion();
    const bool before13 = version.isMacOS && version.major < 13;
    const QString url =
        before13 ? QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles")
                 : QStringLiteral("x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?"
                                  "Privacy_AllFiles");
    qor::Workspace::openURL(QUrl(url));
}

// Recomputes the answer and posts the notification only when it changed. With no cached answer the
// old one counts as false, so a first refresh that finds access posts and one that finds none
// stays silent.
void QORPermissionChecker::refreshFullDiskAccessStatus() {
    QOR_CHECK_ON_MAIN_QUEUE();
    CheckerState& s = state();
    const bool oldAnswer = s.fullDiskAccessCached ? s.fullDiskAccess : false;
    s.fullDiskAccessCached = false;
    const bool newAnswer = hasFullDiskAccess();
    // Once access works, the mark is stale; left in place, it would make a later loss of access
    // read as "switched off" even without a database row.
    if (newAnswer) {
        qor::UserDefaults::standard().removeObject(QORUserOpenedFDASettingsKey);
    }
    if (oldAnswer != newAnswer) {
        qor::NotificationCenter::defaultCenter().post(QORFolderAccessStatusDidChangeNotification);
    }
}

void QORPermissionChecker::refreshFolderAccessStatus() {
    QOR_CHECK_ON_MAIN_QUEUE();
    refreshFullDiskAccessStatus();
}

// "Remind later" silences this prompt only; needsFullDiskAccessReminder ignores it and keeps
// reporting the missing access.
bool QORPermissionChecker::shouldShowFolderAccessPrompt() {
    QOR_CHECK_ON_MAIN_QUEUE();
    return !hasRequiredFolderAccess() &&
           !qor::UserDefaults::standard().boolForKey(QORFolderAccessRemindLaterKey);
}

void QORPermissionChecker::setRemindLater(bool remindLater) {
    QOR_CHECK_ON_MAIN_QUEUE();
    qor::UserDefaults::standard().setBool(QORFolderAccessRemindLaterKey, remindLater);
}

void QORPermissionChecker::clearRemindLater() {
    QOR_CHECK_ON_MAIN_QUEUE();
    qor::UserDefaults::standard().removeObject(QORFolderAccessRemindLaterKey);
}

// Lists the names under which the database may know the program: the identifier first, then the
// bundle and executable paths. Empty values are left out, and the executable path is added only if
// it is not already there, which saves a second identical query.
QStringList QORPermissionChecker::clientIdentifiers() {
    QStringList clients;
    const QString identifier = qor::MainBundle::bundleIdentifier();
    if (!identifier.isEmpty()) {
        clients << identifier;
    }
    const QString bundlePath = files::standardizePath(qor::MainBundle::bundlePath());
    if (!bundlePath.isEmpty()) {
        clients << bundlePath;
    }
    const QString executablePath = files::standardizePath(qor::MainBundle::executablePath());
    if (!executablePath.isEmpty() && !clients.contains(executablePath)) {
        clients << executablePath;
    }
    return clients;
}

// An empty result is a valid answer when the home folder is unknown: authValueForClient treats it
// as "no row".
QString QORPermissionChecker::privacyDatabasePath() {
    const QString home = realUserHomeDirectoryPath();
    if (home.isEmpty()) {
        return {};
    }
    return files::appendingPathComponent(home,
                                         QStringLiteral("Library/Application Support/com.apple.TCC/TCC.db"));
}

// ----- Home folders -----

QString QORPermissionChecker::realUserHomeDirectoryPath() {
    return Environment::realHomeDirectory();
}

bool QORPermissionChecker::restoreStoredHomeFolderAccess() {
    QOR_CHECK_ON_MAIN_QUEUE();
    CheckerState& s = state();
    s.homeAnswerResolved = false;
    const auto finish = [&s](bool answer) {
        s.homeAnswer = answer;
        s.homeAnswerResolved = true;
        return answer;
    };
    qor::UserDefaults& defaults = qor::UserDefaults::standard();
    const QByteArray stored = defaults.dataForKey(QORHomeFolderBookmarkDataKey);
    // Stored data that is missing is not handed to the resolver; it ends like a bookmark that
    // fails to resolve, with the held folder released.
    const auto resolved = stored.isEmpty() ? std::nullopt : qor::Bookmarks::resolve(stored);
    if (!resolved) {
        releaseGrantedHomeFolder(s);
        return finish(false);
    }
    // A stale bookmark still gave a usable path, so the work goes on with it. The stored one is
    // replaced only when a fresh one could be made; otherwise the old data stays for the next
    // start.
    if (resolved->isStale) {
        const QByteArray fresh = qor::Bookmarks::create(resolved->path);
        if (!fresh.isEmpty()) {
            defaults.setValue(QORHomeFolderBookmarkDataKey, fresh);
            defaults.synchronize();
        }
    }
    const QString resolvedPath = files::standardizePath(resolved->path);
    // If the same folder is already held with access started, it is kept as it is. Starting again
    // would add a start call that the single stop in releaseGrantedHomeFolder could not balance.
    // Both paths are standardized first so that two spellings of one folder match.
    if (s.grantedHomeFolder && s.grantedAccessStarted &&
        files::standardizePath(*s.grantedHomeFolder) == resolvedPath) {
        return finish(isReadableFolder(*s.grantedHomeFolder));
    }
    // The old folder has to be released before the new path overwrites it, since the stop call
    // needs the old path.
    releaseGrantedHomeFolder(s);
    s.grantedHomeFolder = resolved->path;
    // The folder stays held even if access cannot start. The flag is then false, so the result is
    // false and a later release makes no stop call.
    s.grantedAccessStarted = qor::Bookmarks::startAccessingSecurityScopedResource(resolved->path);
    return finish(s.grantedAccessStarted && isReadableFolder(resolved->path));
}

std::optional<QString> QORPermissionChecker::grantedHomeFolderURL() {
    return state().grantedHomeFolder;
}

// Without a granted folder this falls back to the home folder of the process, so callers always
// get one base to join relative paths to.
QString QORPermissionChecker::accessibleUserHomeDirectoryPath() {
    const auto granted = grantedHomeFolderURL();
    if (granted && !granted->isEmpty()) {
        return *granted;
    }
    return Environment::processHomeDirectory();
}

// Runs the block at once on the calling thread. It opens no access of its own:
// restoreStoredHomeFolderAccess has started it and keeps it open.
void QORPermissionChecker::performWithGrantedHomeFolderAccess(const std::function<void()>& block) {
    if (block) {
        block();
    }
}

// ----- Path helpers -----

bool QORPermissionChecker::shouldSkipPrivacyProtectedPath(const QString& path) {
    // The protected places exist only where the platform enforces privacy protection; elsewhere
    // the user's music and photo libraries are ordinary folders.
    if (path.isEmpty() || !Environment::enforcesPrivacyProtection()) {
        return false;
    }
    // Standardized on both sides so that different spellings of one path compare equal.
    const QString standardized = files::standardizePath(path);
    QString home = files::standardizePath(realUserHomeDirectoryPath());
    if (home.isEmpty()) {
        home = files::standardizePath(Environment::processHomeDirectory());
    }
    const QString music =
        files::standardizePath(files::appendingPathComponent(home, QStringLiteral("Music")));
    // Covers the folder itself and what lies in it: with home "/home/u", both "/home/u/Music" and
    // "/home/u/Music/a.mp3" are skipped, "/home/u/Musical" is not.
    if (files::isSameOrInside(standardized, music)) {
        return true;
    }
    static const QStringList protectedExtensions = {
        QStringLiteral("photoslibrary"), QStringLiteral("musiclibrary"), QStringLiteral("ituneslibrary"),
        QStringLiteral("photolibrary")};
    // Lower-cased first, so "Trip.PhotosLibrary" matches too. This rule holds wherever the library
    // lies, not just below the home folder.
    return protectedExtensions.contains(files::pathExtension(standardized).toLower());
}

std::optional<QString>
QORPermissionChecker::directoryURLInGrantedHomeWithRelativePath(const QString& relativePath) {
    if (shouldSkipPrivacyProtectedPath(relativePath)) {
        return std::nullopt;
    }
    const auto granted = grantedHomeFolderURL();
    const QString base = granted && !granted->isEmpty() ? *granted : Environment::processHomeDirectory();
    if (relativePath.isEmpty()) {
        return base;
    }
    return files::appendingPathComponent(base, relativePath);
}

quint64 QORPermissionChecker::directorySizeAtAccessibleRelativePath(const QString& relativePath) {
    // An empty path would name the home folder itself, so it is answered with 0 instead of
    // measuring the whole home.
    if (relativePath.isEmpty()) {
        return 0;
    }
    const QString path = files::appendingPathComponent(accessibleUserHomeDirectoryPath(), relativePath);
    if (shouldSkipPrivacyProtectedPath(path)) {
        return 0;
    }
    return fileSizeAtAccessiblePath(path);
}

// Rewrites a path inside the granted home so that it starts with the granted spelling. A path
// outside it, or any path while no home is granted, comes back unchanged; an empty or protected
// path gives none.
std::optional<QString> QORPermissionChecker::fileURLInGrantedHomeForPath(const QString& path,
                                                                         bool isDirectory) {
    Q_UNUSED(isDirectory);
    if (path.isEmpty() || shouldSkipPrivacyProtectedPath(path)) {
        return std::nullopt;
    }
    const auto granted = grantedHomeFolderURL();
    if (!granted || granted->isEmpty()) {
        return path;
    }
    const QString grantedPath = files::standardizePath(*granted);
    const QString standardized = files::standardizePath(path);
    if (standardized == grantedPath) {
        return *granted;
    }
    // The closing slash keeps neighbours apart: with "/home/u" granted, "/home/u/Docs" leaves the
    // remainder "Docs", while "/home/u2/Docs" does not match. The root already ends in a slash,
    // and adding one would give "//", which matches nothing.
    const QString prefix = grantedPath == QLatin1String("/") ? grantedPath : grantedPath + QLatin1Char('/');
    if (standardized.startsWith(prefix)) {
        const QString remainder = standardized.mid(prefix.size());
        return remainder.isEmpty() ? *granted : files::appendingPathComponent(*granted, remainder);
    }
    return path;
}

std::optional<QString> QORPermissionChecker::accessibleURLForPath(const QString& path, bool isDirectory) {
    Q_UNUSED(isDirectory);
    if (path.isEmpty() || shouldSkipPrivacyProtectedPath(path)) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> QORPermissionChecker::directoryURLForSizeAtPath(const QString& path) {
    return accessibleURLForPath(path, true);
}

bool QORPermissionChecker::URLExists(const std::optional<QString>& url, bool* isDirectory) {
    if (!url || url->isEmpty()) {
        return false;
    }
    // The item itself, as its resource values describe it: a link is not the folder it names.
    const auto status = files::status(*url, /*followLinks=*/false);
    // A missing item leaves isDirectory untouched, unlike accessibleItemExistsAtPath, so callers
    // should read it only after a true result.
    if (!status) {
        return false;
    }
    if (isDirectory != nullptr) {
        *isDirectory = status->isDirectory();
    }
    return true;
}

// Follows links, so a link whose target is gone does not exist here, although URLExists reports
// it. For a missing item isDirectory is set to false.
bool QORPermissionChecker::accessibleItemExistsAtPath(const QString& path, bool* isDirectory) {
    if (path.isEmpty()) {
        return false;
    }
    const auto status = files::status(path, /*followLinks=*/true);
    if (isDirectory != nullptr) {
        *isDirectory = status && status->isDirectory();
    }
    return status.has_value();
}

// None means an empty or protected path, or one that is no folder. A folder that exists but cannot
// be listed gives an empty list, so callers cannot tell it from one without visible entries.
std::optional<QStringList> QORPermissionChecker::directoryContentsAtAccessiblePath(const QString& path) {
    if (path.isEmpty() || shouldSkipPrivacyProtectedPath(path)) {
        return std::nullopt;
    }
    bool isDirectory = false;
    if (!accessibleItemExistsAtPath(path, &isDirectory) || !isDirectory) {
        return std::nullopt;
    }
    return files::listDirectory(path, /*skipHidden=*/true).value_or(QStringList());
}

quint64 QORPermissionChecker::fileSizeAtAccessiblePath(const QString& path) {
    return fileSizeAtAccessibleNativePath(QFile::encodeName(path));
}

quint64 QORPermissionChecker::fileSizeAtAccessibleNativePath(const QByteArray& path) {
    if (path.isEmpty() || shouldSkipPrivacyProtectedPath(QFile::decodeName(path))) {
        return 0;
    }
    // Links are not followed: a link to a folder counts with its own size, and its target is not
    // walked.
    const auto status = files::statusOfNativePath(path, /*followLinks=*/false);
    if (!status) {
        return 0;
    }
    if (!status->isDirectory()) {
        return status->size;
    }
    // The protection test goes along with the walk because the check above covers only the top
    // path; a photo library deeper down has to be left out too.
    return qor::FolderSizing::allocatedBytesBelow(files::Folder::openNativePath(path),
                                                  privacyProtectedEntryTest());
}

quint64 QORPermissionChecker::fileSizeOfAccessibleEntry(const files::Folder& folder,
                                                        const files::ListedEntry& entry) {
    // The decoded path serves the protection test only. The folder is opened below by its raw
    // name, with the device and inode from the listing, so a name that does not decode cleanly can
    // still be measured.
    const QString path = QFile::decodeName(folder.nativePath()) + QLatin1Char('/') + entry.decodedName();
    if (shouldSkipPrivacyProtectedPath(path)) {
        return 0;
    }
    if (!entry.isFolder()) {
        return entry.size;
    }
    return qor::FolderSizing::allocatedBytesBelow(folder.openChild(entry.name, entry.device, entry.inode),
                                                  privacyProtectedEntryTest());
}

std::function<bool(const qor::files::WalkEntry&)> QORPermissionChecker::privacyProtectedEntryTest() {
    // Protected entries can only exist where the platform enforces privacy protection; elsewhere
    // the walk does not decode a single path.
    if (!Environment::enforcesPrivacyProtection()) {
        return {};
    }
    // Runs for the entries of a walk and builds each one's path, so its cost grows with the size
    // of the folder.
    return [](const qor::files::WalkEntry& entry) { return shouldSkipPrivacyProtectedPath(entry.path()); };
}

std::optional<QVariantMap> QORPermissionChecker::dictionaryFromAccessiblePlistAtPath(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const auto value = qor::PropertyList::readFile(path);
    // A property list may have an array or a single value at its root; only a dictionary is
    // accepted, so callers can look up keys without checking the type.
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return value->toMap();
}

QImage QORPermissionChecker::workspaceIconForAccessiblePath(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    // Starts from the path as given, so a protected path, for which the mapping gives none, still
    // gets an icon.
    QString target = path;
    if (auto mapped = fileURLInGrantedHomeForPath(path, true)) {
        target = *mapped;
    } else if (auto mappedFile = fileURLInGrantedHomeForPath(path, false)) {
        target = *mappedFile;
    }
    return qor::Workspace::iconForFile(target);
}

void QORPermissionChecker::resetForTesting() {
    CheckerState& s = state();
    s = CheckerState{};
}
