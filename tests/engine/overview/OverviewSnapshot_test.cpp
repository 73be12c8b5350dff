/*
 * Checks how QORSystemInfo gathers, caches, cancels and delivers overview snapshots, and how its
 * live samples share CPU and network baselines with them. Most tests replace the machine with
 * fixtures: fake home folders, a fake profiler script, written /proc/stat lines, fixed interface
 * counters and a manual clock. The asynchronous tests start a job, hold it at a known point,
 * change the shared state, release it and then wait for either the completion or the destruction
 * of the callback. All tests work on one shared object, so it is reset around each of them. The
 * last test uses no fixtures and compares the snapshot with what the system calls report.
 */
#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/host/Identity.h"
#include "platform/host/NetworkInterfaces.h"
#include "tests/support/DiskFree.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/InterfaceFixtures.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

using qor::Environment;
using qor::host::AddressFamily;
using qor::host::InterfaceAddress;
using qor::test::CallbackWatch;
using qor::test::HostRoot;
using qor::test::waitUntil;

namespace {

const QString kProfiler = QStringLiteral("/usr/sbin/system_profiler");
// A double, so products such as 44 * kMiB are converted to quint64 when passed as counters; whole
// multiples of this size stay exact.
constexpr double kMiB = 1048576.0;

// A home folder and system root of the test's own, so that the snapshot's walks stay small.
class Layout : public qor::test::FixtureHome {
public:
    // A profiler that holds every job inside its first lookup until release() is called.
    void installHeldProfiler() const {
        // The script polls for the marker file and prints only once it exists. The marker stays in
        // place after release(), so later lookups, including those of later jobs in the same test,
        // pass straight through. The path sits in single quotes and therefore must not contain one
        // itself.
        qor::test::installFakeTool(kProfiler, "while [ ! -e '" + marker().toUtf8() +
                                                  "' ]; do sleep 0.01; done\necho 'Chip: Held'");
    }
    void release() const { qor::test::writeFile(marker(), {}); }

private:
    QString marker() const { return beside(QStringLiteral("release")); }
};

// Counts lookups, not jobs: one job makes several. The cast to int lets QCOMPARE match plain
// literals, as it needs the same type on both sides.
int profilerCalls() {
    return static_cast<int>(qor::test::fakeToolCalls(kProfiler).size());
}

InterfaceAddress ipv4(const QString& name) {
    InterfaceAddress entry;
    entry.name = name;
    entry.family = AddressFamily::IPv4;
    entry.up = entry.running = true;
    return entry;
}

// Replaces the whole interface list with two entries under one name, an IPv4 address that is up
// and running and a link entry carrying the byte counters. The values are running totals, not
// rates; a rate comes from the difference between two calls and the clock time between them.
void setCounters(quint64 input, quint64 output) {
    qor::host::setInterfaceAddressesForTesting(QList<InterfaceAddress>{
        ipv4(QStringLiteral("en0")), qor::test::linkWithCounters(QStringLiteral("en0"), input, output)});
}

// A manual clock that counts how often the time was read, so a test can tell when a job that
// reports nothing has reached its network sample.
class CountingClock final : public qor::Clock {
public:
    // Counts before it reads, and counts wall-clock reads only; calls to monotonicNanos() leave
    // the counter alone.
    QDateTime now() const override {
        ++reads;
        return clock.now();
    }
    std::int64_t monotonicNanos() const override { return clock.monotonicNanos(); }
    void sleepFor(double seconds) override { clock.sleepFor(seconds); }
    std::uint64_t schedule(std::int64_t deadline, std::function<void()> fire) override {
        return clock.schedule(deadline, std::move(fire));
    }
    void cancel(std::uint64_t id) override { clock.cancel(id); }

    qor::test::ManualClock clock;
    // Mutable because now() is const, and atomic because the sampling job may read the time on
    // another thread while the test polls the counter.
    mutable std::atomic<int> reads{0};
};

// The figures start at -1, which no valid sample gives, so a completion that never came cannot
// pass for a reading of 0.
struct LiveSample {
    double cpu = -1, memory = -1, download = -1, upload = -1, activity = -1;
    bool delivered = false, onMainThread = false;
};

// Takes a live sample through the sampler and waits for its completion on the main queue.
LiveSample sampleLive() {
    // Shared with the callback rather than held on the stack: if the wait times out and this
    // function returns, a late completion still writes to live memory.
    auto sample = std::make_shared<LiveSample>();
    QORSystemInfo::shared().sampleLiveMetricsWithCompletion(
        [sample](double cpu, double memory, double download, double upload, double activity) {
            *sample = LiveSample{cpu,
                                 memory,
                                 download,
                                 upload,
                                 activity,
                                 true,
                                 QThread::currentThread() == QCoreApplication::instance()->thread()};
        });
    // The result of the wait is not passed on. After a timeout the caller gets the -1 defaults,
    // and its own comparisons fail.
    waitUntil([sample] { return sample->delivered; }, QStringLiteral("the live sample"));
    return *sample;
}

// The fields follow the /proc/stat order user, nice, system, idle, with nice fixed at 0. They are
// cumulative ticks, so usage is the busy share of the growth between two lines: from (100, 100,
// 800) to (150, 150, 900) it is 100 busy of 200 ticks, or 0.5.
QByteArray statLine(quint32 user, quint32 system, quint32 idle) {
    return "cpu0 " + QByteArray::number(user) + " 0 " + QByteArray::number(system) + ' ' +
           QByteArray::number(idle) + '\n';
}

} // namespace

class OverviewSnapshotTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. Without the reset, a cached snapshot or a CPU
    // or network baseline from one test would change what the next one measures.
    void init() {
        qor::test::removeFakeTools();
        QORSystemInfo::shared().resetForTesting();
    }
    // Qt Test runs this even when a failed check has returned early from the test, so overrides do
    // not leak into the tests that follow.
    void cleanup() {
        QORSystemInfo::shared().resetForTesting();
        qor::host::setInterfaceAddressesForTesting(std::nullopt);
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
    }

    void twoFetchesInARowDeliverOnlyTheSecond() {
        Layout layout;
        layout.installHeldProfiler();
        QORSystemInfo& info = QORSystemInfo::shared();
        int first = 0, second = 0;
        // The token lives in the callback's captures, so it is released when the last copy of the
        // callback is destroyed. That makes the end of a job visible even if the job never calls
        // back.
        CallbackWatch firstJob;
        info.fetchSnapshotAsync(
            [&first, token = firstJob.takeToken()](const QORSystemSnapshot&) { ++first; });
        // Makes sure the first job is really running, and held, before the second fetch replaces
        // it.
        QVERIFY(waitUntil([] { return profilerCalls() >= 1; }, QStringLiteral("the first job")));
        info.fetchSnapshotAsync([&](const QORSystemSnapshot&) { ++second; });
        // The first job is still stuck in its first lookup, so a second call can only come from
        // the second job. Both are now in flight together.
        QVERIFY(waitUntil([] { return profilerCalls() >= 2; }, QStringLiteral("the second job")));
        layout.release();
        QVERIFY(waitUntil([&] { return second == 1; }, QStringLiteral("the second completion")));
        // A count of 0 proves something only once the first callback is gone; checked earlier, it
        // could merely mean that the callback had not run yet.
        QVERIFY(firstJob.waitUntilReleased(QStringLiteral("the first job's end")));
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        QVERIFY(info.cachedOverviewSnapshotIfAvailable().has_value());
    }

    void cancelBeforeTheJobRunsCallsNothing() {
        Layout layout;
        // Held in its first lookup at the latest, the job cannot store or deliver before the cancel.
        layout.installHeldProfiler();
        QORSystemInfo& info = QORSystemInfo::shared();
        int calls = 0;
        CallbackWatch cancelledJob;
        info.fetchSnapshotAsync(
            [&calls, token = cancelledJob.takeToken()](const QORSystemSnapshot&) { ++calls; });
        info.cancelOverviewSnapshotFetch();
        layout.release();
        QVERIFY(cancelledJob.waitUntilReleased(QStringLiteral("the cancelled job's end")));
        QCOMPARE(calls, 0);
        QVERIFY(!info.cachedOverviewSnapshotIfAvailable().has_value());
        // The next fetch runs a job of its own.
        info.fetchSnapshotAsync([&](const QORSystemSnapshot&) { ++calls; });
        // The marker already exists, so this job is not held. Its completion also shows that a
        // cancel affects the fetch before it and not later ones.
        QVERIFY(waitUntil([&] { return calls == 1; }, QStringLiteral("the next fetch")));
    }

    void cachedSnapshotIsDeliveredLaterOnTheMainQueue() {
        Layout layout;
        qor::test::installFakeTool(kProfiler, "echo 'Model Name: Cached Machine'");
        QORSystemInfo& info = QORSystemInfo::shared();
        std::optional<QORSystemSnapshot> fetched;
        info.fetchSnapshotAsync([&](const QORSystemSnapshot& snapshot) { fetched = snapshot; });
        QVERIFY(waitUntil([&] { return fetched.has_value(); }, QStringLiteral("the fetch")));
        QVERIFY(fetched->machineTitle.startsWith(QStringLiteral("Cached Machine")));
        // Taken after the first fetch has completed, so any later increase would mean that a
        // second job had been started.
        const int started = profilerCalls();

        bool delivered = false, onMainThread = false;
        info.fetchSnapshotAsync([&](const QORSystemSnapshot& snapshot) {
            delivered = true;
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            // A failing QCOMPARE returns from the lambda only. Both flags are set before it, so
            // the outer wait still ends and the failure is recorded.
            QCOMPARE(snapshot.machineTitle, fetched->machineTitle);
        });
        QVERIFY(!delivered); // never inside the call, even on the main thread
        QVERIFY(waitUntil([&] { return delivered; }, QStringLiteral("the cached snapshot")));
        QVERIFY(onMainThread);
        QCOMPARE(profilerCalls(), started); // no new job
    }

    void invalidatingDuringAJobDropsItsResult() {
        Layout layout;
        HostRoot host;
        // Written before the job starts, so that a job which did go on to its CPU sample would
        // leave a baseline of (100, 100, 800) for the check below to reveal.
        host.write(QStringLiteral("/proc/stat"), statLine(100, 100, 800));
        layout.installHeldProfiler();
        QORSystemInfo& info = QORSystemInfo::shared();
        int calls = 0;
        CallbackWatch invalidatedJob;
        info.fetchSnapshotAsync(
            [&calls, token = invalidatedJob.takeToken()](const QORSystemSnapshot&) { ++calls; });
        QVERIFY(waitUntil([] { return profilerCalls() >= 1; }, QStringLiteral("the job")));
        info.invalidateOverviewCache();
        layout.release();
        // The job finishes its identity lookups, then stops at its next test.
        QVERIFY(invalidatedJob.waitUntilReleased(QStringLiteral("the invalidated job's end")));
        // One call was seen before the invalidation, so a second one shows that the job carried on
        // with its lookups after release instead of ending at once.
        QVERIFY(profilerCalls() >= 2);
        QCOMPARE(calls, 0);
        QVERIFY(!info.cachedOverviewSnapshotIfAvailable().has_value());
        // It stopped before its samples: the CPU baseline was never set, so this is the first.
        host.write(QStringLiteral("/proc/stat"), statLine(200, 200, 800));
        // Had the job set its baseline, the growth would be 200 busy ticks and no idle ones,
        // giving 1.0 instead of 0.0.
        QCOMPARE(info.currentCPUUsageFraction(), 0.0);

        info.fetchSnapshotAsync([&](const QORSystemSnapshot&) { ++calls; });
        QVERIFY(waitUntil([&] { return calls == 1; }, QStringLiteral("a new job")));
        QVERIFY(info.cachedOverviewSnapshotIfAvailable().has_value());
    }

    void nilCompletionStartsNothing() {
        Layout layout;
        layout.installHeldProfiler();
        QORSystemInfo& info = QORSystemInfo::shared();
        info.fetchSnapshotAsync({});
        // Nothing signals that a job did not start, so events are pumped for a while to let one
        // that was started by mistake reach the profiler and be counted.
        qor::test::pumpEvents(300);
        QCOMPARE(profilerCalls(), 0);

        // Nor does it cancel a job in flight.
        int calls = 0;
        info.fetchSnapshotAsync([&](const QORSystemSnapshot&) { ++calls; });
        QVERIFY(waitUntil([] { return profilerCalls() >= 1; }, QStringLiteral("the job")));
        info.fetchSnapshotAsync({});
        layout.release();
        QVERIFY(waitUntil([&] { return calls == 1; }, QStringLiteral("the completion")));
    }

    void snapshotHoldsFourSlicesAndTheFiveLargestApplications() {
        Layout layout;
        setCounters(5'000'000, 7'000'000);
        const QString applications = layout.root + QStringLiteral("/Applications");
        for (int i = 0; i < 7; ++i) {
            const QString bundle = qor::test::writeAppBundle(applications, QStringLiteral("App%1").arg(i),
                                                             QStringLiteral("com.t.%1").arg(i));
            // The sizes rise with the index, from 20000 bytes for App0 to 140000 for App6. The
            // five largest are therefore App6 down to App2, and App1 and App0 drop out of the
            // list.
            qor::test::writeFile(bundle + QStringLiteral("/Contents/Resources/data"),
                                 QByteArray((i + 1) * 20000, 'x'));
        }
        qor::test::writeFile(layout.home + QStringLiteral("/Documents/report.pdf"), QByteArray(50000, 'd'));

        std::optional<QORSystemSnapshot> snapshot;
        QORSystemInfo::shared().fetchSnapshotAsync([&](const QORSystemSnapshot& s) { snapshot = s; });
        QVERIFY(waitUntil([&] { return snapshot.has_value(); }, QStringLiteral("the snapshot")));

        QCOMPARE(snapshot->installedAppCount, qint64(7));
        QCOMPARE(snapshot->topApps.size(), 5);
        QCOMPARE(snapshot->topApps.first().name, QStringLiteral("App6"));
        QCOMPARE(snapshot->topApps.last().name, QStringLiteral("App2"));
        QCOMPARE(snapshot->storageCategories.size(), 4);
        QCOMPARE(snapshot->storageCategories[3].name, QStringLiteral("System & Other"));
        quint64 applicationBytes = 0;
        for (const QORAppUsageInfo& entry : snapshot->topApps) {
            applicationBytes += entry.sizeBytes;
        }
        // Strictly greater, because the slice covers all seven applications while the sum covers
        // the five listed; App0 and App1 add at least their 60000 bytes of data.
        QVERIFY(snapshot->storageCategories[0].bytes > applicationBytes);
        QVERIFY(snapshot->storageCategories[2].bytes >= 50000);
        QVERIFY(snapshot->storageTotalBytes > 0);
        QVERIFY(snapshot->storageUsedBytes <= snapshot->storageTotalBytes);
        // The first CPU sample of the process, and a network sample that only restarts the baseline.
        QCOMPARE(snapshot->cpuUsageFraction, 0.0);
        QCOMPARE(snapshot->networkDownloadMBps, 0.0);
        QCOMPARE(snapshot->networkUploadMBps, 0.0);
        QCOMPARE(snapshot->networkActivityFraction, 0.0);
        QCOMPARE(snapshot->hasBattery, snapshot->batteryText.has_value());
        QVERIFY(snapshot->uptimeText.startsWith(QStringLiteral("Uptime ")));
        QVERIFY(snapshot->specsLine.startsWith(snapshot->macOSVersionLine + QStringLiteral(" · ")));
    }

    // The first live sample after a snapshot measures from the snapshot's baselines.
    void liveSamplesMeasureFromTheLastSnapshot() {
        Layout layout;
        HostRoot host;
        auto clock = std::make_shared<qor::test::ManualClock>();
        // Set before the first snapshot, so that its network baseline is stamped with the same
        // clock that the later steps advance.
        Environment::setClockForTesting(clock);
        QORSystemInfo& info = QORSystemInfo::shared();

        host.write(QStringLiteral("/proc/stat"), statLine(100, 100, 800));
        setCounters(0, 0);
        QCOMPARE(info.fetchSnapshot().cpuUsageFraction, 0.0); // right after launch
        LiveSample sample = sampleLive();
        QVERIFY(sample.onMainThread);
        // Equal readings give a total growth of zero, which must come out as 0.0 and not as a
        // division by zero.
        QCOMPARE(sample.cpu, 0.0); // no tick since the snapshot
        QCOMPARE(sample.download, 0.0);
        QCOMPARE(sample.activity, 0.0);

        clock->advance(10);
        host.write(QStringLiteral("/proc/stat"), statLine(150, 150, 900));
        setCounters(40 * kMiB, 40 * kMiB);
        const QORSystemSnapshot snapshot = info.fetchSnapshot();
        // Since the last reading, user and system grew by 50 each and idle by 100: 100 busy of 200
        // ticks.
        QCOMPARE(snapshot.cpuUsageFraction, 0.5);
        // The counters moved by 40 MiB in 10 s, yet a snapshot reports no rate: it only restarts
        // the network baseline, from which the next live sample measures.
        QCOMPARE(snapshot.networkDownloadMBps, 0.0);

        clock->advance(2);
        host.write(QStringLiteral("/proc/stat"), statLine(160, 150, 930));
        setCounters(44 * kMiB, 41 * kMiB);
        sample = sampleLive();
        // User grew by 10 and idle by 30 since the snapshot: 10 of 40 ticks. Measured from the
        // first baseline instead, it would be 110 of 240.
        QCOMPARE(sample.cpu, 0.25);
        QCOMPARE(sample.download, 2.0); // 4 MiB in the 2 s since the snapshot
        QCOMPARE(sample.upload, 0.5);
        // Download and upload together are 2.5 MiB/s, and the expected fraction is one hundredth
        // of that.
        QCOMPARE(sample.activity, 0.025);
    }

    void liveSampleWithoutCompletionStillMovesTheBaselines() {
        HostRoot host;
        auto clock = std::make_shared<CountingClock>();
        Environment::setClockForTesting(clock);
        QORSystemInfo& info = QORSystemInfo::shared();
        host.write(QStringLiteral("/proc/stat"), statLine(0, 0, 0));
        setCounters(0, 0);

        info.sampleLiveMetricsWithCompletion({});
        // There is no completion to wait for, so the first time read stands in for it. The CPU
        // check below relies on the job having taken its CPU sample before that read.
        QVERIFY(waitUntil([&] { return clock->reads.load() >= 1; }, QStringLiteral("the sample")));
        // Without that sample these would be the first ones and give 0.
        host.write(QStringLiteral("/proc/stat"), statLine(30, 0, 10));
        // From the all-zero baseline, 30 busy of 40 ticks.
        QCOMPARE(info.currentCPUUsageFraction(), 0.75);
        clock->clock.advance(1);
        setCounters(3 * kMiB, 0);
        double download = -1;
        // Only the download rate is requested; the other two outputs are passed as null. 3 MiB in
        // the 1 s advanced gives 3.0.
        info.sampleNetworkThroughputIntoDownload(&download, nullptr, nullptr, false);
        QCOMPARE(download, 3.0);
    }

    // With the host root "/" the snapshot shows this machine's own figures.
    void snapshotOfThisMachine() {
        // Guards the premise of this test: if a host root from another test were still set, the
        // figures below would be compared with fixture files.
        QCOMPARE(Environment::hostFilePath(QStringLiteral("/proc/stat")), QStringLiteral("/proc/stat"));
        std::optional<QORSystemSnapshot> snapshot;
        QORSystemInfo::shared().fetchSnapshotAsync([&](const QORSystemSnapshot& s) { snapshot = s; });
        // Given a longer limit, since no Layout keeps the walks small here.
        QVERIFY(waitUntil([&] { return snapshot.has_value(); }, QStringLiteral("the snapshot"), 60000));

        QCOMPARE(snapshot->cpuCoreCount, qint64(::sysconf(_SC_NPROCESSORS_ONLN)));
        QCOMPARE(snapshot->memoryTotalBytes, static_cast<quint64>(::sysconf(_SC_PHYS_PAGES)) *
                                                 static_cast<quint64>(::sysconf(_SC_PAGESIZE)));
        QVERIFY(snapshot->memoryUsedFraction > 0 && snapshot->memoryUsedFraction <= 1);
        QVERIFY(snapshot->cpuUsageFraction >= 0 && snapshot->cpuUsageFraction <= 1);

        // The struct keyword is required, because statvfs names both a type and a function; the
        // same holds for sysinfo below.
        struct statvfs volume {};
        QCOMPARE(::statvfs(QFile::encodeName(qor::test::session().home).constData(), &volume), 0);
        // f_blocks is counted in units of f_frsize, not of f_bsize, which may differ.
        QCOMPARE(snapshot->storageTotalBytes, static_cast<quint64>(volume.f_blocks) * volume.f_frsize);
        QVERIFY(snapshot->storageUsedBytes > 0);
        // The storage card's used bytes are the file system's used blocks, reserved ones not
        // counted; the fraction, bar and "System & Other" follow from them.
        const quint64 used = static_cast<quint64>(volume.f_blocks - volume.f_bfree) * volume.f_frsize;
        // Compared with a tolerance because other processes can write to the disk between the
        // snapshot's reading and this one.
        QVERIFY2(qor::test::nearlyEqual(snapshot->storageUsedBytes, used, snapshot->storageTotalBytes),
                 qPrintable(QStringLiteral("%1 against %2").arg(snapshot->storageUsedBytes).arg(used)));

        struct sysinfo system {};
        QCOMPARE(::sysinfo(&system), 0);
        // Accepts the three forms "Uptime 3d 4h", "Uptime 5h 12m" and "Uptime 7m".
        static const QRegularExpression uptime(QStringLiteral("^Uptime (\\d+d \\d+h|\\d+h \\d+m|\\d+m)$"));
        QVERIFY2(uptime.match(snapshot->uptimeText).hasMatch(), qPrintable(snapshot->uptimeText));
        // Away from the one-day mark, where the two readings could fall on either side.
        if (system.uptime > 86400 + 60 || system.uptime < 86400 - 60) {
            // The word "Uptime" has no lower-case d, so a d in the text can only be the day unit.
            QCOMPARE(snapshot->uptimeText.contains(QLatin1Char('d')), system.uptime > 86400);
        }

        QCOMPARE(snapshot->macOSVersionLine, qor::host::operatingSystemVersion().prettyName);
        QVERIFY(!snapshot->machineTitle.isEmpty());
        QVERIFY(!snapshot->networkInterfaceName.isEmpty());
        // An upper bound only, since a real machine may have fewer than five applications; the
        // four storage slices are expected regardless.
        QVERIFY(snapshot->topApps.size() <= 5);
        QCOMPARE(snapshot->storageCategories.size(), 4);
        // Checks nothing; it logs the figures so that a person can compare them with the machine.
        qInfo("%s | %s | %s | %s | interface %s | %lld cores", qPrintable(snapshot->machineTitle),
              qPrintable(snapshot->specsLine), qPrintable(snapshot->uptimeText),
              qPrintable(snapshot->batteryText.value_or(QStringLiteral("no battery"))),
              qPrintable(snapshot->networkInterfaceName), static_cast<long long>(snapshot->cpuCoreCount));
    }
};

QOR_TEST_MAIN(OverviewSnapshotTest)
#include "OverviewSnapshot_test.moc"
