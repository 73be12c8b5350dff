#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "report/CommandRunner.h"
#include "report/QORReportKinds.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QJsonObject;
class QORSystemInfo;
struct QORReportContext;
struct QORReportSection;
struct QORReportSummaryCard;
struct QORReporterSnapshot;
struct QORStartupItemRecord;
struct QORSystemReportSnapshot;
struct QORSystemSnapshot;

namespace qor {
class AppCensus;
class BootMetricsFile;
class DeviceProbes;
class DiagnosticProbes;
class DiskProbes;
class LaunchProbes;
class MachineProbes;
class MemoryProbes;
class NetworkProbes;
class ProfilerCache;
class ReportAssembly;
class ReportGathering;
class ReportSections;
class ReportStages;
struct AppSignatureCounts;
struct BootMetrics;
struct BrowserExtensions;
struct CrashStats;
struct DiskHealth;
struct MemoryStats;
struct NetworkWeek;
struct SystemExtensions;
namespace host {
struct MemoryStatistics;
struct SwapUsage;
} // namespace host
} // namespace qor

// The kind of report an update of a progressive fetch carries.
enum QORReportUpdateKind : qint64 {
    QORReportUpdateKindPartial = 1, // built after a gathering stage, still incomplete
    QORReportUpdateKindFinal = 2,   // the complete report
};

// The service behind the Mac Reporter screen. Exactly one instance exists for the life of the
// process (shared()). It is a façade: its operations are the specified ones, and each forwards
// to one of the report's objects, which the service makes once with the ones they use. The state
// of its gathering (the queue, the generation counter, the running flag and the complete report)
// lies in qor::ReportGathering, under the service's one lock; the profiler cache is
// qor::ProfilerCache's.
//
// A progressive fetch gathers the facts in stages on the service's serial queue
// "rez.aderurivozad.systemreport" and, after every stage, builds the whole report again from
// what is known so far and hands it to the main queue. Starting and cancelling a fetch move the
// generation counter on; every stage, delivery and completion of an older generation is dropped.
//
// The command runner, the system-profiler cache and the probes below run synchronously on the
// calling thread, which in the program is the service's serial queue: a running command blocks
// it until the command ends or its time-out passes. The cache is read and written on that
// queue only.
class QORSystemReportService {
public:
    static QORSystemReportService& shared();

    QORSystemReportService(const QORSystemReportService&) = delete;
    QORSystemReportService& operator=(const QORSystemReportService&) = delete;

    // ----- Progressive fetch and the cached report (QORSystemReportService.cpp) -----
    using ReportUpdateHandler = std::function<void(const QORSystemReportSnapshot&, QORReportUpdateKind)>;
    using ReportCompletion = std::function<void(const QORSystemReportSnapshot&)>;
    // Main queue. False, and neither callback is ever called for this request, while a fetch
    // runs; else starts one and returns true. Both callbacks run on the main queue: the update
    // after every stage and weekly step, the completion once with the final report.
    bool fetchReportProgressive(ReportUpdateHandler update, ReportCompletion completion);
    // Drops every pending stage and delivery of the running fetch and stops the engine's weekly
    // scan; a stage that is running finishes its current command first.
    void cancelProgressiveFetch();
    // Forgets the complete report, then cancels the running fetch (the screen's Refresh).
    void invalidateReportCache();
    std::optional<QORSystemReportSnapshot> cachedReportSnapshotIfComplete() const;
    bool scanInProgress() const;
    quint64 reportFetchGeneration() const;
    const qor::DispatchQueuePtr& queue() const;

    // ----- Building a report (qor::ReportAssembly, qor::ReportGathering) -----
    // The loading report: the cards and sections of a built report, every value "Loading…".
    QORSystemReportSnapshot placeholderSnapshot();
    // The complete report from the context as it stands. Service queue (it runs the builders'
    // commands and may read the profiler cache).
    QORSystemReportSnapshot buildSnapshotFromContext(const QORReportContext& context,
                                                     const std::optional<QString>& chipHint);
    static QORReportSummaryCard summaryCard(const QString& title, const QString& symbol, const QString& color,
                                            const std::optional<QString>& value,
                                            const std::optional<QString>& detail);
    static QORReportSection loadingSectionWithTitle(const QString& title, const QString& symbol,
                                                    const QString& color,
                                                    const std::optional<QString>& subtitle,
                                                    const QStringList& rowLabels);
    static QORReportContext createEmptyContext();
    // A report gathered synchronously: the caller waits while the service queue gathers it (no
    // screen calls it). Any thread.
    QORSystemReportSnapshot buildReport();
    // A report of the overview's facts with the instant ones of the first stage; nullopt for none.
    std::optional<QORSystemReportSnapshot>
    prefillSnapshotFromOverview(const std::optional<QORSystemSnapshot>& overview);
    // The same on the service queue; the completion gets the report on the main queue. Does
    // nothing without an overview or a completion.
    void prefillSnapshotFromOverviewAsync(const std::optional<QORSystemSnapshot>& overview,
                                          ReportCompletion completion);

    // ----- The fourteen section builders (qor::ReportSections) -----
    QORReportSection macOSSection(const QORReportContext& context);
    QORReportSection hardwareSection(const QORReportContext& context, qint32 cpuCount, qint32 gpuCores,
                                     const QString& chipName);
    QORReportSection storageSection(const QORReportContext& context);
    QORReportSection memorySection(const QORReportContext& context);
    QORReportSection launchSection(const QORReportContext& context);
    QORReportSection backgroundSection(const QORReportContext& context);
    QORReportSection appsSection(const QORReportContext& context);
    QORReportSection kextSection(const QORReportContext& context);
    QORReportSection securitySection(const QORReportContext& context);
    QORReportSection crashSection(const QORReportContext& context);
    QORReportSection diskHealthSection(const QORReportContext& context);
    QORReportSection networkSection(const QORReportContext& context);
    QORReportSection browserSection(const QORReportContext& context);
    QORReportSection launchTimeSection(const QORReportContext& context);

    // ----- Command runner -----
    static constexpr double kDefaultShellTimeoutSeconds = qor::CommandRunner::kDefaultTimeoutSeconds;
    static constexpr double kProfilerTimeoutSeconds = qor::CommandRunner::kProfilerTimeoutSeconds;
    // What a run may print before it counts as failed: far above the largest output parsed
    // (the profiler prints a few megabytes).
    static constexpr qsizetype kCommandOutputLimitBytes = qor::CommandRunner::kOutputLimitBytes;

    // The tool's stdout and stderr merged in the order it wrote them, decoded as UTF-8 and
    // trimmed of white space at both ends, whatever its exit status. "" when it cannot start,
    // passes the time-out (its process group is then ended), prints past the output limit or
    // prints invalid UTF-8. A missing tool returns at once.
    QString shellOutputWithTimeout(double timeoutSeconds, const QString& launchPath, const QStringList& args);
    // The same with the default 8 seconds.
    QString shellOutput(const QString& launchPath, const QStringList& args);
    // The bytes of stdout only (stderr is discarded unread), whatever the exit status; nullopt
    // on the failures of the text runner but invalid UTF-8.
    std::optional<QByteArray> shellDataWithTimeout(double timeoutSeconds, const QString& launchPath,
                                                   const QStringList& args);

    // ----- System values -----
    // "/usr/bin/sw_vers" with the one flag ("-buildVersion", "-productVersion").
    QString swVersKey(const QString& flag);
    // The sysctl's text; "" when it cannot be read.
    QString sysctlString(const QString& name);
    // The sysctl's number; 0 when it cannot be read or does not fit 32 bits.
    qint32 intSysctl(const QString& name);
    bool isAppleSilicon();
    // The "Architecture" row: "Apple Silicon", else the processor's own architecture name.
    QString architectureText();

    // ----- System profiler cache -----
    // The seven data types of one profiler run, in the order they are asked for.
    static QStringList profilerArguments();
    // The text of the last profiler run that printed something; "" when none has.
    QString cachedProfilerOutput() const;
    void setCachedProfilerOutput(const QString& output);
    // Runs the profiler (15 s) when the cache is empty and keeps its text ("" after a failure,
    // so the next call tries again); else does nothing.
    void loadProfilerCacheIfNeeded();
    // The value after the last ":" of the first cached line that holds key + ":", untrimmed;
    // "" with an empty cache or no such line. Never runs the profiler.
    QString profilerValueForKey(const QString& key) const;
    // The graphics processor's core count in the cache; 0 when there is none.
    qint32 gpuCoreCount() const;

    // ----- Report probes (never fail; each has a fixed fallback) -----
    // "••••••••" and the serial's last four characters; the bullets alone when it is shorter
    // than four characters or nil.
    static QString maskedSerial(const std::optional<QString>& serial);
    // The boot volume's name from the mount table; "Macintosh HD" when there is none.
    QString bootVolumeDisplayName();
    // The file system of the path's volume in upper case ("EXT4"); "APFS" (or "APFS
    // (Encrypted)") for APFS and when the path or its volume cannot be found.
    QString fileSystemDescriptionForPath(const QString& path);
    // "Special" when the boot arguments ask for recovery or safe mode, else "Normal".
    QString bootModeText();
    // "✓ Full Security", "Reduced Security" (Apple silicon profiler) or "Reduced" (csrutil).
    QString secureBootText();
    // The installed memory's size and type from the cache ("16 GB LPDDR5"); nullopt without a type.
    std::optional<QString> memoryTypeDescription();
    // The graphics processor's name, with "(N-core)" when cores is 1 or more.
    QString gpuDescriptionWithCores(qint32 cores);
    // The disk size (the caller's byte count) with the internal disk's model from the cache.
    QString internalDiskDescription(quint64 bytes);

    // ----- Launch, service and network facts (qor::LaunchProbes) -----
    // From the start-up items, in the order the scan returns them (sorted by name).
    using StartupItems = QList<QORStartupItemRecord>;
    // Each reads the items with LaunchFacts.
    QString loginItemsSummary(const StartupItems& items) const;
    QString slowStartupItem(const StartupItems& items) const;
    QString launchDaemonCountSummaryFromItems(const StartupItems& items) const;
    QString launchAgentCountSummaryFromItems(const StartupItems& items) const;
    QString thirdPartyServicesSummary(const StartupItems& items) const;
    QString launchRecommendation(const StartupItems& items) const;
    // The entries of "/Library/StartupItems" (hidden ones too); 0 when it cannot be listed.
    qint64 legacyStartupItemsCount();
    // Each runs its tool once (8 s) and reads its output with LaunchFacts.
    QString highCPUServiceSummary();
    QString legacyKextCountSummary();
    QString firewallStatus();
    QString vpnUsageSummary();
    // "—" without running anything when the airport tool is not there.
    QString wifiQualitySummary();
    // The services launchd has loaded for the system and for this user (no row shows them).
    QString launchDaemonCountSummary();
    QString launchAgentCountSummary();

    // ----- Boot metrics file (qor::BootMetricsFile) -----
    // "<Application Support>/RirEdivazuze/report-metrics.plist"; "" without a home folder.
    QString metricsPath() const;
    // The file's dictionary; empty when it is missing or not a property-list dictionary.
    QVariantMap loadPreviousBootMetrics() const;
    // Keeps the other keys of the file and sets "lastTotalDesktopSeconds" (the metrics' total
    // to desktop in seconds) with the boot it is of, moving an earlier boot's figure to
    // "previousBootTotalDesktopSeconds", and "savedAt"; written atomically as XML. A failed
    // write leaves the old file.
    void persistBootMetrics(const qor::BootMetrics& metrics);

    // ----- Network week (qor::NetworkProbes) -----
    // The traffic and the top application of the last seven calendar days, every fact filled.
    qor::NetworkWeek
    networkSevenDayTotalsFromHistory(const QVariantList& history,
                                     const std::shared_ptr<const QORReporterSnapshot>& weekly);
    QString historyDayKeyForDate(const QDateTime& date) const;
    // {"summary": "Name (N active)"} from the Knowledge store, else the fallback's answer.
    QVariantMap topNetworkAppFromKnowledgeSinceDays(qint64 days);
    // {"summary": "Name (detail)"} from the weekly usage reader, else {"summary": "—", "domain": "—"}.
    QVariantMap topNetworkAppFromUsageFallbackSinceDays(qint64 days);
    // The Knowledge store's query of the application used longest since parameter 1.
    static const QString& topNetworkAppQuery();

    // ----- Applications and memory (qor::AppCensus, qor::MemoryProbes) -----
    // The census of the three application folders without signature checks.
    qor::AppSignatureCounts installedAppSignatureCountsFast();
    // The census with every bundle's signature checked.
    qor::AppSignatureCounts installedAppSignatureCounts();
    QORAppSignatureKind signatureKindForAppAtPath(const QString& path);
    // The memory figures of the machine now.
    qor::MemoryStats memoryStats();
    // The memory figures of these statistics: the pressure "Unavailable" at level 0 and nothing
    // else without statistics; the swap "0 bytes" without a swap figure or with none in use.
    static qor::MemoryStats memoryStatsFrom(const std::optional<qor::host::MemoryStatistics>& statistics,
                                            quint64 physicalMemoryBytes,
                                            const std::optional<qor::host::SwapUsage>& swap);

    // ----- Crash reports, disk health, boot time, devices, disks and extensions -----
    // (qor::DiagnosticProbes, qor::DeviceProbes and qor::DiskProbes; their parsers of folders and
    // tool output in DiagnosticFacts, DeviceFacts and DiskFacts.)

    // The crash and panic counts of the two diagnostic report folders, every fact filled.
    qor::CrashStats crashReportSummary();
    // The disk health: the light form runs the internal disk's two queries only.
    qor::DiskHealth diskHealthInfoLight();
    qor::DiskHealth diskHealthInfo();
    // Seconds from boot to login, estimated from the uptime; 12.0 when the boot time is unknown.
    double estimatedBootToLoginSeconds();
    // The boot metrics from the login items and the metrics file, compared with the latest
    // figure of an earlier boot than this one.
    qor::BootMetrics bootMetricsWithStartupItems(const StartupItems& items,
                                                 const QVariantMap& previousMetrics);

    // USB and Thunderbolt rows: "None" when nothing is found.
    QString usbDevicesSummaryCombined();
    QString thunderboltDevicesSummaryFromJSON();
    static void appendUniqueLabel(const QString& label, QStringList& labels);
    QStringList usbDeviceLabelsFromIORegistry();
    void collectUSBDeviceLabelsFromIOServiceClass(const QString& className, QStringList& labels);
    bool shouldSkipUSBRegistryDevice(quint32 service, const std::optional<QString>& product,
                                     const std::optional<QVariant>& vendorID);
    // The first key whose value is a non-empty text (or UTF-8 data); "" for none.
    QString ioRegistryStringForService(quint32 service, const QStringList& keys);
    // The registry entry's property; nullopt for handle 0, an empty key or no such property.
    std::optional<QVariant> ioRegistryObjectForService(quint32 service, const QString& key);
    QStringList usbDeviceLabelsFromMountedVolumes();
    QStringList usbDeviceLabelsFromDiskutil();
    // The disk tool's listing and one disk's information; empty when the tool fails or prints
    // no dictionary. An empty identifier runs nothing.
    QVariantMap diskUtilListPlist();
    QVariantMap diskInfoPlistForDisk(const QString& identifier);
    static QString usbManufacturerFromRegistryName(const QString& name);
    QStringList usbDeviceLabelsFromProfilerJSON();
    QStringList usbDeviceLabelsFromProfilerText();
    static void collectUSBDeviceLabels(QStringList& labels, const QVariantList& items);
    static QString usbDeviceLabelFromEntry(const QVariantMap& entry);
    static bool isUSBProfilerEntryBuiltIn(const QVariantMap& entry);
    // The node's keys are walked in the JSON object's order (sorted by key).
    static void collectThunderboltDeviceNames(QStringList& names, const QJsonObject& node);

    // Volumes and disks. A volume is its mount point; the resource values come from the mount
    // table and the block devices.
    bool isUserVisibleExternalVolumeURL(const std::optional<QString>& volume);
    QStringList userVisibleExternalVolumeURLs();
    QString displayNameForVolumeURL(const QString& volume);
    quint64 totalCapacityForVolumeURL(const QString& volume);
    QString externalDisksSummaryFromMountedVolumes();
    QSet<QString> externalPhysicalDiskIDs();
    QString externalDisksSummaryFromPlist();
    QString mediaNameForDisk(const QString& identifier);
    QString smartStatusForDisk(const QString& identifier);
    QString smartStatusForExternalDisks();
    QString wearLevelForDisk(const QString& identifier);
    QString apfsHealthSummary();
    QString apfsContainersSummary();
    QString mountedVolumesSummary();
    QString diskErrorCountLastDays(qint64 days) const;

    // Browser and system extensions.
    qor::BrowserExtensions browserExtensionDetails();
    QStringList safariExtensionNames();
    QStringList chromeExtensionNames();
    qor::SystemExtensions systemExtensionDetails();

    // The machine's physical memory in bytes; 0 when it cannot be read.
    static quint64 physicalMemoryBytes();

    // Cancels any fetch, drops the complete report and the profiler cache (tests only).
    void resetForTesting();

private:
    // Makes each of the report's objects once, with the ones it uses and the engine.
    explicit QORSystemReportService(QORSystemInfo& engine);
    // Never runs: the one instance lives as long as the process.
    ~QORSystemReportService();

    // Guards the gathering's generation counter, running flag and complete report.
    mutable std::recursive_mutex lock_;
    // The report's objects, each made once with the ones it uses.
    std::unique_ptr<qor::CommandRunner> commands_;
    std::unique_ptr<qor::ProfilerCache> profiler_;
    std::unique_ptr<qor::MachineProbes> machine_;
    std::unique_ptr<qor::LaunchProbes> launch_;
    std::unique_ptr<qor::BootMetricsFile> bootMetricsFile_;
    std::unique_ptr<qor::NetworkProbes> network_;
    std::unique_ptr<qor::AppCensus> apps_;
    std::unique_ptr<qor::MemoryProbes> memory_;
    std::unique_ptr<qor::DiskProbes> disks_;
    std::unique_ptr<qor::DeviceProbes> devices_;
    std::unique_ptr<qor::DiagnosticProbes> diagnostics_;
    std::unique_ptr<qor::ReportSections> sections_;
    std::unique_ptr<qor::ReportAssembly> assembly_;
    std::unique_ptr<qor::ReportStages> stages_;
    std::unique_ptr<qor::ReportGathering> gathering_;
};
