// Folder sizing, the four storage slices of the boot volume and application discovery. All of
// it runs on the caller's thread, which is an engine queue or a global queue, never the main
// thread: the walks can take seconds.

#include "engine/access/QORPermissionChecker.h"
#include "engine/core/FolderSizing.h"
#include "engine/sysinfo/OrderedPathSet.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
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

// ----- Sizing -----

quint64 QORSystemInfo::directorySizeAtPath(const QString& path) {
    if (QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return 0;
    }
    const auto folder = QORPermissionChecker::directoryURLForSizeAtPath(path);
    if (!folder) {
        return 0;
    }
    bool isDirectory = false;
    if (!QORPermissionChecker::URLExists(folder, &isDirectory) || !isDirectory) {
        return 0;
    }
    return qor::FolderSizing::allocatedBytesBelow(files::Folder::open(*folder),
                                                  QORPermissionChecker::privacyProtectedEntryTest());
}

QStringList QORSystemInfo::directoryEntriesAtPath(const QString& path) {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return {};
    }
    return files::listDirectory(path, /*skipHidden=*/false).value_or(QStringList());
}

QList<QORStorageCategory> QORSystemInfo::storageCategoriesForUsedBytes(quint64 usedBytes,
                                                                       quint64 totalBytes) {
    Q_UNUSED(totalBytes);
    const quint64 apps =
        directorySizeAtPath(Environment::systemPath(QStringLiteral("/Applications"))) +
        directorySizeAtPath(Environment::systemPath(QStringLiteral("/System/Applications"))) +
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

// ----- Discovery -----

QStringList QORSystemInfo::applicationSearchPaths() const {
    return {
        Environment::systemPath(QStringLiteral("/Applications")),
        Environment::systemPath(QStringLiteral("/System/Applications")),
        files::appendingPathComponent(QORPermissionChecker::accessibleUserHomeDirectoryPath(),
                                      QStringLiteral("Applications")),
    };
}

QStringList QORSystemInfo::applicationUserFolderSearchRelativePaths() {
    return {QStringLiteral("Desktop"),  QStringLiteral("Documents"), QStringLiteral("Downloads"),
            QStringLiteral("Movies"),   QStringLiteral("Pictures"),  QStringLiteral("Public"),
            QStringLiteral("Developer")};
}

bool QORSystemInfo::shouldSkipDirectoryInUserAppSearch(const QString& relativePath) {
    const auto components = QStringView(relativePath).split(QLatin1Char('/'));
    return std::any_of(components.cbegin(), components.cend(), isSkippedSearchComponent);
}

void QORSystemInfo::collectApplicationBundlesUnderPath(const QString& root, int maxDepth,
                                                       qor::OrderedPathSet& paths) {
    if (root.isEmpty() || maxDepth <= 0) {
        return;
    }
    const auto folder = directoryURLForScanRoot(root);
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

QStringList QORSystemInfo::collectApplicationBundlePaths() {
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

qint64 QORSystemInfo::installedApplicationCount() {
    return collectApplicationBundlePaths().size();
}

QList<QORAppUsageInfo> QORSystemInfo::topApplicationsBySize(qint64 limit) {
    QList<QORAppUsageInfo> applications;
    for (const QString& path : collectApplicationBundlePaths()) {
        QORAppUsageInfo info;
        info.name = files::deletingPathExtension(files::lastPathComponent(path));
        info.bundlePath = path;
        info.sizeBytes = directorySizeAtPath(path);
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
