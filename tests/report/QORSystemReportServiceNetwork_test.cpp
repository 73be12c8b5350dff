/*
 * Checks the week of network use that the shared report service sums up: download and upload
 * totals and the application it names. Tests set the state the service reads, such as a manual
 * clock, one fake network interface and a temporary home with or without a small SQLite usage
 * store, then compare the texts it returns. Daily records hold running counters, so a total is the
 * sum of the rises between days and not of the records. The service, the clock and the interface
 * list are shared by the process, so init() and cleanup() set or clear them around every data row.
 */
#include "engine/activity/QORReporterSnapshot.h"
#include "engine/activity/WeeklyActivity.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/PropertyList.h"
#include "platform/host/NetworkInterfaces.h"
#include "platform/services/LaunchServices.h"
#include "report/QORSystemReportService.h"
#include "report/ReportFacts.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/InterfaceFixtures.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SqliteFixtures.h"
#include "tests/support/TestMain.h"

#include <QTimeZone>

using qor::host::InterfaceAddress;

namespace {

// A day's record: days back from today, input and output counters.
struct Day {
    int back;
    quint64 in, out;
};
using Days = QList<Day>;

// At 09:00 UTC the local date is January 15 in zones from nine hours behind UTC to fourteen ahead.
// Tests that take a date straight from kNow rely on this, because day keys follow the local
// calendar.
const QDateTime kNow(QDate(2024, 1, 15), QTime(9, 0), QTimeZone::utc());

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// Days are counted back from the local date, so 0 is today and -1 is tomorrow. Records keep the
// order of the list, which lets a row hold two records for one day.
QVariantList historyOf(const Days& days, const QDateTime& now) {
    QVariantList records;
    for (const Day& day : days) {
        records.append(
            QVariantMap{{"day", now.toLocalTime().date().addDays(-day.back).toString("yyyy-MM-dd")},
                        {"networkIn", QVariant::fromValue(day.in)},
                        {"networkOut", QVariant::fromValue(day.out)}});
    }
    return records;
}

// Puts one link in place of the machine's interfaces, so real traffic cannot reach the totals. The
// override lasts until cleanup() passes std::nullopt.
void setInterfaceCounters(quint64 in, quint64 out) {
    qor::host::setInterfaceAddressesForTesting(
        QList<InterfaceAddress>{qor::test::linkWithCounters("eth0", in, out)});
}

QString bytes(quint64 count) {
    return QORSystemInfo::formatBytesShort(count);
}

double storeTime(const QDateTime& instant) {
    return qor::WeeklyActivity::secondsSinceReferenceDate(instant);
}

// A Knowledge store of (identifier or NULL, stream, start, seconds) rows.
struct Use {
    // A null string is stored as SQL NULL, while an empty one would be stored as empty text.
    QString identifier;
    QString stream;
    QDateTime start;
    double seconds;
};

// The values go into the SQL text without escaping, so identifiers and stream names must not
// contain a single quote.
void writeStore(const QString& home, const QList<Use>& uses) {
    QStringList statements{"CREATE TABLE ZOBJECT (Z_PK INTEGER PRIMARY KEY, ZSTREAMNAME VARCHAR, "
                           "ZVALUESTRING VARCHAR, ZSTARTDATE TIMESTAMP, ZENDDATE TIMESTAMP)"};
    for (const Use& use : uses) {
        const double start = storeTime(use.start);
        // Fixed notation with three decimals keeps every second of these large numbers. The
        // default format of arg() would round them to a few digits with an exponent.
        statements << QString("INSERT INTO ZOBJECT (ZSTREAMNAME, ZVALUESTRING, ZSTARTDATE, ZENDDATE) VALUES "
                              "('%1', %2, %3, %4)")
                          .arg(use.stream, use.identifier.isNull() ? QString("NULL")
                                                                   : QString("'" + use.identifier + "'"))
                          .arg(start, 0, 'f', 3)
                          .arg(start + use.seconds, 0, 'f', 3);
    }
    qor::test::makeFolder(home + "/Library/Application Support/Knowledge");
    QVERIFY(qor::test::writeSqliteDatabase(home + "/Library/Application Support/Knowledge/knowledgeC.db",
                                           statements));
}

// An empty name gives a snapshot without entries, not a null pointer. Together with the tests that
// pass nullptr, this covers both ways of having no weekly usage.
std::shared_ptr<const QORReporterSnapshot> weeklyWith(const QString& name, const QString& detail) {
    auto snapshot = std::make_shared<QORReporterSnapshot>();
    if (!name.isEmpty()) {
        QORReporterAppUsageEntry entry;
        entry.name = name;
        entry.detailText = detail;
        snapshot->appUsageEntries.append(entry);
    }
    return snapshot;
}

} // namespace

// Needed to carry these lists as columns of test data. The macro must stand at global scope,
// outside the namespace above.
Q_DECLARE_METATYPE(Days)
Q_DECLARE_METATYPE(QList<Use>)

class QORSystemReportServiceNetworkTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row, so a clock that one test has moved starts at kNow again in the
    // next.
    void init() {
        clock_ = std::make_shared<qor::test::ManualClock>(kNow);
        qor::Environment::setClockForTesting(clock_);
    }
    void cleanup() {
        qor::host::setInterfaceAddressesForTesting(std::nullopt);
        qor::LaunchServices::invalidateCache();
        service().resetForTesting();
        qor::test::restoreSessionEnvironment();
    }

    // The window is today and the six days before it. A day adds its rise over the last known
    // counter, and a fall adds nothing.
    void sevenDayTotals_data() {
        QTest::addColumn<Days>("days");
        QTest::addColumn<quint64>("download");
        QTest::addColumn<quint64>("upload");
        // The interface counters stand in whenever nothing was added: 7000 in, 9000 out.
        QTest::newRow("no history") << Days{} << quint64(7000) << quint64(9000);
        // The days before today have no record and count as 0, so today's whole counter is the
        // rise. The download is larger than 32 bits can hold.
        QTest::newRow("only today") << Days{{0, 5'000'000'000, 7'000'000}} << quint64(5'000'000'000)
                                    << quint64(7'000'000);
        // A record on the oldest day of the window is only a base. Nothing rises above 100
        // afterwards, both sums stay 0, and the interface counters are shown.
        QTest::newRow("only six days ago") << Days{{6, 100, 100}} << quint64(7000) << quint64(9000);
        // Six rises of 100 and of 10: 700 - 100 = 600 in and 70 - 10 = 60 out.
        QTest::newRow("every day") << Days{{6, 100, 10}, {5, 200, 20}, {4, 300, 30}, {3, 400, 40},
                                           {2, 500, 50}, {1, 600, 60}, {0, 700, 70}}
                                   << quint64(600) << quint64(60);
        // In: 100 to 50 adds 0, then 50 to 80 adds 30. Out: 100 to 200 adds 100, then 200 to 150
        // adds 0.
        QTest::newRow("a fall adds nothing, the next day counts from it")
            << Days{{6, 100, 100}, {5, 50, 200}, {4, 80, 150}} << quint64(30) << quint64(100);
        // Yesterday rises from 0 to 100 and today from 100 to 400, which makes 400 in. Out is 100
        // + 200 = 300. The 9000 is ignored.
        QTest::newRow("two records of a day: the first")
            << Days{{1, 100, 100}, {0, 400, 300}, {0, 9000, 9000}} << quint64(400) << quint64(300);
        // A day without a record keeps the total of the day before it, so the days before the
        // gap are not counted again.
        QTest::newRow("gap keeps the last total")
            << Days{{6, 1000, 1000}, {4, 1300, 1100}, {0, 1600, 1400}} << quint64(600) << quint64(400);
        // The counter of nine days ago is carried into the window: 1500 - 1000 = 500 in and 800 -
        // 500 = 300 out.
        QTest::newRow("record before the window is the base")
            << Days{{9, 1000, 500}, {0, 1500, 800}} << quint64(500) << quint64(300);
        QTest::newRow("records after today are not read")
            << Days{{-1, 999, 999}} << quint64(7000) << quint64(9000);
    }
    void sevenDayTotals() {
        QFETCH(Days, days);
        QFETCH(quint64, download);
        QFETCH(quint64, upload);
        // The new home holds no usage store and no snapshot is passed, so both names must come out
        // as a dash.
        const qor::test::FixtureHome fixture;
        setInterfaceCounters(7000, 9000);
        const qor::NetworkWeek week =
            service().networkSevenDayTotalsFromHistory(historyOf(days, kNow), nullptr);
        QCOMPARE(week.download, bytes(download));
        QCOMPARE(week.upload, bytes(upload));
        QCOMPARE(week.topApp, "—");
        QCOMPARE(week.topDomain, "—");
    }

    // Seven calendar days across the change to summer time: every day is counted once.
    void sevenDayTotalsAcrossDaylightSavingTime() {
        // The zone must change before any local time is worked out, since both the records and the
        // service's days depend on it.
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // Summer time began on March 30. Going back 24 hours from 00:30 on March 31 lands on 23:30
        // on March 29, so steps of fixed length would miss March 30.
        const QDateTime now(QDate(2025, 3, 31), QTime(0, 30), QTimeZone("Europe/Berlin"));
        clock_->setNow(now);
        const qor::test::FixtureHome fixture;
        setInterfaceCounters(0, 0);
        Days days;
        // The counters run from 1000 seven days ago to 8000 today. The window starts six days ago
        // at 2000, giving 6000. If a day were skipped, the window would reach back to the 1000 and
        // give 7000.
        for (int back = 7; back >= 0; --back) {
            days.append({back, quint64(1000 * (8 - back)), 0});
        }
        const qor::NetworkWeek week =
            service().networkSevenDayTotalsFromHistory(historyOf(days, now), nullptr);
        // This comes before the comparison because a failing QCOMPARE returns from the function at
        // once.
        qputenv("TZ", oldZone);
        QCOMPARE(week.download, bytes(6000));
    }

    void historyTakesWhatItFinds() {
        const qor::test::FixtureHome fixture;
        setInterfaceCounters(7000, 9000);
        const QString today = kNow.date().toString("yyyy-MM-dd");
        const QString yesterday = kNow.date().addDays(-1).toString("yyyy-MM-dd");
        // Two entries carry no usable day. Yesterday has no usable figure and counts as 0 both
        // ways, and today gives 0 in for -5 and 300 out for 300.7.
        const QVariantList history{
            "not a record", QVariantMap{{"day", 42}}, QVariantMap{{"day", yesterday}, {"networkIn", "lots"}},
            QVariantMap{{"day", today}, {"networkIn", qint64(-5)}, {"networkOut", 300.7}}};
        const qor::NetworkWeek week = service().networkSevenDayTotalsFromHistory(history, nullptr);
        // Figures that are missing or no count read as 0; some traffic was found, so the
        // interface counters do not stand in.
        QCOMPARE(week.download, bytes(0));
        QCOMPARE(week.upload, bytes(300));
    }

    // The sources are tried in order: the usage store, its weekly fallback, the snapshot's entry,
    // then the dash. The first two rows show that both "/app/inFocus" and "/app/usage" count as
    // use.
    void topApplication_data() {
        QTest::addColumn<QList<Use>>("uses");
        QTest::addColumn<bool>("store");
        QTest::addColumn<QString>("weeklyName");
        QTest::addColumn<QString>("topApp");
        const QDateTime dayAgo = kNow.addDays(-1);
        QTest::newRow("installed application by its file name")
            << QList<Use>{{"com.example.editor", "/app/inFocus", dayAgo, 7200},
                          {"com.example.ghost", "/app/usage", dayAgo, 600}}
            << true << "Weekly"
            << "Quill Editor (" + QORSystemInfo::formatApproximateUsageDuration(7200) + " active)";
        QTest::newRow("identifier of no application")
            << QList<Use>{{"com.example.ghost", "/app/usage", dayAgo, 5400}} << true << ""
            << "com.example.ghost (" + QORSystemInfo::formatApproximateUsageDuration(5400) + " active)";
        QTest::newRow("only uses before the week: weekly entry")
            << QList<Use>{{"com.example.ghost", "/app/usage", kNow.addDays(-8), 5400}} << true << "Weekly"
            << "Weekly (2h this week)";
        // The use without an identifier has the most time but names nothing. The 60 seconds of the
        // other application do not move up in its place.
        QTest::newRow("null identifier on top: fallback, then weekly")
            << QList<Use>{{QString(), "/app/usage", dayAgo, 9000},
                          {"com.example.ghost", "/app/usage", dayAgo, 60}}
            << true << "Weekly"
            << "Weekly (2h this week)";
        QTest::newRow("other streams are not read")
            << QList<Use>{{"com.example.ghost", "/device/locked", dayAgo, 600}} << true << ""
            << "—";
        QTest::newRow("no store, weekly entry") << QList<Use>{} << false << "Weekly"
                                                << "Weekly (2h this week)";
        QTest::newRow("no store, nothing") << QList<Use>{} << false << ""
                                           << "—";
    }
    void topApplication() {
        QFETCH(QList<Use>, uses);
        QFETCH(bool, store);
        QFETCH(QString, weeklyName);
        QFETCH(QString, topApp);
        const qor::test::FixtureHome fixture;
        setInterfaceCounters(1, 1);
        QVERIFY(qor::test::makeFolder(fixture.inRoot("Applications/Quill Editor.app/Contents")).size() > 0);
        // The bundle name "Quill" differs from the folder name "Quill Editor" on purpose: the
        // expected text proves that the file name is shown. The identifier links the stored use to
        // this application.
        QVERIFY(qor::PropertyList::writeFile(
            fixture.inRoot("Applications/Quill Editor.app/Contents/Info.plist"),
            QVariantMap{{"CFBundleIdentifier", "com.example.editor"}, {"CFBundleName", "Quill"}},
            qor::PlistFormat::Xml));
        if (store) {
            writeStore(fixture.home, uses);
        }
        const qor::NetworkWeek week = service().networkSevenDayTotalsFromHistory(
            {}, weeklyName.isEmpty() ? weeklyWith({}, {}) : weeklyWith(weeklyName, "2h this week"));
        QCOMPARE(week.topApp, topApp);
        QCOMPARE(week.topDomain, "—");
    }

    // The fallback reads the weekly usage rows of the same store.
    void fallbackNamesTheWeeklyUsageRow() {
        const qor::test::FixtureHome fixture;
        writeStore(fixture.home, {{"com.example.ghost", "/app/usage", kNow.addDays(-2), 3600}});
        const QVariantMap top = service().topNetworkAppFromUsageFallbackSinceDays(7);
        QCOMPARE(top.value("summary").toString(),
                 "com.example.ghost (" + QORSystemInfo::formatApproximateUsageDuration(3600) + " this week)");
        // A found application leaves "domain" out of the map. With a window of one day the use
        // from two days ago is too old, and the empty result does carry a dash there.
        QVERIFY(!top.contains("domain"));
        QCOMPARE(service().topNetworkAppFromUsageFallbackSinceDays(1).value("domain").toString(), "—");
    }

    void storeThatIsNoDatabase_data() {
        QTest::addColumn<QByteArray>("contents");
        // SQLite opens a file of zero bytes as an empty database, so here it is the missing table
        // that must be handled.
        QTest::newRow("empty") << QByteArray();
        // The explicit length keeps the bytes after the embedded zero: 15 + 1 + 7 = 23. The file
        // starts with SQLite's signature but ends long before its 100-byte header is complete.
        QTest::newRow("garbage") << QByteArray("SQLite format 3\0garbage", 23);
    }
    void storeThatIsNoDatabase() {
        QFETCH(QByteArray, contents);
        const qor::test::FixtureHome fixture;
        qor::test::writeFile(fixture.inHome("Library/Application Support/Knowledge/knowledgeC.db"), contents);
        QCOMPARE(service().topNetworkAppFromKnowledgeSinceDays(7).value("summary").toString(), "—");
    }

    void dayKeyIsTheLocalCalendarDay() {
        QCOMPARE(service().historyDayKeyForDate(kNow), "2024-01-15");
        // An invalid date gives an empty key, which matches no calendar day.
        QCOMPARE(service().historyDayKeyForDate(QDateTime()), "");
    }

private:
    std::shared_ptr<qor::test::ManualClock> clock_;
};

QOR_TEST_GUI_MAIN(QORSystemReportServiceNetworkTest)
#include "QORSystemReportServiceNetwork_test.moc"
