/*
 * Turns a path into a small binary property list that also records the device and inode of the
 * item found there, and later reads that list back to check the path again. create() and resolve()
 * share the three keys and identityOf(), so both judge an item the same way. Resolving looks at
 * the stored path alone; an item moved elsewhere is not searched for. The two access calls do
 * nothing, and no state is kept between calls.
 */
#include "platform/foundation/Bookmarks.h"

#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace qor {

namespace {

const QString kPathKey = QStringLiteral("QORBookmarkPath");
const QString kDeviceKey = QStringLiteral("QORBookmarkDevice");
const QString kInodeKey = QStringLiteral("QORBookmarkInode");

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

// The identity of the item the path names, following symbolic links.
std::optional<Identity> identityOf(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return Identity{quint64(status.st_dev), quint64(status.st_ino)};
}

// Works on the text after making the path absolute, so "/a/./b//c" becomes "/a/b/c"; symbolic
// links stay in the stored path.
QString standardised(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QByteArray Bookmarks::create(const QString& path, QORError* error) {
    // QFileInfo leaves the absolute path of an empty path undefined, so it stays empty and
    // identityOf() refuses it.
    const QString standard = path.isEmpty() ? QString() : standardised(path);
    const std::optional<Identity> identity = identityOf(standard);
    if (!identity) {
        if (error) {
            *error = QORError{
                QStringLiteral("NSCocoaErrorDomain"),
                260,
                QStringLiteral(
                    "The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.")
                    .arg(QFileInfo(path).fileName()),
                {{QStringLiteral("NSFilePath"), path}},
            };
        }
        return {};
    }
    const QVariantMap bookmark{
        {kPathKey, standard},
        {kDeviceKey, QVariant(identity->device)},
        {kInodeKey, QVariant(identity->inode)},
    };
    return PropertyList::serialize(bookmark, PlistFormat::Binary);
}

std::optional<Bookmarks::Resolved> Bookmarks::resolve(const QByteArray& data) {
    const std::optional<QVariant> parsed = PropertyList::parse(data);
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap bookmark = parsed->toMap();
    const QVariant path = bookmark.value(kPathKey);
    const QVariant device = bookmark.value(kDeviceKey);
    const QVariant inode = bookmark.value(kInodeKey);
    // The binary reader gives an unsigned value only above the qint64 range, so a quint64 written
    // by create() usually comes back signed.
    auto isInteger = [](const QVariant& value) {
        return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::ULongLong;
    };
    if (path.typeId() != QMetaType::QString || !isInteger(device) || !isInteger(inode)) {
        return std::nullopt;
    }
    const QString stored = path.toString();
    // A relative path would name different items as the current directory changes.
    if (!QDir::isAbsolutePath(stored)) {
        return std::nullopt;
    }
    const std::optional<Identity> current = identityOf(stored);
    if (!current) {
        return std::nullopt;
    }
    // One differing number is enough: a new file renamed over the old one keeps the device but has
    // another inode.
    const bool replaced = current->device != device.toULongLong() || current->inode != inode.toULongLong();
    return Resolved{stored, replaced};
}

bool Bookmarks::startAccessingSecurityScopedResource(const QString& path) {
    Q_UNUSED(path);
    return true;
}

void Bookmarks::stopAccessingSecurityScopedResource(const QString& path) {
    Q_UNUSED(path);
}

} // namespace qor
