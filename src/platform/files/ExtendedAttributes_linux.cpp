/*
 * Reads and writes extended attributes with one system call per step; both functions encode the
 * path and prefix the name alike, so a value set under a name is found under it.
 */
#include "platform/files/ExtendedAttributes.h"

#include "platform/files/FileDescriptor.h"

#include <QFile>

#include <sys/xattr.h>

namespace qor::files {

namespace {

QByteArray nativeNameOf(const QString& name) {
    return QByteArrayLiteral("user.") + name.toUtf8();
}

} // namespace

std::optional<QByteArray> extendedAttribute(const QString& path, const QString& name) {
    if (path.isEmpty() || name.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray nativeName = nativeNameOf(name);
    const ssize_t size = retryOnInterrupt(
        [&] { return ::lgetxattr(nativePath.constData(), nativeName.constData(), nullptr, 0); });
    if (size < 0) {
        return std::nullopt;
    }
    QByteArray value(static_cast<qsizetype>(size), '\0');
    const ssize_t read = retryOnInterrupt([&] {
        return ::lgetxattr(nativePath.constData(), nativeName.constData(), value.data(),
                           static_cast<size_t>(size));
    });
    // A value that grew gives -1 (ERANGE) and one that shrank a smaller count. For an empty value,
    // size 0 makes this call another size query, which returns 0 unless it grew.
    if (read != size) {
        return std::nullopt;
    }
    return value;
}

bool setExtendedAttribute(const QString& path, const QString& name, const QByteArray& value) {
    const QByteArray nativePath = QFile::encodeName(path);
    const QByteArray nativeName = nativeNameOf(name);
    // Flags 0 creates the attribute or replaces an existing one.
    return ::lsetxattr(nativePath.constData(), nativeName.constData(), value.constData(),
                       static_cast<size_t>(value.size()), 0) == 0;
}

} // namespace qor::files
