/*
 * Keeps wall and monotonic time as nanosecond counts that advance() moves together, while setNow()
 * shifts the wall time alone. Scheduled callbacks wait in a map ordered by deadline, then by id,
 * so equal deadlines fire in the order they were scheduled. One mutex guards all of this state,
 * and callbacks run outside it.
 */
#include "tests/support/ManualClock.h"

#include <cmath>

namespace qor::test {

namespace {

constexpr std::int64_t kNanosPerMilli = 1000000;

// Zero and negative spans give 0, so time cannot be turned back through advance().
std::int64_t secondsToNanos(double seconds) {
    return seconds > 0 ? static_cast<std::int64_t>(std::llround(seconds * 1e9)) : 0;
}

} // namespace

ManualClock::ManualClock(const QDateTime& start) : wallNanos_(start.toMSecsSinceEpoch() * kNanosPerMilli) {}

QDateTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return QDateTime::fromMSecsSinceEpoch(wallNanos_ / kNanosPerMilli, Qt::UTC);
}

std::int64_t ManualClock::monotonicNanos() const {
    std::lock_guard lock(mutex_);
    return monotonicNanos_;
}

void ManualClock::sleepFor(double seconds) {
    advance(seconds);
}

std::uint64_t ManualClock::schedule(std::int64_t deadlineNanos, std::function<void()> fire) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = ++nextId_;
    pending_.emplace(std::make_pair(deadlineNanos, id), std::move(fire));
    return id;
}

void ManualClock::cancel(std::uint64_t id) {
    // Declared outside the locked block so that the callback, with whatever it captured, is
    // destroyed after the mutex is released.
    std::function<void()> dropped;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->first.second == id) {
                dropped = std::move(it->second);
                pending_.erase(it);
                break;
            }
        }
    }
}

void ManualClock::advance(double seconds) {
    std::int64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        target = monotonicNanos_ + secondsToNanos(seconds);
    }
    // The map is read afresh on each pass: in advance(5) from 0, a callback due at 2 s that
    // schedules another for 4 s sees both fire before the clock settles at 5 s.
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            const auto first = pending_.begin();
            if (first == pending_.end() || first->first.first > target) {
                moveToLocked(target);
                return;
            }
            moveToLocked(first->first.first);
            fire = std::move(first->second);
            pending_.erase(first);
        }
        // The mutex is not recursive, so a callback that calls now() or schedule() would deadlock
        // if it were still held.
        fire();
    }
}

void ManualClock::setNow(const QDateTime& now) {
    std::lock_guard lock(mutex_);
    wallNanos_ = now.toMSecsSinceEpoch() * kNanosPerMilli;
}

std::size_t ManualClock::scheduledCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

// Needs mutex_ held. An overdue deadline leaves both times where they are.
void ManualClock::moveToLocked(std::int64_t monotonic) {
    if (monotonic > monotonicNanos_) {
        wallNanos_ += monotonic - monotonicNanos_;
        monotonicNanos_ = monotonic;
    }
}

} // namespace qor::test
