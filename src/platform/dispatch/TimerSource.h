#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/environment/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace qor {

// A timer that runs its handler on a queue, timed on Environment::clock(). Each fire hands the
// handler to the queue and schedules the next one from the deadline it was due at, so fires do
// not drift; fires missed while the timer could not run (say, before resume()) collapse into one,
// and the schedule keeps its phase. Dropping the last reference stops the timer as cancel() does.
// Every member is safe from any thread.
class TimerSource : public std::enable_shared_from_this<TimerSource> {
public:
    // Each fire queues one handler call on queue (fires are not merged while the queue is busy).
    static std::shared_ptr<TimerSource> create(DispatchQueuePtr queue);
    ~TimerSource();
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    // First fire `startSeconds` after this call, then every `intervalSeconds` (<= 0: fire
    // once). Leeway is how late a fire may be; it is recorded only. Replaces an earlier
    // setting, also on a running timer.
    void setTimer(double startSeconds, double intervalSeconds, double leewaySeconds);
    // Runs on the queue at each fire; replaces the earlier handler.
    void setEventHandler(std::function<void()> handler);
    // Starts the timer; a new source is suspended until then. Further calls do nothing.
    void resume();
    // Stops the timer for good and releases the handler. No handler call starts after cancel
    // returns; one already running is not waited for (so a handler may cancel its own timer).
    void cancel();
    bool isCancelled() const;

private:
    explicit TimerSource(DispatchQueuePtr queue);
    void scheduleLocked(std::int64_t deadline);
    void unscheduleLocked();
    void fire(std::uint64_t generation, std::int64_t deadline);
    void runHandler();

    const DispatchQueuePtr queue_;
    mutable std::mutex mutex_;
    std::function<void()> handler_;
    std::shared_ptr<Clock> clock_; // the clock the timer was set on
    bool timerSet_ = false;
    std::int64_t firstDeadline_ = 0;
    std::int64_t intervalNanos_ = 0;
    std::int64_t leewayNanos_ = 0;
    bool resumed_ = false;
    bool cancelled_ = false;
    bool scheduled_ = false;
    std::uint64_t scheduledId_ = 0;
    // Changes whenever the schedule does, so that a fire already on its way is ignored.
    std::uint64_t generation_ = 0;
};

} // namespace qor
