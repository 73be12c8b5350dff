/*
 * Races eight threads into one DispatchOnce and checks that a single function runs, that a caller
 * returns only after that run has finished, and that a later call with a different function does
 * nothing.
 */
#include "platform/dispatch/DispatchOnce.h"
#include "tests/support/TestMain.h"

#include <atomic>
#include <thread>
#include <vector>

class DispatchOnceTest : public QObject {
    Q_OBJECT

private slots:
    void runsOnceAndEveryCallerSeesTheResult() {
        qor::DispatchOnce once;
        std::atomic<int> runs{0};
        std::atomic<bool> go{false};
        int value = 0; // written by the one run, read by every caller without further locking
        std::atomic<int> callersSeeingValue{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < 8; ++i) {
            callers.emplace_back([&] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                once([&] {
                    runs.fetch_add(1);
                    // Giving up the processor before the write widens the window in which a caller
                    // that did not wait for the run would read 0.
                    std::this_thread::yield();
                    value = 42;
                });
                if (value == 42) {
                    callersSeeingValue.fetch_add(1);
                }
            });
        }
        // Opened after all eight threads exist, so their calls overlap.
        go = true;
        for (auto& caller : callers) {
            caller.join();
        }
        QCOMPARE(runs.load(), 1);
        QCOMPARE(callersSeeingValue.load(), 8);
        once([&] { runs.fetch_add(1); });
        QCOMPARE(runs.load(), 1);
    }
};

QOR_TEST_MAIN(DispatchOnceTest)
#include "DispatchOnce_test.moc"
