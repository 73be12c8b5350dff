#include "platform/dispatch/TimerSource.h"

#include "platform/dispatch/DispatchInternal.h"
#include "platform/environment/Environment.h"

#include <algorithm>
#include <limits>

namespace qor {

std::shared_ptr<TimerSource> TimerSource::create(DispatchQueuePtr queue) {
    return std::shared_ptr<TimerSource>(new TimerSource(std::move(queue)));
}

TimerSource::TimerSource(DispatchQueuePtr queue) : queue_(std::move(queue)) {}

TimerSource::~TimerSource() {
    // May run on the clock's thread or on the queue, inside a fire that held the last
    // reference; neither holds a lock of ours then.
    unscheduleLocked();
}

void TimerSource::setTimer(double startSeconds, double intervalSeconds, double leewaySeconds) {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
        return;
    }
    unscheduleLocked();
    clock_ = Environment::clock();
    firstDeadline_ = dispatch_detail::deadlineAfter(*clock_, startSeconds);
    intervalNanos_ = dispatch_detail::toNanos(intervalSeconds);
    leewayNanos_ = dispatch_detail::toNanos(leewaySeconds);
    timerSet_ = true;
    if (resumed_) {
        scheduleLocked(firstDeadline_);
    }
}

void TimerSource::setEventHandler(std::function<void()> handler) {
    std::function<void()> previous;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        previous = std::exchange(handler_, std::move(handler));
    }
}

void TimerSource::resume() {
    std::lock_guard lock(mutex_);
    if (cancelled_ || resumed_) {
        return;
    }
    resumed_ = true;
    if (timerSet_) {
        scheduleLocked(firstDeadline_);
    }
}

void TimerSource::cancel() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        unscheduleLocked();
        // Released unlocked and last: it may hold the last reference to this source.
        handler = std::move(handler_);
        handler_ = nullptr;
    }
}

bool TimerSource::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void TimerSource::scheduleLocked(std::int64_t deadline) {
    const std::uint64_t generation = ++generation_;
    scheduled_ = true;
    scheduledId_ = clock_->schedule(deadline, [weak = weak_from_this(), generation, deadline] {
        if (const auto self = weak.lock()) {
            self->fire(generation, deadline);
        }
    });
}

void TimerSource::unscheduleLocked() {
    ++generation_;
    if (scheduled_) {
        scheduled_ = false;
        clock_->cancel(scheduledId_);
    }
}

// Runs on the clock's thread: hands the handler to the queue and schedules the next fire.
void TimerSource::fire(std::uint64_t generation, std::int64_t deadline) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || generation != generation_) {
            return;
        }
        scheduled_ = false;
        if (intervalNanos_ > 0) {
            // The first deadline of the schedule that lies ahead; missed ones are skipped.
            const std::int64_t now = clock_->monotonicNanos();
            const std::int64_t missed = now > deadline ? (now - deadline) / intervalNanos_ : 0;
            const std::int64_t steps = missed + 1;
            const std::int64_t room =
                std::numeric_limits<std::int64_t>::max() - std::max<std::int64_t>(deadline, 0);
            if (steps <= room / intervalNanos_) {
                scheduleLocked(deadline + steps * intervalNanos_);
            }
        }
    }
    if (!queue_) {
        return;
    }
    queue_->async([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->runHandler();
        }
    });
}

// Runs on the queue.
void TimerSource::runHandler() {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        handler = handler_;
    }
    if (handler) {
        handler();
    }
}

} // namespace qor
