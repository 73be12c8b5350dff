/*
 * Builds property lists and minimal application bundles on disk for tests. Both functions write
 * through writeFile, which makes parent folders and aborts the process on failure, so callers need
 * no error check on the returned path.
 */
#include "tests/support/PlistFixtures.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace qor::test {

QString writePlist(const QString& path, const QVariant& value, qor::PlistFormat format) {
    const QByteArray data = qor::PropertyList::serialize(value, format);
    // Empty bytes count as a failed conversion, so the process stops here and no empty file is
    // left for a test to read.
    if (data.isEmpty()) {
        std::fprintf(stderr, "plist fixtures: no property-list form for the value of %s\n", qPrintable(path));
        std::abort();
    }
    return writeFile(path, data);
}

QString writeAppBundle(const QString& folder, const QString& name, const QString& bundleIdentifier,
                       const QVariantMap& extraInfo) {
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    QVariantMap info{
        {QStringLiteral("CFBundleName"), name},
        {QStringLiteral("CFBundleExecutable"), name},
        {QStringLiteral("CFBundlePackageType"), QStringLiteral("APPL")},
    };
    if (!bundleIdentifier.isEmpty()) {
        info.insert(QStringLiteral("CFBundleIdentifier"), bundleIdentifier);
    }
    // Inserting a whole map replaces the values of equal keys, so this merge must come after the
    // defaults and the identifier for extraInfo to win.
    info.insert(extraInfo);
    writePlist(bundle + QStringLiteral("/Contents/Info.plist"), info, qor::PlistFormat::Xml);
    const QString executable = writeFile(bundle + QStringLiteral("/Contents/MacOS/") + name, {});
    QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return bundle;
}

} // namespace qor::test
