#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace qor {

// A bundle's information dictionary: the property list (XML or binary) at
// "<bundle>/Contents/Info.plist". Every function is safe from any thread and keeps no state.
class BundleInfo {
public:
    // An information list is a few kilobytes; a longer file is no bundle's.
    static constexpr qint64 kMaxInfoListBytes = 8 * 1024 * 1024;

    // The dictionary of the bundle folder's Info list, read with files::readFile (so a FIFO, a
    // device or a folder in its place gives nullopt at once, never a blocked read). nullopt when
    // the path is no folder, the list is missing, empty, longer than kMaxInfoListBytes, not a
    // property list, or not a dictionary at its top.
    static std::optional<QVariantMap> infoDictionary(const QString& bundlePath);

    // The value of the key when it is a non-empty string; a missing key, another type or an
    // empty string gives nullopt.
    static std::optional<QString> stringValue(const QVariantMap& info, const QString& key);
};

} // namespace qor
