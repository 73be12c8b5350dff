// The finders behind the rows of the clean-up scan: Library folders that are not the system's,
// the Trash, failed downloads, large files, installer packages, local snapshots, device backups.

#include "engine/access/QORPermissionChecker.h"
#include "engine/cleanup/CleanUpScanner.h"
#include "engine/sysinfo/FolderAccess.h"
#include "platform/environment/Environment.h"
#include "platform/files/BottomUpWalk.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Trash.h"
#include "platform/formatting/Formatting.h"
#include "platform/process/ToolRunner.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>

namespace qor {

namespace {

// The folders of ~/Library/Caches and ~/Library/Application Support that belong to the system,
// in lower case.
const QSet<QString>& systemCacheFolderNames() {
    // Looked up with the whole lower-cased name, so an entry containing a capital would never
    // match.
    static const QSet<QString> names = {QStringLiteral("cloudd"),
                                        QStringLiteral("cloudkit"),
                                        QStringLiteral("geoservices"),
                                        QStringLiteral("icloudmailagent"),
                                        QStringLiteral("appleaccount"),
                                        QStringLiteral("passd"),
                                        QStringLiteral("nsurlsessiond"),
                                        QStringLiteral("gamekit"),
                                        QStringLiteral("itunes"),
                                        QStringLiteral("appstore"),
                                        QStringLiteral("applemediaservices"),
                                        QStringLiteral("amsaccountsd"),
                                        QStringLiteral("cfprefsd"),
                                        QStringLiteral("knowledge-agent"),
                                        QStringLiteral("parsecd")};
    return names;
}

const QSet<QString>& systemApplicationSupportFolderNames() {
    // The entry "mobilesync" also keeps device backups out of the Application Support rows.
    // iosBackupItemsWithGeneration gives them rows of their own, and without the entry their bytes
    // would show up twice.
    static const QSet<QString> names = {
        QStringLiteral("mobilesync"),       QStringLiteral("addressbook"),
        QStringLiteral("callhistorydb"),    QStringLiteral("facetime"),
        QStringLiteral("icloud"),           QStringLiteral("knowledge"),
        QStringLiteral("syncservices"),     QStringLiteral("networkserviceproxy"),
        QStringLiteral("fileprovider"),     QStringLiteral("clouddocs"),
        QStringLiteral("identityservices"), QStringLiteral("coredata"),
        QStringLiteral("assistant"),        QStringLiteral("calendarsync"),
        QStringLiteral("spotlight"),        QStringLiteral("dock")};
    return names;
}

// Starts from the accessible home, whereas the large-file search starts from
// Environment::realHomeDirectory(); the two need not be spelt alike.
QString inHome(const QString& relativePath) {
    return files::appendingPathComponent(QORPermissionChecker::accessibleUserHomeDirectoryPath(),
                                         relativePath);
}

// The program's own folder of Application Support: its activity history and report metrics,
// which nothing could rebuild. Known by device and inode, since the scan lists the accessible
// home and the program keeps the folder in the process home, so the two paths may be spelt
// differently or lead through links. nullopt when it does not exist.
std::optional<FileStatus> programsOwnFolder() {
    return files::status(Environment::applicationSupportFolder(), /*followLinks=*/true);
}

// The decimal number at the start of the text (blanks before it allowed), 0 when there is none.
// Digits past the 18th are ignored, so the number always fits.
qint64 leadingInteger(QStringView text) {
    const QStringView trimmed = text.trimmed();
    const qsizetype signLength = trimmed.startsWith(u'-') || trimmed.startsWith(u'+') ? 1 : 0;
    qsizetype end = signLength;
    // Eighteen digits reach at most 999,999,999,999,999,999, below the limit of qint64. The sign
    // is not counted among them.
    while (end < trimmed.size() && end - signLength < 18 && trimmed[end].isDigit()) {
        ++end;
    }
    // Blank-padded text such as "   12 x" gives 12 and "-3" gives -3. With no digits the piece is
    // empty or a lone sign, which toLongLong turns into 0.
    return trimmed.first(end).toLongLong();
}

// The first line of a tool's output, at most 63 characters of it.
QString firstLine(const QByteArray& output) {
    // Without a newline the whole output is the line. The cut to 63 is made on the bytes, before
    // they are decoded.
    const qsizetype newline = output.indexOf('\n');
    return QString::fromUtf8(output.left(newline < 0 ? output.size() : newline).left(63));
}

// The paths of a NUL-separated listing: every NUL-ended piece that is not empty, its bytes
// exactly as printed (a name that is not UTF-8 included).
QList<QByteArray> nulSeparatedPaths(const QByteArray& output, const std::function<bool()>& cancelled) {
    QList<QByteArray> paths;
    qsizetype start = 0;
    // Only a NUL closes a piece, so text after the last one is dropped as incomplete: "a", NUL,
    // NUL, "b", NUL, "c" gives "a" and "b".
    for (qsizetype end = output.indexOf('\0'); end >= 0; start = end + 1, end = output.indexOf('\0', start)) {
        // Cancelling returns the paths gathered so far, so callers must check for it themselves
        // before treating the list as complete.
        if (cancelled()) {
            break;
        }
        if (end > start) {
            paths << output.sliced(start, end - start);
        }
    }
    return paths;
}

} // namespace

// ----- Library folders -----

bool CleanUpScanner::isExcludedAppleLibraryFolderName(const QString& name) {
    // A nameless folder counts as excluded, so it can never become a row.
    if (name.isEmpty()) {
        return true;
    }
    const QString lower = name.toLower();
    // The first test finds the text anywhere, as in "group.com.apple.notes". The last is a bare
    // prefix, so "AppleTools" is left out too, whoever made it.
    return lower.contains(QLatin1String("com.apple.")) || lower.startsWith(QLatin1String("com.apple")) ||
           lower.startsWith(QLatin1String("apple"));
}

bool CleanUpScanner::isExcludedAppleCacheFolder(const QString& name) {
    // The name rules work on parts of a name, the set on whole names: "GameKit" is excluded
    // through the set, "GameKit Tools" is not.
    return isExcludedAppleLibraryFolderName(name) || systemCacheFolderNames().contains(name.toLower());
}

bool CleanUpScanner::isExcludedAppleApplicationSupportFolder(const QString& name) {
    return isExcludedAppleLibraryFolderName(name) ||
           systemApplicationSupportFolderNames().contains(name.toLower());
}

// Lists the folders directly under root, drops hidden, excluded and own ones, sizes the rest and
// returns them through sortBySize. The exclusion test is passed in, so caches and Application
// Support share this walk. After a cancellation the result holds only the folders sized until
// then.
QList<QORCleanUpItem> CleanUpScanner::thirdPartyLibraryFolderItemsUnderRoot(
    const QString& root, const QString& namePrefix,
    const std::function<bool(const QString&)>& isExcludedFolderName, quint64 generation) {
    QList<QORCleanUpItem> rows;
    // Looked up once, before the loop, as it is the same for all entries.
    const std::optional<FileStatus> ownFolder = programsOwnFolder();
    // Appending an empty component is meant to leave a separator at the end. The raw entry name is
    // joined on directly below, so without that separator each path would be wrong.
    const QByteArray rootBytes = QFile::encodeName(files::appendingPathComponent(root, QString()));
    for (const files::ListedEntry& entry : folders_.listedEntriesAtPath(root)) {
        // Asked before each entry, because sizing a folder tree can take long.
        if (isCancelled(generation)) {
            break;
        }
        const QString name = entry.decodedName();
        if (entry.name.startsWith('.') || isExcludedFolderName(name)) {
            continue;
        }
        // The row's path is the listed name's bytes; its text only shows them.
        const QByteArray path = rootBytes + entry.name;
        // Links are followed, so a link to a folder is judged by its target. This also lets the
        // comparison below recognise the program's own folder when a link leads to it.
        const std::optional<FileStatus> folder = files::statusOfNativePath(path, /*followLinks=*/true);
        if (!folder || !folder->isDirectory() || files::isSameItem(folder, ownFolder)) {
            continue;
        }
        // A folder measured at 0 bytes gets no row, since removing it would free nothing.
        if (const quint64 bytes = diskUsageAtRawPath(path); bytes > 0) {
            QORCleanUpItem row{QStringLiteral("%1. %2").arg(namePrefix, name), QString(),
                               QFile::decodeName(path), bytes, true};
            // A name that is not valid text in the file name encoding may not survive decoding,
            // and the decoded path would then miss the folder. The bytes still name it exactly.
            row.rawPath = path;
            rows << row;
        }
    }
    sortBySize(rows);
    return rows;
}

QList<QORCleanUpItem> CleanUpScanner::thirdPartyCacheItemsUnderCachesRoot(const QString& root,
                                                                          quint64 generation) {
    // The prefix becomes part of the row's title: a folder "Foo" is shown as "Caches. Foo".
    return thirdPartyLibraryFolderItemsUnderRoot(root, QStringLiteral("Caches"), &isExcludedAppleCacheFolder,
                                                 generation);
}

QList<QORCleanUpItem> CleanUpScanner::thirdPartyApplicationSupportItemsUnderRoot(const QString& root,
                                                                                 quint64 generation) {
    return thirdPartyLibraryFolderItemsUnderRoot(root, QStringLiteral("Application Support"),
                                                 &isExcludedAppleApplicationSupportFolder, generation);
}

// ----- Trash and downloads -----

quint64 CleanUpScanner::trashItemCountAndBytes(quint64* bytes) {
    const QString trash = files::userTrashFolder();
    // A null pointer skips the measuring altogether, which makes asking for the count alone
    // cheaper.
    if (bytes != nullptr) {
        *bytes = diskUsageAtPath(trash);
    }
    const auto entries = QORPermissionChecker::directoryContentsAtAccessiblePath(trash);
    return entries ? static_cast<quint64>(entries->size()) : 0;
}

QList<QORCleanUpItem> CleanUpScanner::failedDownloadItemsWithGeneration(quint64 generation) {
    const QString folder = inHome(QStringLiteral("Downloads"));
    QList<QORCleanUpItem> rows;
    const auto names = QORPermissionChecker::directoryContentsAtAccessiblePath(folder);
    for (const QString& name : names.value_or(QStringList())) {
        if (isCancelled(generation)) {
            break;
        }
        const QString path = files::appendingPathComponent(folder, name);
        // The extension alone marks a download as failed: "film.mp4.download" qualifies,
        // "film.mp4" does not.
        if (!QORPermissionChecker::accessibleItemExistsAtPath(path, nullptr) ||
            files::pathExtension(path) != QLatin1String("download")) {
            continue;
        }
        // Unlike the Library folders, an item of 0 bytes still gets its row.
        rows << QORCleanUpItem{name, folders_.shortenHomePath(path), path, diskUsageAtPath(path), true};
    }
    sortBySize(rows);
    return rows;
}

// ----- Local snapshots -----

quint64 CleanUpScanner::localSnapshotBytes() {
    const std::optional<QString> tmutil = ToolLocator::locate(QStringLiteral("/usr/bin/tmutil"));
    const std::optional<QString> wc = ToolLocator::locate(QStringLiteral("/usr/bin/wc"));
    // Both tools are needed for the pipe; where either is absent the answer is 0, the same as for
    // no snapshots.
    if (!tmutil || !wc) {
        return 0;
    }
    // A shell is needed for the pipe and the redirection, and the located paths are quoted because
    // the shell would split one that contains a space.
    const QString command = ToolRunner::quotedForShell(*tmutil) +
                            QStringLiteral(" listlocalsnapshots / 2>/dev/null | ") +
                            ToolRunner::quotedForShell(*wc) + QStringLiteral(" -l");
    const ToolResult result = ToolRunner::runShellCommand(command);
    // Only the start is checked. The status of a pipe is by default that of its last command, so a
    // failing tmutil would not show in it; it shows as a count without lines instead.
    if (!result.started) {
        return 0;
    }
    const qint64 count = leadingInteger(firstLine(result.standardOutput));
    // Shifting by 31 multiplies by 2,147,483,648, so a count of 3 gives 6,442,450,944 bytes. Zero
    // and negative counts are caught first, because a negative number cast to unsigned would
    // become enormous.
    return count <= 0 ? 0 : static_cast<quint64>(count) << 31;
}

// ----- Large files -----

// The folders the large-file search leaves out: ~/Library, and the folders of the home outside it
// whose files another row already counts, so that no file is counted twice: caches kept outside
// ~/Library (Linux's ~/.cache) and the Trash, which its own row sizes whole.
namespace {

QStringList foldersLeftOutOfTheLargeFileSearch(const QString& home) {
    const QString library = files::appendingPathComponent(home, QStringLiteral("Library"));
    QStringList folders;
    for (const QString& folder : {Environment::cachesFolder(home), files::userTrashFolder()}) {
        // A folder equal to the home must not be listed, as pruning it would end the whole search.
        // One outside the home is never reached, and one inside ~/Library is covered by the entry
        // added last. So "/home/u/.cache" is listed, while "/Users/u/Library/Caches" is not.
        if (folder != home && files::isSameOrInside(folder, home) &&
            !files::isSameOrInside(folder, library)) {
            folders << folder;
        }
    }
    return folders << library;
}

} // namespace

// Lets find preselect regular files by size and returns their paths as raw bytes. An empty list
// can mean no match, no home folder, a failed run or a cancelled scan.
QList<QByteArray> CleanUpScanner::largeFilePathsOverBytes(quint64 thresholdBytes, quint64 generation) {
    const QString home = Environment::realHomeDirectory();
    if (home.isEmpty()) {
        return {};
    }
    // Rounded down so that the coarse filter does not lose files the exact check would accept: a
    // threshold of 2.5 MiB asks for "+2M", and a file of 2.7 MiB still comes through. The minimum
    // of 1 keeps a small threshold from turning into "+0M".
    const quint64 megabytes = std::max<quint64>(1, thresholdBytes / 1048576);
    ToolRequest request;
    request.program = QStringLiteral("/usr/bin/find");
    request.arguments = QStringList{home};
    for (const QString& folder : foldersLeftOutOfTheLargeFileSearch(home)) {
        // Each folder adds "-path F -prune -o": find does not descend into a match, and the tests
        // after the last "-o" are tried only on paths that matched none of these folders.
        request.arguments << QStringLiteral("-path") << folder << QStringLiteral("-prune")
                          << QStringLiteral("-o");
    }
    // The explicit -print0 belongs to this last branch only; without any action of its own, find
    // would print the pruned folders as well. Ending paths with NUL keeps a name that contains a
    // newline in one piece.
    request.arguments << QStringLiteral("-type") << QStringLiteral("f") << QStringLiteral("-size")
                      << QStringLiteral("+%1M").arg(megabytes) << QStringLiteral("-print0");
    const ToolResult result = ToolRunner::run(request);
    // Output of a run that did not succeed is discarded whole, even if some paths had already been
    // printed.
    if (!result.succeeded()) {
        return {};
    }
    return nulSeparatedPaths(result.standardOutput, [&] { return isCancelled(generation); });
}

QList<QORCleanUpItem> CleanUpScanner::scanLargeFilesOverBytes(quint64 thresholdBytes, quint64 generation) {
    QList<QORCleanUpItem> rows;
    for (const QByteArray& path : largeFilePathsOverBytes(thresholdBytes, generation)) {
        if (isCancelled(generation)) {
            break;
        }
        // The exact threshold is applied here, to the size the row will show. The search worked in
        // whole megabytes, and a file may have changed since.
        if (const quint64 bytes = diskUsageAtRawPath(path); bytes >= thresholdBytes) {
            // The row's path is the printed bytes; its text only shows them.
            const QString text = QFile::decodeName(path);
            QORCleanUpItem row{files::lastPathComponent(text), folders_.shortenHomePath(text), text, bytes,
                               true};
            row.rawPath = path;
            rows << row;
        }
    }
    sortBySize(rows);
    return rows;
}

// ----- Installer packages -----

const QString& CleanUpScanner::installerPackageQuery() {
    // The text also serves as a key: MetadataSearch::kindOfQueryText must recognise it. If an edit
    // here leaves it without a known kind, createScopedQuery returns nothing and the package total
    // silently becomes 0.
    static const QString query =
        QStringLiteral("(kMDItemContentType == 'com.apple.installer-package' || kMDItemFSName == '*.dmg' || "
                       "kMDItemFSName == '*.pkg')");
    return query;
}

quint64 CleanUpScanner::installerPackageBytesInDownloads(quint64 generation) {
    Q_UNUSED(generation);
    // The search stops at 100 results, so with more packages than that in Downloads the total
    // covers only part of them.
    return mdQueryTotalSize(installerPackageQuery(), inHome(QStringLiteral("Downloads")), 100);
}

std::optional<MetadataQuery> CleanUpScanner::createScopedQuery(const QString& queryString,
                                                               const QString& scopePath) {
    const std::optional<MetadataQueryKind> kind = MetadataSearch::kindOfQueryText(queryString);
    if (!kind) {
        return std::nullopt;
    }
    MetadataQuery query;
    query.kind = *kind;
    // With an empty path the scopes keep their default instead of receiving an empty entry.
    if (!scopePath.isEmpty()) {
        query.scopes = {scopePath};
    }
    // Only the size is requested, because mdQueryTotalSize reads nothing else from the results.
    query.attributes = MetadataAttribute::FileSize;
    return query;
}

quint64 CleanUpScanner::mdQueryTotalSize(const QString& queryString, const QString& scopePath,
                                         qsizetype maxResults) {
    std::optional<MetadataQuery> query = createScopedQuery(queryString, scopePath);
    if (!query) {
        return 0;
    }
    // A negative maximum is raised to 0, so the search never receives a negative limit.
    query->limit = std::max<qsizetype>(0, maxResults);
    quint64 total = 0;
    for (const MetadataItem& item : MetadataSearch::search(*query)) {
        // An unknown or negative size counts as 0. Without the lower bound, a size of -1 would be
        // cast to 18,446,744,073,709,551,615 and ruin the sum.
        total += static_cast<quint64>(std::max<qint64>(0, item.fileSize.value_or(0)));
    }
    return total;
}

// ----- Device backups -----

QList<QORCleanUpItem> CleanUpScanner::iosBackupItemsWithGeneration(quint64 generation) {
    Q_UNUSED(generation);
    const QString root = inHome(QStringLiteral("Library/Application Support/MobileSync/Backup"));
    QList<QORCleanUpItem> rows;
    for (const QString& name : folders_.directoryEntriesAtPath(root)) {
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString folder = files::appendingPathComponent(root, name);
        const QString infoPath = files::appendingPathComponent(folder, QStringLiteral("Info.plist"));
        const QString manifestPath = files::appendingPathComponent(folder, QStringLiteral("Manifest.plist"));
        const auto info = QORPermissionChecker::dictionaryFromAccessiblePlistAtPath(infoPath);
        const auto manifest = QORPermissionChecker::dictionaryFromAccessiblePlistAtPath(manifestPath);
        QString reference;
        // Info.plist is preferred whenever it can be read. Manifest.plist counts only with a
        // "Lockdown" entry, the place the device name is then taken from. A folder with neither is
        // not shown as a backup. The chosen file later supplies the date too.
        if (info) {
            reference = infoPath;
        } else if (manifest && manifest->contains(QStringLiteral("Lockdown"))) {
            reference = manifestPath;
        } else {
            continue;
        }
        if (const quint64 bytes = diskUsageAtPath(folder); bytes > 0) {
            rows << QORCleanUpItem{iosBackupDisplayNameWithInfoDict(info, manifest, reference), name, folder,
                                   bytes, true};
        }
    }
    return rows;
}

QString CleanUpScanner::iosBackupDisplayNameWithInfoDict(const std::optional<QVariantMap>& info,
                                                         const std::optional<QVariantMap>& manifest,
                                                         const QString& referencePlistPath) {
    QVariant deviceName;
    // A readable Info.plist settles the matter: if it lacks "Device Name", the manifest is not
    // consulted and the label is "Unknown".
    if (info) {
        deviceName = info->value(QStringLiteral("Device Name"));
    } else if (manifest) {
        deviceName = manifest->value(QStringLiteral("Lockdown")).toMap().value(QStringLiteral("DeviceName"));
    }
    // Only a real string is accepted; a number or another type would otherwise be converted and
    // shown as a name. A missing value ends up empty in the same way.
    const QString name = deviceName.typeId() == QMetaType::QString ? deviceName.toString() : QString();
    if (name.isEmpty()) {
        return QStringLiteral("Unknown");
    }
    const QString date = backupDateLabelForPlistAtPath(referencePlistPath);
    // Gives "Tablet (2024-03-05 09:30)", or just "Tablet" when the date is unavailable.
    return date.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, date);
}

// The label is the modification time of the property list file, not a date stored inside it. An
// empty result tells the caller to leave the brackets out.
QString CleanUpScanner::backupDateLabelForPlistAtPath(const QString& path) {
    const std::optional<FileStatus> status = files::status(path, /*followLinks=*/true);
    if (!status || !status->modificationDate.isValid()) {
        return QString();
    }
    return format::fixedLocaleDatePattern(status->modificationDate, QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace qor
