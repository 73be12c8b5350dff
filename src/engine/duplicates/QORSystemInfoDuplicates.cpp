// The public operations of the duplicate scan.

#include "engine/access/QORPermissionChecker.h"
#include "engine/duplicates/DuplicateScanner.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/FilePaths.h"

#include <QHash>

void QORSystemInfo::scanDuplicatesInPaths(const QStringList& paths, DuplicateSnapshotHandler progress,
                                          DuplicateSnapshotHandler completion) {
    if (!completion) {
        return;
    }
    const quint64 generation = duplicateScanGeneration_.start();

    qor::DuplicateScanner opening(*this);
    QORDuplicateSnapshot first =
        opening.buildDuplicateSnapshotFromPaths(paths, generation, QStringLiteral("Preparing scan…"));
    first.scanProgress = 0.01;
    qor::deliverOnMainQueueUnchecked<QORDuplicateSnapshot>(progress, std::move(first));

    duplicateQueue_->async([this, paths, generation, progress = std::move(progress),
                            completion = std::move(completion)]() mutable {
        qor::DuplicateScanner scanner(*this);
        std::optional<QORDuplicateSnapshot> result =
            scanner.duplicateSnapshotForPaths(paths, generation, progress);
        if (!result) {
            return;
        }
        qor::deliverOnMainQueue<qor::AtomicGeneration, QORDuplicateSnapshot>(
            duplicateScanGeneration_, generation, std::move(completion), std::move(*result));
    });
}

void QORSystemInfo::cancelDuplicateScan() {
    duplicateScanGeneration_.cancel();
}

bool QORSystemInfo::isDuplicateScanCancelled(quint64 generation) const {
    return duplicateScanGeneration_.isCancelled(generation);
}

QStringList QORSystemInfo::defaultDuplicateScanPaths() const {
    const QString home = QORPermissionChecker::accessibleUserHomeDirectoryPath();
    QStringList paths;
    for (const char* name : {"Pictures", "Downloads"}) {
        const QString path = qor::files::appendingPathComponent(home, QString::fromLatin1(name));
        bool isDirectory = false;
        if (QORPermissionChecker::accessibleItemExistsAtPath(path, &isDirectory) && isDirectory) {
            paths << path;
        }
    }
    if (paths.isEmpty()) {
        paths << home;
    }
    return paths;
}

namespace {

// The categories of a result in their fixed order, with the extensions that fall into each;
// every other extension is "others".
struct DuplicateCategory {
    const char* key;
    const char* name;
    const char* symbol;
    std::initializer_list<const char*> extensions;
};

const DuplicateCategory kDuplicateCategories[] = {
    {"images", "Images", "photo", {"png", "gif", "webp", "bmp", "tif", "tiff", "svg"}},
    {"photos", "Photos", "photo.on.rectangle", {"jpg", "jpeg", "heic", "heif", "raw", "cr2", "nef", "dng"}},
    {"videos", "Videos", "film", {"mp4", "mov", "avi", "mkv", "m4v", "wmv"}},
    {"audios", "Audios", "music.note", {"mp3", "m4a", "wav", "aiff", "flac", "aac", "ogg"}},
    {"archives", "Archives", "doc.zipper", {"zip", "rar", "7z", "tar", "gz", "dmg", "pkg"}},
    {"others", "Others", "doc", {}},
};
const DuplicateCategory& kOtherCategory = kDuplicateCategories[std::size(kDuplicateCategories) - 1];

const DuplicateCategory& categoryForKey(const QString& key) {
    for (const DuplicateCategory& category : kDuplicateCategories) {
        if (key == QLatin1String(category.key)) {
            return category;
        }
    }
    return kOtherCategory;
}

} // namespace

const QStringList& qor::DuplicateScanner::categoryKeysInResultOrder() {
    static const QStringList keys = [] {
        QStringList list;
        for (const DuplicateCategory& category : kDuplicateCategories) {
            list.append(QString::fromLatin1(category.key));
        }
        return list;
    }();
    return keys;
}

QString QORSystemInfo::duplicateCategoryForExtension(const QString& extension) {
    // Built once and kept for the life of the program.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> map;
        for (const DuplicateCategory& category : kDuplicateCategories) {
            for (const char* known : category.extensions) {
                map.insert(QString::fromLatin1(known), QString::fromLatin1(category.key));
            }
        }
        return map;
    }();
    return table.value(extension.toLower(), QString::fromLatin1(kOtherCategory.key));
}

QString QORSystemInfo::duplicateCategoryName(const QString& categoryKey) {
    return QString::fromLatin1(categoryForKey(categoryKey).name);
}

QString QORSystemInfo::duplicateCategorySymbol(const QString& categoryKey) {
    return QString::fromLatin1(categoryForKey(categoryKey).symbol);
}
