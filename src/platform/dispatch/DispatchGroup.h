#pragma once

#include "platform/dispatch/DispatchQueue.h"

#include <functional>
#include <memory>

namespace qor {

// Counts outstanding work: enter() before a piece starts, leave() when it is done. Waiters and
// notifications fire when the count comes back to zero. Jobs started through async() keep the
// group's state alive by themselves; hold the group through std::shared_ptr when other code
// that calls leave() outlives the caller. Every member is safe from any thread.
class DispatchGroup {
public:
    DispatchGroup();
    ~DispatchGroup();
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    void enter();
    // Balances one enter(); a leave() without one is ignored with a warning.
    void leave();
    // enter(), then runs work on queue and leave()s after it.
    void async(const DispatchQueuePtr& queue, std::function<void()> work);
    // Blocks until every enter() so far has been left.
    void wait();
    // As wait(), for at most `seconds` on Environment::clock(); true when the group emptied.
    bool waitFor(double seconds);
    // Queues work on queue once the count is zero: at once if it is zero now, else when the
    // last leave() comes. Each notification runs once.
    void notify(const DispatchQueuePtr& queue, std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace qor
