#include "platform/files/FilePaths.h"

#include <QFile>

#include <cstdlib>

namespace qor::files {

std::optional<QString> resolvedRealPath(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    const QString result = QFile::decodeName(resolved);
    ::free(resolved);
    return result;
}

QString withParentLinksResolved(const QString& path) {
    if (path == QLatin1String("/") || !path.startsWith(QLatin1Char('/'))) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const std::optional<QString> realParent = resolvedRealPath(parent);
    return realParent ? appendingPathComponent(*realParent, path.mid(slash + 1)) : path;
}

} // namespace qor::files
