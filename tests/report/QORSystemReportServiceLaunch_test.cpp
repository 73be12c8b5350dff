/*
 * Checks how the report service words its launch and startup rows and how it keeps the boot
 * metrics that later reports compare with. One group of tests feeds startup item lists or tool
 * output straight to the summary functions through data tables. Another installs fake tools and
 * goes through the service, so that the command line and the parser are tested together, and one
 * test uses the machine's own ps. The rest write the metrics file in a fixture home and read it
 * back under different boot identifiers. The service is a shared instance, so cleanup() has to
 * reset it between tests.
 */
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/UserEntry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/host/BootTime.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ToolLocator.h"
#include "report/LaunchFacts.h"
#include "report/QORSystemReportService.h"
#include "report/ReportFacts.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

using qor::LaunchFacts;
using qor::test::fakeToolCalls;
using qor::test::installFakeTool;

using Items = QList<QORStartupItemRecord>;
// Makes the list type known to Qt's meta-type system, through which QTest::addColumn and QFETCH
// pass the items column. The macro has to stand at global scope, so it comes before the unnamed
// namespace.
Q_DECLARE_METATYPE(Items)

namespace {

// The impact defaults to "Low" because a Low item is not reported as slow, so a table row that
// gives just a name tests counting and listing alone.
QORStartupItemRecord login(const QString& name, const QString& impact = "Low") {
    QORStartupItemRecord record;
    record.name = name;
    record.impact = impact;
    record.itemType = QORStartupItemTypeLoginItem;
    return record;
}
// The item type decides which summary counts the record: an agent adds to the agent count and is
// left out of the login, daemon and third-party rows.
QORStartupItemRecord agent(const QString& name, const QString& impact = "Low") {
    QORStartupItemRecord record;
    record.name = name;
    record.impact = impact;
    record.itemType = QORStartupItemTypeLaunchAgent;
    return record;
}
// Daemons feed two rows at once, the daemon count and the list of third-party services, and the
// two treat Apple names differently.
QORStartupItemRecord daemon(const QString& name, const QString& impact = "Low") {
    QORStartupItemRecord record;
    record.name = name;
    record.impact = impact;
    record.itemType = QORStartupItemTypeLaunchDaemon;
    return record;
}

// Gives the recorded text directly to a parser, without a process in between.
QString recordedOutput(const QString& name) {
    return QString::fromUtf8(qor::test::staticFixture(QStringLiteral("report/") + name));
}

// Builds a shell body that prints the same recorded file from a fake tool. The path stands in
// single quotes, so spaces in the checkout's folder do no harm, but a single quote in it would end
// the string early.
QByteArray catFixture(const QString& name) {
    return "cat '" + QFile::encodeName(QStringLiteral(QOR_FIXTURES_DIR "/report/") + name) + "'";
}

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// Shared by the installation of the fake and the check of its recorded calls, which have to name
// the same path.
const QString kAirport =
    "/System/Library/PrivateFrameworks/Apple80211.framework/Versions/Current/Resources/airport";

// The boot metrics of a complete report whose total to desktop took that many seconds.
qor::BootMetrics metricsWithTotal(double seconds) {
    qor::BootMetrics metrics;
    metrics.totalDesktopSeconds = seconds;
    return metrics;
}

} // namespace

// Tests that touch files build their FixtureHome, and where needed a HostRoot, as local objects
// before they ask the service for anything, because metricsPath() points into the fixture's home.
// Those locals are destroyed before cleanup() runs.
class QORSystemReportServiceLaunchTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this after each test function and each data row, also when a failed check has
    // returned early. Tests can therefore leave their fakes and environment changes in place
    // without undoing them on every path.
    void cleanup() {
        qor::test::removeFakeTools();
        service().resetForTesting();
        qor::test::restoreSessionEnvironment();
    }

    // Every row gives one item list and the text expected from six different summaries, so a
    // change to one rule also shows its effect on the others.
    void startupItemRows_data() {
        QTest::addColumn<Items>("items");
        QTest::addColumn<QString>("loginItems");
        QTest::addColumn<QString>("slowest");
        QTest::addColumn<QString>("daemons");
        QTest::addColumn<QString>("agents");
        QTest::addColumn<QString>("thirdParty");
        QTest::addColumn<QString>("recommendation");
        // An empty list does not read the same everywhere: login items show a zero count, while
        // the daemon, agent and third-party rows show a dash.
        QTest::newRow("nothing") << Items{} << "0 items"
                                 << "None detected"
                                 << "—"
                                 << "—"
                                 << "—"
                                 << "No changes suggested";
        // Only the first three login names are listed although all five are counted. The agent
        // placed among them must neither take one of the three places nor raise the count; it
        // appears as "1 items" under agents.
        QTest::newRow("five login items") << Items{login("Alpha"),   login("Bravo"), agent("Between"),
                                                   login("Charlie"), login("Delta"), login("Echo")}
                                          << "5 items (Alpha, Bravo, Charlie…)"
                                          << "None detected"
                                          << "—"
                                          << "1 items"
                                          << "—"
                                          << "No changes suggested";
        // The ellipsis is part of the format and no sign of left-out names, and "items" stays
        // plural for one.
        QTest::newRow("one login item keeps the ellipsis") << Items{login("Solo")} << "1 items (Solo…)"
                                                           << "None detected"
                                                           << "—"
                                                           << "—"
                                                           << "—"
                                                           << "No changes suggested";
        // The High item stands last, behind a Medium one, so the slowest row must choose by impact
        // and not by position. The same item also supplies the recommendation.
        QTest::newRow("low, medium, high")
            << Items{agent("Quiet"), agent("Middling", "Medium"), daemon("Heavy", "High")} << "0 items"
            << "Heavy"
            << "1 items"
            << "2 items"
            << "Heavy"
            << "Disable Heavy at login";
        // With equal Medium impact the first item is named as slowest. Medium is enough for that
        // row but not for a recommendation.
        QTest::newRow("medium only") << Items{login("Busy", "Medium"), login("Busier", "Medium")}
                                     << "2 items (Busy, Busier…)"
                                     << "Busy"
                                     << "—"
                                     << "—"
                                     << "—"
                                     << "No changes suggested";
        // Neither "high" nor "HIGH " with its trailing space equals "High", so both agents are
        // counted but treated as not slow.
        QTest::newRow("impact compared exactly")
            << Items{agent("Loud", "high"), agent("Odd", "HIGH ")} << "0 items"
            << "None detected"
            << "—"
            << "2 items"
            << "—"
            << "No changes suggested";
        // The recommendation here comes from the item's name and not its impact, which is Low. The
        // name is matched without regard to case, and the text is fixed: it does not repeat "adobe
        // sync".
        QTest::newRow("adobe in lower case") << Items{agent("Helper"), agent("adobe sync")} << "0 items"
                                             << "None detected"
                                             << "—"
                                             << "2 items"
                                             << "—"
                                             << "Disable Adobe CCXProcess at login";
        // The count and the list differ on purpose: all eight daemons are counted, the two Apple
        // ones included. The list drops those two in either spelling, which leaves d1 to d6, and
        // stops after four names. The agent between them goes to its own count.
        QTest::newRow("six daemons, Apple ones never listed") << Items{daemon("com.Apple.Updater"),
                                                                       daemon("d1"),
                                                                       daemon("d2"),
                                                                       agent("not a daemon"),
                                                                       daemon("d3"),
                                                                       daemon("COM.APPLE.x"),
                                                                       daemon("d4"),
                                                                       daemon("d5"),
                                                                       daemon("d6")}
                                                              << "0 items"
                                                              << "None detected"
                                                              << "8 items"
                                                              << "1 items"
                                                              << "d1, d2, d3, d4"
                                                              << "No changes suggested";
    }
    // The six calls get the same list and share no result, so their order does not matter. The
    // first mismatch ends the row, and the later summaries are then not checked.
    void startupItemRows() {
        QFETCH(Items, items);
        QFETCH(QString, loginItems);
        QFETCH(QString, slowest);
        QFETCH(QString, daemons);
        QFETCH(QString, agents);
        QFETCH(QString, thirdParty);
        QFETCH(QString, recommendation);
        QCOMPARE(service().loginItemsSummary(items), loginItems);
        QCOMPARE(service().slowStartupItem(items), slowest);
        QCOMPARE(service().launchDaemonCountSummaryFromItems(items), daemons);
        QCOMPARE(service().launchAgentCountSummaryFromItems(items), agents);
        QCOMPARE(service().thirdPartyServicesSummary(items), thirdParty);
        QCOMPARE(service().launchRecommendation(items), recommendation);
    }

    // Each parser on recorded outputs and on what a broken tool leaves: nothing, a cut line,
    // bytes that are no text, fields missing or added.
    void parsers_data() {
        // The first column names the parser that parsers() calls, the second is the raw tool
        // output and the third the finished row text.
        QTest::addColumn<QString>("parser");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("row");
        // Taken as Latin-1, every byte becomes one character, so the parsers get five characters
        // of which none is a digit, a space or a line break.
        const QString binary = QString::fromLatin1("\x01\x02\xff\xfe\x7f");
        QTest::newRow("ps macOS: first of equal shares, last word")
            << "ps" << recordedOutput("ps-macos.txt") << "Helper (12%)";
        QTest::newRow("ps Linux") << "ps" << recordedOutput("ps-linux.txt") << "firefox-bin (32%)";
        QTest::newRow("ps below 5 %") << "ps" << recordedOutput("ps-below-threshold.txt") << "None detected";
        // The threshold is inclusive: 5.0 is enough to be named.
        QTest::newRow("ps exactly 5 %") << "ps"
                                        << "1 5.0 tiny\n2 4.99 other"
                                        << "tiny (5%)";
        // The share is rounded, not cut: 99.6 shows as 100, where truncation would give 99.
        QTest::newRow("ps rounds to whole percent") << "ps"
                                                    << "1 99.6 busy"
                                                    << "busy (100%)";
        // The first line has the highest share but no third field. It has to be passed over, not
        // shown with an empty name, so the 6.0 line wins.
        QTest::newRow("ps line without a name") << "ps"
                                                << "1 80.0\n2 6.0 ok"
                                                << "ok (6%)";
        // "lots" cannot be read as a share, so that line drops out. The next one also shows that
        // the last word of the command is used: "ok extra" becomes "extra", and 7.2 is rounded to
        // 7.
        QTest::newRow("ps share that is no number") << "ps"
                                                    << "1 lots hog\n2 7.2 ok extra"
                                                    << "extra (7%)";
        // The 150 of ps would win by far. Leaving it out lets the 7.0 line through, and the header
        // line must not count as a process either.
        QTest::newRow("ps leaves itself out") << "ps"
                                              << "  PID  %CPU COMMAND\n  812  150 ps\n  9  7.0 ok"
                                              << "ok (7%)";
        // The share of 12 is above the threshold, but the line ends before the name, so nothing is
        // reported.
        QTest::newRow("ps cut off") << "ps"
                                    << "  PID  %CPU COMM\n  401  12"
                                    << "None detected";
        QTest::newRow("ps nothing") << "ps"
                                    << ""
                                    << "None detected";
        QTest::newRow("ps binary") << "ps" << binary << "None detected";
        QTest::newRow("kexts") << "kextstat" << recordedOutput("kextstat.txt") << "2 third-party loaded";
        // No output reads as a count of zero here, unlike the firewall, Wi-Fi and launchctl rows,
        // which show a dash when nothing was said.
        QTest::newRow("kexts nothing") << "kextstat"
                                       << ""
                                       << "0 third-party loaded";
        QTest::newRow("firewall on") << "firewall"
                                     << "Firewall is enabled. (State = 1)"
                                     << "✓ On";
        // The word is found in any case and without the sentence around it.
        QTest::newRow("firewall upper case") << "firewall"
                                             << "ENABLED"
                                             << "✓ On";
        QTest::newRow("firewall off") << "firewall"
                                      << "Firewall is disabled. (State = 0)"
                                      << "✕ Off";
        // Silence is kept apart from "disabled": the row shows a dash, not "✕ Off".
        QTest::newRow("firewall nothing") << "firewall"
                                          << ""
                                          << "—";
        QTest::newRow("vpn") << "vpn" << recordedOutput("scutil-nc-list.txt") << "Home WireGuard";
        QTest::newRow("vpn lower-case connected")
            << "vpn" << recordedOutput("scutil-nc-list-lowercase.txt") << "None detected";
        // The entry is connected, but its name has no closing quote, so no name can be taken from
        // it and the half name is not shown.
        QTest::newRow("vpn unclosed quote") << "vpn"
                                            << "* (Connected) X \"Half"
                                            << "None detected";
        QTest::newRow("vpn nothing") << "vpn"
                                     << ""
                                     << "None detected";
        QTest::newRow("wifi recorded")
            << "wifi" << recordedOutput("airport-info.txt") << "Excellent · -50 dBm";
        // The grade comes from signal minus noise, not from the signal alone: -64 - (-90) = 26 is
        // Excellent. The next two rows give 16, which is Good, and 15, which is Fair, so the step
        // between those two lies exactly there.
        QTest::newRow("wifi margin 26") << "wifi"
                                        << "agrCtlRSSI: -64\nagrCtlNoise: -90"
                                        << "Excellent · -64 dBm";
        QTest::newRow("wifi margin 16") << "wifi"
                                        << "agrCtlRSSI: -74\nagrCtlNoise: -90"
                                        << "Good · -74 dBm";
        // Besides the margin of 15, this row puts the noise line first and adds spaces around the
        // signal line, so neither the order nor the padding may matter.
        QTest::newRow("wifi margin 15") << "wifi"
                                        << "agrCtlNoise: -90\n agrCtlRSSI: -75 "
                                        << "Fair · -75 dBm";
        // With the last signal the margin is -80 - (-90) = 10, which is Fair; the first one would
        // give 50 and read Excellent.
        QTest::newRow("wifi later line wins") << "wifi"
                                              << "agrCtlRSSI: -40\nagrCtlNoise: -90\nagrCtlRSSI: -80"
                                              << "Fair · -80 dBm";
        // A signal without a noise line still gives a row, with the lowest grade found in this
        // table. A missing signal, as in the rows below, gives a dash.
        QTest::newRow("wifi without noise") << "wifi"
                                            << "agrCtlRSSI: -70"
                                            << "Fair · -70 dBm";
        QTest::newRow("wifi off") << "wifi"
                                  << "AirPort: Off"
                                  << "—";
        QTest::newRow("wifi value no number") << "wifi"
                                              << "agrCtlRSSI: strong"
                                              << "—";
        QTest::newRow("wifi nothing") << "wifi"
                                      << ""
                                      << "—";
        QTest::newRow("wifi binary") << "wifi" << binary << "—";
        QTest::newRow("launchctl") << "launchctl" << recordedOutput("launchctl-print-system.txt")
                                   << "3 running";
        QTest::newRow("launchctl nothing") << "launchctl"
                                           << ""
                                           << "—";
    }
    // The parsers are called directly, so no tool, fixture home or service state is involved.
    void parsers() {
        QFETCH(QString, parser);
        QFETCH(QString, output);
        QFETCH(QString, row);
        QString result;
        if (parser == "ps") {
            result = LaunchFacts::highCPUServiceSummaryFromProcessList(output);
        } else if (parser == "kextstat") {
            result = LaunchFacts::legacyKextCountSummaryFromKextList(output);
        } else if (parser == "firewall") {
            result = LaunchFacts::firewallStatusFromGlobalState(output);
        } else if (parser == "vpn") {
            result = LaunchFacts::vpnUsageSummaryFromConnectionList(output);
        } else if (parser == "wifi") {
            result = LaunchFacts::wifiQualitySummaryFromAirportInfo(output);
        } else {
            // Takes any name not matched above, so a new parser needs its own branch before this
            // one; otherwise its rows would be read as launchctl output.
            result = LaunchFacts::loadedServiceCountSummaryFromLaunchctlPrint(output);
        }
        QCOMPARE(result, row);
    }

    // The operations run their tools with the arguments the rows rely on.
    void toolsAreRunWithTheirArguments() {
        // The fakes print recorded files, most of which also appear in the parser table, so a
        // wrong row here points to the way the tool is run and not to the parsing.
        installFakeTool("/bin/ps", catFixture("ps-linux.txt"));
        installFakeTool("/usr/sbin/kextstat", catFixture("kextstat.txt"));
        installFakeTool("/usr/libexec/ApplicationFirewall/socketfilterfw", "echo 'Firewall is enabled.'");
        installFakeTool("/usr/sbin/scutil", catFixture("scutil-nc-list.txt"));
        installFakeTool(kAirport, catFixture("airport-info.txt"));
        installFakeTool("/bin/launchctl", catFixture("launchctl-print-system.txt"));
        QCOMPARE(service().highCPUServiceSummary(), "firefox-bin (32%)");
        QCOMPARE(service().legacyKextCountSummary(), "2 third-party loaded");
        QCOMPARE(service().firewallStatus(), "✓ On");
        QCOMPARE(service().vpnUsageSummary(), "Home WireGuard");
        QCOMPARE(service().wifiQualitySummary(), "Excellent · -50 dBm");
        QCOMPARE(service().launchDaemonCountSummary(), "3 running");
        QCOMPARE(service().launchAgentCountSummary(), "3 running");
        // A fake records one entry per call, with the arguments joined by tabs. Comparing the
        // whole list therefore also proves that the tool ran exactly once.
        QCOMPARE(fakeToolCalls("/bin/ps"), QStringList{"-Aeo\tpid,pcpu,comm"});
        // One empty entry means one call without arguments; a tool that was never run would give
        // an empty list.
        QCOMPARE(fakeToolCalls("/usr/sbin/kextstat"), QStringList{""});
        QCOMPARE(fakeToolCalls("/usr/libexec/ApplicationFirewall/socketfilterfw"),
                 QStringList{"--getglobalstate"});
        QCOMPARE(fakeToolCalls("/usr/sbin/scutil"), QStringList{"--nc\tlist"});
        QCOMPARE(fakeToolCalls(kAirport), QStringList{"-I"});
        // The agents row asks for the domain of the logged-in user, so the expected argument needs
        // the real uid. The daemons row asks for the system domain, and both read "3 running"
        // because the fake prints the same text for either.
        const auto user = qor::currentUserEntry();
        QVERIFY(user.has_value());
        QCOMPARE(fakeToolCalls("/bin/launchctl"),
                 (QStringList{"print\tsystem", "print\tgui/" + QString::number(user->uid)}));
    }

    // The machine's own ps takes the platform's arguments and prints the three columns the row
    // reads: a process that spins is listed with its bare name, and the row names a process.
    void realProcessListShowsABusyProcess() {
        if (!qor::ToolLocator::isExecutableFile(QStringLiteral("/bin/ps"))) {
            QSKIP("no /bin/ps on this machine");
        }
        // Lifts the redirection to the fake tools, so that /bin/ps means the machine's own
        // program.
        qor::Environment::setToolFolderForTesting(std::nullopt);
        QProcess spinner;
        // The loop uses shell built-ins alone, so the load stays in this one process, whose id is
        // known, and not in children that come and go.
        spinner.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        QVERIFY(spinner.waitForStarted());
        // Reads the raw listing with the same arguments the row uses, so a platform difference in
        // the columns shows here and not as a puzzling row.
        const QString listing = service().shellOutput(QStringLiteral("/bin/ps"), qor::processListArguments());
        const QRegularExpression spinnerLine(
            QStringLiteral("^\\s*%1\\s+[0-9.]+\\s+sh$").arg(spinner.processId()),
            QRegularExpression::MultilineOption);
        // The line must consist of the spinner's id, a numeric share and exactly "sh", so a full
        // path or added arguments in the name column would fail. A failure prints the first 400
        // characters of the listing.
        QVERIFY2(spinnerLine.match(listing).hasMatch(), qPrintable(listing.left(400)));
        // ps itself, which reads as busy right after it starts, is never the one named.
        const bool named = qor::test::waitUntil(
            [] {
                // Polled because the spinner's share may still be below the threshold at first.
                // Any other busy process satisfies the condition too, since the test cannot know
                // what else the machine is running.
                const QString row = service().highCPUServiceSummary();
                return row != QLatin1String("None detected") && !row.startsWith(QLatin1String("ps ("));
            },
            QStringLiteral("a busy process in the High CPU row"));
        // Ended before the result is checked, because a failed QVERIFY returns from the function
        // at once.
        spinner.kill();
        spinner.waitForFinished();
        QVERIFY(named);
    }

    // No tools at all, as on Linux: every row shows its text for nothing found, and the Wi-Fi
    // row asks nothing.
    void missingToolsGivePlaceholders() {
        // A missing tool leads to the same texts as empty output in the parser table: nothing
        // found for searches, zero for the extension count, and a dash where the state is unknown.
        QCOMPARE(service().highCPUServiceSummary(), "None detected");
        QCOMPARE(service().legacyKextCountSummary(), "0 third-party loaded");
        QCOMPARE(service().firewallStatus(), "—"); // nobody could say whether it is on
        QCOMPARE(service().vpnUsageSummary(), "None detected");
        QCOMPARE(service().wifiQualitySummary(), "—");
        QCOMPARE(service().launchDaemonCountSummary(), "—");
        QCOMPARE(service().launchAgentCountSummary(), "—");
    }

    // A tool that prints its answer and then hangs gives the placeholder at the time-out.
    void hangingToolGivesThePlaceholder() {
        // The printed word alone would give "✓ On", so the dash shows that output from a tool that
        // timed out is dropped. With exec, sleep takes the place of the shell, and stopping the
        // tool leaves no child behind that still holds its output open.
        installFakeTool("/usr/libexec/ApplicationFirewall/socketfilterfw", "echo enabled; exec sleep 30");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(service().firewallStatus(), "—");
        // Half of the 30 seconds the tool sleeps, which shows that the call gave up and did not
        // wait for the tool to end.
        QVERIFY(timer.elapsed() < 15000);
    }

    void legacyStartupItemsAreEveryEntry() {
        const qor::test::FixtureHome fixture;
        // Nothing has been put into the folder yet, and that reads as zero, not as an error.
        QCOMPARE(service().legacyStartupItemsCount(), qint64(0));
        // Counts as one entry, the folder "Old"; the file inside it is not counted. With the
        // hidden file and the loose file the total is three.
        qor::test::writeFile(fixture.inRoot("Library/StartupItems/Old/StartupParameters.plist"), "x");
        qor::test::writeFile(fixture.inRoot("Library/StartupItems/.hidden"), "");
        qor::test::writeFile(fixture.inRoot("Library/StartupItems/loose-file"), "");
        QCOMPARE(service().legacyStartupItemsCount(), qint64(3));
    }

    void legacyStartupItemsFolderThatIsAFile() {
        const qor::test::FixtureHome fixture;
        // A plain file takes the folder's place, so there are no entries to list and the count is
        // zero.
        qor::test::writeFile(fixture.inRoot("Library/StartupItems"), "not a folder");
        QCOMPARE(service().legacyStartupItemsCount(), qint64(0));
    }

    void bootMetricsFileKeepsOtherKeys() {
        const qor::test::FixtureHome fixture;
        const qor::test::HostRoot host;
        const auto clock = std::make_shared<qor::test::ManualClock>();
        // A fixed time in whole seconds, because dates in an XML property list carry no fraction
        // and savedAt is compared for equality.
        clock->setNow(QDateTime(QDate(2025, 3, 30), QTime(1, 30), QTimeZone::utc()));
        qor::Environment::setClockForTesting(clock);
        const QString path = service().metricsPath();
        QCOMPARE(path, fixture.inHome("Library/Application Support/RirEdivazuze/report-metrics.plist"));
        QVERIFY(service().loadPreviousBootMetrics().isEmpty());

        qor::BootMetrics metrics = metricsWithTotal(41.5);
        // Set so that the key list checked below shows that this text is not stored, just the
        // total and the time.
        metrics.bootToLogin = "12 s";
        service().persistBootMetrics(metrics);
        QVariantMap stored = service().loadPreviousBootMetrics();
        // No boot identifier in the fixture host: the figure is of no known boot.
        QCOMPARE(stored.keys(), (QStringList{"lastTotalDesktopSeconds", "savedAt"}));
        QCOMPARE(stored.value("lastTotalDesktopSeconds").toDouble(), 41.5);
        QCOMPARE(stored.value("savedAt").toDateTime(), clock->now().toUTC());

        // A key of the file that the report does not know survives the next write.
        stored.insert("note", "kept");
        QVERIFY(qor::PropertyList::writeFile(path, stored, qor::PlistFormat::Xml));
        clock->advance(60);
        // Default metrics overwrite the 41.5 with 0.0 and do not leave the old figure in place.
        // The type check makes sure that the zero comes back as a real number and not as an
        // integer.
        service().persistBootMetrics({});
        stored = service().loadPreviousBootMetrics();
        QCOMPARE(stored.value("note").toString(), "kept");
        QCOMPARE(stored.value("lastTotalDesktopSeconds").typeId(), QMetaType::Double);
        QCOMPARE(stored.value("lastTotalDesktopSeconds").toDouble(), 0.0);
        QCOMPARE(stored.value("savedAt").toDateTime(), clock->now().toUTC());
        // Reads the raw bytes, since loading the list would accept another property list format
        // just as well.
        QVERIFY(qor::files::readFile(path).value_or(QByteArray()).startsWith("<?xml"));
    }

    // "Vs. last week" compares with the latest figure of an earlier boot: reports of one boot
    // (whose estimate grows with uptime) never compare with each other.
    void bootMetricsCompareWithAnEarlierBoot() {
        const qor::test::FixtureHome fixture;
        qor::test::HostRoot host;
        // Stands in for a restart: what the service reads as the boot identifier changes, while
        // the metrics file stays as it was.
        const auto boot = [&](const QByteArray& identifier) {
            host.write(QStringLiteral("/proc/sys/kernel/random/boot_id"), identifier + "\n");
        };
        // A report made now, and the figure the file then offers for comparison.
        const auto report = [&](double total) {
            // The stored metrics have to be read before persistBootMetrics() replaces them,
            // otherwise the report would be compared with itself. An absent delta turns into an
            // empty string and fails the comparison.
            const QVariantMap previous = service().loadPreviousBootMetrics();
            const QString delta =
                service().bootMetricsWithStartupItems({}, previous).deltaText.value_or(QString());
            service().persistBootMetrics(metricsWithTotal(total));
            return delta;
        };
        const auto earlier = [] {
            return LaunchFacts::earlierBootTotalDesktopSeconds(service().loadPreviousBootMetrics(),
                                                               qor::host::bootIdentifier());
        };
        // The second report finds 20 from its own boot and has nothing to compare with. It
        // replaces that figure, so 23 is what the next boot gets to see.
        boot("first-boot");
        QCOMPARE(report(20.0), "No prior data");
        QCOMPARE(report(23.0), "No prior data"); // later in the same boot
        QCOMPARE(earlier(), 0.0);
        boot("second-boot");
        QCOMPARE(earlier(), 23.0); // the latest figure of the first boot
        // Being the first report of a new boot, it moves the stored 23 to the previous boot's key
        // before 18 becomes the latest figure. The report of 19 then replaces the 18 and leaves
        // the 23 alone.
        report(18.0);
        QCOMPARE(earlier(), 23.0); // still the first boot's, not this boot's own 18
        report(19.0);
        const QVariantMap stored = service().loadPreviousBootMetrics();
        QCOMPARE(stored.value("lastBootIdentifier").toString(), "second-boot");
        QCOMPARE(stored.value("lastTotalDesktopSeconds").toDouble(), 19.0);
        QCOMPARE(stored.value("previousBootTotalDesktopSeconds").toDouble(), 23.0);
        boot("third-boot");
        // Now the second boot is the earlier one, and its last figure counts: 19, neither its
        // first 18 nor the older 23.
        QCOMPARE(earlier(), 19.0);

        // A figure whose boot nobody recorded, or a system that names no boot: nothing to compare.
        QVERIFY(qor::PropertyList::writeFile(
            service().metricsPath(), QVariantMap{{"lastTotalDesktopSeconds", 30.0}}, qor::PlistFormat::Xml));
        QCOMPARE(earlier(), 0.0);
        // The 30 has no boot identifier, so it is not carried over as a previous boot's figure
        // when 21 is stored.
        report(21.0);
        QCOMPARE(earlier(), 0.0);
        QVERIFY(!service().loadPreviousBootMetrics().contains("previousBootTotalDesktopSeconds"));
        // The file still holds 21 under "third-boot". Without a current identifier nobody can tell
        // whether that boot is an earlier one, so no figure is offered.
        boot("");
        QCOMPARE(earlier(), 0.0);
        report(22.0);
        // The old identifier has to go as well; if it stayed, the 22 would pass for a figure of
        // the third boot.
        QVERIFY(!service().loadPreviousBootMetrics().contains("lastBootIdentifier"));
    }

    void bootMetricsFileThatIsNoDictionary_data() {
        QTest::addColumn<QByteArray>("contents");
        // A valid property list whose top level is an array, so parsing succeeds and the type of
        // the result is what must be checked.
        QTest::newRow("array") << QByteArray(
            "<?xml version=\"1.0\"?><plist><array><real>3</real></array></plist>");
        // The length is given because the first byte is zero and would end the text at once. The
        // 14 bytes are the thirteen written ones and the terminator.
        QTest::newRow("garbage") << QByteArray("\x00\x01 not a list", 14);
        QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>lastTotal");
    }
    void bootMetricsFileThatIsNoDictionary() {
        QFETCH(QByteArray, contents);
        const qor::test::FixtureHome fixture;
        qor::test::writeFile(service().metricsPath(), contents);
        // Unusable contents read as no earlier metrics. They must not block the next write either,
        // which replaces them with a proper dictionary.
        QVERIFY(service().loadPreviousBootMetrics().isEmpty());
        service().persistBootMetrics(metricsWithTotal(7));
        QCOMPARE(service().loadPreviousBootMetrics().value("lastTotalDesktopSeconds").toDouble(), 7.0);
    }

    // A folder where the file should be: nothing is written and nothing fails.
    void unwritableMetricsFileLeavesWhatIsThere() {
        const qor::test::FixtureHome fixture;
        // Writing a file below the metrics path turns that path into a folder, which makes the
        // later write fail on any system and for any user.
        qor::test::writeFile(service().metricsPath() + "/inside", "");
        service().persistBootMetrics(metricsWithTotal(7));
        QVERIFY(service().loadPreviousBootMetrics().isEmpty());
        // The folder and its content must survive, so a failed write may not clear the path to
        // make room.
        QVERIFY(QFile::exists(service().metricsPath() + "/inside"));
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code has to be
// included below it, where the full definition is known.
QOR_TEST_GUI_MAIN(QORSystemReportServiceLaunchTest)
#include "QORSystemReportServiceLaunch_test.moc"
