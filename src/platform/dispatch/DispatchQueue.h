#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qor {

enum class QualityOfService { Utility, UserInitiated };

// A place to run work: a serial queue (one thread, jobs in the order they were queued), a
// global pool, or the main thread's event loop. Every member is safe from any thread.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;

    // Queues work and returns at once. Serial queues run jobs one at a time, first in first
    // out. An empty function is ignored.
    virtual void async(std::function<void()> work) = 0;
    // Runs work on the queue and returns when it has finished. Called from a job of this very
    // queue (or from the main thread for the main queue), it runs work in place instead of
    // waiting for itself.
    void sync(std::function<void()> work);
    virtual QString label() const = 0;
    // Whether the caller runs inside a job of this queue (for the main queue: on the main
    // thread).
    virtual bool isCurrent() const = 0;
};

using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

// A serial queue on a thread of its own. The thread is named after the label cut to 15
// bytes (the most a Linux thread name holds); label() keeps the whole label. `target` is
// recorded only (default: the global utility queue). Dropping the last reference lets the
// queued jobs finish, then ends the thread.
DispatchQueuePtr makeSerialQueue(const QString& label, DispatchQueuePtr target = {});

// One pool of threads per quality of service, alive for the whole process. A job queued while
// no worker is idle starts a new worker (up to 64), so jobs that block never starve the ones
// queued behind them; workers that stay idle for a while exit.
DispatchQueuePtr globalQueue(QualityOfService qos);

// Posts to the thread of QCoreApplication::instance() through its event loop, in order.
// Without an application object the work is dropped with a warning.
DispatchQueuePtr mainQueue();

// Queues work on queue once `seconds` have passed on qor::Environment::clock() (at once when
// seconds <= 0).
void dispatchAfter(double seconds, DispatchQueuePtr queue, std::function<void()> work);

} // namespace qor
