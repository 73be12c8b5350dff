/*
 * Exercises the weekly report from the asynchronous request down to its single figures: install,
 * removal, usage and network data gathered over a made-up week. Each test runs against a fixture
 * home and root, a manual clock and one fake network interface, which init() sets up and cleanup()
 * takes down around the process-wide QORSystemInfo object. The helpers write the inputs the engine
 * reads (a Knowledge store, an installer log, application bundles), and the tests then compare the
 * resulting snapshots and lists. Engine callbacks arrive on the reporter queue while the test
 * thread waits, so Deliveries guards its list with a mutex and QueueHold can stop the queue to fix
 * the order of events.
 */
#include "engine/activity/WeeklyActivity.h"
#include "engine/sysinfo/QORAppUsageInfo.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "platform/host/NetworkInterfaces.h"
#include "platform/services/LaunchServices.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/InterfaceFixtures.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/SqliteFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QTimeZone>

#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

using qor::Environment;
using qor::WeeklyActivity;
using qor::test::CallbackWatch;
using qor::test::waitUntil;

namespace {

// Relative to the home folder; the tests resolve it through home_->inHome(), so it points into the
// fixture and not into the user's own store.
const QString kKnowledge = QStringLiteral("Library/Application Support/Knowledge/knowledgeC.db");

// Seconds since the store's reference date of an instant, as the store writes its dates.
QString storeTime(const QDateTime& instant) {
    // Fixed notation with three decimals keeps the milliseconds. QString::number's default of six
    // significant digits would turn 123456789 into 1.23457e+08, and rows that lie seconds apart
    // could no longer be told from each other.
    return QString::number(WeeklyActivity::secondsSinceReferenceDate(instant), 'f', 3);
}

// Builds one INSERT whose end date is the start plus the seconds, so the row's duration is exactly
// what the caller passes. A null identifier becomes an unquoted SQL NULL, which gives a row
// without a name. Identifier and stream are placed between quotes unescaped, so they must hold no
// apostrophe.
QString usageRow(const QString& identifier, const QDateTime& start, double seconds,
                 const QString& stream = QStringLiteral("/app/usage")) {
    return QStringLiteral("INSERT INTO ZOBJECT VALUES ('%1', %2, %3, %4)")
        .arg(stream,
             identifier.isNull() ? QStringLiteral("NULL")
                                 : QLatin1Char('\'') + identifier + QLatin1Char('\''),
             storeTime(start),
             QString::number(WeeklyActivity::secondsSinceReferenceDate(start) + seconds, 'f', 3));
}

// usageRow() inserts by position and names no columns: the order stream, value, start, end must
// stay the same in both places.
const QString kCreateObjects = QStringLiteral(
    "CREATE TABLE ZOBJECT (ZSTREAMNAME TEXT, ZVALUESTRING TEXT, ZSTARTDATE REAL, ZENDDATE REAL)");

// What the completions of one request received, from the reporter queue.
struct Deliveries {
    // Guards snapshots: the completion appends on the reporter queue while the test thread polls
    // count().
    std::mutex mutex;
    QList<QORReporterSnapshot> snapshots;
    // Written outside the mutex, hence atomic. It starts true and can only drop to false, so one
    // delivery on a wrong thread is remembered whatever follows.
    std::atomic<bool> allOnReporterQueue{true};

    // The lambda keeps the token alive as long as any copy of the completion exists, so a
    // CallbackWatch that sees its token released knows that no further delivery can come. It also
    // captures this, so the Deliveries object must outlive the request.
    QORSystemInfo::ReporterSnapshotCompletion completion(std::shared_ptr<const void> token = {}) {
        return [this, token](const QORReporterSnapshot& snapshot) {
            allOnReporterQueue = allOnReporterQueue && QORSystemInfo::shared().reporterQueue()->isCurrent();
            std::lock_guard guard(mutex);
            snapshots.append(snapshot);
        };
    }
    qsizetype count() {
        std::lock_guard guard(mutex);
        return snapshots.size();
    }
    // Returns a copy made under the lock, so the caller can inspect it while later deliveries are
    // appended. The index must lie below count(), which the tests check first.
    QORReporterSnapshot at(qsizetype i) {
        std::lock_guard guard(mutex);
        return snapshots.at(i);
    }
};

// Holds the reporter queue until it goes out of scope, so a test can act before a queued job
// starts.
class QueueHold {
public:
    // The job captures its own reference to the gate, because it may still be waking up after the
    // QueueHold is gone. The predicate covers the opposite order too: if the gate is opened before
    // the job starts, wait() returns at once and no wake-up is missed.
    QueueHold() {
        QORSystemInfo::shared().reporterQueue()->async([gate = gate_] {
            std::unique_lock lock(gate->mutex);
            gate->released.wait(lock, [&gate] { return gate->open; });
        });
    }
    // Sets open under the mutex so that the change cannot fall between the job's check of the
    // predicate and its going to sleep.
    ~QueueHold() {
        std::lock_guard guard(gate_->mutex);
        gate_->open = true;
        gate_->released.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    // Shared between this object and the queued job; whichever finishes last frees it.
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

// Changes the modification time only, in whole seconds; UTIME_OMIT leaves the access time as it
// is. The QCOMPARE returns from this helper alone, so the calling test runs on after a failure,
// although it is recorded as failed.
void setModificationDate(const QString& path, const QDateTime& date) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(date.toSecsSinceEpoch()), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Replaces the machine's interfaces by a single en0, so the traffic totals are exactly these two
// numbers and not those of the host.
void setCounters(quint64 input, quint64 output) {
    qor::host::setInterfaceAddressesForTesting(QList<qor::host::InterfaceAddress>{
        qor::test::linkWithCounters(QStringLiteral("en0"), input, output)});
}

} // namespace

// QORSystemInfo is one object for the whole process, so each test must start from a reset state;
// init() and cleanup() both see to that.
class WeeklyActivityTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        // A week that lies a month after the fixture's files were made, so their creation dates
        // fall before it.
        now_ = QDateTime::currentDateTimeUtc().addDays(30);
        // Time stands still until a test moves this clock, which makes the limits of the
        // 600-second cache exact.
        clock_ = std::make_shared<qor::test::ManualClock>(now_);
        Environment::setClockForTesting(clock_);
        setCounters(5000, 700);
        // Comes after the home, the clock and the counters are replaced, so whatever the shared
        // object reads from here on comes from this test's fixtures.
        info().resetForTesting();
        qor::LaunchServices::invalidateCache();
    }
    // The shared object is reset while the fixture home is still in place; the home is let go only
    // afterwards, and the session environment is restored last.
    void cleanup() {
        info().resetForTesting();
        qor::host::setInterfaceAddressesForTesting(std::nullopt);
        home_.reset();
        qor::test::restoreSessionEnvironment();
    }

    // ----- The asynchronous fetch -----

    // A request gives the partial snapshot and then the full one, both on the reporter queue; a
    // second request within 600 seconds gets only the cached full one; at 600 seconds a new job runs.
    void fullSnapshotIsCachedForSixHundredSeconds() {
        // Nothing has been cached since init(), so this request has to run the whole job and
        // yields two snapshots.
        Deliveries first;
        info().fetchReporterSnapshotAsync(first.completion());
        QVERIFY(waitUntil([&] { return first.count() == 2; }, QStringLiteral("partial and full snapshots")));
        QVERIFY(first.at(0).isPartial);
        QCOMPARE(first.at(0).appsInstalledSummary, QStringLiteral("Scanning in background…"));
        QVERIFY(!first.at(1).isPartial);
        QCOMPARE(first.at(1).appsInstalledSummary, QStringLiteral("No new installs this week"));
        QVERIFY(first.allOnReporterQueue);

        // One second short of the limit: the entry is still valid at 599 seconds.
        clock_->advance(599);
        Deliveries cached;
        CallbackWatch watch;
        info().fetchReporterSnapshotAsync(cached.completion(watch.takeToken()));
        // Waits for the token's release instead of for a count of 1. Once the completion is
        // destroyed the count is final, so a surplus second delivery would show in the next line.
        QVERIFY(watch.waitUntilReleased(QStringLiteral("the cached delivery")));
        QCOMPARE(cached.count(), 1);
        QVERIFY(!cached.at(0).isPartial);
        QVERIFY(cached.allOnReporterQueue);

        // 599 + 1 = 600 seconds: the limit itself already counts as expired, so the request gives
        // a partial snapshot again, followed by a full one.
        clock_->advance(1);
        Deliveries again;
        info().fetchReporterSnapshotAsync(again.completion());
        QVERIFY(waitUntil([&] { return again.count() == 2; }, QStringLiteral("a new job")));
        QVERIFY(again.at(0).isPartial);
    }

    // Cancelled before the job starts: the partial snapshot still arrives, the full one never,
    // nothing is cached and no history record is written.
    void cancelledRequestDeliversOnlyThePartialSnapshot() {
        Deliveries deliveries;
        CallbackWatch watch;
        {
            // The queue must be blocked before the request is made; otherwise the job could finish
            // before the cancel arrives and the test would depend on timing. Leaving the block
            // releases the queue with the cancel already in effect.
            QueueHold hold;
            info().fetchReporterSnapshotAsync(deliveries.completion(watch.takeToken()));
            info().cancelReporterScan();
        }
        // The job has let go of its completion, so the count, and the absence of a history file,
        // can be checked as final.
        QVERIFY(watch.waitUntilReleased(QStringLiteral("the cancelled job")));
        QCOMPARE(deliveries.count(), 1);
        QVERIFY(deliveries.at(0).isPartial);
        QVERIFY(!QFile::exists(info().reporterHistoryPath()));

        // The number of deliveries tells the two cases apart: a cached answer would be a single
        // full snapshot, a fresh job gives two.
        Deliveries next;
        info().fetchReporterSnapshotAsync(next.completion());
        QVERIFY(
            waitUntil([&] { return next.count() == 2; }, QStringLiteral("a fresh job, not a cached one")));
    }

    // The cancel makes generation 0 stale, and the loop counts up to the first generation that
    // does not read as cancelled, the current one. If the request with an empty completion moved
    // on to a new generation, that number would read as cancelled in the last check.
    void emptyCompletionStartsNothing() {
        info().cancelReporterScan();
        QVERIFY(info().isReporterScanCancelled(0));
        quint64 generation = 0;
        while (info().isReporterScanCancelled(generation)) {
            ++generation;
        }
        info().fetchReporterSnapshotAsync({});
        QVERIFY(!info().isReporterScanCancelled(generation));
    }

    // ----- The two snapshots -----

    void fullSnapshotGathersTheWeekAndRecordsToday() {
        // The names are written out of alphabetical order, so the summary proves the sorting. It
        // shows three names while the count stays 4: Gamma is left out of the text only.
        const QString applications = home_->inRoot(QStringLiteral("Applications"));
        for (const char* name : {"Gamma", "Alpha", "Delta", "Beta"}) {
            const QString bundle = qor::test::writeAppBundle(
                applications, QLatin1String(name), QStringLiteral("com.example.") + QLatin1String(name));
            // Updated this week: the content changed after the bundle was made.
            setModificationDate(bundle, now_.addSecs(-3600));
        }
        // Keeps the modification date of its making, about 30 days before now_, so it lies outside
        // the week and the count stays at 4.
        qor::test::writeAppBundle(applications, QStringLiteral("Old"), QStringLiteral("com.example.Old"));
        // Three removals against a summary of two: Chess is counted but not named.
        writeLog("Removed Mail.app\nRemoved Notes.app\nRemoved Chess.app\n");
        // One use of 3600 seconds that began two hours before now_, which gives the text "1 hour
        // this week".
        QVERIFY(writeStore(
            {kCreateObjects, usageRow(QStringLiteral("com.example.Alpha"), now_.addSecs(-7200), 3600)}));

        std::optional<QORReporterSnapshot> full;
        // The full fetch writes today's history record, and that writer belongs on the reporter
        // queue; sync() also makes the result available to the lines below.
        info().reporterQueue()->sync([&] { full = info().fetchReporterSnapshot(); });
        QVERIFY(full);
        QCOMPARE(full->appsInstalledCount, quint64(4));
        QCOMPARE(full->appsInstalledSummary, QStringLiteral("Alpha, Beta, Delta"));
        QCOMPARE(full->appsRemovedCount, quint64(3));
        QCOMPARE(full->appsRemovedSummary, QStringLiteral("Mail, Notes"));
        QCOMPARE(full->networkDownloadBytes, quint64(5000));
        QCOMPARE(full->networkUploadBytes, quint64(700));
        QCOMPARE(full->filesAddedDeltaText, QStringLiteral("—"));
        QCOMPARE(full->diskDayLabels.size(), 7);
        QCOMPARE(full->networkDayLabels, full->diskDayLabels);
        // Only today's record: today counts its whole total, the only traffic known.
        QCOMPARE(full->networkDailyDownloadFractions, (QList<double>{0, 0, 0, 0, 0, 0, 1}));
        QCOMPARE(full->appUsageEntries.size(), 1);
        QCOMPARE(full->appUsageEntries[0].name, QStringLiteral("Alpha"));
        QCOMPARE(full->appUsageEntries[0].detailText, QStringLiteral("1 hour this week"));
        QVERIFY(!full->isPartial);

        // Today's record holds the live figures; the storage series shows it as the last day.
        const QVariantList history = info().reporterHistoryRecords();
        // The history started empty, so the single record is the one this fetch wrote.
        QCOMPARE(history.size(), 1);
        quint64 total = 0;
        info().bootVolumeUsageTotal(&total, nullptr);
        const QVariantMap today = history[0].toMap();
        QCOMPARE(today.value(QStringLiteral("day")).toString(), info().historyDayKeyForDate(now_));
        QCOMPARE(today.value(QStringLiteral("networkIn")).toULongLong(), quint64(5000));
        QCOMPARE(today.value(QStringLiteral("networkOut")).toULongLong(), quint64(700));
        // The volume is the machine's own and changes meanwhile: only its range is certain.
        const quint64 stored = today.value(QStringLiteral("storageUsed")).toULongLong();
        QVERIFY(stored > 0 && stored <= total);

        // The partial snapshot reads the same history and writes nothing.
        const QORReporterSnapshot partial = info().fetchReporterSnapshotPartial();
        // A direct call leaves isPartial false although the scans are still pending; the partial
        // snapshot that fetchReporterSnapshotAsync() delivers has the flag set.
        QVERIFY(!partial.isPartial);
        QCOMPARE(partial.appsRemovedSummary, QStringLiteral("Scanning in background…"));
        QCOMPARE(partial.appsInstalledCount, quint64(0));
        QVERIFY(partial.appUsageEntries.isEmpty());
        // Today's bar comes from today's record (the other days show the live use, which moves).
        QCOMPARE(partial.diskDailyFractions.last(), full->diskDailyFractions.last());
        // Ties the bar to the record: used bytes stored for today, divided by the size of the
        // volume.
        QCOMPARE(partial.diskDailyFractions.last(), double(stored) / double(total));
        QCOMPARE(partial.dateRangeText, full->dateRangeText);
        QCOMPARE(info().reporterHistoryRecords().size(), 1);
    }

    // After a cancel, generation 0 is no longer current. The scan must then return no snapshot at
    // all and leave the history untouched, so that an abandoned job cannot record figures.
    void fullScanOfAStaleGenerationGivesNothing() {
        info().cancelReporterScan();
        QVERIFY(!info().fetchReporterSnapshotWithGeneration(0));
        QVERIFY(!QFile::exists(info().reporterHistoryPath()));
    }

    // ----- Installs -----

    // ----- Removals -----

    void removalsFromTheInstallerLog_data() {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QStringList>("expected");
        // Covers the forms of a removal line: plain, lower case with several spaces, a name with a
        // space and a non-ASCII letter, the suffix in capitals, a repeat, and a line that names no
        // application. The repeat adds nothing and the order of first appearance is kept.
        const QByteArray removals =
            "2024-03-09 10:00:00+00 mac installd[1]: Removed Mail.app from /Applications\n"
            "2024-03-09 10:01:00+00 mac installer[2]: removed   Caf\xc3\xa9 Notes.APP\n"
            "2024-03-09 10:02:00+00 mac installd[1]: Removed Mail.app again\n"
            "2024-03-09 10:03:00+00 mac installd[1]: Removed nothing here\n";
        QTest::newRow("three removals, two alike") << removals << QStringList{"Mail", "Café Notes"};
        // A tail that begins inside a two-byte character keeps every removal after it.
        QByteArray filler(WeeklyActivity::kInstallerLogTailBytes - 2 - removals.size(), 'x');
        // Ends the filler line so the first removal starts on its own. It also brings filler and
        // removals together to one byte less than the tail: size - 2 - removals + 1 + removals =
        // size - 1.
        filler.append('\n');
        // The tail therefore has room for one more byte, the second one of the é, and starts in
        // the middle of that character.
        QTest::newRow("tail cut inside a character")
            << QByteArray("head \xc3\xa9" + filler + removals) << QStringList{"Mail", "Café Notes"};
        // Only the tail is read: a removal before it is not seen.
        QTest::newRow("large log") << QByteArray("Removed Early.app\n" + QByteArray(1 << 20, '\n') + removals)
                                   << QStringList{"Mail", "Café Notes"};
        // The length 22 is given because the data contains a zero byte: 17 bytes of text and 5 of
        // binary. Invalid bytes inside the tail, unlike a character cut at its start, make the
        // whole log count as unreadable, so even the valid first line yields nothing.
        QTest::newRow("binary") << QByteArray("Removed Mail.app\n\xff\xfe\x80\x00\x01", 22) << QStringList{};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }
    // The "large log" row relies on the tail being no longer than the 1 MiB of newlines plus the
    // removals; a larger kInstallerLogTailBytes needs more padding there.
    void removalsFromTheInstallerLog() {
        QFETCH(QByteArray, log);
        QFETCH(QStringList, expected);
        writeLog(log);
        // now_ is later than the dates in the log, yet the removals are expected: the date passed
        // in does not filter the lines.
        QCOMPARE(info().applicationsRemovedSince(now_), expected);
    }

    void missingInstallerLogHasNoRemovals() {
        QVERIFY(info().applicationsRemovedSince(now_).isEmpty());
        // An empty list gives the fallback text unchanged, which is how a missing log ends up as a
        // readable summary.
        QCOMPARE(info().joinedStrings({}, 2, QStringLiteral("No removals detected this week")),
                 QStringLiteral("No removals detected this week"));
    }

    // ----- Usage from the Knowledge store -----

    void knowledgeStoreRows() {
        // Each row tests one rule. Editor's two uses are summed; Zero has no duration; the row
        // with a null identifier has no name; Before starts one second too early; Other belongs to
        // a different stream. Only Editor and Mail may remain.
        const QDateTime since = now_.addDays(-3);
        qor::test::writeAppBundle(home_->inRoot(QStringLiteral("Applications")), QStringLiteral("Editor"),
                                  QStringLiteral("com.example.Editor"),
                                  {{QStringLiteral("CFBundleDisplayName"), QStringLiteral("Text Editor")}});
        QVERIFY(writeStore({kCreateObjects,
                            usageRow(QStringLiteral("com.example.Editor"), since.addSecs(60), 5000),
                            usageRow(QStringLiteral("com.example.Editor"), since.addSecs(9000), 2200),
                            usageRow(QStringLiteral("com.example.Mail"), since.addSecs(120), 3600),
                            usageRow(QStringLiteral("com.example.Zero"), since.addSecs(180), 0),
                            usageRow(QString(), since.addSecs(240), 9000),
                            usageRow(QStringLiteral("com.example.Before"), since.addSecs(-1), 99999),
                            usageRow(QStringLiteral("com.example.Other"), since.addSecs(300), 99999,
                                     QStringLiteral("/app/inFocus"))}));

        const QList<QORReporterAppUsageEntry> entries = info().appUsageFromKnowledgeDatabaseSince(since, 5);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].name, QStringLiteral("Text Editor"));
        QCOMPARE(entries[0].bundleIdentifier, std::optional(QStringLiteral("com.example.Editor")));
        QCOMPARE(entries[0].bundlePath,
                 std::optional(home_->inRoot(QStringLiteral("Applications/Editor.app"))));
        // 5000 + 2200 seconds from two separate rows.
        QCOMPARE(entries[0].usageSeconds, 7200.0);
        // The longest listed use is the full bar. The unnamed 9000 seconds do not set the scale,
        // or this would be 0.8.
        QCOMPARE(entries[0].barFraction, 1.0);
        QCOMPARE(entries[0].detailText, QStringLiteral("2 hours this week"));
        // No application knows the identifier: the identifier is the name.
        QCOMPARE(entries[1].name, QStringLiteral("com.example.Mail"));
        QVERIFY(!entries[1].bundlePath);
        // 3600 of Editor's 7200 seconds.
        QCOMPARE(entries[1].barFraction, 0.5);
        QCOMPARE(entries[1].detailText, QStringLiteral("1 hour this week"));

        // The store is asked for the limit: a row passed over (the unnamed one, 9000 seconds) takes
        // its place among them.
        const auto top = info().appUsageFromKnowledgeDatabaseSince(since, 2);
        // The two largest sums are 9000 (unnamed) and 7200 (Editor). The unnamed one is dropped
        // after the limit has been applied, and Mail does not move up.
        QCOMPARE(top.size(), 1);
        QCOMPARE(top[0].name, QStringLiteral("Text Editor"));
    }

    // A store that is not there, not a database, lacks the table or is no file gives no rows, and
    // the usage falls back to the metadata search, which knows no last-used dates here.
    void unusableKnowledgeStores_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("corrupt") << "corrupt";
        QTest::newRow("no table") << "no table";
        QTest::newRow("folder") << "folder";
        QTest::newRow("no rows this week") << "old rows";
    }
    // The kind "missing" matches none of the branches, so no file is made at all.
    void unusableKnowledgeStores() {
        QFETCH(QString, kind);
        const QString path = home_->inHome(kKnowledge);
        if (kind == QLatin1String("corrupt")) {
            // A genuine SQLite signature followed by junk, so the file can be recognised as
            // unusable only by reading past its start. The length is explicit because of the zero
            // byte after the signature.
            qor::test::writeFile(path, QByteArray("SQLite format 3\0garbage garbage garbage", 40));
        } else if (kind == QLatin1String("no table")) {
            QVERIFY(writeStore({QStringLiteral("CREATE TABLE other (x)")}));
        } else if (kind == QLatin1String("folder")) {
            qor::test::makeFolder(path);
        } else if (kind == QLatin1String("old rows")) {
            // A well-formed store whose only use began 30 days ago, outside the six days asked for
            // below.
            QVERIFY(writeStore(
                {kCreateObjects, usageRow(QStringLiteral("com.example.Old"), now_.addDays(-30), 600)}));
        }
        const QDateTime since = now_.addDays(-6);
        QVERIFY(info().appUsageFromKnowledgeDatabaseSince(since, 5).isEmpty());
        // Finds the generation that is current. With a cancelled one the list could be empty
        // because the scan stopped, and the fallback would go untested.
        quint64 generation = 0;
        while (info().isReporterScanCancelled(generation)) {
            ++generation;
        }
        QVERIFY(info().appUsageTimeSince(since, 5, generation).isEmpty());
    }

    // A store being written (a write-ahead log beside it) is read with what the log commits.
    void knowledgeStoreBeingWritten() {
        const QString path = home_->inHome(kKnowledge);
        // SQLite creates a missing database file but not the folders above it.
        qor::test::makeFolder(QFileInfo(path).path());
        // Must stay open until the rows have been read: when the last connection closes, SQLite
        // normally merges the write-ahead log into the database and deletes it, and the case under
        // test would be gone.
        qor::test::SqliteWriter writer(path);
        QVERIFY(writer.execute({QStringLiteral("PRAGMA journal_mode=WAL"), kCreateObjects,
                                usageRow(QStringLiteral("com.example.Live"), now_.addSecs(-600), 300)}));
        const auto entries = info().appUsageFromKnowledgeDatabaseSince(now_.addDays(-1), 5);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].usageSeconds, 300.0);
    }

    // ----- The metadata-search rows -----

    void metadataSearchRows() {
        // Only Maps and Chess qualify: the others lack the .app suffix, have it in capitals
        // (accepted in the installer log, not here) or have no path. Third would qualify but comes
        // after the limit of 2. Unlike rows of the Knowledge store, items passed over do not use
        // up the limit.
        const QDateTime today = now_.addSecs(-60);
        const std::vector<qor::MetadataItem> items{
            {QStringLiteral("/Applications/Maps.app"), {}, today},
            {QStringLiteral("/usr/bin/tool"), {}, today},
            {QStringLiteral("/Applications/Upper.APP"), {}, today},
            {QString(), {}, today},
            {QStringLiteral("/Applications/Chess.app"), {}, {}},
            {QStringLiteral("/Applications/Third.app"), {}, today},
        };
        const auto entries = WeeklyActivity::entriesFromMetadataItems(
            items, 2, [this](const QDateTime& date) { return info().relativeDayTextForDate(date); });
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].name, QStringLiteral("Maps"));
        QCOMPARE(entries[0].detailText, QStringLiteral("Last used today"));
        // A search result carries no measured time, so usageSeconds is 0 while the bar still gets
        // a small visible length.
        QCOMPARE(entries[0].barFraction, 0.2);
        QCOMPARE(entries[0].usageSeconds, 0.0);
        QVERIFY(!entries[0].bundleIdentifier);
        QCOMPARE(entries[1].name, QStringLiteral("Chess"));
        // Chess has no last-used date, so the date formatter has nothing to describe and a general
        // text takes its place.
        QCOMPARE(entries[1].detailText, QStringLiteral("Recently used"));
    }

    // ----- Text helpers -----

    void networkPeriods_data() {
        // Days are rounded down but never shown as less than one: 12 and 30 hours both give 1d,
        // and one second short of seven days gives 6d. At 8 days the count of days disappears. An
        // uptime of -1 stands for a host that reports no boot time.
        QTest::addColumn<qint64>("uptime");
        QTest::addColumn<QString>("expected");
        QTest::newRow("12 hours") << qint64(12 * 3600) << "Since last boot · 1d";
        QTest::newRow("30 hours") << qint64(30 * 3600) << "Since last boot · 1d";
        QTest::newRow("3 days") << qint64(3 * 86400 + 5) << "Since last boot · 3d";
        QTest::newRow("just under 7 days") << qint64(7 * 86400 - 1) << "Since last boot · 6d";
        QTest::newRow("8 days") << qint64(8 * 86400) << "Total since last boot";
        QTest::newRow("no boot time") << qint64(-1) << "Total this week";
    }
    void networkPeriods() {
        QFETCH(qint64, uptime);
        QFETCH(QString, expected);
        // Must live until the description has been read, since it supplies the /proc/stat that the
        // engine sees.
        qor::test::HostRoot root;
        if (uptime >= 0) {
            root.write(QStringLiteral("/proc/stat"),
                       "btime " + QByteArray::number(now_.toSecsSinceEpoch() - uptime) + '\n');
        }
        QCOMPARE(info().networkPeriodDescription(), expected);
    }

    // An invalid date becomes the start of 1970, so a search token is still well formed. A list
    // cut at its limit carries no sign that names were left out.
    void texts() {
        const QDateTime monday(QDate(2024, 3, 4), QTime(0, 0), QTimeZone::utc());
        const QDateTime sunday(QDate(2024, 3, 10), QTime(18, 0), QTimeZone::utc());
        QCOMPARE(info().formattedDateRangeFrom(monday, sunday), QStringLiteral("Mar 4 – Mar 10, 2024"));
        QCOMPARE(info().spotlightTimeTokenForDate(monday), QStringLiteral("2024-03-04T00:00:00Z"));
        QCOMPARE(info().spotlightTimeTokenForDate(QDateTime()), QStringLiteral("1970-01-01T00:00:00Z"));

        const QList<QORAppUsageInfo> apps{{QStringLiteral("A"), {}, 0, 0}, {QStringLiteral("B"), {}, 0, 0}};
        QCOMPARE(info().joinedAppNames(apps, 1, QStringLiteral("none")), QStringLiteral("A"));
        QCOMPARE(info().joinedAppNames({}, 3, QStringLiteral("none")), QStringLiteral("none"));
        QCOMPARE(info().joinedStrings({"a", "b", "c"}, 2, QStringLiteral("none")), QStringLiteral("a, b"));
        QCOMPARE(info().joinedStrings({"a", "b"}, 2, QStringLiteral("none")), QStringLiteral("a, b"));

        // The relative texts are measured from the clock, which is set to Sunday, 18:00.
        clock_->setNow(sunday);
        // Calendar days decide, not 24-hour spans: 17 hours back is Sunday 01:00, while 19 hours
        // back is Saturday 23:00 and already "yesterday".
        QCOMPARE(info().relativeDayTextForDate(sunday.addSecs(-17 * 3600)), QStringLiteral("today"));
        QCOMPARE(info().relativeDayTextForDate(sunday.addSecs(-19 * 3600)), QStringLiteral("yesterday"));
        // Six days back is shown by the name of the weekday.
        QCOMPARE(info().relativeDayTextForDate(monday), QStringLiteral("Mon"));
    }

private:
    static QORSystemInfo& info() { return QORSystemInfo::shared(); }
    // The Knowledge store of the fixture home, made of the statements.
    bool writeStore(const QStringList& statements) const {
        // Callers must check the result: a store that could not be written would look like one
        // without usage.
        const QString path = home_->inHome(kKnowledge);
        qor::test::makeFolder(QFileInfo(path).path());
        return qor::test::writeSqliteDatabase(path, statements);
    }
    void writeLog(const QByteArray& contents) const {
        qor::test::writeFile(home_->inRoot(QStringLiteral("var/log/install.log")), contents);
    }

    std::unique_ptr<qor::test::FixtureHome> home_;
    // Shared with the Environment, so advancing it here moves the time the engine sees.
    std::shared_ptr<qor::test::ManualClock> clock_;
    // The instant the clock starts from in each test; advance() and setNow() on the clock do not
    // change it.
    QDateTime now_;
};

QOR_TEST_MAIN(WeeklyActivityTest)
#include "WeeklyActivity_test.moc"
