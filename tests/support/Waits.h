#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qor::test {

// Pumps the event loop of the calling (main) thread until the condition holds. Fails the
// current test loudly, naming what was waited for, when it does not hold within the limit.
// Returns whether it held (use with QVERIFY).
bool waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs = 10000);

// Pumps the event loop for the given time (to show that something does NOT happen). Pair it with a
// barrier that proves the work that could have happened has run (drainMainQueue(), a sync on the
// queue, a CallbackWatch), so that the pump only covers what no barrier can see.
void pumpEvents(int milliseconds);

// Runs everything posted to the main queue before this call: posts a marker behind it and pumps
// the event loop until the marker has run. Main thread; fails the test loudly on time-out.
bool drainMainQueue(int timeoutMs = 10000);

// Tells when asynchronous code has let go of a callback, and so is done with the request behind
// it: the job that held the callback has ended and every delivery it posted has run or was
// dropped. Capture takeToken() in the callback (one watch per callback), hand the callback over,
// then waitUntilReleased(). The barrier for "nothing came of this job" when the job itself
// reports nothing. Main thread.
class CallbackWatch {
public:
    CallbackWatch();

    // The token to capture in the callback; the watch keeps no copy of its own.
    std::shared_ptr<const void> takeToken();
    // Pumps the event loop until every copy of the token is gone; fails the test loudly, naming
    // what was waited for, on time-out.
    bool waitUntilReleased(const QString& what, int timeoutMs = 10000) const;

private:
    std::shared_ptr<const void> token_;
    std::weak_ptr<const void> watched_;
};

} // namespace qor::test
