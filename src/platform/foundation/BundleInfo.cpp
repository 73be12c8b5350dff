/*
 * Reads the property list of a bundle folder from disk and picks type-checked strings out of it.
 * infoDictionary() tests the folder, then the size, then the parsed result, and gives up at the
 * first failure. stringValue() works on a map already read, with no file access.
 */
#include "platform/foundation/BundleInfo.h"

#include "platform/files/FileContents.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/PropertyList.h"

namespace qor {

std::optional<QVariantMap> BundleInfo::infoDictionary(const QString& bundlePath) {
    if (bundlePath.isEmpty()) {
        return std::nullopt;
    }
    // Following links lets a symbolic link to a bundle folder stand for the folder.
    const auto bundle = files::status(bundlePath, /*followLinks=*/true);
    if (!bundle || !bundle->isDirectory()) {
        return std::nullopt;
    }
    // One byte beyond the limit tells a list that is too long from one that just fits.
    const auto contents = files::readFile(bundlePath + QStringLiteral("/Contents/Info.plist"),
                                          {.maxBytes = kMaxInfoListBytes + 1});
    if (!contents || contents->isEmpty() || contents->size() > kMaxInfoListBytes) {
        return std::nullopt;
    }
    const auto list = PropertyList::parse(*contents);
    if (!list || list->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return list->toMap();
}

std::optional<QString> BundleInfo::stringValue(const QVariantMap& info, const QString& key) {
    const auto found = info.constFind(key);
    // The type is tested first because toString() would also turn a number such as 12 into "12".
    if (found == info.constEnd() || found->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    QString value = found->toString();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace qor
