/*
 * Checks the application census and the memory figures of the report service against a made-up
 * machine. Bundles are written as folders with a chosen age and version, a canned signature
 * checker answers for them, and the counts and texts that come back are compared with values
 * worked out by hand. Bundle ages are offsets from one fixed moment, which the manual clock also
 * reports, so the results do not drift with the calendar. The clock and the checker are set
 * through static calls and outlive a single test, so init and cleanup must run around each one.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/PropertyList.h"
#include "platform/host/Memory.h"
#include "platform/services/CodeSignature.h"
#include "report/QORSystemReportService.h"
#include "report/ReportFacts.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <QTimeZone>

#include <utime.h>

using qor::CodeSignature;
using qor::host::MemoryStatistics;
using qor::host::SwapUsage;

namespace {

const QDateTime kNow(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc());

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// A bundle folder with an Info list (a version when given) changed `daysAgo` days before now.
QString writeBundle(const QString& folder, const QString& name, int daysAgo, const QString& version = {}) {
    const QString bundle = folder + "/" + name;
    QVariantMap info{{"CFBundleIdentifier", QString("com.example." + name)}};
    if (!version.isEmpty()) {
        info.insert("CFBundleShortVersionString", version);
    }
    qor::test::makeFolder(bundle + "/Contents");
    if (!qor::PropertyList::writeFile(bundle + "/Contents/Info.plist", info, qor::PlistFormat::Xml)) {
        // QVERIFY returns without a value, so it cannot stand in a function that returns the path;
        // qFatal ends the run instead.
        qFatal("cannot write the Info list of %s", qPrintable(name));
    }
    const qint64 when = kNow.addDays(-daysAgo).toSecsSinceEpoch();
    // The time is set last, because creating Contents inside the bundle updates the folder's own
    // modification time and would undo it. It is the bundle folder that gets the age, not the Info
    // list inside.
    const struct utimbuf times { when, when };
    ::utime(QFile::encodeName(bundle).constData(), &times);
    return bundle;
}

} // namespace

class QORSystemReportServiceAppsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qor::Environment::setClockForTesting(std::make_shared<qor::test::ManualClock>(kNow)); }
    void cleanup() {
        // An empty function takes the canned checker away; left in place it would answer for the
        // bundles of the next test, which expects no signing service.
        CodeSignature::setCheckerForTesting({});
        qor::test::restoreSessionEnvironment();
    }

    // Nine bundles are written and eight count, the hidden one included. Ages lie on both sides of
    // a year: 366, 400 and 800 days are outdated, while 10 days and less are not.
    void censusOfTheThreeFolders() {
        const qor::test::FixtureHome fixture;
        const QString applications = fixture.inRoot("Applications");
        writeBundle(applications, "Broken.app", 400, "1.0");
        writeBundle(applications, "Editor.app", 3, "2.5");
        writeBundle(applications, ".Hidden.app", 10, "0.1");
        writeBundle(applications, "Loose.APP", 1, "9"); // not ".app": no application
        writeBundle(applications, "NoVersion.app", 1);  // newest with "Dev" below
        writeBundle(applications, "Dev.app", 0, "3");
        writeBundle(fixture.inRoot("System/Applications"), "Clock.app", 800, "1");
        writeBundle(fixture.inHome("Applications"), "Own.app", 2, "4.0");
        writeBundle(fixture.inHome("Applications"), "Tool.app", 366, "1");
        CodeSignature::setCheckerForTesting([](const QString& path) {
            // A Check made with its defaults stands for a failed check, and Broken is the one
            // bundle that ends up unsigned.
            if (path.endsWith("/Broken.app")) {
                return CodeSignature::Check{};
            }
            // A valid signature without details has no identifier to look at, and still counts as
            // a developer's application.
            if (path.endsWith("/Own.app")) {
                return CodeSignature::Check{CodeSignature::Outcome::ValidWithoutSigningDetails, {}};
            }
            if (path.endsWith("/Tool.app")) {
                return CodeSignature::Check{CodeSignature::Outcome::Valid, "com.apple.tool"};
            }
            // Clock must be recognised as Apple's from its folder alone; asking the checker about
            // it ends the whole run.
            if (path.contains("/System/")) {
                qFatal("a system bundle must not be checked");
            }
            return CodeSignature::Check{CodeSignature::Outcome::Valid, "com.example.signed"};
        });

        // Each counted bundle falls into exactly one kind: 2 + 5 + 1 = 8. Outdated is counted
        // apart from the kinds, so Broken is in both.
        const qor::AppSignatureCounts full = service().installedAppSignatureCounts();
        QCOMPARE(full.total, "8");
        QCOMPARE(full.apple, quint64(2));         // Clock (system folder), Tool (identifier)
        QCOMPARE(full.dev, quint64(5));           // Editor, Hidden, NoVersion, Dev, Own
        QCOMPARE(full.unsignedCount, quint64(1)); // Broken
        QCOMPARE(full.outdated, quint64(3));      // Broken, Clock, Tool
        // The three newest folders, newest first, are 0, 1 and 2 days old, which leaves out Editor
        // at 3 days. The space after NoVersion remains although no version follows it.
        QCOMPARE(full.recent, "Dev 3, NoVersion , Own 4.0");

        // The fast census looks at no signatures: Clock is still Apple's by its folder, but Tool
        // and Broken now count as developer applications, giving 1 + 7 = 8. Outdated stays at 3
        // because it rests on dates.
        const qor::AppSignatureCounts fast = service().installedAppSignatureCountsFast();
        QCOMPARE(fast.total, "8");
        QCOMPARE(fast.apple, quint64(1));
        QCOMPARE(fast.dev, quint64(7));
        QCOMPARE(fast.unsignedCount, quint64(0));
        QCOMPARE(fast.outdated, quint64(3));
        QCOMPARE(fast.recent, "Loading…");
    }

    // Linux has no code signatures: every bundle outside the system folders counts as unsigned.
    void withoutASigningServiceEverythingElseIsUnsigned() {
        const qor::test::FixtureHome fixture;
        writeBundle(fixture.inRoot("Applications"), "Editor.app", 3, "2.5");
        writeBundle(fixture.inRoot("System/Applications"), "Clock.app", 3, "1");
        QCOMPARE(service().signatureKindForAppAtPath(fixture.inRoot("Applications/Editor.app")),
                 QORAppSignatureKindUnsigned);
        // This bundle is never created, so the answer can come only from its path.
        QCOMPARE(service().signatureKindForAppAtPath(fixture.inRoot("Library/Apple/Tool.app")),
                 QORAppSignatureKindApple);
        const qor::AppSignatureCounts full = service().installedAppSignatureCounts();
        QCOMPARE(full.unsignedCount, quint64(1));
        QCOMPARE(full.apple, quint64(1));
    }

    void noFolderReadable() {
        const qor::test::FixtureHome fixture;
        // A plain file stands where the folder is expected, so listing it fails. That must give
        // zeros and a dash, not an error.
        qor::test::writeFile(fixture.inRoot("Applications"), "a file, not a folder");
        const qor::AppSignatureCounts full = service().installedAppSignatureCounts();
        QCOMPARE(full.total, "0");
        QCOMPARE(full.apple + full.dev + full.unsignedCount + full.outdated, quint64(0));
        QCOMPARE(full.recent, "—");
        QCOMPARE(service().installedAppSignatureCountsFast().recent, "Loading…");
    }

    // The upper bound of each band belongs to the band, and the level follows the exact ratio, not
    // the rounded percentage: 550 and 551 of 1000 pages both read 55%, yet one is Normal and the
    // other Fair.
    void memoryPressure_data() {
        QTest::addColumn<quint64>("usedPages");
        QTest::addColumn<quint64>("physicalPages");
        QTest::addColumn<QString>("pressure");
        QTest::addColumn<qint64>("level");
        QTest::newRow("exactly 0.55") << quint64(550) << quint64(1000) << "Normal (55%)" << qint64(0);
        QTest::newRow("0.551") << quint64(551) << quint64(1000) << "Fair (55%)" << qint64(1);
        QTest::newRow("half rounds away from zero")
            << quint64(6005) << quint64(10000) << "Fair (60%)" << qint64(1);
        QTest::newRow("exactly 0.70") << quint64(700) << quint64(1000) << "Fair (70%)" << qint64(1);
        QTest::newRow("exactly 0.85") << quint64(850) << quint64(1000) << "Warning (85%)" << qint64(2);
        QTest::newRow("0.851") << quint64(851) << quint64(1000) << "Critical (85%)" << qint64(3);
        // Zero physical memory must not be divided by; the ratio counts as 0.
        QTest::newRow("no physical memory") << quint64(500) << quint64(0) << "Normal (0%)" << qint64(0);
    }
    void memoryPressure() {
        QFETCH(quint64, usedPages);
        QFETCH(quint64, physicalPages);
        QFETCH(QString, pressure);
        QFETCH(qint64, level);
        const quint64 page = 4096;
        // The last part is what remains after the two integer divisions, so no page is lost: 551
        // splits into 275 + 137 + 139.
        MemoryStatistics statistics{page, usedPages / 2, usedPages / 4,
                                    usedPages - usedPages / 2 - usedPages / 4};
        const qor::MemoryStats memory =
            QORSystemReportService::memoryStatsFrom(statistics, physicalPages * page, {});
        QCOMPARE(memory.pressure, pressure);
        QCOMPARE(memory.pressureLevel, level);
        QCOMPARE(memory.app, QORSystemInfo::formatBytesShort(usedPages / 2 * page));
        QCOMPARE(memory.wired, QORSystemInfo::formatBytesShort(usedPages / 4 * page));
        QCOMPARE(memory.swap, "0 bytes");
    }

    void memoryFromTheKernel() {
        const qor::test::HostRoot host;
        // Used memory is total less available: 600000 of 1000000 kB is 60%. Swap in use is 2097152
        // - 1048576 = 1048576 kB, which is 1 GiB.
        host.write("/proc/meminfo", "MemTotal: 1000000 kB\nMemAvailable: 400000 kB\nSUnreclaim: 100000 kB\n"
                                    "SwapTotal: 2097152 kB\nSwapFree: 1048576 kB\n");
        const qor::MemoryStats memory = service().memoryStats();
        QCOMPARE(memory.pressure, "Fair (60%)");
        QCOMPARE(memory.wired, QORSystemInfo::formatBytesShort(100000ull * 1024));
        QCOMPARE(memory.swap, QORSystemInfo::formatBytesShort(1048576ull * 1024));

        // The file is replaced while the same service goes on running, so the second answer must
        // come from a new reading.
        host.write("/proc/meminfo",
                   "MemTotal: 1000000 kB\nMemAvailable: 400000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
        QCOMPARE(service().memoryStats().swap, "0 bytes");
    }

    void memoryUnavailable() {
        const qor::test::HostRoot host; // no /proc/meminfo
        qor::MemoryStats unavailable;
        // The other fields keep their defaults, and the comparison of whole structures also proves
        // that none of them was filled in.
        unavailable.pressure = "Unavailable";
        QCOMPARE(service().memoryStats(), unavailable);
    }
};

QOR_TEST_GUI_MAIN(QORSystemReportServiceAppsTest)
#include "QORSystemReportServiceApps_test.moc"
