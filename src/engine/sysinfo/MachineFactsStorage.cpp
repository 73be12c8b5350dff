// The four storage slices of the boot volume. It runs on the caller's thread, which is an engine
// queue or a global queue, never the main thread: the walks can take seconds.

#include "engine/sysinfo/MachineFacts.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/FolderAccess.h"
#include "platform/environment/Environment.h"

using qor::Environment;

namespace qor {

QList<QORStorageCategory> MachineFacts::storageCategoriesForUsedBytes(quint64 usedBytes, quint64 totalBytes) {
    Q_UNUSED(totalBytes);
    const quint64 apps =
        folders_.directorySizeAtPath(Environment::systemPath(QStringLiteral("/Applications"))) +
        folders_.directorySizeAtPath(Environment::systemPath(QStringLiteral("/System/Applications"))) +
        QORPermissionChecker::directorySizeAtAccessibleRelativePath(QStringLiteral("Applications"));
    const quint64 media =
        QORPermissionChecker::directorySizeAtAccessibleRelativePath(QStringLiteral("Movies")) +
        QORPermissionChecker::directorySizeAtAccessibleRelativePath(QStringLiteral("Pictures"));
    const quint64 documents =
        QORPermissionChecker::directorySizeAtAccessibleRelativePath(QStringLiteral("Documents"));
    const quint64 measured = apps + media + documents;
    const quint64 rest = measured > usedBytes ? 0 : usedBytes - measured;
    return {
        QORStorageCategory{QStringLiteral("Apps"), apps, QStringLiteral("blue")},
        QORStorageCategory{QStringLiteral("Media"), media, QStringLiteral("purple")},
        QORStorageCategory{QStringLiteral("Documents"), documents, QStringLiteral("emerald")},
        QORStorageCategory{QStringLiteral("System & Other"), rest, QStringLiteral("zinc")},
    };
}

} // namespace qor
