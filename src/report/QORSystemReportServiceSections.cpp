// The fourteen section builders of the system report. Each turns the context into one section
// and has a fallback text for every fact a later stage has not gathered yet; some compute their
// facts themselves at every build.

#include "report/QORSystemReportService.h"

#include "engine/utilities/QORUtilitiesRecords.h"
#include "platform/host/Identity.h"

namespace {

const QString kDash = QStringLiteral("—");
const QString kNoneDetected = QStringLiteral("None detected");

using Row = QORReportRow;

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

Row row(const QString& label, const std::optional<QString>& value, qint64 style = QORReportValueStylePlain) {
    return QORReportRow::rowWithLabel(label, value, style);
}

// The dictionary's text for the key, or the fallback when the key is absent.
QString textOr(const QVariantMap& facts, const QString& key, const QString& fallback) {
    const auto found = facts.constFind(key);
    return found == facts.cend() ? fallback : found->toString();
}

// A text that may be empty, or the fallback when it is.
QString nonEmptyOr(const QString& text, const QString& fallback) {
    return text.isEmpty() ? fallback : text;
}

quint64 unsignedValue(const QVariantMap& facts, const QString& key) {
    return facts.value(key).toULongLong();
}

// A security fact nobody could check shows "—", neither good nor bad.
Row sipRow(const QString& label, std::optional<bool> enabled) {
    if (!enabled) {
        return row(label, kDash);
    }
    return *enabled ? row(label, QStringLiteral("✓ Enabled"), QORReportValueStyleGood)
                    : row(label, QStringLiteral("✕ Disabled"), QORReportValueStyleBad);
}

Row fileVaultRow(std::optional<bool> on) {
    if (!on) {
        return row(QStringLiteral("FileVault"), kDash);
    }
    return *on ? row(QStringLiteral("FileVault"), QStringLiteral("✓ On"), QORReportValueStyleGood)
               : row(QStringLiteral("FileVault"), QStringLiteral("✕ Off"), QORReportValueStyleWarning);
}

const QList<QORStartupItemRecord>& itemsOf(const QORReportContext& context) {
    static const QList<QORStartupItemRecord> none;
    return context.startupItems ? *context.startupItems : none;
}

qint64 countOfType(const QList<QORStartupItemRecord>& items, quint64 itemType) {
    return std::count_if(items.cbegin(), items.cend(),
                         [itemType](const QORStartupItemRecord& item) { return item.itemType == itemType; });
}

QString itemsText(qint64 count) {
    return QString::number(count) + QStringLiteral(" items");
}

QString appsText(const QVariantMap& signatures, const QString& key) {
    return textOr(signatures, key, QStringLiteral("0")) + QStringLiteral(" apps");
}

} // namespace

// ----- Sections 1 to 7 -----

QORReportSection QORSystemReportService::macOSSection(const QORReportContext& context) {
    const QString secureBoot = secureBootText();
    return section(
        QStringLiteral("macOS Information"), QStringLiteral("apple.logo"), QStringLiteral("zinc800"),
        {row(QStringLiteral("macOS version"), context.osName),
         row(QStringLiteral("Build number"), context.buildNumber),
         row(QStringLiteral("Boot volume"), bootVolumeDisplayName()),
         row(QStringLiteral("File system"), fileSystemDescriptionForPath(QStringLiteral("/"))),
         row(QStringLiteral("Boot mode"), bootModeText()),
         row(QStringLiteral("Secure Boot"), secureBoot, QORReportValueStyleGood),
         sipRow(QStringLiteral("SIP status"), context.sipEnabled), fileVaultRow(context.fvEnabled),
         row(QStringLiteral("Model identifier"), nonEmptyOr(sysctlString(QStringLiteral("hw.model")), kDash)),
         row(QStringLiteral("Serial number"), maskedSerial(context.sys->serialNumber())),
         row(QStringLiteral("Uptime"), context.sys->uptimeText())});
}

QORReportSection QORSystemReportService::hardwareSection(const QORReportContext& context, qint32 cpuCount,
                                                         qint32 gpuCores, const QString& chipName) {
    const QString chip = nonEmptyOr(chipName, QStringLiteral("Apple Silicon"));
    const QString memory =
        memoryTypeDescription().value_or(QORSystemInfo::formatBytesShort(physicalMemoryBytes()));
    return section(
        QStringLiteral("Hardware Information"), QStringLiteral("memorychip"), QStringLiteral("purple500"),
        {row(QStringLiteral("CPU"),
             QString(chip + QStringLiteral(" (") + QString::number(cpuCount) + QStringLiteral("-core)"))),
         row(QStringLiteral("Memory"), memory), row(QStringLiteral("GPU"), gpuDescriptionWithCores(gpuCores)),
         row(QStringLiteral("Internal SSD"), internalDiskDescription(context.storageTotal)),
         row(QStringLiteral("External disks"), nonEmptyOr(context.externalDisksSummary, kNoneDetected)),
         row(QStringLiteral("SMART status"), smartStatusForDisk(QStringLiteral("disk0")),
             QORReportValueStyleGood),
         row(QStringLiteral("Thunderbolt devices"),
             nonEmptyOr(context.thunderboltDevicesSummary, QStringLiteral("None"))),
         row(QStringLiteral("USB devices"), nonEmptyOr(context.usbDevicesSummary, QStringLiteral("None")))});
}

QORReportSection QORSystemReportService::storageSection(const QORReportContext& context) {
    return section(QStringLiteral("Storage Information"), QStringLiteral("externaldrive.fill"),
                   QStringLiteral("emerald500"),
                   {row(QStringLiteral("Free space"), QORSystemInfo::formatBytesShort(context.storageFree)),
                    row(QStringLiteral("Used space"), QORSystemInfo::formatBytesShort(context.storageUsed)),
                    row(QStringLiteral("APFS containers"), nonEmptyOr(apfsContainersSummary(), kDash)),
                    row(QStringLiteral("Mounted volumes"), nonEmptyOr(mountedVolumesSummary(), kDash))});
}

QORReportSection QORSystemReportService::memorySection(const QORReportContext& context) {
    const QVariantMap& stats = context.memoryStats;
    const qint64 level = stats.value(QStringLiteral("pressureLevel")).toLongLong();
    const qint64 pressureStyle =
        level < QORMemoryPressureLevelWarning ? QORReportValueStyleGood : QORReportValueStyleWarning;
    return section(
        QStringLiteral("Memory Information"), QStringLiteral("memorychip.fill"), QStringLiteral("blue500"),
        {row(QStringLiteral("Installed RAM"), QORSystemInfo::formatBytesShort(physicalMemoryBytes())),
         row(QStringLiteral("Memory pressure"),
             textOr(stats, QStringLiteral("pressure"), QStringLiteral("Normal")), pressureStyle),
         row(QStringLiteral("App memory"), textOr(stats, QStringLiteral("app"), kDash)),
         row(QStringLiteral("Wired memory"), textOr(stats, QStringLiteral("wired"), kDash)),
         row(QStringLiteral("Compressed"), textOr(stats, QStringLiteral("compressed"), kDash)),
         row(QStringLiteral("Swap used"), textOr(stats, QStringLiteral("swap"), QStringLiteral("0 bytes")))});
}

QORReportSection QORSystemReportService::launchSection(const QORReportContext& context) {
    const QList<QORStartupItemRecord>& items = itemsOf(context);
    const QString slowest = slowStartupItem(items);
    return section(
        QStringLiteral("Launch Items"), QStringLiteral("power.circle"), QStringLiteral("orange500"),
        {row(QStringLiteral("LaunchAgents"), itemsText(countOfType(items, QORStartupItemTypeLaunchAgent))),
         row(QStringLiteral("LaunchDaemons"), itemsText(countOfType(items, QORStartupItemTypeLaunchDaemon))),
         row(QStringLiteral("Login Items"), loginItemsSummary(items)),
         row(QStringLiteral("Startup Items"),
             QString(QString::number(legacyStartupItemsCount()) + QStringLiteral(" (legacy)"))),
         row(QStringLiteral("Slowing startup"), slowest,
             slowest == kNoneDetected ? QORReportValueStylePlain : QORReportValueStyleWarning)});
}

QORReportSection QORSystemReportService::backgroundSection(const QORReportContext& context) {
    const QList<QORStartupItemRecord>& items = itemsOf(context);
    return section(
        QStringLiteral("Background Services"), QStringLiteral("gearshape.2.fill"), QStringLiteral("zinc600"),
        {row(QStringLiteral("Running daemons"), launchDaemonCountSummaryFromItems(items)),
         row(QStringLiteral("User agents"), launchAgentCountSummaryFromItems(items)),
         row(QStringLiteral("Third-party services"), nonEmptyOr(thirdPartyServicesSummary(items), kDash)),
         row(QStringLiteral("High CPU service"), nonEmptyOr(highCPUServiceSummary(), kNoneDetected))});
}

QORReportSection QORSystemReportService::appsSection(const QORReportContext& context) {
    const QVariantMap& signatures = context.appSignatures;
    const bool anyUnsigned = unsignedValue(signatures, QStringLiteral("unsigned")) != 0;
    const QString subtitle = textOr(signatures, QStringLiteral("total"), QStringLiteral("0")) +
                             QStringLiteral(" apps · scanned /Applications and ~/Applications");
    return section(
        QStringLiteral("Installed Applications"), QStringLiteral("app.fill"), QStringLiteral("purple500"),
        {row(QStringLiteral("Apple-signed"), appsText(signatures, QStringLiteral("apple"))),
         row(QStringLiteral("Developer-signed"), appsText(signatures, QStringLiteral("dev"))),
         row(QStringLiteral("Unsigned / ad-hoc"), appsText(signatures, QStringLiteral("unsigned")),
             anyUnsigned ? QORReportValueStyleBad : QORReportValueStylePlain),
         row(QStringLiteral("Recently updated"), textOr(signatures, QStringLiteral("recent"), kDash)),
         row(QStringLiteral("Outdated (>1yr)"), appsText(signatures, QStringLiteral("outdated")))},
        subtitle);
}

// ----- Sections 8 to 14 -----

// "Apple Silicon", else the processor as the platform names it ("Intel", "AMD x86-64", "ARM64").
QString QORSystemReportService::architectureText() {
    if (isAppleSilicon()) {
        return QStringLiteral("Apple Silicon");
    }
    return nonEmptyOr(qor::host::processorArchitectureName(), kDash);
}

QORReportSection QORSystemReportService::kextSection(const QORReportContext&) {
    const QVariantMap extensions = systemExtensionDetails();
    return section(QStringLiteral("Kernel & System Extensions"), QStringLiteral("cpu.fill"),
                   QStringLiteral("sky500"),
                   {row(QStringLiteral("Architecture"), architectureText()),
                    row(QStringLiteral("Legacy kexts"),
                        nonEmptyOr(legacyKextCountSummary(), QStringLiteral("0 loaded"))),
                    row(QStringLiteral("System Extensions"),
                        textOr(extensions, QStringLiteral("active"), QStringLiteral("0 active"))),
                    row(QStringLiteral("Providers"), textOr(extensions, QStringLiteral("providers"), kDash)),
                    row(QStringLiteral("Blocked / needs approval"),
                        textOr(extensions, QStringLiteral("blocked"), QStringLiteral("0")))});
}

QORReportSection QORSystemReportService::securitySection(const QORReportContext& context) {
    const quint64 unsignedCount = unsignedValue(context.appSignatures, QStringLiteral("unsigned"));
    const QString unsignedText = (unsignedCount != 0 ? QStringLiteral("✕ ") : QStringLiteral("✓ ")) +
                                 QString::number(unsignedCount) + QStringLiteral(" apps");
    const QString secureBoot = secureBootText();
    const QString firewall = firewallStatus();
    return section(QStringLiteral("Security"), QStringLiteral("shield.fill"), QStringLiteral("emerald500"),
                   {sipRow(QStringLiteral("SIP"), context.sipEnabled),
                    sipRow(QStringLiteral("Gatekeeper"), context.gatekeeperOn),
                    fileVaultRow(context.fvEnabled),
                    row(QStringLiteral("Secure Boot"), secureBoot, QORReportValueStyleGood),
                    row(QStringLiteral("Firewall"), firewall, QORReportValueStyleGood),
                    row(QStringLiteral("Unsigned software"), unsignedText,
                        unsignedCount != 0 ? QORReportValueStyleBad : QORReportValueStyleGood)});
}

QORReportSection QORSystemReportService::crashSection(const QORReportContext& context) {
    const QVariantMap& crashes = context.crashStats;
    const QString zero = QStringLiteral("0");
    return section(
        QStringLiteral("Crash & Panic Reports"), QStringLiteral("exclamationmark.triangle.fill"),
        QStringLiteral("rose500"),
        {row(QStringLiteral("Recent crashes (7d)"), textOr(crashes, QStringLiteral("crashDetail"), zero)),
         row(QStringLiteral("Hung apps"), textOr(crashes, QStringLiteral("hungDetail"), zero)),
         row(QStringLiteral("Kernel panic"), textOr(crashes, QStringLiteral("kernel"), zero)),
         row(QStringLiteral("Sleep/Wake panic"), textOr(crashes, QStringLiteral("sleep"), zero)),
         row(QStringLiteral("GPU panic"), textOr(crashes, QStringLiteral("gpu"), zero)),
         row(QStringLiteral("Last panic"),
             textOr(crashes, QStringLiteral("lastPanic"), QStringLiteral("None in 90 days")))});
}

QORReportSection QORSystemReportService::diskHealthSection(const QORReportContext& context) {
    const QVariantMap& health = context.diskHealth;
    return section(
        QStringLiteral("Disk Health"), QStringLiteral("heart.fill"), QStringLiteral("rose500"),
        {row(QStringLiteral("SMART · internal"), textOr(health, QStringLiteral("internalSMART"), kDash),
             QORReportValueStyleGood),
         row(QStringLiteral("SMART · external"), textOr(health, QStringLiteral("externalSMART"), kDash),
             QORReportValueStyleGood),
         row(QStringLiteral("APFS health"), textOr(health, QStringLiteral("apfsHealth"), kDash),
             QORReportValueStyleGood),
         row(QStringLiteral("Disk errors (7d)"),
             textOr(health, QStringLiteral("diskErrors"), QStringLiteral("0"))),
         row(QStringLiteral("Wear level (internal)"), textOr(health, QStringLiteral("wearLevel"), kDash))});
}

QORReportSection QORSystemReportService::networkSection(const QORReportContext& context) {
    const QVariantMap& week = context.networkWeek;
    const QString vpn = nonEmptyOr(vpnUsageSummary(), kNoneDetected);
    const QString wifi = wifiQualitySummary();
    return section(QStringLiteral("Network"), QStringLiteral("globe"), QStringLiteral("blue500"),
                   {row(QStringLiteral("Download (7d)"), textOr(week, QStringLiteral("download"), kDash)),
                    row(QStringLiteral("Upload (7d)"), textOr(week, QStringLiteral("upload"), kDash)),
                    row(QStringLiteral("Top app"), textOr(week, QStringLiteral("topApp"), kDash)),
                    row(QStringLiteral("Top domain"), textOr(week, QStringLiteral("topDomain"), kDash)),
                    row(QStringLiteral("VPN usage"), vpn),
                    row(QStringLiteral("Wi-Fi quality"), wifi, QORReportValueStyleGood)});
}

QORReportSection QORSystemReportService::browserSection(const QORReportContext& context) {
    const QVariantMap& browsers = context.browserExtensions;
    const QString suspicious = textOr(browsers, QStringLiteral("suspicious"), QStringLiteral("0"));
    return section(
        QStringLiteral("Browser Extensions"), QStringLiteral("puzzlepiece.extension.fill"),
        QStringLiteral("purple500"),
        {row(QStringLiteral("Safari"), textOr(browsers, QStringLiteral("safari"), kNoneDetected)),
         row(QStringLiteral("Chrome"), textOr(browsers, QStringLiteral("chrome"), kNoneDetected)),
         row(QStringLiteral("Suspicious / unknown"), suspicious,
             suspicious == QLatin1String("0") ? QORReportValueStylePlain : QORReportValueStyleWarning)});
}

QORReportSection QORSystemReportService::launchTimeSection(const QORReportContext& context) {
    const QVariantMap& metrics = context.bootMetrics;
    const bool slower = metrics.value(QStringLiteral("deltaSeconds")).toDouble() > 0.5;
    return section(
        QStringLiteral("Launch Time"), QStringLiteral("stopwatch.fill"), QStringLiteral("amber500"),
        {row(QStringLiteral("Estimated boot to login"),
             textOr(metrics, QStringLiteral("bootToLogin"), kDash)),
         row(QStringLiteral("Login items runtime"), textOr(metrics, QStringLiteral("loginRuntime"), kDash)),
         row(QStringLiteral("Total to desktop"), textOr(metrics, QStringLiteral("totalDesktop"), kDash)),
         row(QStringLiteral("Vs. last week"), textOr(metrics, QStringLiteral("deltaText"), kDash),
             slower ? QORReportValueStyleBad : QORReportValueStylePlain),
         row(QStringLiteral("Recommendation"),
             nonEmptyOr(launchRecommendation(itemsOf(context)), QStringLiteral("No changes suggested")))});
}
