/*
 * Builds the two forms of the system report: a placeholder shown while facts are gathered, and the
 * real snapshot made from a filled context. The placeholder comes from the fixed tables below and
 * touches no probe. The real one reads the model, chip and core counts from the machine probes and
 * the profiler cache, makes the four cards here and leaves the fourteen sections to the section
 * builders. Both use the same card styles, and their sections have to stay in the same order.
 */
#include "report/ReportAssembly.h"

#include "engine/activity/QORReporterSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "engine/utilities/QORUtilitiesRecords.h"
#include "platform/environment/Environment.h"
#include "platform/formatting/Formatting.h"
#include "report/MachineProbes.h"
#include "report/ProfilerCache.h"
#include "report/QORReportContext.h"
#include "report/QORSystemReportSnapshot.h"
#include "report/ReportSections.h"

namespace qor {

namespace {

const QString kLoading = QStringLiteral("Loading…");

// Holds pointers to string literals, which live as long as the program, so the table can be
// constexpr and needs no clean-up.
struct CardStyle {
    const char* title;
    const char* symbol;
    const char* color;
};

// The four cards in their order: macOS, Chip, Storage, Security.
constexpr CardStyle kCards[] = {{"macOS", "display", "blue500"},
                                {"Chip", "cpu", "purple500"},
                                {"Storage", "internaldrive", "emerald500"},
                                {"Security", "shield.fill", "amber500"}};

// The look of one section before its facts exist. Title, symbol and color are later read as
// Latin-1 and the labels as UTF-8, so only a label may hold a character such as "·".
struct LoadingSection {
    const char* title;
    const char* symbol;
    const char* color;
    QList<const char*> labels; // UTF-8
};

// The fourteen sections as the builders make them, with their row labels in order.
const QList<LoadingSection>& loadingSections() {
    // Built on the first call and kept from then on; C++ makes that first initialisation safe
    // across threads. Callers get a const reference to the one list.
    static const QList<LoadingSection> sections = {
        {"macOS Information",
         "apple.logo",
         "zinc800",
         {"macOS version", "Build number", "Boot volume", "File system", "Boot mode", "Secure Boot",
          "SIP status", "FileVault", "Model identifier", "Serial number", "Uptime"}},
        {"Hardware Information",
         "memorychip",
         "purple500",
         {"CPU", "Memory", "GPU", "Internal SSD", "External disks", "SMART status", "Thunderbolt devices",
          "USB devices"}},
        {"Storage Information",
         "externaldrive.fill",
         "emerald500",
         {"Free space", "Used space", "APFS containers", "Mounted volumes"}},
        {"Memory Information",
         "memorychip.fill",
         "blue500",
         {"Installed RAM", "Memory pressure", "App memory", "Wired memory", "Compressed", "Swap used"}},
        {"Launch Items",
         "power.circle",
         "orange500",
         {"LaunchAgents", "LaunchDaemons", "Login Items", "Startup Items", "Slowing startup"}},
        {"Background Services",
         "gearshape.2.fill",
         "zinc600",
         {"Running daemons", "User agents", "Third-party services", "High CPU service"}},
        {"Installed Applications",
         "app.fill",
         "purple500",
         {"Apple-signed", "Developer-signed", "Unsigned / ad-hoc", "Recently updated", "Outdated (>1yr)"}},
        {"Kernel & System Extensions",
         "cpu.fill",
         "sky500",
         {"Architecture", "Legacy kexts", "System Extensions", "Providers", "Blocked / needs approval"}},
        {"Security",
         "shield.fill",
         "emerald500",
         {"SIP", "Gatekeeper", "FileVault", "Secure Boot", "Firewall", "Unsigned software"}},
        {"Crash & Panic Reports",
         "exclamationmark.triangle.fill",
         "rose500",
         {"Recent crashes (7d)", "Hung apps", "Kernel panic", "Sleep/Wake panic", "GPU panic", "Last panic"}},
        {"Disk Health",
         "heart.fill",
         "rose500",
         {"SMART · internal", "SMART · external", "APFS health", "Disk errors (7d)",
          "Wear level (internal)"}},
        {"Network",
         "globe",
         "blue500",
         {"Download (7d)", "Upload (7d)", "Top app", "Top domain", "VPN usage", "Wi-Fi quality"}},
        {"Browser Extensions",
         "puzzlepiece.extension.fill",
         "purple500",
         {"Safari", "Chrome", "Suspicious / unknown"}},
        {"Launch Time",
         "stopwatch.fill",
         "amber500",
         {"Estimated boot to login", "Login items runtime", "Total to desktop", "Vs. last week",
          "Recommendation"}},
    };
    return sections;
}

// The index is a position in kCards and is not checked, so it must be 0 to 3. Reordering the table
// changes which style each caller gets.
QORReportSummaryCard card(int index, const std::optional<QString>& value,
                          const std::optional<QString>& detail) {
    const CardStyle& style = kCards[index];
    return ReportAssembly::summaryCard(QLatin1String(style.title), QLatin1String(style.symbol),
                                       QLatin1String(style.color), value, detail);
}

// The Security card judges the protections that are known: "Protected" and their names when
// each known one is on, "Review needed" when one is off, "—" twice when none is known.
QORReportSummaryCard securityCard(const QORReportContext& context) {
    // An empty optional means the state could not be found out. The order here is the order of the
    // names in the card's detail.
    const std::pair<const char*, std::optional<bool>> protections[] = {
        {"SIP", context.sipEnabled}, {"FileVault", context.fvEnabled}, {"Gatekeeper", context.gatekeeperOn}};
    QStringList known;
    bool anyOff = false;
    for (const auto& [name, on] : protections) {
        // Tests whether the state is known, not whether it is on; the value itself is read with
        // *on below. With SIP on, FileVault unknown and Gatekeeper on, the card says "Protected"
        // with "SIP · Gatekeeper". If Gatekeeper were off, it would say "Review needed".
        if (on) {
            known << QLatin1String(name);
            anyOff = anyOff || !*on;
        }
    }
    // Has to come before the verdicts: with nothing known anyOff is still false, and the card
    // would claim "Protected" with an empty detail.
    if (known.isEmpty()) {
        return card(3, kReportNoValue, kReportNoValue);
    }
    if (anyOff) {
        return card(3, QStringLiteral("Review needed"), QStringLiteral("Some protections off"));
    }
    return card(3, QStringLiteral("Protected"), known.join(QStringLiteral(" · ")));
}

} // namespace

QORReportSummaryCard ReportAssembly::summaryCard(const QString& title, const QString& symbol,
                                                 const QString& color, const std::optional<QString>& value,
                                                 const std::optional<QString>& detail) {
    QORReportSummaryCard result;
    result.title = title;
    result.symbolName = symbol;
    result.iconColor = color;
    result.value = value;
    result.detail = detail;
    return result;
}

// Each label becomes a row with the loading text as its value. An empty label list gives a section
// with a heading and no rows.
QORReportSection ReportAssembly::loadingSectionWithTitle(const QString& title, const QString& symbol,
                                                         const QString& color,
                                                         const std::optional<QString>& subtitle,
                                                         const QStringList& rowLabels) {
    QORReportSection section;
    section.title = title;
    section.symbolName = symbol;
    section.iconColor = color;
    section.subtitle = subtitle;
    for (const QString& label : rowLabels) {
        section.rows.append(QORReportRow::rowWithLabel(label, kLoading, QORReportValueStylePlain));
    }
    return section;
}

QORReportContext ReportAssembly::emptyContext(QORSystemInfo& engine) {
    QORReportContext context(engine);
    auto weekly = std::make_shared<QORReporterSnapshot>();
    // Marks the empty week as unfinished, so a snapshot built from this context carries the
    // "Scanning…" subtitle instead of a time.
    weekly->isPartial = true;
    context.weekly = std::move(weekly);
    // An empty list rather than a null pointer, so code that goes through the startup items finds
    // none and needs no special case.
    context.startupItems = std::make_shared<const QList<QORStartupItemRecord>>();
    return context;
}

// Leaves machineTitle empty, since no probe has run; the plain text export then skips that line.
QORSystemReportSnapshot ReportAssembly::placeholderSnapshot() {
    QORSystemReportSnapshot snapshot;
    snapshot.generatedAt = Environment::now();
    snapshot.generatedSubtitle = QStringLiteral("Preparing system report…");
    for (int index = 0; index < 4; ++index) {
        snapshot.summaryCards.append(card(index, kLoading, kLoading));
    }
    for (const LoadingSection& section : loadingSections()) {
        const QString title = QLatin1String(section.title);
        // Installed Applications is the one section whose placeholder has a subtitle. It is found
        // by its title, so renaming it in the table without changing this text would silently drop
        // the subtitle.
        const std::optional<QString> subtitle = title == QLatin1String("Installed Applications")
                                                    ? std::optional<QString>(kLoading)
                                                    : std::nullopt;
        QStringList labels;
        for (const char* label : section.labels) {
            // Labels such as "SMART · internal" hold characters outside ASCII; read as Latin-1,
            // the dot would turn into two wrong characters.
            labels.append(QString::fromUtf8(label));
        }
        snapshot.sections.append(loadingSectionWithTitle(title, QLatin1String(section.symbol),
                                                         QLatin1String(section.color), subtitle, labels));
    }
    return snapshot;
}

QORSystemReportSnapshot ReportAssembly::buildSnapshotFromContext(const QORReportContext& context,
                                                                 const std::optional<QString>& chipHint) {
    QORSystemReportSnapshot snapshot;
    // The clock is read once, so generatedAt and the time in the subtitle name the same moment.
    const QDateTime now = Environment::now();
    snapshot.generatedAt = now;
    const QString model = machine_.sysctlString(QStringLiteral("hw.model"));
    // The chip name is taken from the first source that has one: the caller's hint, the profiler's
    // "Chip" value, then the processor brand string. Each is trimmed before the test, so a hint of
    // blanks counts as missing and the search goes on.
    QString chip = chipHint.value_or(QString()).trimmed();
    if (chip.isEmpty()) {
        chip = profiler_.valueForKey(QStringLiteral("Chip")).trimmed();
    }
    if (chip.isEmpty()) {
        chip = machine_.sysctlString(QStringLiteral("machdep.cpu.brand_string")).trimmed();
    }
    if (chip.isEmpty() && machine_.isAppleSilicon()) {
        chip = QStringLiteral("Apple Silicon");
    }
    // The card and the subtitle use this name, which cannot be empty. The hardware section is
    // given chip itself, so that builder can still see that no name was found.
    const QString shownChip = chip.isEmpty() ? QStringLiteral("Apple Silicon") : chip;
    snapshot.machineTitle = model.isEmpty() ? QStringLiteral("Mac") : model;
    // A context without a weekly snapshot counts as finished; only one that is present and partial
    // gives the "Scanning…" line.
    const bool scanning = context.weekly && context.weekly->isPartial;
    // All values go into a single arg call, which fills the places in one pass. A percent sign in
    // a model or chip name is therefore not taken for another place, as could happen with chained
    // calls.
    snapshot.generatedSubtitle =
        scanning ? QStringLiteral("Scanning… · %1 · %2").arg(snapshot.machineTitle, shownChip)
                 : QStringLiteral("Generated %1 · %2 · %3")
                       .arg(format::datePattern(now, QStringLiteral("MMM d, yyyy · h:mm a")),
                            snapshot.machineTitle, shownChip);
    // The counts are read once and used for both the Chip card and the hardware section. With 10
    // and 16 the card reads "10-core CPU · 16-core GPU".
    const qint32 cpuCount = machine_.intSysctl(QStringLiteral("hw.ncpu"));
    const qint32 gpuCores = profiler_.gpuCoreCount();

    // The positions 0 to 3 match kCards, with securityCard supplying the last. The placeholder
    // lists its cards in the same order, so each keeps its place when the real report arrives.
    snapshot.summaryCards = {
        card(0, context.osName,
             QString(QStringLiteral("Build ") + context.buildNumber.value_or(kReportNoValue))),
        card(1, shownChip, QStringLiteral("%1-core CPU · %2-core GPU").arg(cpuCount).arg(gpuCores)),
        card(2, QString(QORSystemInfo::formatBytesShort(context.storageFree) + QStringLiteral(" free")),
             QString(QStringLiteral("of ") + QORSystemInfo::formatBytesShort(context.storageTotal) +
                     QStringLiteral(" total"))),
        securityCard(context),
    };
    // A braced list is evaluated from left to right, so the builders run in the order shown, one
    // after another on this thread. Keep that order in step with loadingSections, or sections
    // would change places when the placeholder is replaced.
    snapshot.sections = {
        sections_.macOSSection(context),      sections_.hardwareSection(context, cpuCount, gpuCores, chip),
        sections_.storageSection(context),    sections_.memorySection(context),
        sections_.launchSection(context),     sections_.backgroundSection(context),
        sections_.appsSection(context),       sections_.kextSection(context),
        sections_.securitySection(context),   sections_.crashSection(context),
        sections_.diskHealthSection(context), sections_.networkSection(context),
        sections_.browserSection(context),    sections_.launchTimeSection(context)};
    return snapshot;
}

} // namespace qor
