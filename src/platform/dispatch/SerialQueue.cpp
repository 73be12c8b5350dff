#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/DispatchQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qor {

namespace {

// What the queue object and its thread share; the thread keeps it alive, so the object may
// go away (even from inside one of its own jobs) while the thread still drains.
struct SerialCore {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
};

// Runs on the queue's own thread: jobs in order until the queue is dropped and empty.
void runSerialQueue(const std::shared_ptr<SerialCore>& core, const QByteArray& threadName) {
    dispatch_detail::setCurrentThreadName(threadName);
    std::unique_lock lock(core->mutex);
    for (;;) {
        core->wake.wait(lock, [&] { return core->stopping || !core->jobs.empty(); });
        if (core->jobs.empty()) {
            return;
        }
        std::function<void()> job = std::move(core->jobs.front());
        core->jobs.pop_front();
        lock.unlock();
        job();
        // Destroyed unlocked: the job may hold the last reference to the queue.
        job = nullptr;
        lock.lock();
    }
}

class SerialQueue final : public DispatchQueue {
public:
    SerialQueue(const QString& label, DispatchQueuePtr target)
        : label_(label), target_(std::move(target)), core_(std::make_shared<SerialCore>()),
          thread_(
              [core = core_, name = dispatch_detail::threadNameFor(label)] { runSerialQueue(core, name); }),
          threadId_(thread_.get_id()) {}

    ~SerialQueue() override {
        {
            std::lock_guard lock(core_->mutex);
            core_->stopping = true;
        }
        core_->wake.notify_all();
        if (std::this_thread::get_id() == threadId_) {
            // Dropped by one of its own jobs: the thread finishes the rest and ends alone.
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    void async(std::function<void()> work) override {
        if (!work) {
            return;
        }
        {
            std::lock_guard lock(core_->mutex);
            core_->jobs.push_back(std::move(work));
        }
        core_->wake.notify_one();
    }

    QString label() const override { return label_; }

    bool isCurrent() const override { return std::this_thread::get_id() == threadId_; }

private:
    const QString label_;
    const DispatchQueuePtr target_;
    const std::shared_ptr<SerialCore> core_;
    std::thread thread_;
    const std::thread::id threadId_;
};

} // namespace

DispatchQueuePtr makeSerialQueue(const QString& label, DispatchQueuePtr target) {
    if (!target) {
        target = globalQueue(QualityOfService::Utility);
    }
    return std::make_shared<SerialQueue>(label, std::move(target));
}

} // namespace qor
