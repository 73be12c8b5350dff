#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <memory>

namespace qor {

// The time source of the whole program. Wall-clock instants, a monotonic reading for
// intervals and deadlines, sleeping, and one-shot callbacks at monotonic deadlines, which
// timer sources and every delay are built on. Tests install a manual clock whose time only
// moves when told to, so hours of timer fires can run at once.
class Clock {
public:
    virtual ~Clock() = default;

    // The current instant.
    virtual QDateTime now() const = 0;
    // Seconds since 1 January 2001 00:00:00 UTC, as a double.
    double absoluteTime() const;
    // Monotonic time in nanoseconds; only differences mean anything.
    virtual std::int64_t monotonicNanos() const = 0;
    // Blocks the calling thread for the given seconds of this clock's time.
    virtual void sleepFor(double seconds) = 0;
    // Calls fire once, on an unspecified thread, when the monotonic time reaches the
    // deadline. Returns an id for cancel(). The callback must be short: it is meant to hand
    // work to a queue.
    virtual std::uint64_t schedule(std::int64_t deadlineNanos, std::function<void()> fire) = 0;
    // Stops a scheduled callback from firing; a callback already running is not waited for.
    virtual void cancel(std::uint64_t id) = 0;
};

// The production clock: system time, steady clock, and a scheduler thread for deadlines.
std::shared_ptr<Clock> makeSystemClock();

} // namespace qor
