#include "platform/dispatch/TimerSource.h"
#include "platform/environment/Environment.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using qor::TimerSource;
using qor::test::ManualClock;

class TimerSourceTest : public QObject {
    Q_OBJECT

private:
    std::shared_ptr<ManualClock> clock_;
    qor::DispatchQueuePtr queue_;
    std::atomic<int> fires_{0};

    std::shared_ptr<TimerSource> makeTimer(double start, double interval) {
        auto timer = TimerSource::create(queue_);
        timer->setTimer(start, interval, 0.1);
        timer->setEventHandler([this] { fires_.fetch_add(1); });
        return timer;
    }
    // Moves the clock, then lets the queue run every handler the fires handed to it.
    int firesAfter(double seconds) {
        clock_->advance(seconds);
        queue_->sync([] {});
        return fires_.load();
    }

private slots:
    void init() {
        clock_ = std::make_shared<ManualClock>();
        qor::Environment::setClockForTesting(clock_);
        queue_ = qor::makeSerialQueue(QStringLiteral("timers"));
        fires_ = 0;
    }
    void cleanup() {
        queue_.reset();
        clock_.reset();
        qor::test::restoreSessionEnvironment();
    }

    void manualClockRunsDueCallbacksInDeadlineOrder() {
        const QDateTime start = clock_->now();
        std::vector<int> order;
        clock_->schedule(3'000'000'000, [&] { order.push_back(3); });
        clock_->schedule(1'000'000'000, [&] {
            order.push_back(1);
            QCOMPARE(clock_->monotonicNanos(), std::int64_t(1'000'000'000)); // stands at the deadline
            // Falls inside the span being advanced, so it fires in the same call.
            clock_->schedule(2'000'000'000, [&] { order.push_back(2); });
        });
        const auto dropped = clock_->schedule(2'500'000'000, [&] { order.push_back(-1); });
        clock_->schedule(9'000'000'000, [&] { order.push_back(9); });
        clock_->cancel(dropped);
        clock_->advance(3);
        QCOMPARE(order, (std::vector<int>{1, 2, 3}));
        QCOMPARE(clock_->monotonicNanos(), std::int64_t(3'000'000'000));
        QCOMPARE(clock_->now(), start.addSecs(3));

        clock_->sleepFor(6); // advances instead of blocking
        QCOMPARE(order.back(), 9);
        const QDateTime later = start.addDays(2);
        clock_->setNow(later);
        QCOMPARE(clock_->now(), later);
        QCOMPARE(clock_->monotonicNanos(), std::int64_t(9'000'000'000));
    }

    void firesOnSchedule_data() {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("interval");
        QTest::addColumn<double>("advanceBy");
        QTest::addColumn<int>("expected");
        QTest::newRow("before the first fire") << 10.0 << 60.0 << 9.999 << 0;
        QTest::newRow("first fire") << 10.0 << 60.0 << 10.0 << 1;
        QTest::newRow("interval") << 10.0 << 60.0 << 130.0 << 3;
        QTest::newRow("hourly over five hours") << 3600.0 << 3600.0 << 5 * 3600.0 << 5;
        QTest::newRow("immediate start") << 0.0 << 1.0 << 2.5 << 3;
        QTest::newRow("one-shot") << 10.0 << 0.0 << 1000.0 << 1;
        QTest::newRow("negative interval is one-shot") << 5.0 << -1.0 << 1000.0 << 1;
    }
    void firesOnSchedule() {
        QFETCH(double, start);
        QFETCH(double, interval);
        QFETCH(double, advanceBy);
        QFETCH(int, expected);
        const auto timer = makeTimer(start, interval);
        timer->resume();
        QCOMPARE(firesAfter(advanceBy), expected);
    }

    void staysSuspendedUntilResumed() {
        const auto timer = makeTimer(10, 10);
        QCOMPARE(firesAfter(25), 0);
        QCOMPARE(clock_->scheduledCount(), std::size_t(0));
        timer->resume();
        timer->resume(); // a second resume changes nothing
        // The fires missed while suspended collapse into one ...
        QCOMPARE(firesAfter(0), 1);
        // ... and the schedule keeps its phase: the next fire is due at 30, not 35.
        QCOMPARE(firesAfter(5), 2);
        QCOMPARE(clock_->scheduledCount(), std::size_t(1));

        // Setting the timer again on a running source replaces the schedule.
        timer->setTimer(100, 0, 0);
        QCOMPARE(clock_->scheduledCount(), std::size_t(1));
        QCOMPARE(firesAfter(99), 2);
        QCOMPARE(firesAfter(1), 3);
        QCOMPARE(firesAfter(1000), 3);
    }

    void noHandlerRunsAfterCancel() {
        const auto timer = makeTimer(1, 1);
        timer->resume();
        QCOMPARE(firesAfter(1), 1);
        QVERIFY(!timer->isCancelled());

        // A fire already handed to a busy queue is dropped when cancel comes first.
        std::atomic<bool> gateOpen{false};
        queue_->async([&] {
            while (!gateOpen.load()) {
                std::this_thread::yield();
            }
        });
        clock_->advance(1);
        timer->cancel();
        gateOpen = true;
        QCOMPARE(firesAfter(0), 1);
        QVERIFY(timer->isCancelled());
        QCOMPARE(clock_->scheduledCount(), std::size_t(0));
        QCOMPARE(firesAfter(100), 1);
        timer->resume();
        timer->setTimer(1, 1, 0);
        QCOMPARE(firesAfter(100), 1);

        // A handler may cancel its own timer; it never runs again.
        const auto selfCancelling = TimerSource::create(queue_);
        selfCancelling->setTimer(1, 1, 0);
        selfCancelling->setEventHandler([this, weak = std::weak_ptr<TimerSource>(selfCancelling)] {
            fires_.fetch_add(1);
            weak.lock()->cancel();
        });
        selfCancelling->resume();
        QCOMPARE(firesAfter(10), 2);

        // Dropping the last reference stops the timer too.
        auto dropped = makeTimer(1, 1);
        dropped->resume();
        dropped.reset();
        QCOMPARE(clock_->scheduledCount(), std::size_t(0));
        QCOMPARE(firesAfter(10), 2);
    }
};

QOR_TEST_MAIN(TimerSourceTest)
#include "TimerSource_test.moc"
