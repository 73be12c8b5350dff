#include "engine/activity/ReporterHistory.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QTimeZone>

#include <ctime>
#include <sys/stat.h>

using qor::ReporterHistory;

namespace {

// Monday 15 January 2024, noon, in UTC (the test main's zone).
const QDateTime kMonday(QDate(2024, 1, 15), QTime(12, 0), QTimeZone::utc());

QVariantMap record(const QString& day, quint64 storage, quint64 in, quint64 out) {
    return QVariantMap{{QStringLiteral("day"), day},
                       {QStringLiteral("storageUsed"), QVariant::fromValue(storage)},
                       {QStringLiteral("networkIn"), QVariant::fromValue(in)},
                       {QStringLiteral("networkOut"), QVariant::fromValue(out)},
                       {QStringLiteral("filesAdded"), 0},
                       {QStringLiteral("trashCount"), 0}};
}

QString dayKey(const QDate& date) {
    return date.toString(Qt::ISODate);
}

// The network records of consecutive days ending on the given day: received bytes only.
QVariantList receivedOnDays(const QDate& last, const QList<qint64>& received) {
    QVariantList records;
    for (qsizetype i = 0; i < received.size(); ++i) {
        if (received[i] >= 0) {
            const QDate day = last.addDays(i - received.size() + 1);
            records.append(record(dayKey(day), 0, quint64(received[i]), 0));
        }
    }
    return records;
}

// Sets TZ for one test and puts the test main's UTC back afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) { set(zone); }
    ~ZoneScope() { set("UTC"); }

private:
    static void set(const char* zone) {
        qputenv("TZ", zone);
        ::tzset();
    }
};

} // namespace

class ReporterHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void init() { home_ = std::make_unique<qor::test::FixtureHome>(); }
    void cleanup() {
        home_.reset();
        qor::test::restoreSessionEnvironment();
    }

    void theFileLiesInTheProgramsApplicationSupportFolder() {
        const QString path = info().reporterHistoryPath();
        QCOMPARE(path, home_->inHome(QStringLiteral(
                           "Library/Application Support/RirEdivazuze/reporter-history.plist")));
        QVERIFY(QFileInfo(path).dir().exists()); // the folder is made when the path is asked for
        QVERIFY(info().reporterHistoryRecords().isEmpty());
    }

    // A day written twice keeps one record, the newer one; the file stays sorted and ends at
    // 30 days, dropping the oldest.
    void writingReplacesTheDayAndKeepsThirtyDays() {
        for (int day = 30; day >= 1; --day) {
            write(kMonday.addDays(-day), quint64(day), 1, 2);
        }
        QCOMPARE(info().reporterHistoryRecords().size(), 30);
        write(kMonday, 100, 7, 8);
        write(kMonday, 200, 9, 10);
        const QVariantList records = info().reporterHistoryRecords();
        QCOMPARE(records.size(), 30);
        QCOMPARE(records.first().toMap().value(QStringLiteral("day")).toString(),
                 QStringLiteral("2023-12-17"));
        QCOMPARE(records.last().toMap(), record(QStringLiteral("2024-01-15"), 200, 9, 10));
        for (qsizetype i = 1; i < records.size(); ++i) {
            QVERIFY(records[i - 1].toMap().value(QStringLiteral("day")).toString() <
                    records[i].toMap().value(QStringLiteral("day")).toString());
        }
        // An XML property list, as other readers of the file expect.
        QFile file(info().reporterHistoryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("<?xml"));
    }

    // Whatever the file holds, the readers give the empty answers and never fail, and the next
    // write leaves a whole, valid file.
    void badFilesReadAsEmptyAndAreRewrittenWhole_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("kept"); // records that survive next to today's
        QTest::newRow("binary garbage") << QByteArray("bplist00\xff\xfe\x01garbage", 18) << 0;
        QTest::newRow("malformed XML") << QByteArray("<?xml version=\"1.0\"?><plist><array><dict>") << 0;
        QTest::newRow("dictionary root")
            << qor::PropertyList::serialize(QVariantMap{{QStringLiteral("day"), 1}}, qor::PlistFormat::Xml)
            << 0;
        QTest::newRow("records without a day, with wrong types")
            << qor::PropertyList::serialize(
                   QVariantList{QStringLiteral("not a record"),
                                QVariantMap{{QStringLiteral("storageUsed"), 5}},
                                QVariantMap{{QStringLiteral("day"), 20240110},
                                            {QStringLiteral("networkIn"), QStringLiteral("many")}},
                                QVariantMap{{QStringLiteral("day"), QStringLiteral("2024-01-14")},
                                            {QStringLiteral("networkIn"), QStringLiteral("many")},
                                            {QStringLiteral("storageUsed"), -4}},
                                QVariantMap{{QStringLiteral("day"), QStringLiteral("2024-01-14")}}},
                   qor::PlistFormat::Binary)
            << 1;
    }
    void badFilesReadAsEmptyAndAreRewrittenWhole() {
        QFETCH(QByteArray, contents);
        QFETCH(int, kept);
        qor::test::writeFile(info().reporterHistoryPath(), contents);
        const QVariantList history = info().reporterHistoryRecords();
        QCOMPARE(info().dailyNetworkFractionsFromHistory(history, true, 7, kMonday), QList<double>(7, 0.0));
        QCOMPARE(info().dailyStorageFractionsFromHistory(history, 1000, 7, kMonday).size(), 7);

        write(kMonday, 10, 20, 30);
        const QVariantList records = info().reporterHistoryRecords();
        QCOMPARE(records.size(), kept + 1);
        QCOMPARE(records.last().toMap(), record(QStringLiteral("2024-01-15"), 10, 20, 30));
        if (kept == 1) {
            // The one usable record keeps its day; figures it lacked or held as text are 0.
            QCOMPARE(records.first().toMap(), record(QStringLiteral("2024-01-14"), 0, 0, 0));
        }
    }

    // A file its owner cannot read (mode 000) reads as empty for its user; the file that
    // replaces it must be one the owner can read, or the history would start over every time.
    void anUnreadableFileIsReplacedByAReadableOne() {
        write(kMonday.addDays(-1), 1, 2, 3);
        const QByteArray path = QFile::encodeName(info().reporterHistoryPath());
        QCOMPARE(::chmod(path.constData(), 0), 0);
        write(kMonday, 4, 5, 6);
        struct stat replaced {};
        QCOMPARE(::stat(path.constData(), &replaced), 0);
        QCOMPARE(replaced.st_mode & 0600, 0600u);
        QCOMPARE(info().reporterHistoryRecords().size(), 2);
    }

    void storageFractions() {
        const QDate today = kMonday.date();
        // No history: every day shows the live use of the volume.
        quint64 total = 0, used = 0;
        info().bootVolumeUsageTotal(&total, &used);
        QVERIFY(total > 0);
        const QList<double> live = info().dailyStorageFractionsFromHistory({}, 1000, 7, kMonday);
        // The volume is a real one that other programs write to meanwhile: the same reading for
        // every day, close to the one taken just before.
        QCOMPARE(live, QList<double>(7, live.first()));
        QVERIFY2(qAbs(live.first() - double(used) / double(total)) < 0.001,
                 qPrintable(QString::number(live.first())));

        // The oldest day has a record: days without one stay 0.
        const QVariantList history{
            record(dayKey(today.addDays(-6)), 250, 0, 0), record(dayKey(today.addDays(-5)), 500, 0, 0),
            record(dayKey(today.addDays(-2)), 2000, 0, 0), record(dayKey(today), 750, 0, 0)};
        QCOMPARE(info().dailyStorageFractionsFromHistory(history, 1000, 7, kMonday),
                 (QList<double>{0.25, 0.5, 0, 0, 1.0, 0, 0.75}));
    }

    void networkFractions_data() {
        QTest::addColumn<QList<qint64>>("received"); // one per day ending today; -1: no record
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("four days") << QList<qint64>{100, 300, 250, 1000}
                                   << QList<double>{0, 200.0 / 750.0, 0, 1};
        QTest::newRow("no records") << QList<qint64>{-1, -1, -1, -1} << QList<double>{0, 0, 0, 0};
        // A day without a record keeps the last total, so the next day counts only its growth.
        QTest::newRow("gap carries the total")
            << QList<qint64>{1000, -1, 1500, 1600} << QList<double>{0, 0, 500.0 / 500.0, 100.0 / 500.0};
        // A restart lowers the total: that day adds nothing, the next counts from the lower one.
        QTest::newRow("restart") << QList<qint64>{5000, 40, 140} << QList<double>{0, 0, 1};
    }
    void networkFractions() {
        QFETCH(QList<qint64>, received);
        QFETCH(QList<double>, expected);
        const QVariantList history = receivedOnDays(kMonday.date(), received);
        QCOMPARE(info().dailyNetworkFractionsFromHistory(history, true, received.size(), kMonday), expected);
        QCOMPARE(info().dailyNetworkFractionsFromHistory(history, false, received.size(), kMonday),
                 QList<double>(received.size(), 0.0));
    }

    // The carry-forward the report's network week reuses: a record before the window is the base
    // of its first day, and the rule for two records of one day is the caller's.
    void carriedForwardTotals() {
        const QString in = ReporterHistory::kNetworkInKey;
        const QStringList days{QStringLiteral("2024-01-13"), QStringLiteral("2024-01-14"),
                               QStringLiteral("2024-01-15")};
        const QVariantList history{record(QStringLiteral("2024-01-10"), 0, 900, 0),
                                   record(QStringLiteral("2024-01-15"), 0, 1000, 0),
                                   record(QStringLiteral("2024-01-15"), 0, 1200, 0)};
        QCOMPARE(ReporterHistory::networkRunningTotalsForDays(history, in, days,
                                                              ReporterHistory::SameDay::FirstRecord),
                 (QList<quint64>{900, 900, 1000}));
        QCOMPARE(ReporterHistory::networkDailyAmountsForDays(history, in, days,
                                                             ReporterHistory::SameDay::LastRecord),
                 (QList<quint64>{0, 0, 300}));
        QCOMPARE(
            ReporterHistory::networkDailyAmountsForDays({}, in, days, ReporterHistory::SameDay::LastRecord),
            (QList<quint64>{0, 0, 0}));
    }

    void dayLabelsAndKeys() {
        const QDateTime sunday(QDate(2024, 1, 21), QTime(23, 30), QTimeZone::utc());
        QCOMPARE(info().dayLabelsForLastDays(7, sunday), (QStringList{"M", "T", "W", "T", "F", "S", "S"}));
        QVERIFY(info().dayLabelsForLastDays(0, sunday).isEmpty());
        QCOMPARE(info().historyDayKeyForDate(sunday), QStringLiteral("2024-01-21"));
        QCOMPARE(info().startOfDay(sunday), QDateTime(QDate(2024, 1, 21), QTime(0, 0), QTimeZone::utc()));
    }

    // Across the spring change of daylight-saving time the week still holds seven calendar days,
    // each once: stepping back 24 hours from just after midnight would land on the same day twice.
    void daylightSavingChangeNeitherDropsNorRepeatsADay() {
        ZoneScope zone("America/New_York");
        // Monday 11 March 2024, 00:30 local (EDT since 10 March, 02:00).
        const QDateTime end(QDate(2024, 3, 11), QTime(0, 30), Qt::LocalTime);
        QStringList keys;
        for (const QDateTime& start : ReporterHistory::startsOfLastDays(7, end)) {
            keys.append(info().historyDayKeyForDate(start));
        }
        QCOMPARE(keys, (QStringList{"2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09",
                                    "2024-03-10", "2024-03-11"}));
        QCOMPARE(info().dayLabelsForLastDays(7, end), (QStringList{"T", "W", "T", "F", "S", "S", "M"}));
        // Each day's record is found, also the one of the day of the change.
        QVariantList history;
        for (int i = 0; i < 7; ++i) {
            history.append(record(keys[i], quint64(100 * (i + 1)), quint64(10 * (i + 1)), 0));
        }
        QCOMPARE(info().dailyStorageFractionsFromHistory(history, 700, 7, end),
                 (QList<double>{1 / 7.0, 2 / 7.0, 3 / 7.0, 4 / 7.0, 5 / 7.0, 6 / 7.0, 1.0}));
        QCOMPARE(info().dailyNetworkFractionsFromHistory(history, true, 7, end),
                 (QList<double>{0, 1, 1, 1, 1, 1, 1}));
    }

private:
    static QORSystemInfo& info() { return QORSystemInfo::shared(); }

    // The writer runs on the reporter queue only.
    static void write(const QDateTime& date, quint64 storage, quint64 in, quint64 out) {
        info().reporterQueue()->sync(
            [&] { info().updateReporterHistoryForDate(date, storage, in, out, 0, 0); });
    }

    std::unique_ptr<qor::test::FixtureHome> home_;
};

QOR_TEST_MAIN(ReporterHistoryTest)
#include "ReporterHistory_test.moc"
