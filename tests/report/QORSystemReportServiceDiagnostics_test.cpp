/*
 * Checks the diagnostic part of the report: crash and panic reports, boot times, disk health, and
 * browser and system extensions. Most subjects are tested twice, once through the DiagnosticFacts
 * functions, which take plain values and the current time as arguments, and once through the
 * service, which gathers those values from fixture folders, made-up kernel files or fake tools.
 * The tables fix the rules and wording, while the service tests fix what is read and what is
 * passed over. Tests whose files are dated set the manual clock first, since file ages are
 * measured from it.
 */
#include "platform/environment/Environment.h"
#include "report/DiagnosticFacts.h"
#include "report/QORSystemReportService.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QTimeZone>

#include <filesystem>
#include <sys/stat.h>

using qor::DiagnosticFacts;
using qor::Environment;
using qor::test::installFakeTool;

using Items = QList<QORStartupItemRecord>;
Q_DECLARE_METATYPE(Items)

namespace {

// Expected dates in the tables are worked out from this moment; changing it means working them out
// again.
const QDateTime kNow(QDate(2024, 1, 15), QTime(9, 0), Qt::UTC);

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

void useManualClock() {
    Environment::setClockForTesting(std::make_shared<qor::test::ManualClock>(kNow));
}

// A report file in the folder, modified that many days before now.
void writeReport(const QString& folder, const QString& name, double daysAgo,
                 const QByteArray& contents = "x") {
    // The file is written before its time is set, because writing would make it new again. Half a
    // day is allowed: 0.5 becomes 43200 seconds.
    const QString path = qor::test::writeFile(folder + "/" + name, contents);
    QFile file(path);
    // setFileTime needs an open file. Inside a helper, a failed QVERIFY leaves only the helper:
    // the failure is recorded but the calling test goes on.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(kNow.addSecs(qint64(-daysAgo * 86400)), QFileDevice::FileModificationTime));
}

QORStartupItemRecord item(quint64 type) {
    QORStartupItemRecord record;
    record.itemType = type;
    return record;
}

// The name goes in as raw JSON, so callers bring their own quotes. That also allows a number where
// a text is expected.
QByteArray manifest(const QByteArray& name) {
    return "{\"manifest_version\": 3, \"name\": " + name + "}";
}

// This builder and the two after it fill whole structures, so a comparison also covers the fields
// that a test is not mainly about.
qor::DiskHealth diskHealth(const QString& internal, const QString& external, const QString& apfs,
                           const QString& errors, const QString& wear) {
    qor::DiskHealth health;
    health.internalSMART = internal;
    health.externalSMART = external;
    health.apfsHealth = apfs;
    health.diskErrors = errors;
    health.wearLevel = wear;
    return health;
}

qor::BrowserExtensions browserExtensions(const QString& safari, const QString& chrome,
                                         const QString& suspicious) {
    qor::BrowserExtensions extensions;
    extensions.safari = safari;
    extensions.chrome = chrome;
    extensions.suspicious = suspicious;
    return extensions;
}

qor::SystemExtensions systemExtensions(const QString& active, const QString& providers,
                                       const QString& blocked) {
    qor::SystemExtensions extensions;
    extensions.active = active;
    extensions.providers = providers;
    extensions.blocked = blocked;
    return extensions;
}

} // namespace

class QORSystemReportServiceDiagnosticsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after each data row as well, so neither fake tools nor the service's state nor the
    // changed environment reach the next one.
    void cleanup() {
        qor::test::removeFakeTools();
        service().resetForTesting();
        qor::test::restoreSessionEnvironment();
    }

    // Six crashes come from both folders together: Mail, Notes, Kernel-panic-1, Preview, Finder
    // and the link. The three panics within the week are Kernel-panic-1, sleep-gpu-panic and the
    // fifo. One file may count in several places, as sleep-gpu-panic does for kernel, sleep and
    // gpu.
    void crashSummaryCountsTheLastWeekAndDatesTheLastPanic() {
        const qor::test::FixtureHome fixture;
        // The clock must be in place before the summary is asked for, or reports dated in January
        // 2024 would be judged by today's date.
        useManualClock();
        const QString user = fixture.inHome("Library/Logs/DiagnosticReports");
        const QString system = fixture.inRoot("Library/Logs/DiagnosticReports");
        writeReport(user, "Mail-2024-01-14.ips", 1);
        writeReport(user, "Notes.crash", 2);
        writeReport(user, "Old.crash", 8); // older than a week
        writeReport(user, "Safari.hang", 1);
        writeReport(user, "kernel_panic-30.panic", 30); // dated, not counted
        writeReport(system, "Kernel-panic-1.ips", 0.5); // a crash and a panic at once
        writeReport(system, "sleep-gpu-panic.panic", 1);
        writeReport(system, "Preview.crash", 3);
        writeReport(system, "Finder.crash", 4);
        writeReport(system, "ancient-panic.panic", 100);
        // Opening a fifo for reading waits until someone writes to it, so a service that opened
        // its entries would hang here.
        QVERIFY(mkfifo(QFile::encodeName(system + "/pipe-panic.fifo").constData(), 0644) == 0);
        std::filesystem::create_symlink("/etc/hostname", QString(system + "/link.crash").toStdString());

        const qor::CrashStats summary = service().crashReportSummary();
        // The fifo and the link count by their own names and dates (now), never opened.
        QCOMPARE(summary.crashes, 6);
        // Only the count in front of the names is compared; which names appear, and in what order,
        // is left to the table below.
        QCOMPARE(summary.crashDetail.value_or(QString()).section(" (", 0, 0), "6");
        QCOMPARE(summary.hung, 1);
        QCOMPARE(summary.hungDetail, "1 (Safari.hang)");
        QCOMPARE(summary.kernel, "3");
        QCOMPARE(summary.sleep, "1");
        QCOMPARE(summary.gpu, "1");
        // The newest panic is the fifo, which carries the real time of the run, so its date cannot
        // be written down here.
        QVERIFY(summary.lastPanic && *summary.lastPanic != "None in 90 days");
    }

    void crashSummaryTable_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("daysAgo");
        QTest::addColumn<qor::CrashStats>("expected");
        // Every fact of a summary with nothing in it; each row changes what its files make.
        const auto none = [] {
            qor::CrashStats stats;
            stats.crashDetail = stats.hungDetail = stats.kernel = stats.sleep = stats.gpu = "0";
            stats.lastPanic = "None in 90 days";
            return stats;
        };
        QTest::newRow("nothing") << QStringList{} << QList<double>{} << none();
        qor::CrashStats fourCrashes = none();
        // The names keep the order of the entries and are not sorted, the ending is removed, and D
        // is counted but not named. C.Crash shows that case does not matter.
        fourCrashes.crashes = 4;
        fourCrashes.crashDetail = "4 (B, A, C)";
        QTest::newRow("four crashes: three names in order")
            << QStringList{"B.crash", "A.ips", "C.Crash", "D.crash"} << QList<double>{1, 1, 1, 1}
            << fourCrashes;
        qor::CrashStats oldPanic = none();
        // 30 days before January 15 is December 16. The panic is inside the 90 days that date it
        // but outside the week that counts it, so kernel stays "0".
        oldPanic.lastPanic = "Dec 16, 2023";
        QTest::newRow("panic 30 days ago")
            << QStringList{"Kernel_Panic.panic"} << QList<double>{30} << oldPanic;
        // The newest entry stands in the middle, so taking the first or the last would fail. Of
        // 20, 5 and 60 days, only the 5-day panic is within the week.
        qor::CrashStats newestPanic = none();
        newestPanic.kernel = "1";
        newestPanic.lastPanic = "Jan 10, 2024";
        QTest::newRow("newest panic wins")
            << QStringList{"a-panic", "b-panic", "c-panic"} << QList<double>{20, 5, 60} << newestPanic;
        // Y-Hang.ips is both a hang and a crash. Hang names keep their ending and stop after two,
        // crash names lose it, and the 9-day hang is too old to count.
        qor::CrashStats hangs = none();
        hangs.hung = 3;
        hangs.hungDetail = "3 (x.hang, Y-Hang.ips)";
        hangs.crashes = 1;
        hangs.crashDetail = "1 (Y-Hang)";
        QTest::newRow("three hangs: two names") << QStringList{"x.hang", "Y-Hang.ips", "z.hang", "old.hang"}
                                                << QList<double>{0, 0, 0, 9} << hangs;
        // Not-a-number stands for an entry whose date is unknown. It becomes an invalid date below
        // and must count nowhere.
        QTest::newRow("no date") << QStringList{"x.crash"} << QList<double>{qQNaN()} << none();
    }
    void crashSummaryTable() {
        QFETCH(QStringList, names);
        QFETCH(QList<double>, daysAgo);
        QFETCH(qor::CrashStats, expected);
        QList<DiagnosticFacts::ReportEntry> entries;
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The two lists run in parallel, so a row must give as many ages as names.
            entries.append(
                {names[i], qIsNaN(daysAgo[i]) ? QDateTime() : kNow.addSecs(qint64(-daysAgo[i] * 86400))});
        }
        // The current time is passed in, so the table needs neither files nor the manual clock.
        QCOMPARE(DiagnosticFacts::crashSummary(entries, kNow), expected);
    }

    void bootEstimateFromUptime_data() {
        QTest::addColumn<double>("uptime");
        QTest::addColumn<double>("expected");
        QTest::newRow("3 s") << 3.0 << 3.0;
        // The uptime is not passed on as it is: after the first moments the estimate grows far
        // more slowly, 10.9 s for a minute and 45 s for two hours.
        QTest::newRow("60 s") << 60.0 << 10.9;
        QTest::newRow("2 hours") << 7200.0 << 45.0;
        // The negative uptime is a mark for this table only; it is turned into a missing boot
        // time, for which the estimate is 12 s.
        QTest::newRow("unknown") << -1.0 << 12.0;
    }
    void bootEstimateFromUptime() {
        QFETCH(double, uptime);
        QFETCH(double, expected);
        const std::optional<QDateTime> boot =
            uptime < 0 ? std::nullopt : std::optional<QDateTime>(kNow.addSecs(qint64(-uptime)));
        QCOMPARE(DiagnosticFacts::bootToLoginSeconds(boot, kNow), expected);
    }

    void bootEstimateReadsTheKernelsBootTime() {
        qor::test::HostRoot host;
        useManualClock();
        // No /proc/stat has been written yet, so the boot time is unknown and the fixed 12 s comes
        // back.
        QCOMPARE(service().estimatedBootToLoginSeconds(), 12.0);
        // btime is in seconds since 1970. Set to 60 s before the manual clock, it must give the
        // same 10.9 as the one-minute row of the table.
        host.write("/proc/stat",
                   "cpu 1 2 3 4\nbtime " + QByteArray::number(kNow.toSecsSinceEpoch() - 60) + "\n");
        QCOMPARE(service().estimatedBootToLoginSeconds(), 10.9);
    }

    void bootMetricsAgainstThePreviousReport_data() {
        QTest::addColumn<double>("boot");
        QTest::addColumn<double>("earlier");
        QTest::addColumn<QString>("deltaText");
        QTest::addColumn<double>("deltaSeconds");
        // Three login items and two agents take 4.2 s: totals are boot + 4.2.
        QTest::newRow("no earlier figure") << 15.8 << 0.0 << "No prior data" << 0.0;
        // An earlier total of zero or less counts as none at all, so no difference is worked out
        // from it.
        QTest::newRow("negative earlier figure") << 15.8 << -3.0 << "No prior data" << 0.0;
        // 15.95 + 4.2 is 20.15, which is 0.15 s over the earlier 20. The text plays this down, but
        // the number is still reported.
        QTest::newRow("within 0.2 s") << 15.95 << 20.0 << "No significant change" << 0.15;
        QTest::newRow("slower") << 16.8 << 20.0 << "+1.0 s slower" << 1.0;
        // 14.3 + 4.2 is 18.5, so the difference is -1.5. The text drops the sign because the word
        // "faster" already says it.
        QTest::newRow("faster") << 14.3 << 20.0 << "1.5 s faster" << -1.5;
    }
    void bootMetricsAgainstThePreviousReport() {
        QFETCH(double, boot);
        QFETCH(double, earlier);
        QFETCH(QString, deltaText);
        QFETCH(double, deltaSeconds);
        // The kinds are mixed on purpose, so the sum cannot depend on their order: three login
        // items at 0.9 s make 2.7 s, and the two agents add 1.5 s.
        const Items items{item(QORStartupItemTypeLoginItem), item(QORStartupItemTypeLaunchAgent),
                          item(QORStartupItemTypeLoginItem), item(QORStartupItemTypeLaunchAgent),
                          item(QORStartupItemTypeLoginItem)};
        const qor::BootMetrics metrics = DiagnosticFacts::bootMetrics(boot, items, earlier);
        QCOMPARE(metrics.loginRuntime, "4.2 s");
        QCOMPARE(metrics.bootToLogin, QString::asprintf("%.1f s", boot));
        QCOMPARE(metrics.totalDesktopSeconds, boot + 0.9 * 3 + 1.5);
        QCOMPARE(metrics.totalDesktop, QString::asprintf("%.1f s", boot + 4.2));
        QCOMPARE(metrics.deltaText, deltaText);
        // Sums such as 15.95 + 4.2 are not exact in binary, so the difference is compared with a
        // tolerance.
        QVERIFY(qAbs(metrics.deltaSeconds - deltaSeconds) < 1e-9);
    }

    // Without the disk tool nothing was checked, so nothing is claimed healthy.
    void diskHealthWithoutTheDiskTool() {
        // The light version leaves the APFS check for later and says so with "Loading…", while the
        // full version has tried and shows a dash.
        QCOMPARE(service().diskHealthInfoLight(), diskHealth("—", "—", "Loading…", "0", "—"));
        QCOMPARE(service().diskHealthInfo(), diskHealth("—", "—", "—", "0", "—"));
    }

    void diskHealthFromTheDiskTool() {
        // The script looks at the first two arguments only. In its printf, %% prints a single
        // percent sign.
        installFakeTool("/usr/sbin/diskutil",
                        "case \"$1 $2\" in\n"
                        "'info disk0') printf '   SMART Status:              Verified\\n"
                        "   Percentage Used:  3%%\\n' ;;\n"
                        "'list external') echo '/dev/disk4 (external, physical):' ;;\n"
                        "'apfs list') echo 'Container disk3 ... I/O error' ;;\n"
                        "esac\n");
        // The wear level is the text after the colon with its spaces kept, hence "  3%". The
        // external disk is reported as verified once the list names one, and the words "I/O error"
        // are enough for the APFS warning.
        QCOMPARE(service().diskHealthInfo(),
                 diskHealth("✓ Verified", "✓ Verified", "⚠ Check required", "0", "  3%"));
        // The external disk itself is never asked for its status. disk0 is queried at the start
        // and again at the end, so merging the two queries or changing their order changes this
        // list.
        QCOMPARE(qor::test::fakeToolCalls("/usr/sbin/diskutil"),
                 (QStringList{"info\tdisk0", "list\texternal", "apfs\tlist", "info\tdisk0"}));
    }

    void browserExtensionsFromSafariAndChrome() {
        const qor::test::FixtureHome fixture;
        qor::test::writeFile(fixture.inHome("Library/Safari/Extensions/AdBlock.safariextz"), "x");
        qor::test::writeFile(fixture.inHome("Library/Safari/Extensions/Unknown Helper.safariextz"), "x");
        // App extensions live in a second folder, which is read after the legacy one. Reader.appex
        // is the only new name it adds.
        const QString app = "Library/Containers/com.apple.Safari/Data/Library/Safari/AppExtensions/";
        qor::test::writeFile(fixture.inHome(app + "AdBlock"), "x");      // equal to a legacy name
        qor::test::writeFile(fixture.inHome(app + "Reader.appex"), "x"); // kept with its extension
        const QString chrome = "Library/Application Support/Google/Chrome/";
        qor::test::writeFile(fixture.inHome(chrome + "Default/Extensions/aaa/1.0/manifest.json"),
                             manifest("\"Alpha\""));
        // A second version folder of the same extension must not add a second entry; the name from
        // 1.0 is the one reported.
        qor::test::writeFile(fixture.inHome(chrome + "Default/Extensions/aaa/2.0/manifest.json"),
                             manifest("\"Alpha 2\""));
        // A name that refers to a translation is not looked up but shown as it stands.
        qor::test::writeFile(fixture.inHome(chrome + "Default/Extensions/bbb/1/manifest.json"),
                             manifest("\"__MSG_appName__\""));
        // A name that is not a text, and below it a manifest cut off in the middle, are passed
        // over without stopping the rest of the search.
        qor::test::writeFile(fixture.inHome(chrome + "Default/Extensions/ccc/1/manifest.json"),
                             manifest("42"));
        qor::test::writeFile(fixture.inHome(chrome + "Default/Extensions/ddd/1/manifest.json"),
                             "{\"name\": \"Bro");
        // The name alone is 2 MiB long. A manifest of this size gives no entry.
        qor::test::writeFile(fixture.inHome(chrome + "Default/Extensions/eee/1/manifest.json"),
                             manifest("\"" + QByteArray(2 * 1024 * 1024, 'a') + "\""));
        qor::test::writeFile(fixture.inHome(chrome + "Profile 1/Extensions/fff/1/manifest.json"),
                             manifest("\"UNKNOWN tool\""));
        // An empty name is still a name: it stays in the list and counts as the fourth extension.
        qor::test::writeFile(fixture.inHome(chrome + "Profile 1/Extensions/ggg/1/manifest.json"),
                             manifest("\"\""));
        // Default and Profile 1 are searched, but Profile 3 is not, so "Other" must not appear.
        qor::test::writeFile(fixture.inHome(chrome + "Profile 3/Extensions/hhh/1/manifest.json"),
                             manifest("\"Other\""));
        qor::test::writeFile(fixture.beside("outside/manifest.json"), manifest("\"Outside\""));
        // Links are tried at two levels, first the extension's folder and then the manifest file.
        // Neither may be followed, or "Outside" would turn up in the list.
        std::filesystem::create_symlink(fixture.beside("outside").toStdString(),
                                        fixture.inHome(chrome + "Profile 1/Extensions/iii").toStdString());
        qor::test::makeFolder(fixture.inHome(chrome + "Profile 1/Extensions/jjj/1"));
        std::filesystem::create_symlink(
            fixture.beside("outside/manifest.json").toStdString(),
            fixture.inHome(chrome + "Profile 1/Extensions/jjj/1/manifest.json").toStdString());

        QCOMPARE(service().safariExtensionNames(),
                 (QStringList{"AdBlock", "Unknown Helper", "Reader.appex"}));
        QStringList chromeNames = service().chromeExtensionNames();
        QCOMPARE(chromeNames, (QStringList{"Alpha", "__MSG_appName__", "UNKNOWN tool", ""}));
        // Two names are shown for each browser, with the count in front covering the rest. The 2
        // at the end matches Unknown Helper and UNKNOWN tool, so both browsers are searched and
        // case is ignored.
        QCOMPARE(service().browserExtensionDetails(),
                 browserExtensions("3 extensions (AdBlock, Unknown Helper…)",
                                   "4 extensions (Alpha, __MSG_appName__…)", "2 (review recommended)"));
    }

    void browserExtensionsTable_data() {
        QTest::addColumn<QStringList>("safari");
        QTest::addColumn<QStringList>("chrome");
        QTest::addColumn<qor::BrowserExtensions>("expected");
        QTest::newRow("none") << QStringList{} << QStringList{}
                              << browserExtensions("None detected", "None detected", "0");
        // The ellipsis follows the names even when none was left out, as the single Safari name
        // shows.
        QTest::newRow("one and five")
            << QStringList{"One"} << QStringList{"a", "b", "c", "d", "e"}
            << browserExtensions("1 extensions (One…)", "5 extensions (a, b…)", "0");
    }
    void browserExtensionsTable() {
        QFETCH(QStringList, safari);
        QFETCH(QStringList, chrome);
        QFETCH(qor::BrowserExtensions, expected);
        QCOMPARE(DiagnosticFacts::browserExtensionDetails(safari, chrome), expected);
    }

    void systemExtensionsFromTheToolsList_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qor::SystemExtensions>("expected");
        QTest::newRow("no output") << "" << systemExtensions("0 active", "—", "0");
        // Delta is both enabled and waiting, in capitals, and counts on both sides. Active are the
        // two Alpha lines and Delta; blocked are Beta, Gamma and Delta. Providers are the trimmed
        // texts before the bracket, without repeats; "ab" is too short, and Epsilon falls outside
        // the limit of four.
        QTest::newRow("listing") << "Alpha Corp (com.alpha) enabled\n"
                                    "Beta (com.beta) waiting for user\n"
                                    "  Gamma  (com.gamma) terminated waiting to uninstall\n"
                                    "Alpha Corp (again) enabled\n"
                                    "ab (too short)\n"
                                    "Delta (x) ENABLED WAITING FOR USER\n"
                                    "Epsilon (a fifth provider)\n"
                                 << systemExtensions("3 active", "Alpha Corp, Beta, Gamma, Delta", "3");
    }
    void systemExtensionsFromTheToolsList() {
        QFETCH(QString, output);
        QFETCH(qor::SystemExtensions, expected);
        QCOMPARE(DiagnosticFacts::systemExtensionDetailsFromList(output), expected);
    }

    void systemExtensionsRunTheTool() {
        // The lines differ in spacing, so the state must be found anywhere in the line and not at
        // a fixed column.
        installFakeTool("/usr/bin/systemextensionsctl",
                        "echo 'Net (1)  enabled'\necho 'Vpn (2) waiting for user'\n");
        QCOMPARE(service().systemExtensionDetails(), systemExtensions("1 active", "Net, Vpn", "1"));
        // The tool must be run once, with the single argument "list".
        QCOMPARE(qor::test::fakeToolCalls("/usr/bin/systemextensionsctl"), QStringList{"list"});
    }
};

QOR_TEST_GUI_MAIN(QORSystemReportServiceDiagnosticsTest)
#include "QORSystemReportServiceDiagnostics_test.moc"
