#include "platform/dispatch/DispatchGroup.h"

#include "platform/dispatch/DispatchInternal.h"
#include "platform/environment/Environment.h"

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace qor {

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable emptied;
    long pending = 0;
    // Counts the moments the group emptied, so a waiter wakes even when new work entered
    // before it got to run again.
    std::uint64_t generation = 0;
    std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> notifications;

    void leave() {
        std::vector<std::pair<DispatchQueuePtr, std::function<void()>>> ready;
        {
            std::lock_guard lock(mutex);
            if (pending == 0) {
                qWarning("dispatch group: leave() without a matching enter()");
                return;
            }
            if (--pending == 0) {
                ++generation;
                ready.swap(notifications);
                // Notified while locked: a waiter may destroy the group as soon as it can lock.
                emptied.notify_all();
            }
        }
        for (auto& [queue, work] : ready) {
            queue->async(std::move(work));
        }
    }
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

DispatchGroup::~DispatchGroup() = default;

void DispatchGroup::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->pending;
}

void DispatchGroup::leave() {
    // Held locally: once the count reaches zero a waiter may destroy this object.
    const std::shared_ptr<State> state = state_;
    state->leave();
}

void DispatchGroup::async(const DispatchQueuePtr& queue, std::function<void()> work) {
    if (!queue || !work) {
        return;
    }
    enter();
    queue->async([state = state_, work = std::move(work)] {
        work();
        state->leave();
    });
}

void DispatchGroup::wait() {
    const std::shared_ptr<State> state = state_;
    std::unique_lock lock(state->mutex);
    const std::uint64_t generation = state->generation;
    state->emptied.wait(lock, [&] { return state->pending == 0 || state->generation != generation; });
}

bool DispatchGroup::waitFor(double seconds) {
    const std::shared_ptr<State> state = state_;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(state->mutex);
        if (state->pending == 0) {
            return true;
        }
        generation = state->generation;
    }
    const auto emptiedSince = [&] { return state->pending == 0 || state->generation != generation; };
    if (!(seconds > 0)) {
        std::lock_guard lock(state->mutex);
        return emptiedSince();
    }

    // The limit is a callback on the environment's clock, so a manual clock decides when it
    // runs out. `expired` is guarded by the state's mutex.
    const std::shared_ptr<Clock> clock = Environment::clock();
    auto expired = std::make_shared<bool>(false);
    const std::uint64_t limitId = clock->schedule(dispatch_detail::deadlineAfter(*clock, seconds),
                                                  [weak = std::weak_ptr<State>(state), expired] {
                                                      if (const auto locked = weak.lock()) {
                                                          std::lock_guard lock(locked->mutex);
                                                          *expired = true;
                                                          locked->emptied.notify_all();
                                                      }
                                                  });
    bool done = false;
    {
        std::unique_lock lock(state->mutex);
        state->emptied.wait(lock, [&] { return emptiedSince() || *expired; });
        done = emptiedSince();
    }
    clock->cancel(limitId);
    return done;
}

void DispatchGroup::notify(const DispatchQueuePtr& queue, std::function<void()> work) {
    if (!queue || !work) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (state_->pending > 0) {
            state_->notifications.emplace_back(queue, std::move(work));
            return;
        }
    }
    queue->async(std::move(work));
}

} // namespace qor
