#pragma once

#include "platform/environment/Clock.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace qor::test {

// A clock whose time moves only when a test says so. Wall time starts at the given instant,
// monotonic time at 0. Install it with qor::Environment::setClockForTesting(clock).
class ManualClock final : public qor::Clock {
public:
    explicit ManualClock(const QDateTime& start = QDateTime(QDate(2024, 1, 15), QTime(9, 0), Qt::UTC));

    QDateTime now() const override;
    std::int64_t monotonicNanos() const override;
    // Advances the clock by that amount instead of blocking.
    void sleepFor(double seconds) override;
    // The callback fires during the advance() that reaches the deadline; one whose deadline has
    // already passed fires at the next advance(), even advance(0).
    std::uint64_t schedule(std::int64_t deadlineNanos, std::function<void()> fire) override;
    void cancel(std::uint64_t id) override;

    // Moves wall and monotonic time forward and runs, on the calling thread and in deadline
    // order, every callback that falls due, with the clock standing at its deadline while it
    // runs. Callbacks scheduled meanwhile that fall inside the span fire in the same call.
    void advance(double seconds);
    // Sets the wall time only.
    void setNow(const QDateTime& now);
    // Callbacks waiting to fire (lets a test wait until another thread has scheduled one).
    std::size_t scheduledCount() const;

private:
    void moveToLocked(std::int64_t monotonic);

    mutable std::mutex mutex_;
    std::int64_t wallNanos_ = 0; // since 1970-01-01 UTC
    std::int64_t monotonicNanos_ = 0;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> pending_;
    std::uint64_t nextId_ = 0;
};

} // namespace qor::test
