/*
 * Checks the system report that the shared report service builds from a context of gathered facts.
 * A test starts from an empty context, often changes a few facts, has the service build a
 * snapshot, and then looks up rows by section title and label or summary cards by position. Some
 * facts do not pass through the context: the build reads them from files under the fixture host or
 * from the output of installed fake tools, so those must be in place before the build call. The
 * service is one shared instance, so it is reset before and after each test, and a home, host and
 * clock are set up anew each time. The last test compares the loading placeholder with a built
 * report, so the two layouts cannot drift apart.
 */
#include "engine/activity/QORReporterSnapshot.h"
#include "engine/utilities/QORUtilitiesRecords.h"
#include "report/QORReportContext.h"
#include "report/QORSystemReportService.h"
#include "report/QORSystemReportSnapshot.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <functional>

using qor::test::installFakeTool;

using ContextChange = std::function<void(QORReportContext&)>;
// QTest stores data columns through Qt's meta-type system, so the function type has to be known
// there before it can be a column and be fetched. The macro must stand at global scope, which is
// why it comes before the unnamed namespace.
Q_DECLARE_METATYPE(ContextChange)

namespace {

// The instance outlives a single test, so whatever it remembers would leak into the next one
// without the resets in init and cleanup.
QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// Returns the first row whose section title and label both match, or null. The pointer leads into
// the report passed in, so it is valid only while that report lives unchanged; callers use it at
// once and do not keep it across a rebuild. The section is part of the key because a label can
// occur twice: "Secure Boot" and "FileVault" each stand under both "macOS Information" and
// "Security".
const QORReportRow* findRow(const QORSystemReportSnapshot& report, const QString& section,
                            const QString& label) {
    for (const QORReportSection& candidate : report.sections) {
        if (candidate.title != section) {
            continue;
        }
        for (const QORReportRow& row : candidate.rows) {
            if (row.label == label) {
                return &row;
            }
        }
    }
    return nullptr;
}

// Builds a startup record with just the fields these tests depend on. The impact starts as "Low";
// the slow item test overwrites it with "High" to make the item show up as slowing startup.
QORStartupItemRecord item(const QString& name, quint64 type) {
    QORStartupItemRecord record;
    record.name = name;
    record.impact = QStringLiteral("Low");
    record.itemType = type;
    return record;
}

} // namespace

// The fourteen builders and the assembly of a report, on a fixture home and host with no tools:
// every fact that no stage has gathered shows its fallback, and the facts a stage gathers show
// with their styles.
class QORSystemReportServiceSectionsTest : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each test function and, for data-driven tests, before each data row.
    // The service is reset last, when the new home, host and clock are already in place, so
    // nothing from the previous surroundings is carried into the test.
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        host_ = std::make_unique<qor::test::HostRoot>();
        clock_ = std::make_shared<qor::test::ManualClock>();
        qor::Environment::setClockForTesting(clock_);
        service().resetForTesting();
    }
    // Runs after a failed test too, so fake tools and fixtures do not reach the next one. The
    // order is roughly the reverse of init: the service lets go of its state first, while the host
    // and home still exist, and the session environment is restored once both are gone. The clock
    // is left as it is, because init replaces it.
    void cleanup() {
        service().resetForTesting();
        qor::test::removeFakeTools();
        host_.reset();
        home_.reset();
        qor::test::restoreSessionEnvironment();
    }

    // A fresh context: fourteen sections, every row with a value, the fallbacks of each builder.
    void emptyContextShowsEveryFallback() {
        // The second argument is the processor name. With nullopt, and no processor file in the
        // fixture host, the report falls back to "Apple Silicon", as the CPU row in the table
        // shows.
        const QORSystemReportSnapshot report =
            service().buildSnapshotFromContext(QORSystemReportService::createEmptyContext(), std::nullopt);
        QCOMPARE(report.sections.size(), 14);
        QCOMPARE(report.summaryCards.size(), 4);
        // Covers the rows that the table below leaves out: it names 51 of the 79 rows, and the
        // others need at least some text. The message gives section and label, since a bare
        // failure would not tell which row was empty.
        for (const QORReportSection& section : report.sections) {
            for (const QORReportRow& row : section.rows) {
                QVERIFY2(!row.value.isEmpty(), qPrintable(section.title + ": " + row.label));
            }
        }
        // Each entry is section, label, value and style. The empty context holds the three
        // protections as known and off, not as unknown, which is why SIP reads "✕ Disabled" here
        // while a reset optional gives a dash in gatheredFacts. An off protection is not styled
        // the same everywhere: SIP and Gatekeeper are bad, FileVault is a warning.
        const QList<std::tuple<const char*, const char*, const char*, qint64>> expected = {
            {"macOS Information", "macOS version", "—", QORReportValueStylePlain},
            {"macOS Information", "Build number", "—", QORReportValueStylePlain},
            {"macOS Information", "Boot mode", "Normal", QORReportValueStylePlain},
            // No csrutil: nothing is known about the boot's security.
            {"macOS Information", "Secure Boot", "—", QORReportValueStyleGood},
            {"macOS Information", "SIP status", "✕ Disabled", QORReportValueStyleBad},
            {"macOS Information", "FileVault", "✕ Off", QORReportValueStyleWarning},
            {"macOS Information", "Model identifier", "—", QORReportValueStylePlain},
            {"macOS Information", "Serial number", "••••••••", QORReportValueStylePlain},
            {"Hardware Information", "CPU", "Apple Silicon (0-core)", QORReportValueStylePlain},
            {"Hardware Information", "External disks", "None detected", QORReportValueStylePlain},
            {"Hardware Information", "Thunderbolt devices", "None", QORReportValueStylePlain},
            {"Hardware Information", "USB devices", "None", QORReportValueStylePlain},
            {"Storage Information", "Free space", "0 B", QORReportValueStylePlain},
            {"Storage Information", "Used space", "0 B", QORReportValueStylePlain},
            {"Storage Information", "Mounted volumes", "—", QORReportValueStylePlain},
            {"Memory Information", "Memory pressure", "Normal", QORReportValueStyleGood},
            {"Memory Information", "App memory", "—", QORReportValueStylePlain},
            {"Memory Information", "Swap used", "0 bytes", QORReportValueStylePlain},
            {"Launch Items", "LaunchAgents", "0 items", QORReportValueStylePlain},
            {"Launch Items", "LaunchDaemons", "0 items", QORReportValueStylePlain},
            {"Launch Items", "Login Items", "0 items", QORReportValueStylePlain},
            {"Launch Items", "Startup Items", "0 (legacy)", QORReportValueStylePlain},
            {"Launch Items", "Slowing startup", "None detected", QORReportValueStylePlain},
            {"Background Services", "Running daemons", "—", QORReportValueStylePlain},
            {"Background Services", "Third-party services", "—", QORReportValueStylePlain},
            {"Background Services", "High CPU service", "None detected", QORReportValueStylePlain},
            {"Installed Applications", "Apple-signed", "0 apps", QORReportValueStylePlain},
            {"Installed Applications", "Unsigned / ad-hoc", "0 apps", QORReportValueStylePlain},
            {"Installed Applications", "Recently updated", "—", QORReportValueStylePlain},
            // No processor facts in the fixture host: nothing says which architecture it is.
            {"Kernel & System Extensions", "Architecture", "—", QORReportValueStylePlain},
            {"Kernel & System Extensions", "Legacy kexts", "0 third-party loaded", QORReportValueStylePlain},
            {"Kernel & System Extensions", "System Extensions", "0 active", QORReportValueStylePlain},
            {"Kernel & System Extensions", "Providers", "—", QORReportValueStylePlain},
            {"Kernel & System Extensions", "Blocked / needs approval", "0", QORReportValueStylePlain},
            {"Security", "Gatekeeper", "✕ Disabled", QORReportValueStyleBad},
            {"Security", "Firewall", "—", QORReportValueStyleGood},
            {"Security", "Unsigned software", "✓ 0 apps", QORReportValueStyleGood},
            {"Crash & Panic Reports", "Recent crashes (7d)", "0", QORReportValueStylePlain},
            {"Crash & Panic Reports", "Last panic", "None in 90 days", QORReportValueStylePlain},
            {"Disk Health", "SMART · internal", "—", QORReportValueStyleGood},
            {"Disk Health", "Disk errors (7d)", "0", QORReportValueStylePlain},
            {"Disk Health", "Wear level (internal)", "—", QORReportValueStylePlain},
            {"Network", "Download (7d)", "—", QORReportValueStylePlain},
            {"Network", "Top domain", "—", QORReportValueStylePlain},
            {"Network", "VPN usage", "None detected", QORReportValueStylePlain},
            {"Network", "Wi-Fi quality", "—", QORReportValueStyleGood},
            {"Browser Extensions", "Safari", "None detected", QORReportValueStylePlain},
            {"Browser Extensions", "Suspicious / unknown", "0", QORReportValueStylePlain},
            {"Launch Time", "Estimated boot to login", "—", QORReportValueStylePlain},
            {"Launch Time", "Vs. last week", "—", QORReportValueStylePlain},
            {"Launch Time", "Recommendation", "No changes suggested", QORReportValueStylePlain},
        };
        for (const auto& [section, label, value, style] : expected) {
            // Labels and values hold characters outside Latin-1, such as "—" and "✓", or the dot
            // in "SMART · internal", so they are decoded as UTF-8; the section titles are plain
            // ASCII. A label that no longer exists yields null, and the check on the next line
            // returns before the row is dereferenced.
            const QORReportRow* row = findRow(report, QLatin1String(section), QString::fromUtf8(label));
            QVERIFY2(row, label);
            QCOMPARE(row->value, QString::fromUtf8(value));
            QCOMPARE(row->valueStyle, style);
        }
        // Index 6 is "Installed Applications", the seventh title in the table above. The position
        // is part of what is tested, so inserting a section before it breaks this check and the
        // matching one in the placeholder test.
        const QORReportSection& apps = report.sections.at(6);
        QCOMPARE(apps.subtitle, QStringLiteral("0 apps · scanned /Applications and ~/Applications"));
        // A section without a subtitle holds no value at all, rather than an empty string.
        QVERIFY(!report.sections.at(0).subtitle);
    }

    // Gathered facts in the rows, with the styles their values call for.
    void gatheredFacts_data() {
        // QTest runs this function once and then gatheredFacts once per row added here. The column
        // names must match those in QFETCH and QTEST exactly, and the columns must exist before
        // the first row.
        QTest::addColumn<ContextChange>("change");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("style");
        // Gives each row the exact column types. QTest demands that a streamed value has its
        // column's type, and a bare lambda has a type of its own; passing it through the
        // ContextChange parameter turns it into the declared function type. In the same way the
        // style enumerators become qint64.
        const auto set = [](const char* name, ContextChange change, const char* section, const char* label,
                            const char* value, qint64 style) {
            QTest::newRow(name) << change << QString::fromUtf8(section) << QString::fromUtf8(label)
                                << QString::fromUtf8(value) << style;
        };
        set(
            "SIP on", [](QORReportContext& c) { c.sipEnabled = true; }, "macOS Information", "SIP status",
            "✓ Enabled", QORReportValueStyleGood);
        set(
            "FileVault on", [](QORReportContext& c) { c.fvEnabled = true; }, "Security", "FileVault", "✓ On",
            QORReportValueStyleGood);
        set(
            "Gatekeeper on", [](QORReportContext& c) { c.gatekeeperOn = true; }, "Security", "Gatekeeper",
            "✓ Enabled", QORReportValueStyleGood);
        // A protection whose tool gave no answer is unknown: a dash, neither good nor bad.
        set(
            "SIP unknown", [](QORReportContext& c) { c.sipEnabled.reset(); }, "Security", "SIP", "—",
            QORReportValueStylePlain);
        set(
            "SIP status unknown", [](QORReportContext& c) { c.sipEnabled.reset(); }, "macOS Information",
            "SIP status", "—", QORReportValueStylePlain);
        set(
            "FileVault unknown", [](QORReportContext& c) { c.fvEnabled.reset(); }, "macOS Information",
            "FileVault", "—", QORReportValueStylePlain);
        set(
            "Gatekeeper unknown", [](QORReportContext& c) { c.gatekeeperOn.reset(); }, "Security",
            "Gatekeeper", "—", QORReportValueStylePlain);
        set(
            "version line", [](QORReportContext& c) { c.osName = QStringLiteral("macOS Sequoia 15.1"); },
            "macOS Information", "macOS version", "macOS Sequoia 15.1", QORReportValueStylePlain);
        set(
            "pressure fair",
            [](QORReportContext& c) {
                // Wording and level are set together, because the row is checked for both its text
                // and its style. Fair still counts as good; warning and critical share the warning
                // style, so a critical level is not shown as bad.
                c.memoryStats.pressure = "Fair";
                c.memoryStats.pressureLevel = QORMemoryPressureLevelFair;
            },
            "Memory Information", "Memory pressure", "Fair", QORReportValueStyleGood);
        set(
            "pressure warning",
            [](QORReportContext& c) {
                c.memoryStats.pressure = "High";
                c.memoryStats.pressureLevel = QORMemoryPressureLevelWarning;
            },
            "Memory Information", "Memory pressure", "High", QORReportValueStyleWarning);
        set(
            "pressure critical is a warning",
            [](QORReportContext& c) {
                c.memoryStats.pressure = "Critical";
                c.memoryStats.pressureLevel = QORMemoryPressureLevelCritical;
            },
            "Memory Information", "Memory pressure", "Critical", QORReportValueStyleWarning);
        set(
            "storage", [](QORReportContext& c) { c.storageFree = 1536ull * 1000 * 1000 * 1000; },
            "Storage Information", "Free space", "1.4 TB", QORReportValueStylePlain);
        // Makes a change that fills in the startup items. The list is captured by value because
        // the change runs long after this function has returned, and each run wraps it in a new
        // shared list, so rows share no state.
        const auto items = [](QList<QORStartupItemRecord> list) {
            return [list](QORReportContext& c) {
                c.startupItems = std::make_shared<const QList<QORStartupItemRecord>>(list);
            };
        };
        set("login items count in neither launch row",
            items({item("A", QORStartupItemTypeLoginItem), item("B", QORStartupItemTypeLaunchAgent)}),
            "Launch Items", "LaunchAgents", "1 items", QORReportValueStylePlain);
        set("login items not daemons", items({item("A", QORStartupItemTypeLoginItem)}), "Launch Items",
            "LaunchDaemons", "0 items", QORReportValueStylePlain);
        // One item with "High" impact is enough to replace "None detected" with the item's name
        // and to turn the row into a warning.
        QORStartupItemRecord heavy = item("Heavy", QORStartupItemTypeLaunchDaemon);
        heavy.impact = QStringLiteral("High");
        set("slow item warns", items({heavy}), "Launch Items", "Slowing startup", "Heavy",
            QORReportValueStyleWarning);
        set(
            "unsigned apps",
            [](QORReportContext& c) {
                // The same count appears in two sections with different rules. Under "Installed
                // Applications" zero is plain and 2 is bad; under "Security" zero is good, with a
                // check mark, and 3 is bad, with a cross.
                c.appSignatures.unsignedCount = 2;
                c.appSignatures.total = "9";
            },
            "Installed Applications", "Unsigned / ad-hoc", "2 apps", QORReportValueStyleBad);
        set(
            "unsigned zero is plain", [](QORReportContext& c) { c.appSignatures.unsignedCount = 0; },
            "Installed Applications", "Unsigned / ad-hoc", "0 apps", QORReportValueStylePlain);
        set(
            "unsigned software", [](QORReportContext& c) { c.appSignatures.unsignedCount = 3; }, "Security",
            "Unsigned software", "✕ 3 apps", QORReportValueStyleBad);
        set(
            "crash detail", [](QORReportContext& c) { c.crashStats.crashDetail = "4 (Mail)"; },
            "Crash & Panic Reports", "Recent crashes (7d)", "4 (Mail)", QORReportValueStylePlain);
        set(
            "disk health", [](QORReportContext& c) { c.diskHealth.apfsHealth = "Degraded"; }, "Disk Health",
            "APFS health", "Degraded", QORReportValueStyleGood);
        set(
            "network week", [](QORReportContext& c) { c.networkWeek.topApp = "Safari (3 active)"; },
            "Network", "Top app", "Safari (3 active)", QORReportValueStylePlain);
        set(
            "suspicious extensions warn",
            [](QORReportContext& c) { c.browserExtensions.suspicious = "1 (unknown publisher)"; },
            "Browser Extensions", "Suspicious / unknown", "1 (unknown publisher)",
            QORReportValueStyleWarning);
        // Captures the seconds by value for the same reason as items above. The text stays
        // "changed" in each case, so only the number can alter the style.
        const auto delta = [](double seconds) {
            return [seconds](QORReportContext& c) {
                c.bootMetrics.deltaText = "changed";
                c.bootMetrics.deltaSeconds = seconds;
            };
        };
        set("delta of half a second", delta(0.5), "Launch Time", "Vs. last week", "changed",
            QORReportValueStylePlain);
        set("delta over half a second", delta(0.6), "Launch Time", "Vs. last week", "changed",
            QORReportValueStyleBad);
        set("faster", delta(-3), "Launch Time", "Vs. last week", "changed", QORReportValueStylePlain);
    }
    void gatheredFacts() {
        QFETCH(ContextChange, change);
        QFETCH(QString, section);
        QFETCH(QString, label);
        // Each row starts from its own empty context, so the one change is the only difference
        // from the fallbacks checked in the first test.
        QORReportContext context = QORSystemReportService::createEmptyContext();
        change(context);
        const QORSystemReportSnapshot report = service().buildSnapshotFromContext(context, std::nullopt);
        const QORReportRow* row = findRow(report, section, label);
        // A failed check returns from the test function, so the lines below never see a null row.
        QVERIFY(row);
        // QTEST fetches the named column itself and compares it with the actual value; the types
        // must agree, QString here and qint64 for the style.
        QTEST(row->value, "value");
        QTEST(row->valueStyle, "style");
    }

    // The security card judges the protections that are known: none known gives two dashes, one
    // known off asks for a review, the known ones all on are named.
    void securityCardJudgesWhatIsKnown_data() {
        // Each protection: 1 on, 0 off, -1 unknown.
        QTest::addColumn<int>("sip");
        QTest::addColumn<int>("fileVault");
        QTest::addColumn<int>("gatekeeper");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("detail");
        // Names for the three codes, to keep the rows readable. They are int because the columns
        // are int. The string literals can be streamed as they are, since QTest stores them as
        // QString, decoded as UTF-8.
        const int unknown = -1, on = 1, off = 0;
        QTest::newRow("none known") << unknown << unknown << unknown << "—"
                                    << "—";
        QTest::newRow("one known, on") << unknown << on << unknown << "Protected"
                                       << "FileVault";
        // An unknown protection is left out of the detail without leaving a gap: with FileVault
        // unknown, the two remaining names are joined by a single separator.
        QTest::newRow("two known, on") << on << unknown << on << "Protected"
                                       << "SIP · Gatekeeper";
        QTest::newRow("one known, off") << off << unknown << unknown << "Review needed"
                                        << "Some protections off";
        // One protection known to be off outweighs the two that are on, and the detail does not
        // say which one it is.
        QTest::newRow("known on and off") << on << on << off << "Review needed"
                                          << "Some protections off";
        QTest::newRow("all on") << on << on << on << "Protected"
                                << "SIP · FileVault · Gatekeeper";
    }
    void securityCardJudgesWhatIsKnown() {
        QORReportContext context = QORSystemReportService::createEmptyContext();
        // Turns a code into the context's three-state fact: -1 becomes no value, 0 becomes a known
        // false and 1 a known true. Mapping -1 to false would make "none known" read as "Review
        // needed".
        const auto fact = [](int value) {
            return value < 0 ? std::nullopt : std::optional<bool>(value == 1);
        };
        QFETCH(int, sip);
        QFETCH(int, fileVault);
        QFETCH(int, gatekeeper);
        context.sipEnabled = fact(sip);
        context.fvEnabled = fact(fileVault);
        context.gatekeeperOn = fact(gatekeeper);
        const QORSystemReportSnapshot report = service().buildSnapshotFromContext(context, std::nullopt);
        // Card 3 is the security card. Its texts are optional, and a missing one becomes an empty
        // string here; no data row expects an empty string, so an absent text fails the test.
        QTEST(report.summaryCards.at(3).value.value_or(QString()), "value");
        QTEST(report.summaryCards.at(3).detail.value_or(QString()), "detail");
    }

    // The security card needs all three protections; the chip card counts the cores it knows.
    void summaryCards() {
        QORReportContext context = QORSystemReportService::createEmptyContext();
        // Gatekeeper keeps the empty context's value, which is known and off. That alone gives
        // "Review needed" below, until it is turned on for the second report.
        context.sipEnabled = context.fvEnabled = true;
        context.buildNumber = QStringLiteral("24B83");
        context.storageFree = 2048;
        context.storageTotal = 5000; // 4.88 KiB
        // The processor name is passed with spaces and a line break around it; the card and the
        // CPU row must both show it trimmed.
        QORSystemReportSnapshot report =
            service().buildSnapshotFromContext(context, QStringLiteral("  Apple M3 \n"));
        // The fixture host has no model file in this test, so the title falls back to "Mac". The
        // cards are read by position: 0 holds the build, 1 the chip, 2 the storage and 3 the
        // security state.
        QCOMPARE(report.machineTitle, QStringLiteral("Mac"));
        QCOMPARE(report.summaryCards.at(0).detail, QStringLiteral("Build 24B83"));
        QCOMPARE(report.summaryCards.at(1).value, QStringLiteral("Apple M3"));
        QCOMPARE(report.summaryCards.at(1).detail, QStringLiteral("0-core CPU · 0-core GPU"));
        // Sizes below a megabyte use the same steps of 1024: 2048 / 1024 gives "2.0 KB", and one
        // decimal is kept even when it is zero.
        QCOMPARE(report.summaryCards.at(2).value, QStringLiteral("2.0 KB free"));
        QCOMPARE(report.summaryCards.at(2).detail, QStringLiteral("of 4.9 KB total"));
        QCOMPARE(report.summaryCards.at(3).value, QStringLiteral("Review needed"));
        QCOMPARE(report.summaryCards.at(3).detail, QStringLiteral("Some protections off"));
        QCOMPARE(findRow(report, "Hardware Information", "CPU")->value, QStringLiteral("Apple M3 (0-core)"));
        // Only the start is compared, so text after the processor name does not matter here. The
        // second report below is compared in full.
        QVERIFY(report.generatedSubtitle.startsWith(QStringLiteral("Scanning… · Mac · Apple M3")));

        // The same context is changed and built again: the last protection goes on, the build
        // number goes away and a default weekly snapshot is added. The subtitle then reads
        // "Generated" with a date instead of "Scanning…", and the build card shows a dash.
        context.gatekeeperOn = true;
        context.buildNumber.reset();
        auto weekly = std::make_shared<QORReporterSnapshot>();
        context.weekly = weekly;
        report = service().buildSnapshotFromContext(context, std::nullopt);
        QCOMPARE(report.summaryCards.at(0).detail, QStringLiteral("Build —"));
        QCOMPARE(report.summaryCards.at(1).value, QStringLiteral("Apple Silicon"));
        QCOMPARE(report.summaryCards.at(3).value, QStringLiteral("Protected"));
        QCOMPARE(report.summaryCards.at(3).detail, QStringLiteral("SIP · FileVault · Gatekeeper"));
        QCOMPARE(report.generatedSubtitle,
                 QStringLiteral("Generated Jan 15, 2024 · 9:00 AM · Mac · Apple Silicon"));
    }

    // The machine facts from the host: its model, its processor and core count.
    void machineFactsFromTheHost() {
        // The files end in a line break, as they do on a real Linux host, and the model is
        // expected without it.
        host_->write(QStringLiteral("/sys/class/dmi/id/product_name"), "Workstation 9\n");
        // The range is inclusive, so "0-1" means two processors. The processor file below also
        // lists two, numbers 0 and 1, so both sources agree with the "(2-core)" expected further
        // down.
        host_->write(QStringLiteral("/sys/devices/system/cpu/online"), "0-1\n");
        host_->write(
            QStringLiteral("/proc/cpuinfo"),
            "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: Example CPU 3000\nflags\t\t: fpu lm\n\n"
            "processor\t: 1\nmodel name\t: Example CPU 3000\n");
        // No processor name is passed in, so it comes from the host's processor file. A name found
        // there takes precedence over the "Apple Silicon" fallback.
        const QORSystemReportSnapshot report =
            service().buildSnapshotFromContext(QORSystemReportService::createEmptyContext(), std::nullopt);
        QCOMPARE(report.machineTitle, QStringLiteral("Workstation 9"));
        QCOMPARE(report.summaryCards.at(1).value, QStringLiteral("Example CPU 3000"));
        QCOMPARE(findRow(report, "Hardware Information", "CPU")->value,
                 QStringLiteral("Example CPU 3000 (2-core)"));
        QCOMPARE(findRow(report, "macOS Information", "Model identifier")->value,
                 QStringLiteral("Workstation 9"));
        // Neither Intel nor Apple silicon: the processor is named as what it is.
        QCOMPARE(findRow(report, "Kernel & System Extensions", "Architecture")->value,
                 QStringLiteral("AMD x86-64"));
        // Replaces the file and builds again without resetting the service, so the architecture
        // has to be read anew for each build. This text has no model name, and only the
        // architecture is checked.
        host_->write(QStringLiteral("/proc/cpuinfo"),
                     "processor\t: 0\nvendor_id\t: GenuineIntel\nflags\t\t: lm\n");
        const QORSystemReportSnapshot intel =
            service().buildSnapshotFromContext(QORSystemReportService::createEmptyContext(), std::nullopt);
        QCOMPARE(findRow(intel, "Kernel & System Extensions", "Architecture")->value,
                 QStringLiteral("Intel"));
    }

    // The tools' answers reach the rows that run them at every build.
    void rowsFromTools() {
        // The tools are installed before the build because it runs them, and cleanup removes them.
        // The empty context stays untouched, so the three rows checked below can only get these
        // values from the tools' output.
        installFakeTool(QStringLiteral("/usr/bin/csrutil"),
                        "echo 'System Integrity Protection status: enabled.'");
        installFakeTool(QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw"),
                        "echo 'Firewall is enabled. (State = 1)'");
        // The name and value are separated by a tab, the layout nvram uses when it prints a
        // variable. With no nvram installed, the first test expects "Normal" for the same row.
        installFakeTool(QStringLiteral("/usr/sbin/nvram"), "echo 'boot-args\t-x safe'");
        const QORSystemReportSnapshot report =
            service().buildSnapshotFromContext(QORSystemReportService::createEmptyContext(), std::nullopt);
        QCOMPARE(findRow(report, "Security", "Secure Boot")->value, QStringLiteral("✓ Full Security"));
        QCOMPARE(findRow(report, "Security", "Firewall")->value, QStringLiteral("✓ On"));
        QCOMPARE(findRow(report, "macOS Information", "Boot mode")->value, QStringLiteral("Special"));
    }

    // The loading report: the built report's cards and sections, every value "Loading…".
    void placeholderMatchesTheBuiltReport() {
        const QORSystemReportSnapshot loading = service().placeholderSnapshot();
        const QORSystemReportSnapshot built =
            service().buildSnapshotFromContext(QORSystemReportService::createEmptyContext(), std::nullopt);
        QCOMPARE(loading.generatedSubtitle, QStringLiteral("Preparing system report…"));
        QVERIFY(loading.machineTitle.isEmpty());
        QCOMPARE(loading.summaryCards.size(), 4);
        // Titles, symbols and colours must equal those of the built report, so that only the texts
        // change when the real report replaces the placeholder.
        for (int index = 0; index < 4; ++index) {
            const QORReportSummaryCard& card = loading.summaryCards.at(index);
            QCOMPARE(card.title, built.summaryCards.at(index).title);
            QCOMPARE(card.symbolName, built.summaryCards.at(index).symbolName);
            QCOMPARE(card.iconColor, built.summaryCards.at(index).iconColor);
            QCOMPARE(card.value, QStringLiteral("Loading…"));
            QCOMPARE(card.detail, QStringLiteral("Loading…"));
        }
        // Checked before the loop, which uses one index for both lists; with unequal sizes it
        // could read past the end of the built sections.
        QCOMPARE(loading.sections.size(), built.sections.size());
        // Counts the placeholder's rows across the sections for the total checked after the loop.
        qsizetype rows = 0;
        for (int index = 0; index < loading.sections.size(); ++index) {
            const QORReportSection& section = loading.sections.at(index);
            const QORReportSection& real = built.sections.at(index);
            QCOMPARE(section.title, real.title);
            QCOMPARE(section.symbolName, real.symbolName);
            QCOMPARE(section.iconColor, real.iconColor);
            // Only the presence of a subtitle is compared, since the texts differ: "Loading…"
            // against "0 apps · scanned …" in the applications section.
            QCOMPARE(section.subtitle.has_value(), real.subtitle.has_value());
            // Collecting the labels and comparing whole lists checks their number and order as
            // well as their wording, so a row that is missing, extra or moved fails.
            QStringList loadingLabels, builtLabels;
            for (const QORReportRow& row : section.rows) {
                loadingLabels << row.label;
                QCOMPARE(row.value, QStringLiteral("Loading…"));
                // The cast gives both sides the same type, which QCOMPARE needs.
                QCOMPARE(row.valueStyle, qint64(QORReportValueStylePlain));
            }
            for (const QORReportRow& row : real.rows) {
                builtLabels << row.label;
            }
            QCOMPARE(loadingLabels, builtLabels);
            rows += section.rows.size();
        }
        // The comparisons above would still pass if a row vanished from both reports at once; a
        // fixed total catches that. Adding or removing a row on purpose means changing this number
        // too.
        QCOMPARE(rows, qsizetype(79));
        QCOMPARE(loading.sections.at(6).subtitle, QStringLiteral("Loading…"));
    }

private:
    // Held by pointer so that init can build a new fixture for each test and cleanup can destroy
    // it at a chosen point, instead of it living as long as the test object.
    std::unique_ptr<qor::test::FixtureHome> home_;
    std::unique_ptr<qor::test::HostRoot> host_;
    // Shared with the environment, which receives it in init. No test here moves the clock.
    std::shared_ptr<qor::test::ManualClock> clock_;
};

// Supplies the program's entry point for this test class. The moc include that follows is needed
// because a Q_OBJECT class is defined in a source file, and it must come after the class, since
// the generated code refers to its full definition.
QOR_TEST_GUI_MAIN(QORSystemReportServiceSectionsTest)
#include "QORSystemReportServiceSections_test.moc"
