// The six categories of a duplicate result and the extensions that fall into each.

#include "engine/duplicates/DuplicatePipeline.h"

#include <QHash>

namespace qor {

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

const QStringList& DuplicatePipeline::categoryKeysInResultOrder() {
    static const QStringList keys = [] {
        QStringList list;
        for (const DuplicateCategory& category : kDuplicateCategories) {
            list.append(QString::fromLatin1(category.key));
        }
        return list;
    }();
    return keys;
}

QString DuplicatePipeline::categoryForExtension(const QString& extension) {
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

QString DuplicatePipeline::categoryName(const QString& categoryKey) {
    return QString::fromLatin1(categoryForKey(categoryKey).name);
}

QString DuplicatePipeline::categorySymbol(const QString& categoryKey) {
    return QString::fromLatin1(categoryForKey(categoryKey).symbol);
}

} // namespace qor
