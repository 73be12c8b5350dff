#pragma once

#include "platform/foundation/PropertyList.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qor::test {

// Writes a property list (making its folder); fails the process loudly when the value has no
// property-list form or the file cannot be written. Returns the path.
QString writePlist(const QString& path, const QVariant& value,
                   qor::PlistFormat format = qor::PlistFormat::Xml);

// Makes "<folder>/<name>.app" with Contents/Info.plist (XML) holding CFBundleIdentifier (left
// out when bundleIdentifier is empty), CFBundleName, CFBundleExecutable = name and
// CFBundlePackageType "APPL", then every key of extraInfo (which wins over those), and an empty
// executable Contents/MacOS/<name>. Returns the bundle's path.
QString writeAppBundle(const QString& folder, const QString& name, const QString& bundleIdentifier,
                       const QVariantMap& extraInfo = {});

} // namespace qor::test
