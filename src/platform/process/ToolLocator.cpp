/*
 * Finds a tool by its absolute path, placed below the environment's tool folder when one is set.
 * locate() first checks the form of the path, then joins it to the folder, and returns the result
 * only if it is a file this process may execute.
 */
#include "platform/process/ToolLocator.h"

#include "platform/environment/Environment.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace qor {

namespace {

// Refusing "." and ".." keeps the joined path from climbing out of the tool folder by its text:
// "/usr//bin/ps" passes, "/usr/../bin/ps" does not. A null character would cut the path short in
// the C calls, and "/" alone names no tool.
bool isPlainAbsolutePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(u'\0'))) {
        return false;
    }
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty()) {
        return false;
    }
    for (const QString& component : components) {
        if (component == QLatin1String(".") || component == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ToolLocator::isExecutableFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    // stat() follows links, so a link to a regular file is accepted, while folders are refused
    // even though they carry execute bits.
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    // access() alone would let root "execute" a file without any execute bit set.
    return (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && ::access(encoded.constData(), X_OK) == 0;
}

std::optional<QString> ToolLocator::locate(const QString& absoluteToolPath) {
    if (!isPlainAbsolutePath(absoluteToolPath)) {
        return std::nullopt;
    }
    QString candidate = absoluteToolPath;
    if (const std::optional<QString> folder = Environment::toolFolder()) {
        QString base = *folder;
        // The tool path brings its own leading slash: "/opt/t//" and "/bin/ps" join to
        // "/opt/t/bin/ps". A folder of "/" shrinks to nothing and leaves the path as given.
        while (base.endsWith(QLatin1Char('/'))) {
            base.chop(1);
        }
        candidate = base + absoluteToolPath;
    }
    // With a tool folder set, a tool missing there is not looked for at its original path.
    if (!isExecutableFile(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

} // namespace qor
