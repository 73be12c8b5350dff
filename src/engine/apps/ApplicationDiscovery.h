#pragma once

#include "engine/core/Generation.h"
#include "engine/sysinfo/QORAppUsageInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

namespace qor {

class FolderAccess;
class OrderedPathSet;

// Application discovery, shared by the application inventory, the overview and the weekly
// activity: the application bundles with an identifier in the application folders and the user's
// folders, walked through the scan roots of the folder helpers, and the cached list of their paths
// (under the engine's instance lock). The façade makes it once. Every step runs on the caller's
// thread, an engine queue or a global queue: a walk the cache does not hold can take seconds.
class ApplicationDiscovery {
public:
    ApplicationDiscovery(const FolderAccess& folders, std::recursive_mutex& lock)
        : folders_(folders), cachedApplicationBundlePaths_(lock) {}

    QStringList applicationSearchPaths() const;
    static QStringList applicationUserFolderSearchRelativePaths();
    static bool shouldSkipDirectoryInUserAppSearch(const QString& relativePath);
    void collectApplicationBundlesUnderPath(const QString& root, int maxDepth, OrderedPathSet& paths);
    // The cached paths, or else a discovery walked outside the lock and then stored: two
    // discoveries may run at once, and the later store wins.
    QStringList collectApplicationBundlePaths();
    // Drops the cached paths, so the next question walks again.
    void invalidate();

    // The bundle's display name, else its name, else its file name without the extension; for
    // no path, the last component of the fallback (or the fallback). Any thread.
    QString displayNameForAppBundlePath(const QString& path, const QString& fallback) const;

    qint64 installedApplicationCount();
    // The largest discovered bundles by the shared sizing walk, at most limit of them.
    QList<QORAppUsageInfo> topApplicationsBySize(qint64 limit);

private:
    const FolderAccess& folders_;
    LockedCache<QStringList> cachedApplicationBundlePaths_;
};

} // namespace qor
