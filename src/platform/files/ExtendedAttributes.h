#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qor::files {

// Extended attributes of an item, by the names the program knows them by
// ("com.apple.metadata:kMDItemWhereFroms"). On Linux they live in the "user." namespace, so
// the name is stored as "user.<name>". A symbolic link is never followed: its own attributes are
// read (Linux keeps none for links in that namespace). Any thread; keeps no state.

// The attribute's value: its size is asked for first, then it is read and must have exactly
// that size. nullopt when the item or the attribute is missing, or the value changed between
// the two calls.
std::optional<QByteArray> extendedAttribute(const QString& path, const QString& name);

// Sets the attribute (tests, and the stand-in stores of the platform). False on failure, for
// instance on a file system without user attributes.
bool setExtendedAttribute(const QString& path, const QString& name, const QByteArray& value);

} // namespace qor::files
