// The public operations of the duplicate scan.

#include "engine/access/QORPermissionChecker.h"
#include "engine/duplicates/DuplicateScanner.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/FileStatus.h"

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

QString QORSystemInfo::duplicateCategoryForExtension(const QString& extension) {
    // Built once and kept for the life of the program.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> map;
        const auto add = [&map](const char* key, std::initializer_list<const char*> extensions) {
            for (const char* extension : extensions) {
                map.insert(QString::fromLatin1(extension), QString::fromLatin1(key));
            }
        };
        add("images", {"png", "gif", "webp", "bmp", "tif", "tiff", "svg"});
        add("photos", {"jpg", "jpeg", "heic", "heif", "raw", "cr2", "nef", "dng"});
        add("videos", {"mp4", "mov", "avi", "mkv", "m4v", "wmv"});
        add("audios", {"mp3", "m4a", "wav", "aiff", "flac", "aac", "ogg"});
        add("archives", {"zip", "rar", "7z", "tar", "gz", "dmg", "pkg"});
        return map;
    }();
    return table.value(extension.toLower(), QStringLiteral("others"));
}

QString QORSystemInfo::duplicateCategoryName(const QString& categoryKey) {
    static const QHash<QString, QString> names = {{QStringLiteral("images"), QStringLiteral("Images")},
                                                  {QStringLiteral("photos"), QStringLiteral("Photos")},
                                                  {QStringLiteral("videos"), QStringLiteral("Videos")},
                                                  {QStringLiteral("audios"), QStringLiteral("Audios")},
                                                  {QStringLiteral("archives"), QStringLiteral("Archives")}};
    return names.value(categoryKey, QStringLiteral("Others"));
}

QString QORSystemInfo::duplicateCategorySymbol(const QString& categoryKey) {
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("images"), QStringLiteral("photo")},
        {QStringLiteral("photos"), QStringLiteral("photo.on.rectangle")},
        {QStringLiteral("videos"), QStringLiteral("film")},
        {QStringLiteral("audios"), QStringLiteral("music.note")},
        {QStringLiteral("archives"), QStringLiteral("doc.zipper")}};
    return symbols.value(categoryKey, QStringLiteral("doc"));
}
