/*
 * Runs the installed-application scan of the shared QORSystemInfo over app bundles written into a
 * fixture home and checks its stages: discovery, a metadata pass and a size pass. The tests follow
 * a scan through its progress and completion callbacks, the inventory notifications, and the
 * pauses the passes ask of the clock. PauseClock stands in for the environment's clock, so the
 * list of pauses tells how many records a pass went through and in what order the passes ran. The
 * scanned object outlives a single test, so state is reset before and after each one, and queued
 * work has to be stopped and drained before the later reset.
 */
#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

using qor::Environment;
using qor::test::FixtureHome;

namespace {

// The manual clock that also records every pause, and can hold the thread that pauses.
class PauseClock final : public qor::Clock {
public:
    QDateTime now() const override { return clock_.now(); }
    std::int64_t monotonicNanos() const override { return clock_.monotonicNanos(); }
    // Records the pause before the hook runs, so a test that holds the thread inside the hook
    // already finds that pause in pauses().
    void sleepFor(double seconds) override {
        std::function<void(double, std::size_t)> hook;
        std::size_t index = 0;
        {
            std::lock_guard guard(mutex_);
            // The index is the list's size before the push, so the first pause gets 0. It starts
            // from 0 again after clearPauses(), and a hook that is still set would then match
            // index 0 a second time.
            index = pauses_.size();
            pauses_.push_back(seconds);
            // The hook is copied here and called after the lock is released. A hook may block for
            // as long as a test likes, and under the lock it would also block pauses(),
            // clearPauses() and setHook(). The copy stays valid if setHook() replaces the hook
            // meanwhile.
            hook = hook_;
        }
        if (hook) {
            hook(seconds, index);
        }
        clock_.sleepFor(seconds);
    }
    std::uint64_t schedule(std::int64_t deadline, std::function<void()> fire) override {
        return clock_.schedule(deadline, std::move(fire));
    }
    void cancel(std::uint64_t id) override { clock_.cancel(id); }

    std::vector<double> pauses() const {
        std::lock_guard guard(mutex_);
        return pauses_;
    }
    void clearPauses() {
        std::lock_guard guard(mutex_);
        pauses_.clear();
    }
    void setHook(std::function<void(double, std::size_t)> hook) {
        std::lock_guard guard(mutex_);
        hook_ = std::move(hook);
    }

private:
    qor::test::ManualClock clock_;
    // Guards pauses_ and hook_, which the scan's thread and the test thread both use. Calls to
    // clock_ are made without it.
    mutable std::mutex mutex_;
    std::vector<double> pauses_;
    std::function<void(double, std::size_t)> hook_;
};

// Builds the expected pause list: 0.008 for each metadata record, then 0.18 for each size.
// repeated(3, 4) gives seven entries, and since the comparison covers order too, a size pause in
// between two metadata pauses fails the test.
std::vector<double> repeated(std::size_t metadata, std::size_t sizes) {
    std::vector<double> pauses(metadata, 0.008);
    pauses.insert(pauses.end(), sizes, 0.18);
    return pauses;
}

// Adds a payload of the given length to the bundle and returns the bundle's path. The bundle also
// holds what writeAppBundle puts there, so tests compare sizes by order or lower bound, not by the
// exact payload length.
QString sizedApp(const FixtureHome& layout, const QString& name, int bytes) {
    const QString bundle = qor::test::writeAppBundle(layout.inRoot(QStringLiteral("Applications")), name,
                                                     QStringLiteral("com.example.") + name);
    qor::test::writeFile(bundle + QStringLiteral("/Contents/Resources/payload.bin"), QByteArray(bytes, 'p'));
    return bundle;
}

// Keeps the order of the records, as the tests use the result to check sorting by name and by
// size.
QStringList names(const QORInstalledAppList& apps) {
    QStringList list;
    for (const auto& app : apps) {
        list << app->name();
    }
    return list;
}

// Counts the inventory notifications and remembers which of them said the order changed.
struct NotificationLog {
    // The observer below captures this, so the log must stay at the address where it was built.
    // The QObject member already rules out copying it.
    QObject context;
    std::vector<bool> sortOrderChanged;
    NotificationLog() {
        qor::NotificationCenter::defaultCenter().addObserver(
            QORAppInventoryMetadataDidUpdateNotification, &context, [this](const qor::Notification& note) {
                sortOrderChanged.push_back(note.userInfo.value(QORAppInventorySortOrderChanged).toBool());
            });
    }
    // Looks at the latest notification alone, because the tests expect a changed order to be
    // reported once, at the end of the size pass. The empty check comes first since back() on an
    // empty vector is undefined.
    bool ended() const { return !sortOrderChanged.empty() && sortOrderChanged.back(); }
};

} // namespace

class AppInventoryTest : public QObject {
    Q_OBJECT

private:
    // Shared with Environment, so the test can still read the pauses and set hooks after
    // installing the clock.
    std::shared_ptr<PauseClock> clock_;

private slots:
    void init() {
        QORSystemInfo::shared().resetForTesting();
        clock_ = std::make_shared<PauseClock>();
        Environment::setClockForTesting(clock_);
    }
    void cleanup() {
        // The hook goes first, so later pauses no longer call into a finished test. A thread
        // already inside a hook is not freed by this; the test itself has to release it.
        clock_->setHook({});
        QORSystemInfo::shared().cancelAppInventoryScan();
        // The empty job is a barrier: sync() returns once the queue has got past the cancelled
        // scan's jobs. Draining the main queue comes next, so that what those jobs posted is
        // handled before the reset.
        QORSystemInfo::shared().appInventoryQueue()->sync([] {});
        qor::test::drainMainQueue();
        qor::test::restoreSessionEnvironment();
        QORSystemInfo::shared().resetForTesting();
    }

    // Discovery, metadata pass and size pass in order, with their pauses and notifications.
    void passesAndNotificationsInOrder() {
        FixtureHome layout;
        // The payloads grow from Alpha to beta to gamma, so the order by name is the reverse of
        // the order by size, largest first. A missing re-sort after the size pass would therefore
        // show.
        sizedApp(layout, "beta", 20000);
        sizedApp(layout, "Alpha", 10);
        sizedApp(layout, "gamma", 300000);
        NotificationLog log;
        QORSystemInfo& info = QORSystemInfo::shared();
        std::vector<QORAppInventorySnapshot> progress;
        std::optional<QORAppInventorySnapshot> completion;
        info.scanInstalledApplicationsWithProgress(
            [&](const QORAppInventorySnapshot& s) { progress.push_back(s); },
            [&](const QORAppInventorySnapshot& s) { completion = s; });
        // The completion callback comes when discovery ends, ahead of both passes, so waiting for
        // it would be too early to check the pauses and the cached sizes.
        QVERIFY(qor::test::waitUntil([&] { return log.ended(); }, "the end of the size pass"));

        // One call comes before the total is known, one for the first bundle and one for the last.
        // The second bundle gets none.
        QCOMPARE(progress.size(), std::size_t(3));
        QCOMPARE(progress[0].statusText, QStringLiteral("Discovering applications…"));
        QCOMPARE(progress[0].totalCount, quint64(0));
        QCOMPARE(progress[1].statusText, QStringLiteral("Scanning apps… 1/3"));
        QCOMPARE(progress[2].statusText, QStringLiteral("Scanning apps… 3/3"));
        QCOMPARE(names(progress[2].apps), QStringList({"Alpha", "beta", "gamma"}));
        QVERIFY(!progress[2].isComplete);

        QVERIFY(completion);
        // Complete here means that the list of apps is final. The sizes are tracked by a flag of
        // their own, which is still false at this point.
        QCOMPARE(completion->statusText, QStringLiteral("Calculating application size… 0/3"));
        QVERIFY(completion->isComplete);
        QVERIFY(!completion->isSizeCalculationComplete);
        QVERIFY(completion->scanDate);
        QCOMPARE(completion->scannedCount, quint64(3));
        QCOMPARE(names(completion->apps), QStringList({"Alpha", "beta", "gamma"}));

        // After the metadata pass, at the start of the size pass, at its 3rd size, at its end.
        QCOMPARE(log.sortOrderChanged, std::vector<bool>({false, false, false, true}));
        QCOMPARE(clock_->pauses(), repeated(3, 3));

        const auto cached = info.cachedAppInventorySnapshotIfComplete();
        QVERIFY(cached);
        QCOMPARE(cached->statusText, QStringLiteral("Scan complete"));
        QVERIFY(cached->isSizeCalculationComplete);
        // The passes rewrite the cached snapshot but keep the date of the discovery that found the
        // apps.
        QCOMPARE(cached->scanDate, completion->scanDate);
        QCOMPARE(names(cached->apps), QStringList({"gamma", "beta", "Alpha"}));
        quint64 sum = 0;
        for (const auto& app : cached->apps) {
            QVERIFY(app->bundleSizeBytes() > 0);
            // This scan counts no related files, so the total equals the bundle size.
            QCOMPARE(app->totalSizeBytes(), app->bundleSizeBytes());
            QVERIFY(app->displayMetadataLoaded());
            sum += app->bundleSizeBytes();
        }
        QCOMPARE(cached->totalBytes, sum);
        // The snapshot the screen got shares the records the passes filled.
        QVERIFY(completion->apps.front()->bundleSizeBytes() > 0);
    }

    void discoveryProgressEverySixteenBundles_data() {
        QTest::addColumn<int>("bundles");
        QTest::addColumn<QList<quint64>>("reported");
        // Reports fall on the first bundle and each sixteenth after it, so on 1, 17 and 33, and
        // also on the last bundle. With 33 the last one coincides with a step and is reported
        // once; with 16 the next step would be 17, so the final 16 is there only because it is the
        // last.
        QTest::newRow("33") << 33 << QList<quint64>{1, 17, 33};
        QTest::newRow("16") << 16 << QList<quint64>{1, 16};
    }
    void discoveryProgressEverySixteenBundles() {
        QFETCH(int, bundles);
        QFETCH(QList<quint64>, reported);
        FixtureHome layout;
        for (int i = 0; i < bundles; ++i) {
            sizedApp(layout, QStringLiteral("App%1").arg(i, 2, 10, QLatin1Char('0')), 10);
        }
        NotificationLog log;
        QList<quint64> scanned;
        bool completed = false;
        QORSystemInfo::shared().scanInstalledApplicationsWithProgress(
            [&](const QORAppInventorySnapshot& s) {
                // The opening progress call has a total of 0 and no count worth comparing, so it
                // is left out.
                if (s.totalCount != 0) {
                    scanned << s.scannedCount;
                }
            },
            [&](const QORAppInventorySnapshot&) { completed = true; });
        QVERIFY(qor::test::waitUntil([&] { return log.ended(); }, "the end of the size pass"));
        QVERIFY(completed);
        QCOMPARE(scanned, reported);
    }

    void aSecondScanSupersedesTheFirst() {
        FixtureHome layout;
        sizedApp(layout, "Only", 10);
        QORSystemInfo& info = QORSystemInfo::shared();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Blocks the queue so that both scans are requested before the first one's discovery job
        // can start. Without it the first scan might finish before the second supersedes it.
        info.appInventoryQueue()->async([released] { released.wait(); });

        NotificationLog log;
        qor::test::CallbackWatch firstWatch;
        bool firstCompleted = false;
        info.scanInstalledApplicationsWithProgress(
            {},
            [&, token = firstWatch.takeToken()](const QORAppInventorySnapshot&) { firstCompleted = true; });
        int secondCompleted = 0;
        info.scanInstalledApplicationsWithProgress(
            {}, [&](const QORAppInventorySnapshot&) { ++secondCompleted; });
        release.set_value();
        // Until the first callback is gone it could still run, so the check that it never
        // completed means something only after this wait.
        QVERIFY(firstWatch.waitUntilReleased("the first discovery job"));
        QVERIFY(qor::test::waitUntil([&] { return log.ended(); }, "the end of the size pass"));
        QVERIFY(!firstCompleted);
        QCOMPARE(secondCompleted, 1);
        // One app gives one metadata pause and one size pause; a first scan that had gone on to
        // its passes would have added more.
        QCOMPARE(clock_->pauses(), repeated(1, 1));
    }

    // A metadata pass cut short leaves records without their metadata; the resume that a cache
    // hit starts finishes them before it sizes anything.
    void aResumeFinishesTheMetadataBeforeTheSizes() {
        FixtureHome layout;
        for (const char* name : {"One", "Two", "Three", "Four"}) {
            sizedApp(layout, QString::fromLatin1(name), 100);
        }
        QORSystemInfo& info = QORSystemInfo::shared();
        std::promise<void> release;
        // If a check fails early, the promise's destructor makes this future ready, so the thread
        // waiting in the hook is let go and cleanup() does not hang on the queue.
        std::shared_future<void> released = release.get_future().share();
        // Written on the scan's thread and read on the test's, hence atomic. The shared pointer
        // keeps it alive in each copy of the hook.
        auto held = std::make_shared<std::atomic<bool>>(false);
        clock_->setHook([released, held](double, std::size_t index) {
            if (index == 0) {
                held->store(true);
                released.wait(); // holds the metadata pass after its first record
            }
        });
        NotificationLog log;
        std::optional<QORAppInventorySnapshot> first;
        info.scanInstalledApplicationsWithProgress({}, [&](const QORAppInventorySnapshot& s) { first = s; });
        QVERIFY(qor::test::waitUntil([&] { return first.has_value(); }, "the discovery's completion"));
        // The metadata pass is queued behind the discovery: cancel only once it holds its first pause.
        QVERIFY(qor::test::waitUntil([&] { return held->load(); }, "the metadata pass's first pause"));
        // The cancel has to come while the pass is held. Released first, the pass could go on to
        // further records, and the count of one below would depend on timing.
        info.cancelAppInventoryScan();
        release.set_value();
        info.appInventoryQueue()->sync([] {});
        QVERIFY(qor::test::drainMainQueue());
        clock_->setHook({});

        // The cancelled pass sends no notification, not even the one that normally follows the
        // metadata.
        QVERIFY(log.sortOrderChanged.empty());
        QCOMPARE(clock_->pauses(), repeated(1, 0));
        qsizetype reached = 0;
        for (const auto& app : first->apps) {
            reached += app->displayMetadataLoaded() ? 1 : 0;
            QCOMPARE(app->bundleSizeBytes(), quint64(0));
        }
        // The snapshot shares its records with the scan, so the one record reached before the
        // cancel shows up here as loaded.
        QCOMPARE(reached, 1);

        // Starts the list afresh, so the pauses compared below belong to the resume alone.
        clock_->clearPauses();
        std::vector<QString> hits;
        info.scanInstalledApplicationsWithProgress(
            [&](const QORAppInventorySnapshot& s) {
                hits.push_back(QStringLiteral("progress ") + s.statusText);
            },
            [&](const QORAppInventorySnapshot& s) {
                hits.push_back(QStringLiteral("completion ") + s.statusText);
            });
        QVERIFY(qor::test::waitUntil([&] { return log.ended(); }, "the end of the resumed size pass"));
        // No discovery text appears: the cached snapshot answers the call with one progress and
        // one completion, both carrying the same status.
        QCOMPARE(hits, std::vector<QString>({"progress Calculating application size… 0/4",
                                             "completion Calculating application size… 0/4"}));
        // Three records' metadata first, then four sizes.
        QCOMPARE(clock_->pauses(), repeated(3, 4));
        QCOMPARE(log.sortOrderChanged, std::vector<bool>({false, false, false, true}));
        for (const auto& app : first->apps) {
            QVERIFY(app->displayMetadataLoaded());
            QVERIFY(app->lastOpenedDate());
            QVERIFY(app->bundleSizeBytes() > 0);
        }
        QCOMPARE(info.cachedAppInventorySnapshotIfComplete()->statusText, QStringLiteral("Scan complete"));
    }

    void cacheHelpersAndKnownSizes() {
        FixtureHome layout;
        QORSystemInfo& info = QORSystemInfo::shared();
        auto sized = std::make_shared<QORInstalledAppRecord>();
        sized->setName(QStringLiteral("Sized"));
        sized->setBundlePath(sizedApp(layout, "Sized", 10));
        sized->setBundleSizeBytes(4096);
        sized->setDisplayMetadataLoaded(true);
        auto totalled = std::make_shared<QORInstalledAppRecord>();
        totalled->setBundleSizeBytes(100);
        totalled->setTotalSizeBytes(250);
        const QORAppInventorySnapshot made =
            QORSystemInfo::inventorySnapshotWithApps({sized, totalled}, 1, 4, QStringLiteral("s"), false);
        // A record with only a bundle size counts with that, 4096, and one with a total counts
        // with the total, 250 and not its bundle's 100, which makes 4346.
        QCOMPARE(made.totalBytes, quint64(4096 + 250));
        QCOMPARE(made.progress, 0.25);
        QVERIFY(!made.scanDate);
        // With a total of 0 the progress is 0.0 instead of the result of dividing by zero.
        QCOMPARE(QORSystemInfo::inventorySnapshotWithApps({}, 0, 0, QString(), true).progress, 0.0);

        // An incomplete snapshot is no cache hit; nothing is refreshed or updated without one.
        info.storeCachedAppInventorySnapshot(made);
        QVERIFY(!info.cachedAppInventorySnapshotIfComplete());
        info.updateCachedAppInventoryWithApps({sized});
        QVERIFY(!info.cachedAppInventorySnapshotIfComplete());

        QORAppInventorySnapshot complete = QORSystemInfo::inventorySnapshotWithApps(
            {sized}, 1, 1, QStringLiteral("Calculating application size… 0/1"), true);
        // Cleared on purpose, so that the update below has to set it.
        complete.isSizeCalculationComplete = false;
        // A fixed past date, so finding it again after the update shows that the update kept it
        // and did not put in the current time.
        const QDateTime scanned(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC);
        complete.scanDate = scanned;
        info.storeCachedAppInventorySnapshot(complete);
        info.updateCachedAppInventoryWithApps({sized, totalled});
        auto updated = info.cachedAppInventorySnapshotIfComplete();
        QVERIFY(updated);
        QCOMPARE(updated->statusText, QStringLiteral("Scan complete"));
        // The count follows the list passed to the update, two records, and not the one record
        // stored before.
        QCOMPARE(updated->totalCount, quint64(2));
        QVERIFY(updated->isSizeCalculationComplete);
        QCOMPARE(updated->scanDate, std::optional(scanned));

        // An update alone must not bring back a cache that was invalidated, or a late pass could
        // revive outdated results.
        info.invalidateAppInventoryCache();
        info.updateCachedAppInventoryWithApps({sized});
        QVERIFY(!info.cachedAppInventorySnapshotIfComplete());

        // Every size known and every record reached: the resume only marks the sizes complete.
        info.storeCachedAppInventorySnapshot(complete);
        NotificationLog log;
        info.resumeAppInventorySizeCalculationIfNeeded();
        QVERIFY(qor::test::drainMainQueue());
        QVERIFY(log.sortOrderChanged.empty());
        QCOMPARE(info.cachedAppInventorySnapshotIfComplete()->statusText, QStringLiteral("Scan complete"));
        QVERIFY(info.cachedAppInventorySnapshotIfComplete()->isSizeCalculationComplete);

        // A size pass over known sizes measures nothing, still pauses, and ends "Scan complete".
        info.storeCachedAppInventorySnapshot(complete);
        // Finds a generation the pass will accept by counting up from 0 to the first number not
        // reported as cancelled.
        const quint64 generation = [&] {
            info.cancelAppInventoryScan();
            quint64 current = 0;
            while (info.isAppInventoryScanCancelled(current)) {
                ++current;
            }
            return current;
        }();
        // Run through sync() so that the pass is over when the next checks read the record, the
        // pauses and the cache. Its notifications may still be on their way, which is why a wait
        // follows further down.
        info.appInventoryQueue()->sync(
            [&] { info.enrichAppInventorySizesInBackground({sized}, generation); });
        QCOMPARE(sized->bundleSizeBytes(), quint64(4096));
        QCOMPARE(clock_->pauses(), repeated(0, 1));
        QCOMPARE(info.cachedAppInventorySnapshotIfComplete()->statusText, QStringLiteral("Scan complete"));
        QVERIFY(qor::test::waitUntil([&] { return log.ended(); }, "the size pass's last notification"));
        // Only the start and the end are reported: no metadata pass ran, and a single record never
        // gets to the third size.
        QCOMPARE(log.sortOrderChanged, std::vector<bool>({false, true}));
    }

    void bundleSizeOfOneRecord() {
        FixtureHome layout;
        QORSystemInfo& info = QORSystemInfo::shared();
        auto app = std::make_shared<QORInstalledAppRecord>();
        app->setBundlePath(sizedApp(layout, "Single", 5000));
        // The related path's size of 300 is given in the record and marked as loaded, so it goes
        // into the total as it stands.
        app->setRelatedPaths({QORInstalledAppRelatedPath{QStringLiteral("/x"), QStringLiteral("~/x"), 300}});
        app->setRelatedPathsLoaded(true);
        bool done = false;
        info.loadBundleSizeForApp(app, [&] { done = true; });
        QVERIFY(qor::test::waitUntil([&] { return done; }, "the bundle size"));
        // Only a lower bound, as the bundle holds more than its 5000-byte payload.
        QVERIFY(app->bundleSizeBytes() >= 5000);
        QCOMPARE(app->totalSizeBytes(), app->bundleSizeBytes() + 300);

        // Known already, or no record: the completion comes without any measuring.
        app->setBundleSizeBytes(1);
        int calls = 0;
        info.loadBundleSizeForApp(app, [&] { ++calls; });
        info.loadBundleSizeForApp(nullptr, [&] { ++calls; });
        // With neither a record nor a completion the call must simply return; it adds nothing to
        // the two completions awaited below.
        info.loadBundleSizeForApp(nullptr, {});
        QVERIFY(qor::test::waitUntil([&] { return calls == 2; }, "both completions"));
        QCOMPARE(app->bundleSizeBytes(), quint64(1));
    }
};

QOR_TEST_MAIN(AppInventoryTest)
#include "AppInventory_test.moc"
