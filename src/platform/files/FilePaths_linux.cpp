/*
 * Resolves links by handing paths to realpath as native bytes; the QString functions encode and
 * decode around that. The parent-only variants split at the last slash, resolve the left part and
 * put the last component back as written.
 */
#include "platform/files/FilePaths.h"

#include <QFile>

#include <cstdlib>

namespace qor::files {

namespace {

// realpath(3) of the path's bytes; nullopt when some component is missing or cannot be resolved.
std::optional<QByteArray> resolvedRealNativePath(const QByteArray& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // With a null buffer realpath allocates the result, which must go back through free once
    // copied.
    char* resolved = ::realpath(path.constData(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    QByteArray result(resolved);
    ::free(resolved);
    return result;
}

} // namespace

std::optional<QString> resolvedRealPath(const QString& path) {
    const std::optional<QByteArray> resolved = resolvedRealNativePath(QFile::encodeName(path));
    return resolved ? std::optional<QString>(QFile::decodeName(*resolved)) : std::nullopt;
}

QString withParentLinksResolved(const QString& path) {
    if (path == QLatin1String("/") || !path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    return QFile::decodeName(nativePathWithParentLinksResolved(QFile::encodeName(path)));
}

QByteArray nativePathWithParentLinksResolved(const QByteArray& path) {
    if (path == "/" || !path.startsWith('/')) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf('/');
    // For "/x" the slash is at 0 and the left part would be empty, so the parent is named "/".
    const QByteArray parent = slash <= 0 ? QByteArray("/") : path.left(slash);
    const std::optional<QByteArray> realParent = resolvedRealNativePath(parent);
    if (!realParent) {
        return path;
    }
    const QByteArray name = path.mid(slash + 1);
    // A root parent already ends in the slash; joining as usual would give "//x".
    return *realParent == "/" ? QByteArray('/' + name) : QByteArray(*realParent + '/' + name);
}

} // namespace qor::files
