/*
 * Works out where the items in the user's Trash came from, and separately measures a fixed set of
 * home folders. The Trash scan turns the .DS_Store into a list of candidate paths, then asks for
 * each item's location in order: its extended attributes, the candidate list, and last the
 * platform's own record. One set of used paths runs through the whole scan, so a candidate given
 * to one item is not given to another. The folder scan works on the background queue and delivers
 * its result on the main queue.
 */
#include "engine/utilities/TrashSources.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/MachineFacts.h"
#include "engine/utilities/DefaultApplications.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/environment/Environment.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Quarantine.h"
#include "platform/files/Trash.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/PropertyList.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace qor {

namespace {

const QByteArray kBud1Signature = QByteArrayLiteral("Bud1");
const QByteArray kNameRecordMarker = QByteArrayLiteral("ptbNustr");
constexpr qsizetype kLengthFieldSearchWindow = 1024;

const QString kUnknown = QStringLiteral("Unknown");

// A length field as the store writes it before a name: three zero bytes, a length of 1 to 255,
// and a first character whose high byte is zero.
bool isLengthFieldAt(const QByteArray& data, qsizetype p) {
    // The bounds test must come first, because p + 4 is the highest index read. The bytes 00 00 00
    // 05 00 match; 00 00 01 05 00, a length above 255, does not.
    return p + 4 < data.size() && data.at(p) == 0 && data.at(p + 1) == 0 && data.at(p + 2) == 0 &&
           data.at(p + 3) != 0 && data.at(p + 4) == 0;
}

// The name and folder of the record whose "ptbN" marker is at m, joined; "" when the bytes
// before the marker hold no such pair.
QString pathBeforeMarker(const QByteArray& data, qsizetype m) {
    // Filled while walking backwards from the marker, so fields[0] is the nearer field, the
    // name's, and fields[1] is the folder's.
    qsizetype fields[2] = {-1, -1};
    int found = 0;
    // Tries at most 1024 start positions, m included: from m = 5000 down to 3977, from m = 300
    // down to 0.
    const qsizetype lowest = std::max<qsizetype>(0, m - (kLengthFieldSearchWindow - 1));
    for (qsizetype p = m; p >= lowest && found < 2; --p) {
        if (isLengthFieldAt(data, p)) {
            fields[found++] = p;
        }
    }
    if (found < 2) {
        return {};
    }
    // The spans come from positions, not from the length byte. With m = 140 and fields at 120 and
    // 100, the name is bytes 124 to 139 and the folder bytes 104 to 119, each 16 bytes or 8 UTF-16
    // units.
    const qsizetype nameStart = fields[0] + 4, folderStart = fields[1] + 4;
    const qsizetype nameLength = m - nameStart, folderLength = fields[0] - folderStart;
    // A UTF-16 unit takes two bytes, so an odd span cannot be whole text and the record is
    // dropped.
    if (nameLength < 2 || nameLength % 2 != 0 || folderLength < 2 || folderLength % 2 != 0) {
        return {};
    }
    const QString name = TrashSources::bud1StringFromUTF16Data(data.mid(nameStart, nameLength));
    const QString folder = TrashSources::bud1StringFromUTF16Data(data.mid(folderStart, folderLength));
    if (name.isEmpty() || folder.isEmpty()) {
        return {};
    }
    return TrashSources::bud1FullPathFromDirectoryPath(folder, name);
}

QString trimmedOfNul(const QString& text) {
    // Only the ends are trimmed; a NUL between other characters stays. Text made of NULs alone
    // ends with start equal to end and gives "".
    qsizetype start = 0, end = text.size();
    while (start < end && text.at(start) == QChar(0)) {
        ++start;
    }
    while (end > start && text.at(end - 1) == QChar(0)) {
        --end;
    }
    return text.mid(start, end - start);
}

// Compares the last path component only, so files of the same name from different folders both
// match; the used set tells them apart.
bool namesMatch(const QString& path, const QString& name, bool caseInsensitive) {
    return QString::compare(files::lastPathComponent(path), name,
                            caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

} // namespace

QStringList TrashSources::originalPathsFromTrashDSStoreData(const QByteArray& data) {
    QStringList paths;
    // The signature sits at bytes 4 to 7, after four leading bytes, so shorter data cannot be a
    // store.
    if (data.size() < 8 || data.mid(4, 4) != kBud1Signature) {
        return paths;
    }
    // A record that yields no path is skipped and the search goes on from the next byte, so one
    // odd record does not end the list.
    for (qsizetype m = data.indexOf(kNameRecordMarker); m >= 0; m = data.indexOf(kNameRecordMarker, m + 1)) {
        const QString path = pathBeforeMarker(data, m);
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    return paths;
}

QStringList TrashSources::originalPathsFromTrashDSStoreAtPath(const QString& path) {
    const std::optional<QByteArray> data = files::readFile(path);
    // When the file gives no data the list is empty, and the items fall back on their other
    // sources.
    return data ? originalPathsFromTrashDSStoreData(*data) : QStringList();
}

QString TrashSources::bud1StringFromUTF16Data(const QByteArray& data) {
    // The store's text is big-endian: the bytes 00 41 decode to "A".
    QStringDecoder decoder(QStringDecoder::Utf16BE);
    return trimmedOfNul(decoder.decode(data));
}

QString TrashSources::bud1FullPathFromDirectoryPath(const QString& directoryPath, const QString& fileName) {
    const QString folder = trimmedOfNul(directoryPath), name = trimmedOfNul(fileName);
    // Both parts are needed; a folder or a name alone would pass for a full path.
    if (folder.isEmpty() || name.isEmpty()) {
        return {};
    }
    return files::appendingPathComponent(folder, name);
}

QString TrashSources::originalLocationFromExtendedAttributesForTrashItem(const QString& item) {
    if (const auto whereFroms =
            files::extendedAttribute(item, QStringLiteral("com.apple.metadata:kMDItemWhereFroms"))) {
        const std::optional<QVariant> parsed = PropertyList::parse(*whereFroms);
        // The list must be known to hold something before constFirst() is called, which has no
        // valid result on an empty list. Any other shape falls through to the quarantine record.
        if (parsed && parsed->typeId() == QMetaType::QVariantList && !parsed->toList().isEmpty()) {
            const QVariant first = parsed->toList().constFirst();
            if (first.typeId() == QMetaType::QString && !first.toString().isEmpty()) {
                return first.toString();
            }
        }
    }
    const QString dataURL = files::quarantinePropertiesOf(item).dataURL;
    if (!dataURL.isEmpty()) {
        // Drops the part after the last slash, so a URL path of /files/a.zip becomes /files/.
        return QUrl(dataURL).adjusted(QUrl::RemoveFilename).toString();
    }
    return kUnknown;
}

QString TrashSources::firstUnusedBud1PathInPaths(const QStringList& paths, const QString& trashFileName,
                                                 const QSet<QString>& usedBud1Paths, bool caseInsensitive) {
    for (const QString& path : paths) {
        // Used paths are compared as text, so a path listed twice counts as one and is spent by
        // its first use.
        if (!usedBud1Paths.contains(path) && namesMatch(path, trashFileName, caseInsensitive)) {
            return path;
        }
    }
    return {};
}

void TrashSources::markUsedBud1PathForTrashFileName(const QString& trashFileName,
                                                    const QStringList& originalPaths,
                                                    QSet<QString>& usedBud1Paths) {
    // Spends the item's entry as originalLocationFromBud1Paths would pick it, with the same two
    // passes. The two must stay in step, or the wrong entry is spent.
    QString path = firstUnusedBud1PathInPaths(originalPaths, trashFileName, usedBud1Paths, false);
    if (path.isEmpty()) {
        path = firstUnusedBud1PathInPaths(originalPaths, trashFileName, usedBud1Paths, true);
    }
    if (!path.isEmpty()) {
        usedBud1Paths.insert(path);
    }
}

QString TrashSources::originalLocationFromBud1Paths(const QStringList& paths, const QString& trashFileName,
                                                    QSet<QString>& usedBud1Paths) {
    // The exact pass covers the whole list before case is ignored. For "report.txt" with
    // /a/Report.txt listed before /b/report.txt, this picks /b/report.txt; a single loose pass
    // would pick /a/Report.txt.
    QString path = firstUnusedBud1PathInPaths(paths, trashFileName, usedBud1Paths, false);
    if (path.isEmpty()) {
        path = firstUnusedBud1PathInPaths(paths, trashFileName, usedBud1Paths, true);
    }
    if (path.isEmpty()) {
        return kUnknown;
    }
    usedBud1Paths.insert(path);
    return path;
}

QString TrashSources::originalLocationForTrashItem(const QString& item, const QStringList& bud1OriginalPaths,
                                                   QSet<QString>& usedBud1Paths) {
    const QString name = files::lastPathComponent(item);
    const QString fromAttributes = originalLocationFromExtendedAttributesForTrashItem(item);
    if (!fromAttributes.isEmpty() && fromAttributes != kUnknown) {
        // The attributes win, but the item's entry in the store is still spent, so that a later
        // item with a matching name does not claim it.
        markUsedBud1PathForTrashFileName(name, bud1OriginalPaths, usedBud1Paths);
        return fromAttributes;
    }
    const QString fromStore = originalLocationFromBud1Paths(bud1OriginalPaths, name, usedBud1Paths);
    if (fromStore != kUnknown) {
        return fromStore;
    }
    // The platform's Trash keeps an info record beside each item, with the path it came from.
    return files::originalPathOfTrashedItem(item).value_or(kUnknown);
}

// The answer comes from the quarantine record: the agent's name, else the app name found for its
// bundle identifier, else the identifier itself. An item with neither gets "Finder".
QString TrashSources::deletedByAppForTrashItem(const QString& item) {
    const files::QuarantineProperties quarantine = files::quarantinePropertiesOf(item);
    if (!quarantine.agentName.isEmpty()) {
        return quarantine.agentName;
    }
    if (!quarantine.agentBundleIdentifier.isEmpty()) {
        const std::optional<QString> name =
            DefaultApplications::appNameForBundleIdentifier(quarantine.agentBundleIdentifier);
        return name.value_or(quarantine.agentBundleIdentifier);
    }
    return QStringLiteral("Finder");
}

} // namespace qor

QList<QORTrashSourceRecord> QORUtilitiesManager::scanTrashSourceItems() const {
    using qor::TrashSources;
    QList<QORTrashSourceRecord> records;
    const QString trash = qor::files::userTrashFolder();
    if (trash.isEmpty()) {
        return records;
    }
    const QStringList originalPaths =
        TrashSources::originalPathsFromTrashDSStoreAtPath(trash + QStringLiteral("/.DS_Store"));
    // Must live for the whole loop, since it carries claims from one item to the next. The listing
    // order therefore decides who claims first.
    QSet<QString> usedPaths;
    for (const QString& name : qor::files::listDirectory(trash, true).value_or(QStringList())) {
        QORTrashSourceRecord record;
        record.trashPath = qor::files::appendingPathComponent(trash, name);
        record.fileName = name;
        record.originalLocation =
            TrashSources::originalLocationForTrashItem(record.trashPath, originalPaths, usedPaths);
        // The last fallback replaces only a missing value, so an empty path could still arrive
        // here.
        if (record.originalLocation.isEmpty()) {
            record.originalLocation = QStringLiteral("Unknown");
        }
        record.deletedBy = TrashSources::deletedByAppForTrashItem(record.trashPath);
        records.append(record);
    }
    // Sorted after the matching, so the order shown has no effect on the claims. Names that
    // compare equal keep their listing order.
    std::stable_sort(records.begin(), records.end(),
                     [](const QORTrashSourceRecord& a, const QORTrashSourceRecord& b) {
                         return qor::format::compareLocalizedCaseInsensitive(a.fileName, b.fileName) < 0;
                     });
    return records;
}

namespace {

const QStringList& homeFolderNames() {
    static const QStringList names = {QStringLiteral("Applications"), QStringLiteral("Desktop"),
                                      QStringLiteral("Documents"),    QStringLiteral("Downloads"),
                                      QStringLiteral("Library"),      QStringLiteral("Movies"),
                                      QStringLiteral("Music"),        QStringLiteral("Pictures"),
                                      QStringLiteral("Public"),       QStringLiteral("Developer")};
    return names;
}

} // namespace

void QORUtilitiesManager::scanHomeDirectoryFolderSizesWithCompletion(
    std::function<void(const QList<QORDiskFolderRecord>&, quint64, quint64)> completion) {
    if (!completion) {
        return;
    }
    // The job uses members through this, so the manager must still exist when it runs. The
    // completion is moved in, and copied again for the main queue.
    backgroundQueue_->async([this, completion = std::move(completion)] {
        QList<QORDiskFolderRecord> records;
        const QString home = qor::Environment::processHomeDirectory();
        for (const QString& name : homeFolderNames()) {
            const QString path = qor::files::appendingPathComponent(home, name);
            const std::optional<qor::FileStatus> status = qor::files::status(path, true);
            // Folders that do not exist, or are not directories, are left out rather than listed
            // with size 0. With no home path the list stays empty, but the completion is still
            // called.
            if (home.isEmpty() || !status || !status->isDirectory()) {
                continue;
            }
            records.append({name, path, folders_.fastFolderSizeAtFilePath(path)});
        }
        // Largest first, with equal sizes ordered by name.
        std::stable_sort(records.begin(), records.end(),
                         [](const QORDiskFolderRecord& a, const QORDiskFolderRecord& b) {
                             if (a.bytes != b.bytes) {
                                 return a.bytes > b.bytes;
                             }
                             return qor::format::compareLocalizedCaseInsensitive(a.name, b.name) < 0;
                         });
        // The volume call takes total before used, while the completion takes used before total.
        // Both are quint64, so a swap would compile unnoticed.
        quint64 total = 0, used = 0;
        machine_.bootVolumeUsageTotal(&total, &used);
        qor::mainQueue()->async([completion, records, used, total] { completion(records, used, total); });
    });
}
