#include "platform/dispatch/DispatchGroup.h"
#include "platform/environment/Environment.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using qor::DispatchGroup;
using qor::DispatchQueuePtr;

class DispatchGroupTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void waitReturnsOnceEveryEnterIsLeft() {
        DispatchGroup group;
        // A serial queue, so that a sync on it proves every job and its leave() have run.
        const DispatchQueuePtr queue = qor::makeSerialQueue(QStringLiteral("group jobs"));
        std::atomic<bool> gateOpen{false};
        std::atomic<int> done{0};
        for (int i = 0; i < 8; ++i) {
            group.async(queue, [&] {
                while (!gateOpen.load()) {
                    std::this_thread::yield();
                }
                done.fetch_add(1);
            });
        }
        group.enter(); // a piece of work outside any queue

        std::atomic<bool> waited{false};
        std::atomic<int> doneWhenWaited{-1};
        std::thread waiter([&] {
            group.wait();
            doneWhenWaited = done.load();
            waited = true;
        });
        gateOpen = true;
        queue->sync([] {});
        QCOMPARE(done.load(), 8);
        QVERIFY(!group.waitFor(0)); // the manual enter is still outstanding ...
        qor::test::pumpEvents(20);
        QVERIFY(!waited.load()); // ... so the waiter, free to run meanwhile, has not returned
        group.leave();
        waiter.join();
        QCOMPARE(doneWhenWaited.load(), 8);

        // An empty group does not block, and an extra leave is ignored.
        QTest::ignoreMessage(QtWarningMsg, "dispatch group: leave() without a matching enter()");
        group.leave();
        group.wait();
        QVERIFY(group.waitFor(0));
    }

    void waitForHonoursTheLimitOnTheClock_data() {
        QTest::addColumn<double>("advanceBy");
        QTest::addColumn<bool>("expected");
        QTest::newRow("work done before the limit") << 4.999 << true;
        QTest::newRow("limit runs out") << 5.0 << false;
    }
    void waitForHonoursTheLimitOnTheClock() {
        QFETCH(double, advanceBy);
        QFETCH(bool, expected);
        auto clock = std::make_shared<qor::test::ManualClock>();
        qor::Environment::setClockForTesting(clock);

        auto group = std::make_shared<DispatchGroup>();
        group->enter();
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = group->waitFor(5) ? 1 : 0; });
        QVERIFY(
            qor::test::waitUntil([&] { return clock->scheduledCount() == 1; }, QStringLiteral("the limit")));
        clock->advance(advanceBy);
        if (expected) {
            group->leave();
        }
        const bool returned =
            qor::test::waitUntil([&] { return result.load() != -1; }, QStringLiteral("waitFor"));
        if (!expected || !returned) {
            group->leave();
        }
        waiter.join();
        QCOMPARE(result.load(), expected ? 1 : 0);
        QCOMPARE(clock->scheduledCount(), std::size_t(0)); // the limit is withdrawn either way
    }

    void notifyRunsOnTheQueueOnceAllHaveLeft() {
        DispatchGroup group;
        QThread* const mainThread = QThread::currentThread();
        std::atomic<bool> gateOpen{false};
        std::atomic<int> done{0};
        for (int i = 0; i < 4; ++i) {
            group.async(qor::globalQueue(qor::QualityOfService::Utility), [&] {
                while (!gateOpen.load()) {
                    std::this_thread::yield();
                }
                done.fetch_add(1);
            });
        }
        int notified = 0;
        int doneWhenNotified = -1;
        bool onMain = false;
        group.notify(qor::mainQueue(), [&] {
            ++notified;
            doneWhenNotified = done.load();
            onMain = QThread::currentThread() == mainThread;
        });
        // The gate holds every job, so a notification could only have been queued at once.
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(notified, 0);
        gateOpen = true;
        QVERIFY(qor::test::waitUntil([&] { return notified == 1; }, QStringLiteral("the notification")));
        QCOMPARE(doneWhenNotified, 4);
        QVERIFY(onMain);

        // Registered on an empty group, a notification runs at once; an earlier one never again.
        bool notifiedWhenEmpty = false;
        group.notify(qor::mainQueue(), [&] { notifiedWhenEmpty = true; });
        QVERIFY(qor::test::waitUntil([&] { return notifiedWhenEmpty; },
                                     QStringLiteral("notification on empty group")));
        group.enter();
        group.leave();
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(notified, 1);
    }
};

QOR_TEST_MAIN(DispatchGroupTest)
#include "DispatchGroup_test.moc"
