#include "platform/services/LaunchServices.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"
#include "platform/foundation/BundleInfo.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <cstdint>

namespace qor {

namespace {

constexpr int kSearchDepth = 4;

struct Registry {
    QMutex mutex;
    bool valid = false;
    QString root, home;
    std::int64_t madeAtNanos = 0;
    QHash<QString, QString> pathByIdentifier; // identifiers folded to lower case
};

Registry& registry() {
    static Registry* shared = new Registry; // never destroyed
    return *shared;
}

QStringList applicationFolders(const QString& home) {
    QStringList folders{Environment::systemPath(QStringLiteral("/Applications")),
                        Environment::systemPath(QStringLiteral("/System/Applications")),
                        Environment::systemPath(QStringLiteral("/System/Library/CoreServices"))};
    if (!home.isEmpty()) {
        folders << files::appendingPathComponent(home, QStringLiteral("Applications"));
    }
    return folders;
}

// Every application bundle below the folders with its identifier, the first one of each kept.
QHash<QString, QString> walkApplications(const QStringList& folders) {
    QHash<QString, QString> table;
    files::WalkOptions options;
    options.skipHidden = true;
    options.skipPackageContents = true;
    options.maxDepth = kSearchDepth;
    for (const QString& folder : folders) {
        files::walk(folder, options, [&](const files::WalkEntry& entry) {
            if (entry.type != FileType::Directory ||
                files::pathExtension(QString::fromUtf8(entry.name()))
                        .compare(QLatin1String("app"), Qt::CaseInsensitive) != 0) {
                return files::WalkAction::Continue;
            }
            const QString path = entry.path();
            if (const auto info = BundleInfo::infoDictionary(path)) {
                if (const auto identifier =
                        BundleInfo::stringValue(*info, QStringLiteral("CFBundleIdentifier"))) {
                    const QString key = identifier->toLower();
                    if (!table.contains(key)) {
                        table.insert(key, path);
                    }
                }
            }
            return files::WalkAction::SkipDescendants;
        });
    }
    return table;
}

} // namespace

std::optional<QString> LaunchServices::applicationPathForBundleIdentifier(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    Registry& shared = registry();
    const QString root = Environment::systemRoot();
    const QString home = Environment::realHomeDirectory();
    const std::int64_t now = Environment::clock()->monotonicNanos();
    QMutexLocker locker(&shared.mutex);
    const bool fresh = shared.valid && shared.root == root && shared.home == home &&
                       now - shared.madeAtNanos < static_cast<std::int64_t>(kCacheSeconds * 1e9);
    if (!fresh) {
        shared.pathByIdentifier = walkApplications(applicationFolders(home));
        shared.root = root;
        shared.home = home;
        shared.madeAtNanos = now;
        shared.valid = true;
    }
    const auto found = shared.pathByIdentifier.constFind(bundleIdentifier.toLower());
    if (found == shared.pathByIdentifier.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void LaunchServices::invalidateCache() {
    Registry& shared = registry();
    QMutexLocker locker(&shared.mutex);
    shared.valid = false;
    shared.pathByIdentifier.clear();
}

} // namespace qor
