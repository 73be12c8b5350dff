// Application discovery: the application folders and the user's folders walked for bundles with
// an identifier, the cached list of their paths, and the applications by size. Runs on the
// caller's thread, an engine queue or a global queue: the walks can take seconds.

#include "engine/apps/ApplicationDiscovery.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/OrderedPathSet.h"
#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"
#include "platform/files/Walker.h"
#include "platform/foundation/BundleInfo.h"

#include <algorithm>

namespace files = qor::files;
using qor::Environment;

namespace {

// Whether one component of a path relative to a search root keeps the discovery walk out.
bool isSkippedSearchComponent(QStringView component) {
    static const char* const skipped[] = {"Library", "node_modules", "DerivedData", "Pods",
                                          ".git",    "Build",        "Music",       "Intermediates"};
    if (component.startsWith(QLatin1Char('.'))) {
        return true;
    }
    return std::any_of(std::begin(skipped), std::end(skipped),
                       [component](const char* name) { return component == QLatin1String(name); });
}

// Whether the bundle's Info list (XML or binary) is a readable dictionary with a non-empty
// string "CFBundleIdentifier". A FIFO or device in the list's place gives no at once, so it
// cannot stall the walk.
bool hasBundleIdentifier(const QString& bundlePath) {
    const auto info = qor::BundleInfo::infoDictionary(bundlePath);
    return info && qor::BundleInfo::stringValue(*info, QStringLiteral("CFBundleIdentifier"));
}

} // namespace

QStringList qor::ApplicationDiscovery::applicationSearchPaths() const {
    return {
        Environment::systemPath(QStringLiteral("/Applications")),
        Environment::systemPath(QStringLiteral("/System/Applications")),
        files::appendingPathComponent(QORPermissionChecker::accessibleUserHomeDirectoryPath(),
                                      QStringLiteral("Applications")),
    };
}

QStringList qor::ApplicationDiscovery::applicationUserFolderSearchRelativePaths() {
    return {QStringLiteral("Desktop"),  QStringLiteral("Documents"), QStringLiteral("Downloads"),
            QStringLiteral("Movies"),   QStringLiteral("Pictures"),  QStringLiteral("Public"),
            QStringLiteral("Developer")};
}

bool qor::ApplicationDiscovery::shouldSkipDirectoryInUserAppSearch(const QString& relativePath) {
    const auto components = QStringView(relativePath).split(QLatin1Char('/'));
    return std::any_of(components.cbegin(), components.cend(), isSkippedSearchComponent);
}

void qor::ApplicationDiscovery::collectApplicationBundlesUnderPath(const QString& root, int maxDepth,
                                                                   qor::OrderedPathSet& paths) {
    if (root.isEmpty() || maxDepth <= 0) {
        return;
    }
    const auto folder = folders_.directoryURLForScanRoot(root);
    if (!folder) {
        return;
    }
    bool isDirectory = false;
    if (!QORPermissionChecker::URLExists(folder, &isDirectory) || !isDirectory) {
        return;
    }
    const QString standardizedRoot = files::standardizePath(*folder);
    const QString prefix =
        standardizedRoot.endsWith(QLatin1Char('/')) ? standardizedRoot : standardizedRoot + QLatin1Char('/');

    // The walker's depth is the number of components below the root, so entries deeper than
    // maxDepth are never visited; it never follows a link and never enters a folder twice.
    files::WalkOptions options;
    options.skipHidden = true;
    options.maxDepth = maxDepth;
    files::walk(standardizedRoot, options, [&](const files::WalkEntry& entry) {
        const QString path = entry.path();
        if (!path.startsWith(prefix) || path.size() == prefix.size()) {
            return files::WalkAction::Continue;
        }
        const QString relative = path.mid(prefix.size());
        // The components above this one were checked when their folders were met.
        if (isSkippedSearchComponent(files::lastPathComponent(relative))) {
            return files::WalkAction::SkipDescendants;
        }
        if (QORPermissionChecker::shouldSkipPrivacyProtectedPath(relative) ||
            QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
            return files::WalkAction::SkipDescendants;
        }
        if (entry.type == qor::FileType::Directory &&
            files::pathExtension(relative).compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 &&
            hasBundleIdentifier(path)) {
            paths.add(path);
            return files::WalkAction::SkipDescendants;
        }
        // An ".app" folder without an identifier is entered like any folder.
        return files::WalkAction::Continue;
    });
}

QStringList qor::ApplicationDiscovery::collectApplicationBundlePaths() {
    if (const auto cached = cachedApplicationBundlePaths_.get(); cached && !cached->isEmpty()) {
        return *cached;
    }
    // Walked outside the lock: two discoveries may run at once, and the later store wins.
    qor::OrderedPathSet paths;
    for (const QString& root : applicationSearchPaths()) {
        collectApplicationBundlesUnderPath(root, 4, paths);
    }
    if (const auto homeApplications =
            QORPermissionChecker::directoryURLInGrantedHomeWithRelativePath(QStringLiteral("Applications"))) {
        collectApplicationBundlesUnderPath(*homeApplications, 1, paths);
    }
    for (const QString& relative : applicationUserFolderSearchRelativePaths()) {
        if (const auto folder = QORPermissionChecker::directoryURLInGrantedHomeWithRelativePath(relative)) {
            collectApplicationBundlesUnderPath(*folder, 12, paths);
        }
    }
    cachedApplicationBundlePaths_.set(paths.paths());
    return paths.paths();
}

void qor::ApplicationDiscovery::invalidate() {
    cachedApplicationBundlePaths_.clear();
}

qint64 qor::ApplicationDiscovery::installedApplicationCount() {
    return collectApplicationBundlePaths().size();
}

QList<QORAppUsageInfo> qor::ApplicationDiscovery::topApplicationsBySize(qint64 limit) {
    QList<QORAppUsageInfo> applications;
    for (const QString& path : collectApplicationBundlePaths()) {
        QORAppUsageInfo info;
        info.name = files::deletingPathExtension(files::lastPathComponent(path));
        info.bundlePath = path;
        info.sizeBytes = folders_.directorySizeAtPath(path);
        info.cpuUsage = 0;
        applications.append(info);
    }
    // Larger first; equal sizes by name in literal order (upper case before lower case).
    std::stable_sort(applications.begin(), applications.end(),
                     [](const QORAppUsageInfo& a, const QORAppUsageInfo& b) {
                         if (a.sizeBytes != b.sizeBytes) {
                             return a.sizeBytes > b.sizeBytes;
                         }
                         return a.name < b.name;
                     });
    const qint64 kept = std::max<qint64>(0, limit);
    if (applications.size() > kept) {
        applications.resize(kept);
    }
    return applications;
}

QString qor::ApplicationDiscovery::displayNameForAppBundlePath(const QString& path,
                                                               const QString& fallback) const {
    if (path.isEmpty()) {
        const QString last = files::lastPathComponent(fallback);
        return last.isEmpty() ? fallback : last;
    }
    if (const auto info = BundleInfo::infoDictionary(path)) {
        for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
            if (auto name = BundleInfo::stringValue(*info, QLatin1String(key))) {
                return *name;
            }
        }
    }
    return files::deletingPathExtension(files::lastPathComponent(path));
}
