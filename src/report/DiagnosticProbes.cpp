/*
 * Reads the folders and asks for the tool output behind the crash, disk health, boot and extension
 * parts of the report. Raw findings go to DiagnosticFacts, which works out the result, while the
 * disk texts come ready from the DiskProbes object passed in. Folder reading runs through the
 * helpers at the top: inHome builds a path, entryNames lists it and entryStatus describes one
 * entry, so a missing or unreadable folder ends as an empty list and not as an error. The class
 * holds just its two references and keeps no result between calls.
 */
#include "report/DiagnosticProbes.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/host/BootTime.h"
#include "report/CommandRunner.h"
#include "report/DiagnosticFacts.h"
#include "report/DiskProbes.h"
#include "report/LaunchFacts.h"
#include "report/ReportFacts.h"
#include "report/ReportNoValue.h"

namespace qor {

namespace {

// The largest manifest read: far above any real one; a longer file is left unread.
constexpr quint64 kManifestLimitBytes = 1024 * 1024;

// Has no leading slash, because it is joined to the home folder and, with a "/" put in front, also
// names the system-wide folder.
const QString kDiagnosticReports = QStringLiteral("Library/Logs/DiagnosticReports");
const QString kChromeFolder = QStringLiteral("Library/Application Support/Google/Chrome");

// Gives an empty path when the home folder is unknown. Callers may pass that straight to
// entryNames, which treats it as a folder with no entries.
QString inHome(const QString& relative) {
    const QString home = Environment::processHomeDirectory();
    return home.isEmpty() ? QString() : files::appendingPathComponent(home, relative);
}

// The names in the folder, hidden ones too, sorted by name (the order the report folders list
// in); empty when the path is no folder of its own (a link to one is not listed).
QStringList entryNames(const QString& folder) {
    // An empty path must not reach the status call, so it is turned into "no status" here and
    // leaves through the same return as a missing folder.
    const std::optional<FileStatus> status = folder.isEmpty() ? std::nullopt : files::status(folder);
    if (!status || !status->isDirectory()) {
        return {};
    }
    return files::listDirectory(folder, false).value_or(QStringList());
}

// The entry's own status: a link is described as a link, never followed.
std::optional<FileStatus> entryStatus(const QString& folder, const QString& name) {
    return files::status(files::appendingPathComponent(folder, name));
}

// An entry that has vanished since the listing has no status and counts as no folder, and so does
// a link to a folder.
bool isFolderEntry(const QString& folder, const QString& name) {
    const std::optional<FileStatus> status = entryStatus(folder, name);
    return status && status->isDirectory();
}

// The "name" of the extension's first version folder that holds a regular "manifest.json";
// nullopt when none does or that manifest gives no name. Links are never followed.
std::optional<QString> chromeExtensionName(const QString& extension) {
    // The first version folder with a regular manifest decides, even when that manifest is too
    // large, unreadable or nameless: later versions are then not tried. With folders "1.0" (no
    // manifest) and "2.0" (a manifest), the loop passes over "1.0" and answers from "2.0".
    for (const QString& version : entryNames(extension)) {
        const QString folder = files::appendingPathComponent(extension, version);
        if (!isFolderEntry(extension, version)) {
            continue;
        }
        const std::optional<FileStatus> manifest = entryStatus(folder, QStringLiteral("manifest.json"));
        if (!manifest || !manifest->isRegularFile()) {
            continue;
        }
        if (manifest->size > kManifestLimitBytes) {
            return std::nullopt;
        }
        // The size and type checked above may be out of date by now, so the read carries its own
        // limits in case the file has grown or been replaced by a link.
        files::ReadLimits limits;
        limits.maxBytes = kManifestLimitBytes;
        limits.followFinalLink = false;
        const std::optional<QByteArray> contents =
            files::readFile(files::appendingPathComponent(folder, QStringLiteral("manifest.json")), limits);
        return contents ? DiagnosticFacts::chromeManifestName(*contents) : std::nullopt;
    }
    return std::nullopt;
}

// Appends to the caller's list, so several profiles can share one. Names are not compared, so an
// extension installed in two profiles appears twice; one without a readable name is left out.
void collectChromeNames(const QString& extensionsFolder, QStringList& names) {
    for (const QString& extension : entryNames(extensionsFolder)) {
        if (!isFolderEntry(extensionsFolder, extension)) {
            continue;
        }
        if (const std::optional<QString> name =
                chromeExtensionName(files::appendingPathComponent(extensionsFolder, extension))) {
            names.append(*name);
        }
    }
}

} // namespace

CrashStats DiagnosticProbes::crashReportSummary() {
    QList<DiagnosticFacts::ReportEntry> entries;
    // The user's folder comes first, then the system's. Both fill one list, so crashSummary counts
    // over the two together and sees the entries in this order.
    for (const QString& folder :
         {inHome(kDiagnosticReports), Environment::systemPath(QLatin1Char('/') + kDiagnosticReports)}) {
        for (const QString& name : entryNames(folder)) {
            const std::optional<FileStatus> status = entryStatus(folder, name);
            // A report can be removed between the listing and this status call. Such an entry, or
            // one without a valid date, is dropped and does not reach the counts.
            if (status && status->modificationDate.isValid()) {
                entries.append({name, status->modificationDate});
            }
        }
    }
    return DiagnosticFacts::crashSummary(entries, Environment::now());
}

// Asks for "disk0" alone, so the external and APFS queries of the full form are not run. Their
// fields get fixed texts instead, which keeps every row of the result filled.
DiskHealth DiagnosticProbes::diskHealthInfoLight() {
    DiskHealth health;
    health.internalSMART = disks_.smartStatusForDisk(QStringLiteral("disk0"));
    health.wearLevel = disks_.wearLevelForDisk(QStringLiteral("disk0"));
    health.externalSMART = kReportNoValue;
    health.apfsHealth = QStringLiteral("Loading…");
    health.diskErrors = QStringLiteral("0");
    return health;
}

DiskHealth DiagnosticProbes::diskHealthInfo() {
    DiskHealth health;
    health.internalSMART = disks_.smartStatusForDisk(QStringLiteral("disk0"));
    health.externalSMART = disks_.smartStatusForExternalDisks();
    health.apfsHealth = disks_.apfsHealthSummary();
    health.diskErrors = disks_.diskErrorCountLastDays(7);
    health.wearLevel = disks_.wearLevelForDisk(QStringLiteral("disk0"));
    return health;
}

double DiagnosticProbes::estimatedBootToLoginSeconds() {
    return DiagnosticFacts::bootToLoginSeconds(host::bootTime(), Environment::now());
}

// The boot identifier lets the lookup in the earlier metrics tell this boot from a previous one,
// so that the comparison is not made against the current boot's own figure.
BootMetrics DiagnosticProbes::bootMetricsWithStartupItems(const QList<QORStartupItemRecord>& items,
                                                          const QVariantMap& previousMetrics) {
    return DiagnosticFacts::bootMetrics(
        estimatedBootToLoginSeconds(), items,
        LaunchFacts::earlierBootTotalDesktopSeconds(previousMetrics, host::bootIdentifier()));
}

QStringList DiagnosticProbes::safariExtensionNames() {
    QStringList names;
    for (const QString& name : entryNames(inHome(QStringLiteral("Library/Safari/Extensions")))) {
        names.append(files::deletingPathExtension(name));
    }
    // These entries keep their full names, whereas those of the first folder have lost their
    // extension. The check therefore drops "Foo" here when the first folder held "Foo.safariextz".
    for (const QString& name : entryNames(inHome(
             QStringLiteral("Library/Containers/com.apple.Safari/Data/Library/Safari/AppExtensions")))) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

QStringList DiagnosticProbes::chromeExtensionNames() {
    QStringList names;
    const QString chrome = inHome(kChromeFolder);
    if (chrome.isEmpty()) {
        return names;
    }
    // Just these three profile folders are looked at. One that doesn't exist adds nothing, since
    // entryNames gives an empty list for it.
    for (const QString& profile :
         {QStringLiteral("Default"), QStringLiteral("Profile 1"), QStringLiteral("Profile 2")}) {
        collectChromeNames(files::appendingPathComponent(chrome, profile + QStringLiteral("/Extensions")),
                           names);
    }
    return names;
}

BrowserExtensions DiagnosticProbes::browserExtensionDetails() {
    // Reading Safari into a local fixes the order of the two folder walks; as two arguments of one
    // call they would have no set order.
    const QStringList safari = safariExtensionNames();
    return DiagnosticFacts::browserExtensionDetails(safari, chromeExtensionNames());
}

SystemExtensions DiagnosticProbes::systemExtensionDetails() {
    return DiagnosticFacts::systemExtensionDetailsFromList(
        commands_.shellOutput(QStringLiteral("/usr/bin/systemextensionsctl"), {QStringLiteral("list")}));
}

} // namespace qor
