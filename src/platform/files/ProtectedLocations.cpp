/*
 * Decides whether a path is a protected system location by comparing it with a fixed table. Each
 * entry is tried as listed and as mapped under the system root, first for the path as written and,
 * if nothing matches, for the path with its parent's links resolved.
 */
#include "platform/files/ProtectedLocations.h"

#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"

namespace qor::files {

namespace {

// The root entry protects only itself; every other entry itself and everything beneath it.
bool isAtOrBelow(const QString& path, const QString& location, bool onlyItself) {
    if (onlyItself || location == QLatin1String("/")) {
        return path == location;
    }
    return isSameOrInside(path, location);
}

bool matchesTable(const QString& path) {
    for (const QString& location : protectedSystemLocations()) {
        // Taken from the entry as listed: under a system root such as "/tmp/root" the mapped path
        // is no longer "/", and without the flag everything inside that root would count as
        // protected.
        const bool onlyItself = location == QLatin1String("/");
        if (isAtOrBelow(path, location, onlyItself) ||
            isAtOrBelow(path, standardizePath(Environment::systemPath(location)), onlyItself)) {
            return true;
        }
    }
    return false;
}

} // namespace

QStringList protectedSystemLocations() {
    return {QStringLiteral("/"),        QStringLiteral("/System"), QStringLiteral("/usr"),
            QStringLiteral("/bin"),     QStringLiteral("/sbin"),   QStringLiteral("/var"),
            QStringLiteral("/private"),
#ifdef __linux__
            QStringLiteral("/boot"),    QStringLiteral("/dev"),    QStringLiteral("/etc"),
            QStringLiteral("/lib"),     QStringLiteral("/lib32"),  QStringLiteral("/lib64"),
            QStringLiteral("/proc"),    QStringLiteral("/root"),   QStringLiteral("/run"),
            QStringLiteral("/sys")
#endif
    };
}

bool isProtectedSystemLocation(const QString& standardizedPath) {
    if (!standardizedPath.startsWith(QLatin1Char('/'))) {
        return false;
    }
    return matchesTable(standardizedPath) || matchesTable(withParentLinksResolved(standardizedPath));
}

} // namespace qor::files
