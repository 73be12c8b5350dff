// The six actions behind the automatic clean-up rules and the two steps they share: age-based
// removal from one folder and whitelist-aware permanent removal of one item. Every action runs
// on the manager's work queue, works only on fixed folders of the home (and the Trash) and their
// top-level entries, and passes over an item that fails.

#include "engine/access/QORPermissionChecker.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "platform/environment/Environment.h"
#include "platform/files/BottomUpWalk.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Removal.h"
#include "platform/files/SafeMove.h"
#include "platform/files/Trash.h"

#include <algorithm>

namespace files = qor::files;
using qor::Environment;

namespace {

// These limits belong to executeRule: a rule definition carries no number, and its schedule label
// changes nothing here.
constexpr quint64 kDownloadsDays = 30;
constexpr quint64 kApplicationLogsDays = 7;
constexpr quint64 kBackupsKept = 2;
constexpr qint64 kSecondsPerDay = 24 * 60 * 60;
// More days than any file date can lie in the past: nothing is older.
constexpr quint64 kMaxAgeDays = 10'000'000;
constexpr int kMaxNameSuffix = 999;

// Stored with its tilde and expanded on each run, so the archive follows the home folder that
// expandedPath yields at that moment.
const QString kArchiveFolder = QStringLiteral("~/Pictures/Screenshots Archive");

// Adds to what is already there instead of setting it, so one pair of counters can run through
// several rules and come out as their sum.
void addTo(quint64* counter, quint64 amount) {
    if (counter != nullptr) {
        *counter += amount;
    }
}

// The date an entry is judged by: its own modification date (a link's own, as the link is what
// a removal takes away).
std::optional<QDateTime> modificationDateOf(const QString& path) {
    const auto status = files::status(path, /*followLinks=*/false);
    // An invalid date is reported like a missing item, which leaves the choice of a substitute to
    // the caller; trimIOSBackupsKeeping takes distantPast().
    if (!status || !status->modificationDate.isValid()) {
        return std::nullopt;
    }
    return status->modificationDate;
}

bool isScreenshotName(const QString& name) {
    // Both tests ignore case and both must hold: "Screen Shot 1.PNG" and "my-screenshot.jpeg"
    // match, while "Screenshot.pdf" fails on its ending and "photo.png" on its words.
    const QString lower = name.toLower();
    const bool image = lower.endsWith(QLatin1String(".png")) || lower.endsWith(QLatin1String(".jpg")) ||
                       lower.endsWith(QLatin1String(".jpeg"));
    return image &&
           (lower.contains(QLatin1String("screen shot")) || lower.contains(QLatin1String("screenshot")));
}

bool isExistingFolder(const QString& path) {
    bool isDirectory = false;
    return QORPermissionChecker::accessibleItemExistsAtPath(path, &isDirectory) && isDirectory;
}

// A folder itself, never a link to one (a link in the backups folder is no backup).
bool isRealFolder(const QString& path) {
    const auto status = files::status(path, /*followLinks=*/false);
    return status && status->isDirectory();
}

// Moves the screenshot into the archive: renamed where both lie on one file system, else copied
// there and then removed.
bool moveScreenshot(const QString& path, const QString& destination) {
    const auto item = files::status(path, /*followLinks=*/false);
    // The archive's status follows links, because a move into a linked archive ends on the file
    // system of the link's target. The item's status does not, because a link is moved as itself.
    const auto archive = files::status(destination.left(destination.lastIndexOf(QLatin1Char('/'))), true);
    // Only a regular file known to lie on another device is copied. A link, a folder, or an item
    // or archive whose status cannot be read goes to the plain move, whose result then decides.
    if (item && archive && item->isRegularFile() && item->device != archive->device) {
        return files::moveFileByCopying(path, destination);
    }
    return files::moveItemWithoutReplacing(path, destination);
}

// The date of a backup whose date cannot be read: older than any real one.
QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

struct BackupRecord {
    QString path;
    QDateTime date;
};

} // namespace

// Turns a rule's type into its action and fixed limit. It does not look at rule.enabled, so the
// caller must pass enabled rules only. A type without a case does nothing and returns false, so it
// never counts as a rule that did something.
bool QORAutoCleanManager::executeRule(const QORAutoCleanRuleDefinition& rule, quint64* bytesRemoved,
                                      quint64* filesRemoved) {
    switch (rule.ruleType) {
    case QORAutoCleanRuleTypeDownloads:
        return cleanDownloadsOlderThanDays(kDownloadsDays, bytesRemoved, filesRemoved);
    case QORAutoCleanRuleTypeTrash:
        return emptyTrashBytesRemoved(bytesRemoved, filesRemoved);
    case QORAutoCleanRuleTypeScreenshots:
        return archiveScreenshotsBytesRemoved(bytesRemoved, filesRemoved);
    case QORAutoCleanRuleTypeBrowserCaches:
        return cleanBrowserCachesBytesRemoved(bytesRemoved, filesRemoved);
    case QORAutoCleanRuleTypeApplicationLogs:
        return cleanApplicationLogsOlderThanDays(kApplicationLogsDays, bytesRemoved, filesRemoved);
    case QORAutoCleanRuleTypeIOSBackups:
        return trimIOSBackupsKeeping(kBackupsKept, bytesRemoved, filesRemoved);
    default:
        return false;
    }
}

bool QORAutoCleanManager::cleanDownloadsOlderThanDays(quint64 days, quint64* bytesRemoved,
                                                      quint64* filesRemoved) {
    return removeFilesInDirectory(expandedPath(QStringLiteral("~/Downloads")), days, bytesRemoved,
                                  filesRemoved);
}

bool QORAutoCleanManager::cleanApplicationLogsOlderThanDays(quint64 days, quint64* bytesRemoved,
                                                            quint64* filesRemoved) {
    return removeFilesInDirectory(expandedPath(QStringLiteral("~/Library/Logs")), days, bytesRemoved,
                                  filesRemoved);
}

// There is no age test: each entry that passes the filters of the shared step goes, however
// recently it was put in the Trash.
bool QORAutoCleanManager::emptyTrashBytesRemoved(quint64* bytesRemoved, quint64* filesRemoved) {
    return removeEntriesOfFolder(
        files::userTrashFolder(),
        [](const files::ListedEntry& entry, const QString&) { return entry.name != ".DS_Store"; },
        bytesRemoved, filesRemoved);
}

// Collects screenshots lying directly in three folders and moves them into one archive. The
// counter named filesRemoved counts the moves, and bytesRemoved stays as it was.
bool QORAutoCleanManager::archiveScreenshotsBytesRemoved(quint64* bytesRemoved, quint64* filesRemoved) {
    Q_UNUSED(bytesRemoved); // moving frees nothing
    const QString archive = expandedPath(kArchiveFolder);
    // Created before any move, since a move needs its target folder, and so also when no
    // screenshot turns up. The archive lies in ~/Pictures, one of the sources, and its name
    // contains "screenshot", but it has no image ending, so isScreenshotName keeps it from being
    // moved into itself.
    files::createDirectoryWithIntermediates(archive);
    bool movedAny = false;
    for (const QString& source :
         {QStringLiteral("~/Desktop"), QStringLiteral("~/Downloads"), QStringLiteral("~/Pictures")}) {
        const QString folder = expandedPath(source);
        const auto names = QORPermissionChecker::directoryContentsAtAccessiblePath(folder);
        // A source that cannot be listed reads as empty, and the loop goes on with the next one.
        for (const QString& name : names.value_or(QStringList())) {
            const QString path = files::appendingPathComponent(folder, name);
            if (!isScreenshotName(name) || touchesWhitelistedPath(path)) {
                continue;
            }
            // Chosen anew just before each move so that earlier moves of the same run are seen:
            // "Screenshot.png" from the Desktop keeps its name, and one of the same name from
            // Downloads becomes "Screenshot 1.png".
            const QString destination = uniquePathForPath(files::appendingPathComponent(archive, name));
            if (moveScreenshot(path, destination)) {
                addTo(filesRemoved, 1);
                movedAny = true;
            }
        }
    }
    return movedAny;
}

bool QORAutoCleanManager::cleanBrowserCachesBytesRemoved(quint64* bytesRemoved, quint64* filesRemoved) {
    // Below the user's caches folder, which the platform names (~/Library/Caches on macOS).
    static const QStringList caches = {QStringLiteral("com.apple.Safari"), QStringLiteral("Google/Chrome"),
                                       QStringLiteral("Firefox"), QStringLiteral("org.mozilla.firefox")};
    const QString cachesFolder = Environment::cachesFolder(expandedPath(QStringLiteral("~")));
    if (cachesFolder.isEmpty()) {
        return false;
    }
    bool removedAny = false;
    for (const QString& cache : caches) {
        const QString path = files::appendingPathComponent(cachesFolder, cache);
        if (!isWhitelistedPath(path)) {
            // The compound assignment evaluates its right side each time. Written with ||, the
            // loop would stop removing after the first cache that went.
            removedAny |= removeItemAtPath(path, bytesRemoved, filesRemoved);
        }
    }
    return removedAny;
}

// Sorts the backup folders newest first and removes those from position keep onwards. With keep =
// 2 and four backups, positions 2 and 3 go; with keep = 0 all of them are candidates.
bool QORAutoCleanManager::trimIOSBackupsKeeping(quint64 keep, quint64* bytesRemoved, quint64* filesRemoved) {
    const QString folder = expandedPath(QStringLiteral("~/Library/Application Support/MobileSync/Backup"));
    if (!isExistingFolder(folder)) {
        return false;
    }
    const auto names = QORPermissionChecker::directoryContentsAtAccessiblePath(folder);
    if (!names) {
        return false;
    }
    std::vector<BackupRecord> backups;
    for (const QString& name : *names) {
        const QString path = files::appendingPathComponent(folder, name);
        if (isRealFolder(path)) {
            // A backup without a readable date sorts last and is therefore among the first to go.
            backups.push_back({path, modificationDateOf(path).value_or(distantPast())});
        }
    }
    // Exactly keep backups is still nothing to trim.
    if (backups.size() <= keep) {
        return false;
    }
    // The stable sort leaves backups of equal date in listing order, so the listing decides which
    // of them is kept.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const BackupRecord& a, const BackupRecord& b) { return a.date > b.date; });
    bool removedAny = false;
    for (size_t i = size_t(keep); i < backups.size(); ++i) {
        // Whitelisted backups are refused inside this call. One among the newest uses up a kept
        // place; an older one stays in addition to the kept ones.
        removedAny |= removeItemAtPath(backups[i].path, bytesRemoved, filesRemoved);
    }
    return removedAny;
}

bool QORAutoCleanManager::removeFilesInDirectory(const QString& folder, quint64 days, quint64* bytesRemoved,
                                                 quint64* filesRemoved) {
    if (!isExistingFolder(folder)) {
        return false;
    }
    // Checked before the multiplication below: at the limit it gives 10,000,000 * 86,400 =
    // 864,000,000,000 seconds, far inside qint64, whereas an unchecked day count could overflow.
    if (days > kMaxAgeDays) {
        return false;
    }
    // For 30 days this lies 2,592,000 seconds back: a run at noon on 31 March (UTC) gives noon on
    // 1 March.
    const QDateTime cutOff = Environment::now().addSecs(-qint64(days) * kSecondsPerDay);
    // Judged by the entry's own date (a link's own, as the link is what a removal takes away).
    return removeEntriesOfFolder(
        folder,
        [&](const files::ListedEntry& entry, const QString&) {
            // Strictly earlier, so an entry dated exactly at the cut-off stays. A folder is judged
            // by its own date, which moves when entries directly inside it come or go, not when a
            // file in it is rewritten.
            return entry.modificationTime.toDateTime() < cutOff;
        },
        bytesRemoved, filesRemoved);
}

// Shared by the Trash and the age-based rules. The first callback decides on an entry and measures
// it, the second records it; both use the local variables here, so they must run in turn for one
// entry at a time.
bool QORAutoCleanManager::removeEntriesOfFolder(
    const QString& folder, const std::function<bool(const files::ListedEntry&, const QString&)>& wanted,
    quint64* bytesRemoved, quint64* filesRemoved) {
    if (QORPermissionChecker::shouldSkipPrivacyProtectedPath(folder)) {
        return false;
    }
    // Carries the measure of the entry just picked over to the callback that counts it.
    quint64 size = 0;
    bool removedAny = false;
    files::removeEntriesOfFolder(
        folder,
        [&](const files::Folder& opened, const files::ListedEntry& entry) {
            // Hidden entries are never seen, as in every listing of the rules.
            const QString path = files::appendingPathComponent(folder, entry.decodedName());
            // The name test comes first because it costs least and spares hidden entries the other
            // checks. A symbolic link must also pass the existence check on its path; other types
            // skip that check.
            if (entry.name.startsWith('.') || !wanted(entry, path) || touchesWhitelistedPath(path) ||
                (entry.type == qor::FileType::SymbolicLink &&
                 !QORPermissionChecker::accessibleItemExistsAtPath(path, nullptr))) {
                return false;
            }
            size = QORPermissionChecker::fileSizeOfAccessibleEntry(opened, entry);
            return true;
        },
        [&](const files::ListedEntry&) {
            // Totals grow here and not when the entry is picked, so picking alone adds nothing.
            addTo(bytesRemoved, size);
            addTo(filesRemoved, 1);
            removedAny = true;
        });
    return removedAny;
}

bool QORAutoCleanManager::removeItemAtPath(const QString& path, quint64* bytesRemoved,
                                           quint64* filesRemoved) {
    // Tested on both sides: the item may be whitelisted, or it may be a folder that holds a
    // whitelisted path and would take it along.
    if (touchesWhitelistedPath(path)) {
        return false;
    }
    if (!QORPermissionChecker::accessibleItemExistsAtPath(path, nullptr)) {
        return false;
    }
    // Measured while the item still exists, but added only after the removal has succeeded.
    const quint64 size = fileSizeAtPath(path);
    if (!files::removeItemPermanently(path)) {
        return false;
    }
    addTo(bytesRemoved, size);
    addTo(filesRemoved, 1);
    return true;
}

QString QORAutoCleanManager::uniquePathForPath(const QString& path) {
    // A name counts as taken whenever anything stands there, a dangling link included.
    const auto taken = [](const QString& candidate) { return files::status(candidate).has_value(); };
    if (!taken(path)) {
        return path;
    }
    const QString name = files::lastPathComponent(path);
    // Keeps the trailing slash, so a candidate is the plain joining of folder and name:
    // "/a/Shot.png" splits into "/a/", "Shot" and "png".
    const QString folder = path.left(path.size() - name.size());
    const QString extension = files::pathExtension(name);
    const QString base = files::deletingPathExtension(name);
    for (int n = 1; n <= kMaxNameSuffix; ++n) {
        const QString number = QString::number(n);
        // A name without an extension gets no trailing dot: "Shot" becomes "Shot 1". Passing all
        // parts to one arg() call matters, because it substitutes in a single pass; with chained
        // calls, a "%2" inside the file's own name would be replaced too.
        const QString candidateName = extension.isEmpty()
                                          ? QStringLiteral("%1 %2").arg(base, number)
                                          : QStringLiteral("%1 %2.%3").arg(base, number, extension);
        const QString candidate = folder + candidateName;
        if (!taken(candidate)) {
            return candidate;
        }
    }
    return path;
}

quint64 QORAutoCleanManager::fileSizeAtPath(const QString& path) {
    return QORPermissionChecker::fileSizeAtAccessiblePath(path);
}
