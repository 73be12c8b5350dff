/*
 * Checks that starting a new job or cancelling makes older jobs' deliveries go unheard. The tests
 * take a number from a generation's start(), hand a callback to the main queue or a serial queue
 * under that number, and look at what ran once the queue has caught up. Counting with distinct
 * amounts shows which deliveries arrived, not just how many. A separate test pins the labels of
 * the engine's queues and how a hash worker index maps to one of four queues.
 */
#include "engine/core/Generation.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <atomic>
#include <climits>

class GenerationTest : public QObject {
    Q_OBJECT

private slots:
    void queuesAndHashWorkers() {
        QORSystemInfo& engine = QORSystemInfo::shared();
        QCOMPARE(&engine, &QORSystemInfo::shared());
        QCOMPARE(engine.reporterQueue()->label(), QStringLiteral("rez.aderurivozad.reporter"));
        QCOMPARE(engine.cleanUpQueue()->label(), QStringLiteral("rez.aderurivozad.cleanup"));
        QCOMPARE(engine.duplicateQueue()->label(), QStringLiteral("rez.aderurivozad.duplicates"));
        QCOMPARE(engine.appInventoryQueue()->label(), QStringLiteral("rez.aderurivozad.appinventory"));
        for (int worker = 0; worker < 4; ++worker) {
            QCOMPARE(engine.duplicateHashWorkerQueueForIndex(worker)->label(),
                     QStringLiteral("rez.aderurivozad.duplicates.hash.%1").arg(worker));
        }
        // The two lowest bits of the index, negative ones included.
        QCOMPARE(engine.duplicateHashWorkerQueueForIndex(5), engine.duplicateHashWorkerQueueForIndex(1));
        // In two's complement -1 has every bit set, so its two lowest bits give 3; a plain
        // remainder would give -1 and point at no worker.
        QCOMPARE(engine.duplicateHashWorkerQueueForIndex(-1), engine.duplicateHashWorkerQueueForIndex(3));
        // INT_MIN has only its top bit set, so its low bits give 0. Taking the absolute value
        // first would overflow here.
        QCOMPARE(engine.duplicateHashWorkerQueueForIndex(INT_MIN),
                 engine.duplicateHashWorkerQueueForIndex(0));
    }

    void startingAgainCancelsTheOlderJob() {
        std::recursive_mutex lock;
        qor::LockedGeneration locked(lock);
        qor::AtomicGeneration atomic;
        const quint64 first = locked.start();
        const quint64 second = locked.start();
        // No cancel() has run yet: the second start alone outdates the first number.
        QVERIFY(locked.isCancelled(first));
        QVERIFY(!locked.isCancelled(second));
        locked.cancel();
        QVERIFY(locked.isCancelled(second));

        const quint64 a = atomic.start();
        QCOMPARE(a, quint64(1));
        atomic.cancel();
        QVERIFY(atomic.isCancelled(a));
        // The first start gave 1 and this one gives 3, so the cancel in between used up 2. That is
        // what makes the number held by the running job stale.
        QCOMPARE(atomic.start(), quint64(3));
    }

    void deliveryTestsTheGenerationOnTheMainQueue() {
        static std::recursive_mutex lock;
        static qor::LockedGeneration generation(lock);
        int delivered = 0;
        const quint64 job = generation.start();
        qor::deliverOnMainQueue<qor::LockedGeneration, int>(
            generation, job, [&](const int& v) { delivered += v; }, 1);
        // Cancelled after the hand-over but before the main queue ran it: never delivered.
        generation.cancel();
        // The queue must run before the count is read; otherwise 0 would only show that nothing
        // had been run yet.
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(delivered, 0);

        const quint64 current = generation.start();
        qor::deliverOnMainQueue<qor::LockedGeneration, int>(
            generation, current, [&](const int& v) { delivered += v; }, 2);
        QVERIFY(delivered == 0); // never inside the call
        QVERIFY(qor::test::waitUntil([&] { return delivered == 2; },
                                     QStringLiteral("the current job's delivery")));

        // An empty completion is never called; an unchecked delivery ignores the generation.
        qor::deliverOnMainQueue<qor::LockedGeneration, int>(generation, current, {}, 5);
        // The cancel makes the current number stale, so the 3 added next can only arrive without a
        // generation test: 2 + 3 = 5.
        generation.cancel();
        qor::deliverOnMainQueueUnchecked<int>([&](const int& v) { delivered += v; }, 3);
        QVERIFY(
            qor::test::waitUntil([&] { return delivered == 5; }, QStringLiteral("the unchecked delivery")));
    }

    // A delivery on another queue runs there, with the same last test.
    void deliveryOnAChosenQueue() {
        static std::recursive_mutex lock;
        static qor::LockedGeneration generation(lock);
        const qor::DispatchQueuePtr queue =
            qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.test.delivery"));
        std::atomic<int> delivered{0};
        // Starts true and can only turn false, so a single delivery on a wrong queue is remembered
        // to the end.
        std::atomic<bool> onQueue{true};
        const auto record = [&](const int& v) {
            onQueue = onQueue && queue->isCurrent();
            delivered += v;
        };
        const quint64 stale = generation.start();
        queue->sync([&] {
            // Held on the queue while the job is cancelled: the delivery waits behind this block.
            qor::deliverOnQueue<qor::LockedGeneration, int>(queue, generation, stale, record, 1);
            generation.cancel();
        });
        const quint64 current = generation.start();
        qor::deliverOnQueue<qor::LockedGeneration, int>(queue, generation, current, record, 2);
        qor::deliverOnQueueUnchecked<int>(queue, record, 4);
        // On a serial queue an empty sync returns only after everything queued earlier has run,
        // which also ends the use of the locals that the callback captures by reference.
        queue->sync([] {});
        // 2 from the current job and 4 unchecked; the stale delivery would have made it 7.
        QCOMPARE(delivered.load(), 6);
        QVERIFY(onQueue);
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included after it for the
// Q_OBJECT code to be built.
QOR_TEST_MAIN(GenerationTest)
#include "Generation_test.moc"
