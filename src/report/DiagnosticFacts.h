#pragma once

#include "engine/utilities/QORUtilitiesRecords.h"
#include "report/ReportFacts.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace qor {

// The crash, boot-time and extension facts of the report, worked out from what the report
// service read of folders, files and tools. Nothing here reads, runs or fails. Any thread.
class DiagnosticFacts {
public:
    // One entry of a diagnostic report folder: its name and modification date.
    struct ReportEntry {
        QString name;
        QDateTime modified;
    };

    // The crash and panic counts over the entries, in listing order, every fact filled;
    // the last panic in the medium date style of the user's locale.
    static CrashStats crashSummary(const QList<ReportEntry>& entries, const QDateTime& now);

    // The estimate from the boot instant (its whole seconds); 12.0 without one.
    static double bootToLoginSeconds(const std::optional<QDateTime>& bootTime, const QDateTime& now);
    // The boot metrics, every fact filled, compared with the total to desktop of an earlier boot
    // (0 when there is none: "No prior data").
    static BootMetrics bootMetrics(double bootSeconds, const QList<QORStartupItemRecord>& items,
                                   double earlierTotalDesktopSeconds);

    // The browser facts over the Safari and the Chrome names.
    static BrowserExtensions browserExtensionDetails(const QStringList& safari, const QStringList& chrome);
    // The "name" text of a Chrome manifest; nullopt for invalid JSON, another shape or a name
    // that is no text.
    static std::optional<QString> chromeManifestName(const QByteArray& manifest);
    // The system extensions of the extension tool's "list" output, every fact filled.
    static SystemExtensions systemExtensionDetailsFromList(const QString& output);
};

} // namespace qor
