#pragma once

#include "platform/dispatch/DispatchQueue.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qor {

// Jobs that run side by side on other queues while the calling queue waits for them, looking at
// their progress every 20 ms (the duplicate scan's walks and digests, the folder sizes' walks).
// Shared by the waiter and the jobs, so a waiter that gives up (a cancelled scan) leaves the jobs
// finishing into live memory.
class WorkerWait {
public:
    // Queues job(worker) once for each worker 0..count-1 on queueFor(worker), unless the
    // job is cancelled before, and waits on the calling thread until all queued jobs ended.
    // whileWaiting runs on the calling thread every 20 ms while jobs run. Returns
    // false as soon as cancelled() is true.
    static bool runSideBySide(int count, const std::function<DispatchQueuePtr(int worker)>& queueFor,
                              const std::function<void(int worker)>& job,
                              const std::function<bool()>& cancelled,
                              const std::function<void()>& whileWaiting = {}) {
        auto wait = std::make_shared<WorkerWait>();
        for (int worker = 0; worker < count && !cancelled(); ++worker) {
            wait->jobStarted();
            queueFor(worker)->async([wait, job, worker] {
                job(worker);
                wait->jobFinished();
            });
        }
        return wait->waitForJobs(cancelled, whileWaiting);
    }

private:
    void jobStarted() {
        std::lock_guard guard(mutex_);
        ++pending_;
    }
    void jobFinished() {
        std::lock_guard guard(mutex_);
        --pending_;
        changed_.notify_all();
    }
    bool waitForJobs(const std::function<bool()>& cancelled, const std::function<void()>& whileWaiting) {
        std::unique_lock lock(mutex_);
        while (pending_ > 0) {
            changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return pending_ == 0; });
            if (cancelled()) {
                return false;
            }
            if (pending_ > 0 && whileWaiting) {
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
        return !cancelled();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int pending_ = 0;
};

} // namespace qor
