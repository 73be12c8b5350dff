// Folder sizing, the scan roots, the four storage slices of the boot volume and the applications
// by size. All of it runs on the caller's thread, which is an engine queue or a global queue,
// never the main thread: the walks can take seconds.

#include "engine/sysinfo/MachineFacts.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/core/FolderSizing.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/process/ToolRunner.h"

#include <algorithm>

namespace files = qor::files;
using qor::Environment;

namespace qor {

// ----- Sizing -----

quint64 MachineFacts::directorySizeAtPath(const QString& path) {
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

quint64 MachineFacts::fastFolderSizeAtFilePath(const QString& path) {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return 0;
    }
    const std::optional<FileStatus> status = files::status(path, true);
    if (!status) {
        return 0;
    }
    if (!status->isDirectory()) {
        return status->size;
    }
    ToolRequest request;
    request.program = QStringLiteral("/usr/bin/du");
    request.arguments = {QStringLiteral("-k"), QStringLiteral("-d"), QStringLiteral("0"), path};
    const ToolResult result = ToolRunner::run(request);
    if (!result.succeeded()) {
        return 0;
    }
    const QByteArray output = result.standardOutput.trimmed();
    qsizetype digits = 0;
    while (digits < output.size() && output.at(digits) >= '0' && output.at(digits) <= '9') {
        ++digits;
    }
    bool ok = false;
    const quint64 kibibytes = output.left(digits).toULongLong(&ok);
    if (!ok || kibibytes < 1) {
        return 0;
    }
    return kibibytes * 1024;
}

QStringList MachineFacts::directoryEntriesAtPath(const QString& path) {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return {};
    }
    return files::listDirectory(path, /*skipHidden=*/false).value_or(QStringList());
}

QList<QORStorageCategory> MachineFacts::storageCategoriesForUsedBytes(quint64 usedBytes, quint64 totalBytes) {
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

std::optional<QString> MachineFacts::directoryURLForScanRoot(const QString& path) const {
    if (path.isEmpty() || QORPermissionChecker::shouldSkipPrivacyProtectedPath(path)) {
        return std::nullopt;
    }
    return path;
}

qint64 MachineFacts::installedApplicationCount() {
    return info_.collectApplicationBundlePaths().size();
}

QList<QORAppUsageInfo> MachineFacts::topApplicationsBySize(qint64 limit) {
    QList<QORAppUsageInfo> applications;
    for (const QString& path : info_.collectApplicationBundlePaths()) {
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

} // namespace qor
