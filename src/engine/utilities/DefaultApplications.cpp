/*
 * Builds the list of file types with their current default application and the others that can
 * open them, and changes a default on request. A scan fills one map, keyed by content type, in two
 * passes: first a fixed table of common types, then the types declared by bundles in the
 * application folders. Both passes get their rows from defaultAppRecordForUTI, which asks Launch
 * Services for the handlers and takes names and icons through a cache. Changing a default uses
 * none of this and goes straight to Launch Services.
 */
#include "engine/utilities/DefaultApplications.h"

#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/formatting/Formatting.h"
#include "platform/foundation/BundleInfo.h"
#include "platform/services/ContentTypes.h"
#include "platform/services/LaunchServices.h"
#include "platform/services/Workspace.h"

#include <QSet>

#include <algorithm>

namespace qor {

namespace {

// Reads the application's name and icon only on a cache miss. The returned reference points into
// the hash, where a later insertion may move the entries, so a caller has to copy what it needs
// before the next call.
const QORDefaultAppCandidate& candidateFor(const QString& bundleIdentifier,
                                           DefaultApplications::CandidateCache& cache) {
    auto found = cache.find(bundleIdentifier);
    if (found == cache.end()) {
        found = cache.insert(
            bundleIdentifier,
            {DefaultApplications::appNameForBundleIdentifier(bundleIdentifier).value_or(bundleIdentifier),
             bundleIdentifier, DefaultApplications::iconForBundleIdentifier(bundleIdentifier)});
    }
    return *found;
}

QStringList applicationFolders() {
    QStringList folders{Environment::systemPath(QStringLiteral("/Applications")),
                        Environment::systemPath(QStringLiteral("/System/Applications"))};
    const QString home = Environment::processHomeDirectory();
    if (!home.isEmpty()) {
        folders << files::appendingPathComponent(home, QStringLiteral("Applications"));
    }
    return folders;
}

// The content types an application's Info list declares it can open, as written.
QStringList declaredContentTypes(const QString& bundlePath) {
    QStringList types;
    const std::optional<QVariantMap> info = BundleInfo::infoDictionary(bundlePath);
    if (!info) {
        return types;
    }
    const QVariant documentTypes = info->value(QStringLiteral("CFBundleDocumentTypes"));
    // A missing key gives an invalid variant, which fails this test just as a wrong type does;
    // either way the bundle declares nothing.
    if (documentTypes.typeId() != QMetaType::QVariantList) {
        return types;
    }
    for (const QVariant& element : documentTypes.toList()) {
        const QVariant contentTypes = element.toMap().value(QStringLiteral("LSItemContentTypes"));
        // toMap() on something that is not a map gives an empty one, so the lookup can come before
        // this check. A malformed entry costs only itself; those after it are still read.
        if (element.typeId() != QMetaType::QVariantMap || contentTypes.typeId() != QMetaType::QVariantList) {
            continue;
        }
        for (const QVariant& type : contentTypes.toList()) {
            if (type.typeId() == QMetaType::QString) {
                types.append(type.toString());
            }
        }
    }
    return types;
}

} // namespace

QList<QVariantMap> DefaultApplications::commonDefaultAppDefinitions() {
    const char* const rows[][2] = {
        {".pdf", "com.adobe.pdf"},
        {".jpg / .jpeg", "public.jpeg"},
        {".png", "public.png"},
        {".gif", "com.compuserve.gif"},
        {".zip", "public.zip-archive"},
        {".mp4 / .mov", "public.mpeg-4"},
        {".txt", "public.plain-text"},
        {".html / .htm", "public.html"},
        {".docx", "org.openxmlformats.wordprocessingml.document"},
        {".xlsx", "org.openxmlformats.spreadsheetml.sheet"},
        {".mp3", "public.mp3"},
        {".csv", "public.comma-separated-values-text"},
    };
    QList<QVariantMap> definitions;
    for (const auto& row : rows) {
        definitions.append({{QStringLiteral("label"), QString::fromUtf8(row[0])},
                            {QStringLiteral("uti"), QString::fromUtf8(row[1])}});
    }
    return definitions;
}

void DefaultApplications::addDefaultAppRecordsFromDefinitions(const QList<QVariantMap>& definitions,
                                                              RecordMap& map, CandidateCache& cache) {
    for (const QVariantMap& definition : definitions) {
        const QVariant uti = definition.value(QStringLiteral("uti"));
        // The first record for a type wins: a definition whose type is already in the map is
        // passed over, as is one whose "uti" is missing, empty or not a string.
        if (uti.typeId() != QMetaType::QString || uti.toString().isEmpty() || map.contains(uti.toString())) {
            continue;
        }
        if (auto record = defaultAppRecordForUTI(
                uti.toString(), definition.value(QStringLiteral("label")).toString(), cache)) {
            map.insert(uti.toString(), *record);
        }
    }
}

void DefaultApplications::addDefaultAppRecordsFromInstalledAppsIntoMap(RecordMap& map,
                                                                       CandidateCache& cache) {
    // Starting from the keys already present keeps the rows of the earlier pass: "public.jpeg"
    // stays labelled ".jpg / .jpeg" even when an installed application declares it too.
    QSet<QString> handled(map.keyBegin(), map.keyEnd());
    for (const QString& folder : applicationFolders()) {
        // A folder that cannot be listed counts as empty, so the scan goes on with the next one.
        for (const QString& name : files::listDirectory(folder, false).value_or(QStringList())) {
            if (!name.endsWith(QLatin1String(".app"))) {
                continue;
            }
            for (const QString& type : declaredContentTypes(files::appendingPathComponent(folder, name))) {
                if (handled.contains(type)) {
                    continue;
                }
                if (auto record = defaultAppRecordForUTI(type, extensionLabelForUTI(type), cache)) {
                    map.insert(type, *record);
                    handled.insert(type);
                }
            }
        }
    }
}

// Turns a preferred extension such as "pdf" into ".pdf"; a type without one is labelled with its
// own identifier.
QString DefaultApplications::extensionLabelForUTI(const QString& contentType) {
    const std::optional<QString> extension = ContentTypes::preferredFilenameExtension(contentType);
    return extension ? QStringLiteral(".%1").arg(*extension) : contentType;
}

// Returns nullopt when there is neither a current handler nor a candidate. A returned record has
// at least one candidate, since the current handler is put in when no others are listed.
std::optional<QORDefaultAppRecord> DefaultApplications::defaultAppRecordForUTI(const QString& contentType,
                                                                               const QString& label,
                                                                               CandidateCache& cache) {
    std::optional<QString> current =
        LaunchServices::defaultRoleHandlerForContentType(contentType, LaunchServices::Role::All);
    // The viewer's handler stands in only when the lookup for all roles gives none or an empty
    // one.
    if (!current || current->isEmpty()) {
        current = LaunchServices::defaultRoleHandlerForContentType(contentType, LaunchServices::Role::Viewer);
    }
    const QString currentIdentifier = current.value_or(QString());
    QORDefaultAppRecord record;
    record.extensionLabel = label.isEmpty() ? contentType : label;
    record.contentTypeUTI = contentType;
    record.currentBundleIdentifier = currentIdentifier;
    if (currentIdentifier.isEmpty()) {
        // A type without a default can still have candidates, so its row is kept, with an empty
        // identifier and no icon.
        record.currentAppName = QStringLiteral("None");
    } else {
        // Name and icon are copied out at once, because the loop below may insert into the cache
        // and leave this reference dangling.
        const QORDefaultAppCandidate& current = candidateFor(currentIdentifier, cache);
        record.currentAppName = current.name;
        record.currentAppIcon = current.icon;
    }
    for (const QString& handler : LaunchServices::allRoleHandlersForContentType(contentType)) {
        if (!handler.isEmpty()) {
            record.candidates.append(candidateFor(handler, cache));
        }
    }
    if (record.candidates.isEmpty() && !currentIdentifier.isEmpty()) {
        record.candidates.append({record.currentAppName, currentIdentifier, record.currentAppIcon});
    }
    if (record.candidates.isEmpty() && currentIdentifier.isEmpty()) {
        return std::nullopt;
    }
    return record;
}

std::optional<QString> DefaultApplications::appNameForBundleIdentifier(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> path = LaunchServices::applicationPathForBundleIdentifier(bundleIdentifier);
    if (!path) {
        // An identifier that leads to no application is shown as it stands, so the row still has a
        // name.
        return bundleIdentifier;
    }
    if (const auto info = BundleInfo::infoDictionary(*path)) {
        if (auto name = BundleInfo::stringValue(*info, QStringLiteral("CFBundleName"))) {
            return name;
        }
    }
    // For a bundle at "/Applications/Sample.app" without a usable name entry this gives "Sample".
    return files::deletingPathExtension(files::lastPathComponent(*path));
}

QImage DefaultApplications::iconForBundleIdentifier(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty()) {
        return {};
    }
    const std::optional<QString> path = LaunchServices::applicationPathForBundleIdentifier(bundleIdentifier);
    return path ? Workspace::iconForFile(*path) : QImage();
}

} // namespace qor

QList<QORDefaultAppRecord> QORUtilitiesManager::scanDefaultAppBindings() const {
    qor::DefaultApplications::RecordMap map;
    qor::DefaultApplications::CandidateCache cache;
    qor::DefaultApplications::addDefaultAppRecordsFromDefinitions(
        qor::DefaultApplications::commonDefaultAppDefinitions(), map, cache);
    qor::DefaultApplications::addDefaultAppRecordsFromInstalledAppsIntoMap(map, cache);
    QList<QORDefaultAppRecord> records = map.values();
    // The hash hands over its values in no set order, so the rows get their order here, by label
    // and without regard to case.
    std::stable_sort(
        records.begin(), records.end(), [](const QORDefaultAppRecord& a, const QORDefaultAppRecord& b) {
            return qor::format::compareLocalizedCaseInsensitive(a.extensionLabel, b.extensionLabel) < 0;
        });
    return records;
}

// Returns true only when Launch Services reports status 0, and then leaves the caller's error
// untouched. The error pointer may be null; a failure is then told by the result alone.
bool QORUtilitiesManager::setDefaultAppWithBundleIdentifier(const QString& bundleIdentifier,
                                                            const QString& contentType, QORError* error) {
    if (bundleIdentifier.isEmpty() || contentType.isEmpty()) {
        if (error != nullptr) {
            *error =
                makeError(QORUtilitiesErrorMissingAppOrFileType, QStringLiteral("Missing app or file type."));
        }
        return false;
    }
    // Kept apart from the caller's error: its domain decides below whether an underlying cause is
    // attached.
    QORError storeError;
    const int status =
        qor::LaunchServices::setDefaultRoleHandlerForContentType(contentType, bundleIdentifier, &storeError);
    if (status == 0) {
        return true;
    }
    if (error != nullptr) {
        error->domain = QStringLiteral("NSOSStatusErrorDomain");
        error->code = status;
        error->localizedDescription = QStringLiteral("macOS rejected the default app change.");
        // The caller may pass an error that was used before, so old entries are dropped before a
        // cause is added.
        error->userInfo.clear();
        if (!storeError.domain.isEmpty()) { // the choice could not be written
            error->userInfo.insert(
                QStringLiteral("NSUnderlyingError"),
                QVariantMap{{QStringLiteral("domain"), storeError.domain},
                            {QStringLiteral("code"), storeError.code},
                            {QStringLiteral("localizedDescription"), storeError.localizedDescription}});
        }
    }
    return false;
}
