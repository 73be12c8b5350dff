/*
 * Finds installed applications by walking the application folders, and answers from two tables
 * made in the same walk: bundle identifier to path, and content type to the applications declaring
 * it. One mutex-guarded registry holds both, and each lookup in it refreshes the tables under the
 * lock before reading them. The user's own choices of handler live apart, in user defaults, and
 * come before the registry when a default handler is asked for. Storing a choice first requires
 * that the registry knows the application.
 */
#include "platform/services/LaunchServices.h"

#include "platform/environment/Environment.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Walker.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/BundleInfo.h"
#include "platform/foundation/UserDefaults.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace qor {

namespace {

constexpr int kSearchDepth = 4;

// Every access to the fields needs the mutex. The root, home and time describe the walk that made
// the tables, and refreshLocked replaces them together with the tables.
struct Registry {
    QMutex mutex;
    bool valid = false;
    QString root, home;
    std::int64_t madeAtNanos = 0;
    QHash<QString, QString> pathByIdentifier; // identifiers folded to lower case
    // Content type -> the declaring applications, in name order; `viewerOnly` when every
    // declaration of the type by that application has the role "Viewer".
    struct Handler {
        QString bundleIdentifier;
        bool viewerOnly = true;
    };
    QHash<QString, QList<Handler>> handlersByContentType;
    int changeStatusForTesting = 0;
};

Registry& registry() {
    static Registry* shared = new Registry; // never destroyed
    return *shared;
}

// The order is the precedence: walkApplications keeps the first bundle of an identifier, so a copy
// in /Applications hides one in the user's home. An empty home adds no folder.
QStringList applicationFolders(const QString& home) {
    QStringList folders{Environment::systemPath(QStringLiteral("/Applications")),
                        Environment::systemPath(QStringLiteral("/System/Applications")),
                        Environment::systemPath(QStringLiteral("/System/Library/CoreServices"))};
    if (!home.isEmpty()) {
        folders << files::appendingPathComponent(home, QStringLiteral("Applications"));
    }
    return folders;
}

// What one kept bundle declares, gathered in walk order until handlerTable spreads it over the
// lists by content type.
struct DeclaringApplication {
    QString name, bundleIdentifier;
    QHash<QString, bool> viewerOnlyByType;
};

// What the Info list's document types declare: content type -> whether only as a viewer.
QHash<QString, bool> declaredContentTypes(const QVariantMap& info) {
    QHash<QString, bool> types;
    const QVariant documentTypes = info.value(QStringLiteral("CFBundleDocumentTypes"));
    // A value of an unexpected type is skipped here and below instead of converted, so one
    // malformed element does not lose the others.
    if (documentTypes.typeId() != QMetaType::QVariantList) {
        return types;
    }
    for (const QVariant& element : documentTypes.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap documentType = element.toMap();
        // An element without a role compares unequal to "Viewer", so it counts as doing more than
        // viewing.
        const bool viewer = BundleInfo::stringValue(documentType, QStringLiteral("CFBundleTypeRole")) ==
                            QStringLiteral("Viewer");
        const QVariant contentTypes = documentType.value(QStringLiteral("LSItemContentTypes"));
        if (contentTypes.typeId() != QMetaType::QVariantList) {
            continue;
        }
        for (const QVariant& type : contentTypes.toList()) {
            if (type.typeId() == QMetaType::QString && !type.toString().isEmpty()) {
                // One declaration that is not a viewer clears the flag for good. Starting from
                // true, the roles Viewer, Editor, Viewer give true, false, false.
                types[type.toString()] = types.value(type.toString(), true) && viewer;
            }
        }
    }
    return types;
}

QHash<QString, QList<Registry::Handler>> handlerTable(QList<DeclaringApplication> applications) {
    // Sorting first puts each type's list in name order, although the hash of types is iterated in
    // no particular order. The stable sort leaves equal names in walk order.
    std::stable_sort(applications.begin(), applications.end(),
                     [](const DeclaringApplication& a, const DeclaringApplication& b) {
                         return format::compareLocalizedCaseInsensitive(a.name, b.name) < 0;
                     });
    QHash<QString, QList<Registry::Handler>> table;
    for (const DeclaringApplication& application : applications) {
        for (auto type = application.viewerOnlyByType.cbegin(); type != application.viewerOnlyByType.cend();
             ++type) {
            table[type.key()].append({application.bundleIdentifier, type.value()});
        }
    }
    return table;
}

// Every application bundle below the folders with its identifier, the first one of each kept;
// the declarations of the kept ones go to `declaring`.
QHash<QString, QString> walkApplications(const QStringList& folders, QList<DeclaringApplication>& declaring) {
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
                    // Folded so that identifiers differing only in case count as duplicates; the
                    // handler lists keep the spelling of the Info list.
                    const QString key = identifier->toLower();
                    if (!table.contains(key)) {
                        table.insert(key, path);
                        const QString name =
                            BundleInfo::stringValue(*info, QStringLiteral("CFBundleName"))
                                .value_or(files::deletingPathExtension(files::lastPathComponent(path)));
                        declaring.append({name, *identifier, declaredContentTypes(*info)});
                    }
                }
            }
            // Also reached for a bundle with no usable Info list or identifier and for a
            // duplicate, so applications nested inside a bundle are not registered.
            return files::WalkAction::SkipDescendants;
        });
    }
    return table;
}

// Makes the table again when it is stale; called with the registry's mutex held.
void refreshLocked(Registry& shared) {
    const QString root = Environment::systemRoot();
    const QString home = Environment::realHomeDirectory();
    // Taken before the walk, so the time the walk takes counts towards the age of the tables.
    const std::int64_t now = Environment::clock()->monotonicNanos();
    // One mismatch is enough to walk again. The limit is 300 * 1e9 = 300,000,000,000 nanoseconds,
    // too large for 32 bits, and tables exactly that old are already stale.
    const bool fresh =
        shared.valid && shared.root == root && shared.home == home &&
        now - shared.madeAtNanos < static_cast<std::int64_t>(LaunchServices::kCacheSeconds * 1e9);
    if (!fresh) {
        QList<DeclaringApplication> declaring;
        shared.pathByIdentifier = walkApplications(applicationFolders(home), declaring);
        shared.handlersByContentType = handlerTable(declaring);
        shared.root = root;
        shared.home = home;
        shared.madeAtNanos = now;
        shared.valid = true;
    }
}

// An empty string or a value that is not a string counts as no choice, which lets the caller fall
// back to the registry.
std::optional<QString> userHandlerFor(const QString& contentType) {
    const QVariant chosen = UserDefaults::suite(LaunchServices::kHandlersSuite)
                                .value(LaunchServices::kHandlersKey)
                                .toMap()
                                .value(contentType);
    if (chosen.typeId() == QMetaType::QString && !chosen.toString().isEmpty()) {
        return chosen.toString();
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> LaunchServices::applicationPathForBundleIdentifier(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    Registry& shared = registry();
    QMutexLocker locker(&shared.mutex);
    refreshLocked(shared);
    // Must be folded just as walkApplications folds its keys, or an identifier with capitals would
    // not be found.
    const auto found = shared.pathByIdentifier.constFind(bundleIdentifier.toLower());
    if (found == shared.pathByIdentifier.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QStringList LaunchServices::allRoleHandlersForContentType(const QString& contentType) {
    QStringList handlers;
    if (contentType.isEmpty()) {
        return handlers;
    }
    Registry& shared = registry();
    QMutexLocker locker(&shared.mutex);
    refreshLocked(shared);
    for (const Registry::Handler& handler : shared.handlersByContentType.value(contentType)) {
        handlers.append(handler.bundleIdentifier);
    }
    return handlers;
}

std::optional<QString> LaunchServices::defaultRoleHandlerForContentType(const QString& contentType,
                                                                        Role role) {
    if (contentType.isEmpty()) {
        return std::nullopt;
    }
    // The choice holds for either role and is returned before the registry is locked, so this path
    // never waits for a walk.
    if (auto chosen = userHandlerFor(contentType)) {
        return chosen;
    }
    Registry& shared = registry();
    QMutexLocker locker(&shared.mutex);
    refreshLocked(shared);
    for (const Registry::Handler& handler : shared.handlersByContentType.value(contentType)) {
        // If the list holds Alpha, a viewer only, then Beta, which also edits, Role::Viewer gives
        // Alpha and Role::All gives Beta. With Alpha alone, Role::All gives nullopt.
        if (role == Role::Viewer || !handler.viewerOnly) {
            return handler.bundleIdentifier;
        }
    }
    return std::nullopt;
}

int LaunchServices::setDefaultRoleHandlerForContentType(const QString& contentType,
                                                        const QString& bundleIdentifier,
                                                        QORError* storeError) {
    {
        // The inner block releases the mutex before applicationPathForBundleIdentifier locks it
        // again; QMutex is not recursive, so holding it across that call would deadlock. The test
        // status is returned before the arguments are checked.
        Registry& shared = registry();
        QMutexLocker locker(&shared.mutex);
        if (shared.changeStatusForTesting != 0) {
            return shared.changeStatusForTesting;
        }
    }
    if (contentType.isEmpty() || !applicationPathForBundleIdentifier(bundleIdentifier)) {
        return kApplicationNotFoundStatus;
    }
    UserDefaults& suite = UserDefaults::suite(kHandlersSuite);
    // The choices are stored as one map, so it is read, changed and written back whole to keep
    // those for other types.
    QVariantMap handlers = suite.value(kHandlersKey).toMap();
    handlers.insert(contentType, bundleIdentifier);
    return suite.setValue(kHandlersKey, handlers, storeError) ? 0 : kChangeNotStoredStatus;
}

void LaunchServices::setHandlerChangeStatusForTesting(int status) {
    Registry& shared = registry();
    QMutexLocker locker(&shared.mutex);
    shared.changeStatusForTesting = status;
}

void LaunchServices::invalidateCache() {
    Registry& shared = registry();
    QMutexLocker locker(&shared.mutex);
    // This flag alone forces the next walk. The handler table may stay filled, because its readers
    // call refreshLocked first, which replaces it.
    shared.valid = false;
    shared.pathByIdentifier.clear();
}

} // namespace qor
