// The fourteen section builders of the system report. Each turns the context into one section
// and has a fallback text for every fact a later stage has not gathered yet; some compute their
// facts themselves at every build. An absent fact whose fallback is the report's "—" is handed
// to its row as it is: a row made without a value shows "—".

#include "report/ReportSections.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "engine/utilities/QORUtilitiesRecords.h"
#include "report/DiagnosticProbes.h"
#include "report/DiskProbes.h"
#include "report/LaunchFacts.h"
#include "report/LaunchProbes.h"
#include "report/MachineProbes.h"
#include "report/QORReportContext.h"
#include "report/QORReportKinds.h"
#include "report/QORReportRecords.h"
#include "report/ReportFacts.h"

namespace qor {

namespace {

// launchSection also compares the slowest start-up item with this text to choose a style, so
// rewording it changes when that row counts as a warning.
const QString kNoneDetected = QStringLiteral("None detected");

using Row = QORReportRow;

// Rows are taken by value and moved into the result, so a caller can pass a braced list without a
// further copy. appsSection is the one builder that passes a subtitle; in the others it stays
// absent.
QORReportSection section(const QString& title, const QString& symbol, const QString& color,
                         QList<QORReportRow> rows, const std::optional<QString>& subtitle = std::nullopt) {
    QORReportSection result;
    result.title = title;
    result.symbolName = symbol;
    result.iconColor = color;
    result.subtitle = subtitle;
    result.rows = std::move(rows);
    return result;
}

// Taking an optional lets the context's optional facts pass through untouched. A plain QString
// turns into an optional that holds a value even when the text is empty, so an empty text would
// not count as absent; texts that may be empty go through nonEmptyOr first.
Row row(const QString& label, const std::optional<QString>& value, qint64 style = QORReportValueStylePlain) {
    return QORReportRow::rowWithLabel(label, value, style);
}

// A text that may be empty, or the fallback when it is.
QString nonEmptyOr(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

// A security fact nobody could check shows "—", neither good nor bad.
Row sipRow(const QString& label, std::optional<bool> enabled) {
    // This tests whether the fact is known, not whether it is true: a known false passes on to the
    // "Disabled" row below.
    if (!enabled) {
        return row(label, kReportNoValue);
    }
    return *enabled ? row(label, QStringLiteral("✓ Enabled"), QORReportValueStyleGood)
                    : row(label, QStringLiteral("✕ Disabled"), QORReportValueStyleBad);
}

// Shared by the macOS and Security sections so that both word the fact alike. Unlike sipRow, the
// off state is a warning rather than bad.
Row fileVaultRow(std::optional<bool> on) {
    if (!on) {
        return row(QStringLiteral("FileVault"), kReportNoValue);
    }
    return *on ? row(QStringLiteral("FileVault"), QStringLiteral("✓ On"), QORReportValueStyleGood)
               : row(QStringLiteral("FileVault"), QStringLiteral("✕ Off"), QORReportValueStyleWarning);
}

// Gives the start-up items by reference, without copying the list. The pointer in the context is
// null until the launch stage has run; the static empty list then stands in, so callers can count
// and search without a null test, and the reference does not point at a dead temporary. Otherwise
// the reference lasts as long as the list the context points to, so it must not outlive the
// context's hold on it.
const QList<QORStartupItemRecord>& itemsOf(const QORReportContext& context) {
    static const QList<QORStartupItemRecord> none;
    return context.startupItems ? *context.startupItems : none;
}

// One pass over the list with an exact match on the type; an empty list gives 0, so the launch
// rows read "0 items" before the items are scanned.
qint64 countOfType(const QList<QORStartupItemRecord>& items, quint64 itemType) {
    return std::count_if(items.cbegin(), items.cend(),
                         [itemType](const QORStartupItemRecord& item) { return item.itemType == itemType; });
}

QString itemsText(qint64 count) {
    return QString::number(count) + QStringLiteral(" items");
}

QString appsText(quint64 count) {
    return QString::number(count) + QStringLiteral(" apps");
}

} // namespace

// ----- Sections 1 to 7 -----

QORReportSection ReportSections::macOSSection(const QORReportContext& context) {
    const QString secureBoot = machine_.secureBootText();
    // The name, build number, SIP and FileVault come from the context, while the boot, file system
    // and model facts are asked of the machine probes at this build. The context's system
    // information object is dereferenced for the serial number and the uptime, so it must be set
    // before this section is built. The serial number goes through maskedSerial before it enters a
    // row.
    return section(
        QStringLiteral("macOS Information"), QStringLiteral("apple.logo"), QStringLiteral("zinc800"),
        {row(QStringLiteral("macOS version"), context.osName),
         row(QStringLiteral("Build number"), context.buildNumber),
         row(QStringLiteral("Boot volume"), machine_.bootVolumeDisplayName()),
         row(QStringLiteral("File system"), machine_.fileSystemDescriptionForPath(QStringLiteral("/"))),
         row(QStringLiteral("Boot mode"), machine_.bootModeText()),
         row(QStringLiteral("Secure Boot"), secureBoot, QORReportValueStyleGood),
         sipRow(QStringLiteral("SIP status"), context.sipEnabled), fileVaultRow(context.fvEnabled),
         row(QStringLiteral("Model identifier"),
             nonEmptyOr(machine_.sysctlString(QStringLiteral("hw.model")), kReportNoValue)),
         row(QStringLiteral("Serial number"), MachineProbes::maskedSerial(context.sys->serialNumber())),
         row(QStringLiteral("Uptime"), context.sys->uptimeText())});
}

// The core counts and the chip name come from the caller, not from the context. With an empty chip
// name and 8 cores the CPU row reads "Apple Silicon (8-core)".
QORReportSection ReportSections::hardwareSection(const QORReportContext& context, qint32 cpuCount,
                                                 qint32 gpuCores, const QString& chipName) {
    const QString chip = nonEmptyOr(chipName, QStringLiteral("Apple Silicon"));
    // The probe's description wins, and the plain size is the fallback. The argument of value_or
    // is evaluated before the call, so the physical memory is read and formatted even when the
    // description exists.
    const QString memory = machine_.memoryTypeDescription().value_or(
        QORSystemInfo::formatBytesShort(MachineProbes::physicalMemoryBytes()));
    // The disk, USB and Thunderbolt summaries are texts stored by fillMemoryAndDevices, and an
    // empty one shows the "none" wording, whether nothing is attached or that stage has not run
    // yet. The internal disk's description needs the storage total, so fillStorage belongs before
    // this section. The SMART status and the GPU text are asked at this build.
    return section(
        QStringLiteral("Hardware Information"), QStringLiteral("memorychip"), QStringLiteral("purple500"),
        {row(QStringLiteral("CPU"),
             QString(chip + QStringLiteral(" (") + QString::number(cpuCount) + QStringLiteral("-core)"))),
         row(QStringLiteral("Memory"), memory),
         row(QStringLiteral("GPU"), machine_.gpuDescriptionWithCores(gpuCores)),
         row(QStringLiteral("Internal SSD"), machine_.internalDiskDescription(context.storageTotal)),
         row(QStringLiteral("External disks"), nonEmptyOr(context.externalDisksSummary, kNoneDetected)),
         row(QStringLiteral("SMART status"), disks_.smartStatusForDisk(QStringLiteral("disk0")),
             QORReportValueStyleGood),
         row(QStringLiteral("Thunderbolt devices"),
             nonEmptyOr(context.thunderboltDevicesSummary, QStringLiteral("None"))),
         row(QStringLiteral("USB devices"), nonEmptyOr(context.usbDevicesSummary, QStringLiteral("None")))});
}

QORReportSection ReportSections::storageSection(const QORReportContext& context) {
    // Free and used need not add up to the volume's size, because fillStorage takes the free
    // figure from what the user can still write. With a total of 1000, 900 used and 50 available,
    // the rows show 900 and 50, and the other 50 appear in neither. The APFS and volume rows ask
    // the disk probes at every build.
    return section(
        QStringLiteral("Storage Information"), QStringLiteral("externaldrive.fill"),
        QStringLiteral("emerald500"),
        {row(QStringLiteral("Free space"), QORSystemInfo::formatBytesShort(context.storageFree)),
         row(QStringLiteral("Used space"), QORSystemInfo::formatBytesShort(context.storageUsed)),
         row(QStringLiteral("APFS containers"), nonEmptyOr(disks_.apfsContainersSummary(), kReportNoValue)),
         row(QStringLiteral("Mounted volumes"), nonEmptyOr(disks_.mountedVolumesSummary(), kReportNoValue))});
}

QORReportSection ReportSections::memorySection(const QORReportContext& context) {
    const MemoryStats& stats = context.memoryStats;
    // Relies on the order of the pressure levels: those below the warning level are good, that
    // level and those above it are warnings. The style follows the numeric level while the row's
    // text comes from a separate field, so whoever fills the statistics must keep the two in step.
    const qint64 pressureStyle = stats.pressureLevel < QORMemoryPressureLevelWarning
                                     ? QORReportValueStyleGood
                                     : QORReportValueStyleWarning;
    // The installed RAM is read from the machine itself, so this row has a value even before
    // fillMemory has run. App, wired and compressed memory are handed over as they are and show
    // "—" when absent, while absent swap reads "0 bytes".
    return section(
        QStringLiteral("Memory Information"), QStringLiteral("memorychip.fill"), QStringLiteral("blue500"),
        {row(QStringLiteral("Installed RAM"),
             QORSystemInfo::formatBytesShort(MachineProbes::physicalMemoryBytes())),
         row(QStringLiteral("Memory pressure"), stats.pressure.value_or(QStringLiteral("Normal")),
             pressureStyle),
         row(QStringLiteral("App memory"), stats.app), row(QStringLiteral("Wired memory"), stats.wired),
         row(QStringLiteral("Compressed"), stats.compressed),
         row(QStringLiteral("Swap used"), stats.swap.value_or(QStringLiteral("0 bytes")))});
}

QORReportSection ReportSections::launchSection(const QORReportContext& context) {
    const QList<QORStartupItemRecord>& items = itemsOf(context);
    // Kept in a variable because both the text and the style of the last row depend on it.
    const QString slowest = LaunchFacts::slowStartupItem(items);
    // Agents and daemons are counted here from the scanned list, and the login items are
    // summarised from that same list. The legacy count is asked of the launch probe at this build
    // instead, so it does not wait for the launch stage.
    return section(
        QStringLiteral("Launch Items"), QStringLiteral("power.circle"), QStringLiteral("orange500"),
        {row(QStringLiteral("LaunchAgents"), itemsText(countOfType(items, QORStartupItemTypeLaunchAgent))),
         row(QStringLiteral("LaunchDaemons"), itemsText(countOfType(items, QORStartupItemTypeLaunchDaemon))),
         row(QStringLiteral("Login Items"), LaunchFacts::loginItemsSummary(items)),
         row(QStringLiteral("Startup Items"),
             QString(QString::number(launch_.legacyStartupItemsCount()) + QStringLiteral(" (legacy)"))),
         row(QStringLiteral("Slowing startup"), slowest,
             slowest == kNoneDetected ? QORReportValueStylePlain : QORReportValueStyleWarning)});
}

QORReportSection ReportSections::backgroundSection(const QORReportContext& context) {
    // The first three rows derive from the same scanned list that launchSection uses, with the
    // wording left to LaunchFacts. The high CPU service is the one fact probed at this build, so
    // it can change between two builds of the same context.
    const QList<QORStartupItemRecord>& items = itemsOf(context);
    return section(QStringLiteral("Background Services"), QStringLiteral("gearshape.2.fill"),
                   QStringLiteral("zinc600"),
                   {row(QStringLiteral("Running daemons"),
                        LaunchFacts::itemCountSummary(items, QORStartupItemTypeLaunchDaemon)),
                    row(QStringLiteral("User agents"),
                        LaunchFacts::itemCountSummary(items, QORStartupItemTypeLaunchAgent)),
                    row(QStringLiteral("Third-party services"),
                        nonEmptyOr(LaunchFacts::thirdPartyServicesSummary(items), kReportNoValue)),
                    row(QStringLiteral("High CPU service"),
                        nonEmptyOr(launch_.highCPUServiceSummary(), kNoneDetected))});
}

QORReportSection ReportSections::appsSection(const QORReportContext& context) {
    // Either census may have filled these counts: fillQuickApplications and fillApplications write
    // the same field, so the rows are the same for both and show whichever ran last.
    const AppSignatureCounts& signatures = context.appSignatures;
    const bool anyUnsigned = signatures.unsignedCount != 0;
    // The total is an optional text rather than a number. Before a census has filled it the
    // subtitle starts with "0 apps".
    const QString subtitle = signatures.total.value_or(QStringLiteral("0")) +
                             QStringLiteral(" apps · scanned /Applications and ~/Applications");
    return section(QStringLiteral("Installed Applications"), QStringLiteral("app.fill"),
                   QStringLiteral("purple500"),
                   {row(QStringLiteral("Apple-signed"), appsText(signatures.apple)),
                    row(QStringLiteral("Developer-signed"), appsText(signatures.dev)),
                    row(QStringLiteral("Unsigned / ad-hoc"), appsText(signatures.unsignedCount),
                        anyUnsigned ? QORReportValueStyleBad : QORReportValueStylePlain),
                    row(QStringLiteral("Recently updated"), signatures.recent),
                    row(QStringLiteral("Outdated (>1yr)"), appsText(signatures.outdated))},
                   subtitle);
}

// ----- Sections 8 to 14 -----

QORReportSection ReportSections::kextSection(const QORReportContext&) {
    // One call supplies the active, provider and blocked rows, so the three describe the same
    // moment. The context is unnamed because every fact of this section comes from the probes.
    const SystemExtensions extensions = diagnostics_.systemExtensionDetails();
    return section(
        QStringLiteral("Kernel & System Extensions"), QStringLiteral("cpu.fill"), QStringLiteral("sky500"),
        {row(QStringLiteral("Architecture"), machine_.architectureText()),
         row(QStringLiteral("Legacy kexts"),
             nonEmptyOr(launch_.legacyKextCountSummary(), QStringLiteral("0 loaded"))),
         row(QStringLiteral("System Extensions"), extensions.active.value_or(QStringLiteral("0 active"))),
         row(QStringLiteral("Providers"), extensions.providers),
         row(QStringLiteral("Blocked / needs approval"), extensions.blocked.value_or(QStringLiteral("0")))});
}

QORReportSection ReportSections::securitySection(const QORReportContext& context) {
    const quint64 unsignedCount = context.appSignatures.unsignedCount;
    // The mark here and the row's style below test the same count, so they cannot disagree: 0
    // gives "✓ 0 apps" in the good style, 3 gives "✕ 3 apps" in the bad one. In appsSection a
    // count of 0 is plain instead of good.
    const QString unsignedText = (unsignedCount != 0 ? QStringLiteral("✕ ") : QStringLiteral("✓ ")) +
                                 QString::number(unsignedCount) + QStringLiteral(" apps");
    const QString secureBoot = machine_.secureBootText();
    const QString firewall = launch_.firewallStatus();
    // SIP and FileVault read the same context fields as macOSSection, so the two sections agree
    // when built from one context. Secure Boot and the firewall are asked again at this build.
    // Gatekeeper borrows sipRow for its "Enabled" and "Disabled" wording, and shows "—" when its
    // tool gave no answer.
    return section(QStringLiteral("Security"), QStringLiteral("shield.fill"), QStringLiteral("emerald500"),
                   {sipRow(QStringLiteral("SIP"), context.sipEnabled),
                    sipRow(QStringLiteral("Gatekeeper"), context.gatekeeperOn),
                    fileVaultRow(context.fvEnabled),
                    row(QStringLiteral("Secure Boot"), secureBoot, QORReportValueStyleGood),
                    row(QStringLiteral("Firewall"), firewall, QORReportValueStyleGood),
                    row(QStringLiteral("Unsigned software"), unsignedText,
                        unsignedCount != 0 ? QORReportValueStyleBad : QORReportValueStyleGood)});
}

QORReportSection ReportSections::crashSection(const QORReportContext& context) {
    const CrashStats& crashes = context.crashStats;
    // Stands for every absent count below, so a context whose crash statistics are not gathered
    // yet reads like that of a machine without crashes. Just the last panic has a wording of its
    // own.
    const QString zero = QStringLiteral("0");
    return section(
        QStringLiteral("Crash & Panic Reports"), QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("rose500"),
        {row(QStringLiteral("Recent crashes (7d)"), crashes.crashDetail.value_or(zero)),
         row(QStringLiteral("Hung apps"), crashes.hungDetail.value_or(zero)),
         row(QStringLiteral("Kernel panic"), crashes.kernel.value_or(zero)),
         row(QStringLiteral("Sleep/Wake panic"), crashes.sleep.value_or(zero)),
         row(QStringLiteral("GPU panic"), crashes.gpu.value_or(zero)),
         row(QStringLiteral("Last panic"), crashes.lastPanic.value_or(QStringLiteral("None in 90 days")))});
}

QORReportSection ReportSections::diskHealthSection(const QORReportContext& context) {
    // Written by two stages: fillLaunchAndHealthFacts stores the light form and fillDiskHealth
    // replaces it with the full one. Facts the light form leaves absent show "—", except the disk
    // errors, which then read "0".
    const DiskHealth& health = context.diskHealth;
    return section(QStringLiteral("Disk Health"), QStringLiteral("heart.fill"), QStringLiteral("rose500"),
                   {row(QStringLiteral("SMART · internal"), health.internalSMART, QORReportValueStyleGood),
                    row(QStringLiteral("SMART · external"), health.externalSMART, QORReportValueStyleGood),
                    row(QStringLiteral("APFS health"), health.apfsHealth, QORReportValueStyleGood),
                    row(QStringLiteral("Disk errors (7d)"), health.diskErrors.value_or(QStringLiteral("0"))),
                    row(QStringLiteral("Wear level (internal)"), health.wearLevel)});
}

QORReportSection ReportSections::networkSection(const QORReportContext& context) {
    // The weekly totals come from the context and show "—" until fillNetworkWeek has run. The VPN
    // and Wi-Fi texts are asked of the launch probe at each build, whatever stage the context has
    // reached.
    const NetworkWeek& week = context.networkWeek;
    const QString vpn = nonEmptyOr(launch_.vpnUsageSummary(), kNoneDetected);
    const QString wifi = launch_.wifiQualitySummary();
    return section(QStringLiteral("Network"), QStringLiteral("globe"), QStringLiteral("blue500"),
                   {row(QStringLiteral("Download (7d)"), week.download),
                    row(QStringLiteral("Upload (7d)"), week.upload),
                    row(QStringLiteral("Top app"), week.topApp),
                    row(QStringLiteral("Top domain"), week.topDomain), row(QStringLiteral("VPN usage"), vpn),
                    row(QStringLiteral("Wi-Fi quality"), wifi, QORReportValueStyleGood)});
}

QORReportSection ReportSections::browserSection(const QORReportContext& context) {
    const BrowserExtensions& browsers = context.browserExtensions;
    // A text, not a number: the style below compares it with exactly "0", so any other wording,
    // even another way of saying none, turns the row into a warning. An absent value becomes "0"
    // and stays plain.
    const QString suspicious = browsers.suspicious.value_or(QStringLiteral("0"));
    return section(
        QStringLiteral("Browser Extensions"), QStringLiteral("puzzlepiece.extension.fill"),
        QStringLiteral("purple500"),
        {row(QStringLiteral("Safari"), browsers.safari.value_or(kNoneDetected)),
         row(QStringLiteral("Chrome"), browsers.chrome.value_or(kNoneDetected)),
         row(QStringLiteral("Suspicious / unknown"), suspicious,
             suspicious == QLatin1String("0") ? QORReportValueStylePlain : QORReportValueStyleWarning)});
}

QORReportSection ReportSections::launchTimeSection(const QORReportContext& context) {
    const BootMetrics& metrics = context.bootMetrics;
    // The limit keeps small differences between two starts from being marked. The test is strict:
    // 0.5 stays plain, 0.6 is marked bad, and a negative delta, a faster start, stays plain too.
    const bool slower = metrics.deltaSeconds > 0.5;
    // The times come from the boot metrics, but the recommendation is worked out from the start-up
    // items at this build. Without items LaunchFacts gets the empty list, and an empty answer
    // becomes "No changes suggested".
    return section(
        QStringLiteral("Launch Time"), QStringLiteral("stopwatch.fill"), QStringLiteral("amber500"),
        {row(QStringLiteral("Estimated boot to login"), metrics.bootToLogin),
         row(QStringLiteral("Login items runtime"), metrics.loginRuntime),
         row(QStringLiteral("Total to desktop"), metrics.totalDesktop),
         row(QStringLiteral("Vs. last week"), metrics.deltaText,
             slower ? QORReportValueStyleBad : QORReportValueStylePlain),
         row(QStringLiteral("Recommendation"), nonEmptyOr(LaunchFacts::launchRecommendation(itemsOf(context)),
                                                          QStringLiteral("No changes suggested")))});
}

} // namespace qor
