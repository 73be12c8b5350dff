/*
 * Runs real jobs on serial, global and main queues and checks their order, the thread they run on,
 * what isCurrent reports, how sync nests, and how delayed work follows the clock. Jobs record into
 * locals captured by reference, so a test must wait for them before reading: with an empty sync
 * queued behind them on a serial queue, a DispatchGroup for a pool, or waitUntil where the main
 * thread has to keep handling events.
 */
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/environment/Environment.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

using qor::DispatchQueuePtr;
using qor::QualityOfService;

// Lets the enum be a column type in globalQueuesGrowRatherThanStarve_data; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QualityOfService)

namespace {

// A meeting point for `parties` threads that gives up after ten seconds, so a pool that
// starves fails the test instead of hanging it.
class Rendezvous {
public:
    explicit Rendezvous(int parties) : remaining_(parties) {}
    // Returns true once the last party has arrived and false after ten seconds without it. The
    // count is never reset, so an object serves one meeting: an extra arrival would take it to -1
    // and wait out the limit.
    bool arriveAndWait() {
        std::unique_lock lock(mutex_);
        if (--remaining_ == 0) {
            allArrived_.notify_all();
            return true;
        }
        return allArrived_.wait_for(lock, std::chrono::seconds(10), [&] { return remaining_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable allArrived_;
    int remaining_;
};

// The buffer starts zeroed, so a failed lookup yields an empty name rather than garbage.
QByteArray currentThreadName() {
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QByteArray(name);
}

} // namespace

class DispatchQueueTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void serialQueueRunsJobsInOrderOnItsOwnThread() {
        const QString label = QStringLiteral("rez.aderurivozad.scan");
        const DispatchQueuePtr queue = qor::makeSerialQueue(label);
        const DispatchQueuePtr other = qor::makeSerialQueue(QStringLiteral("other"));
        QCOMPARE(queue->label(), label);
        QVERIFY(!queue->isCurrent());

        std::vector<int> order;
        std::atomic<int> running{0};
        bool overlapped = false;
        bool alwaysCurrent = true;
        QByteArray threadName;
        for (int i = 0; i < 200; ++i) {
            queue->async([&, i] {
                // fetch_add returns the count before the addition, so anything but 0 means another
                // job was between its add and its subtract. The plain variables written here rely
                // on that exclusion too.
                overlapped |= running.fetch_add(1) != 0;
                alwaysCurrent &= queue->isCurrent() && !other->isCurrent();
                order.push_back(i);
                threadName = currentThreadName();
                running.fetch_sub(1);
            });
        }
        // Starts as the wrong answer, so the check below also fails if the job never ran.
        bool currentInOther = true;
        other->sync([&] { currentInOther = queue->isCurrent(); });
        // Queued behind the 200 jobs, so once it returns they have finished and their results can
        // be read from this thread.
        queue->sync([] {});

        std::vector<int> expected(200);
        for (int i = 0; i < 200; ++i) {
            expected[i] = i;
        }
        QCOMPARE(order, expected);
        QVERIFY(!overlapped);
        QVERIFY(alwaysCurrent);
        QVERIFY(!currentInOther);
        // Linux keeps 16 bytes for a thread name, the closing zero included, so the 21-character
        // label is cut to its first 15.
        QCOMPARE(threadName, QByteArray("rez.aderurivoza"));
    }

    void syncWaitsForTheQueueAndRunsInPlaceWhenNested() {
        const DispatchQueuePtr queue = qor::makeSerialQueue(QStringLiteral("sync"));
        std::vector<QString> steps;
        queue->async([&] { steps.push_back(QStringLiteral("earlier job")); });

        // The sync work is held up by another thread, so a sync that returned early would be
        // caught before the work finished.
        std::atomic<bool> started{false};
        std::atomic<bool> released{false};
        std::thread releaser([&] {
            while (!started.load()) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            released = true;
        });
        bool onQueue = false;
        queue->sync([&] {
            onQueue = queue->isCurrent();
            started = true;
            while (!released.load()) {
                std::this_thread::yield();
            }
            steps.push_back(QStringLiteral("sync"));
            // Nested sync on the same queue must not wait for itself.
            queue->sync([&] { steps.push_back(QStringLiteral("nested")); });
        });
        QCOMPARE(steps, (std::vector<QString>{QStringLiteral("earlier job"), QStringLiteral("sync"),
                                              QStringLiteral("nested")}));
        releaser.join();
        QVERIFY(onQueue);

        // On the main thread the main queue runs sync work in place.
        bool ranInPlace = false;
        // Waiting for the event loop here would never end, because this thread is the one that
        // would have to run it.
        qor::mainQueue()->sync([&] { ranInPlace = true; });
        QVERIFY(ranInPlace);
    }

    void droppingASerialQueueDrainsIt() {
        std::atomic<int> ran{0};
        DispatchQueuePtr queue = qor::makeSerialQueue(QStringLiteral("drained"));
        for (int i = 0; i < 100; ++i) {
            queue->async([&] { ran.fetch_add(1); });
        }
        // Drops the only reference. The count is read straight afterwards with no sync, so the
        // release itself must have waited for all 100 jobs.
        queue.reset();
        QCOMPARE(ran.load(), 100);

        // The last reference may also go away inside one of the queue's own jobs.
        std::atomic<bool> finished{false};
        DispatchQueuePtr selfHeld = qor::makeSerialQueue(QStringLiteral("self-held"));
        // The job owns a copy of the pointer. If the reset below comes first, that copy is the
        // last reference and goes away on the queue's own thread, where waiting for that thread to
        // end would deadlock; the second job must run all the same.
        selfHeld->async([held = selfHeld] { (void)held; });
        selfHeld->async([&] { finished = true; });
        selfHeld.reset();
        QVERIFY(qor::test::waitUntil([&] { return finished.load(); },
                                     QStringLiteral("queue dropped by its job")));
    }

    void globalQueuesGrowRatherThanStarve_data() {
        QTest::addColumn<QualityOfService>("qos");
        QTest::newRow("utility") << QualityOfService::Utility;
        QTest::newRow("user initiated") << QualityOfService::UserInitiated;
    }
    void globalQueuesGrowRatherThanStarve() {
        QFETCH(QualityOfService, qos);
        const DispatchQueuePtr queue = qor::globalQueue(qos);
        const QualityOfService otherQos =
            qos == QualityOfService::Utility ? QualityOfService::UserInitiated : QualityOfService::Utility;
        QVERIFY(qor::globalQueue(qos) == queue);

        // Leaves idle workers behind, so the burst below must count them rather than assume
        // each one takes a job.
        Rendezvous warmUp(4);
        qor::DispatchGroup warmUpGroup;
        for (int i = 0; i < 4; ++i) {
            warmUpGroup.async(queue, [&] { warmUp.arriveAndWait(); });
        }
        warmUpGroup.wait();

        constexpr int kJobs = 20;
        // No job gets past this point until all 20 are running at once. A pool stuck at 8 threads
        // would have its first 8 jobs time out and return false, leaving met below 20.
        Rendezvous rendezvous(kJobs);
        std::atomic<int> met{0};
        std::atomic<int> current{0};
        qor::DispatchGroup group;
        for (int i = 0; i < kJobs; ++i) {
            group.async(queue, [&] {
                // Checks that a worker counts as current for its own pool alone, not for the pool
                // of the other quality of service.
                if (queue->isCurrent() && !qor::globalQueue(otherQos)->isCurrent()) {
                    current.fetch_add(1);
                }
                if (rendezvous.arriveAndWait()) {
                    met.fetch_add(1);
                }
            });
        }
        group.wait();
        QCOMPARE(met.load(), kJobs);
        QCOMPARE(current.load(), kJobs);
        QVERIFY(!queue->isCurrent());
    }

    void mainQueueDeliversInOrderOnTheMainThread() {
        QThread* const mainThread = QThread::currentThread();
        std::vector<int> order;
        bool allOnMain = true;
        // Written by the poster thread and read only after the join; it starts true so that a
        // missing write fails the test.
        bool currentOffMain = true;
        std::atomic<bool> posterDone{false};
        std::thread poster([&] {
            currentOffMain = qor::mainQueue()->isCurrent();
            for (int i = 0; i < 50; ++i) {
                qor::mainQueue()->async([&, i] {
                    allOnMain &= QThread::currentThread() == mainThread && qor::mainQueue()->isCurrent();
                    order.push_back(i);
                });
            }
            // Blocks until the main thread's event loop has run everything posted before it.
            qor::mainQueue()->sync([] {});
            posterDone = true;
        });
        // Joining the poster straight away would deadlock: its sync needs this thread to handle
        // events, so the join comes only after posterDone is set.
        QVERIFY(qor::test::waitUntil([&] { return posterDone.load(); }, QStringLiteral("main queue jobs")));
        poster.join();
        QVERIFY(!currentOffMain);
        QVERIFY(allOnMain);
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(order[i], i);
        }
    }

    void dispatchAfterWaitsForTheClock() {
        auto clock = std::make_shared<qor::test::ManualClock>();
        // Set before dispatchAfter is called, so that the delay is counted on the manual clock.
        qor::Environment::setClockForTesting(clock);
        const DispatchQueuePtr queue = qor::makeSerialQueue(QStringLiteral("after"));
        std::atomic<int> ran{0};
        bool onQueue = false;
        qor::dispatchAfter(30, queue, [&] {
            onQueue = queue->isCurrent();
            ran.fetch_add(1);
        });
        clock->advance(29.999);
        // Without this sync a count of 0 would prove little, since a job queued too early might
        // simply not have run yet.
        queue->sync([] {});
        QCOMPARE(ran.load(), 0);
        // Brings the total to 30 seconds, the exact deadline, at which the job is already due.
        clock->advance(0.001);
        queue->sync([] {});
        QCOMPARE(ran.load(), 1);
        QVERIFY(onQueue);

        // No delay: queued at once, without the clock moving.
        qor::dispatchAfter(0, queue, [&] { ran.fetch_add(1); });
        queue->sync([] {});
        QCOMPARE(ran.load(), 2);
        // Nothing is left on the clock: the first delay has fired, and the zero delay left no
        // entry behind.
        QCOMPARE(clock->scheduledCount(), std::size_t(0));
    }
};

QOR_TEST_MAIN(DispatchQueueTest)
#include "DispatchQueue_test.moc"
