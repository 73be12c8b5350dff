/*
 * Builds the blocking sync() on each queue's own async() and isCurrent(), posts main-queue work to
 * the Qt event loop, and delays work through the environment's clock. A delayed job goes from the
 * clock's callback to its target queue, so the callback itself stays short.
 */
#include "platform/dispatch/DispatchQueue.h"

#include "platform/dispatch/DispatchInternal.h"
#include "platform/environment/Environment.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace qor {

void DispatchQueue::sync(std::function<void()> work) {
    if (!work) {
        return;
    }
    // On a serial queue, waiting here would deadlock: the new job could not start before the
    // current one ends.
    if (isCurrent()) {
        work();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    // Shared with the job, so the mutex outlives the job's final unlock even if the waiter has
    // already returned.
    auto done = std::make_shared<Done>();
    async([&work, done] {
        work();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->finished.notify_all();
    });
    std::unique_lock lock(done->mutex);
    // The predicate covers a job that finished before the wait began, as well as spurious wakeups.
    done->finished.wait(lock, [&] { return done->done; });
}

namespace {

class MainQueue final : public DispatchQueue {
public:
    void async(std::function<void()> work) override {
        if (!work) {
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            qWarning("main queue: no application object, work dropped");
            return;
        }
        // A queued connection posts even when the caller is on the main thread, so async() doesn't
        // run work in place.
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }

    QString label() const override { return QStringLiteral("qor.main"); }

    bool isCurrent() const override {
        const QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }
};

} // namespace

DispatchQueuePtr mainQueue() {
    // Never deleted, so the queue stays usable during static destruction.
    static const auto* const queue = new DispatchQueuePtr(std::make_shared<MainQueue>());
    return *queue;
}

void dispatchAfter(double seconds, DispatchQueuePtr queue, std::function<void()> work) {
    if (!queue || !work) {
        return;
    }
    if (!(seconds > 0)) {
        queue->async(std::move(work));
        return;
    }
    // Deadline and schedule must use the same clock, since monotonic readings of different clocks
    // don't compare.
    const std::shared_ptr<Clock> clock = Environment::clock();
    clock->schedule(
        dispatch_detail::deadlineAfter(*clock, seconds),
        [queue = std::move(queue), work = std::move(work)]() mutable { queue->async(std::move(work)); });
}

} // namespace qor
