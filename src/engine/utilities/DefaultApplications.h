#pragma once

#include "engine/utilities/QORUtilitiesRecords.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace qor {

// The internal steps of the default applications: the common file types and those that the
// installed applications declare, each with its current handler and candidates from Launch
// Services. Stateless; any thread.
class DefaultApplications {
public:
    using RecordMap = QHash<QString, QORDefaultAppRecord>;
    // The name and icon of each application met during one scan, so that an application that
    // opens many types is read once.
    using CandidateCache = QHash<QString, QORDefaultAppCandidate>;

    // The twelve common rows, each a map with "label" and "uti", in order.
    static QList<QVariantMap> commonDefaultAppDefinitions();
    static void addDefaultAppRecordsFromDefinitions(const QList<QVariantMap>& definitions, RecordMap& map,
                                                    CandidateCache& cache);
    static void addDefaultAppRecordsFromInstalledAppsIntoMap(RecordMap& map, CandidateCache& cache);
    static QString extensionLabelForUTI(const QString& contentType);
    static std::optional<QORDefaultAppRecord>
    defaultAppRecordForUTI(const QString& contentType, const QString& label, CandidateCache& cache);
    // nullopt for an empty identifier; the identifier itself when no application has it; else
    // the bundle's "CFBundleName" when not empty, else its file name without the extension.
    static std::optional<QString> appNameForBundleIdentifier(const QString& bundleIdentifier);
    // The application's icon; null for an empty or unknown identifier.
    static QImage iconForBundleIdentifier(const QString& bundleIdentifier);
};

} // namespace qor
