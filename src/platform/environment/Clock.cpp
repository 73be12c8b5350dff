/*
 * Implements the system clock, whose one-shot callbacks share a single thread. schedule() and
 * cancel() edit a map ordered by deadline under a mutex, while the thread waits for the earliest
 * entry, takes it out and calls it unlocked. Callbacks run one after another, so a slow one delays
 * those behind it.
 */
#include "platform/environment/Clock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace qor {

// Millisecond resolution: 978307201500 ms since 1970 gives 1.5.
double Clock::absoluteTime() const {
    // 978307200 seconds lie between 1970-01-01 and 2001-01-01 (UTC).
    return static_cast<double>(now().toMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() = default;
    ~SystemClock() override {
        {
            // Set under the mutex so that run() can't miss the wakeup between testing stopping_
            // and waiting. Entries still pending are dropped uncalled.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    std::int64_t monotonicNanos() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void sleepFor(double seconds) override {
        if (seconds > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }
    }

    std::uint64_t schedule(std::int64_t deadlineNanos, std::function<void()> fire) override {
        std::lock_guard lock(mutex_);
        // Ids rise from 1, so callbacks with equal deadlines have distinct keys and fire in the
        // order they were scheduled.
        const std::uint64_t id = ++nextId_;
        pending_.emplace(std::make_pair(deadlineNanos, id), std::move(fire));
        // The thread starts with the first callback; a clock used only for reading time has none.
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
        }
        // The new entry may be due before the one the thread is waiting for, so the wait must be
        // worked out again.
        wake_.notify_all();
        return id;
    }

    void cancel(std::uint64_t id) override {
        std::lock_guard lock(mutex_);
        // The map is ordered by deadline, so finding an id takes a scan; one that has already
        // fired matches nothing.
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->first.second == id) {
                pending_.erase(it);
                return;
            }
        }
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (pending_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = pending_.begin();
            const std::int64_t nowNanos = monotonicNanos();
            if (first->first.first > nowNanos) {
                // With a deadline of 500 and a reading of 200 this waits up to 300 ns. The entry
                // may be cancelled meanwhile, so the loop then starts over instead of using first.
                wake_.wait_for(lock, std::chrono::nanoseconds(first->first.first - nowNanos));
                continue;
            }
            auto fire = std::move(first->second);
            // Removed before unlocking, so the entry fires once, and the callback may itself call
            // schedule() or cancel() without deadlock.
            pending_.erase(first);
            lock.unlock();
            fire();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> pending_;
    std::uint64_t nextId_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

std::shared_ptr<Clock> makeSystemClock() {
    return std::make_shared<SystemClock>();
}

} // namespace qor
