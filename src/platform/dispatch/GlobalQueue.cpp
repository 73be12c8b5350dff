#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace qor {

namespace {

constexpr int kMaxWorkers = 64;
// Real time, not the environment's clock: how long an idle worker lingers is a matter of
// threads, not of the program's notion of time.
constexpr std::chrono::seconds kIdleExit{10};

struct PoolCore {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    int workers = 0; // alive
    int idle = 0;    // waiting for a job
};

// Runs on a worker thread: takes jobs until none has come for kIdleExit.
void runWorker(const std::shared_ptr<PoolCore>& core, const QByteArray& threadName) {
    dispatch_detail::setCurrentThreadName(threadName);
    std::unique_lock lock(core->mutex);
    for (;;) {
        if (core->jobs.empty()) {
            ++core->idle;
            const bool hasJob = core->wake.wait_for(lock, kIdleExit, [&] { return !core->jobs.empty(); });
            --core->idle;
            if (!hasJob) {
                --core->workers;
                return;
            }
        }
        std::function<void()> job = std::move(core->jobs.front());
        core->jobs.pop_front();
        lock.unlock();
        {
            const dispatch_detail::CurrentQueueScope scope(core.get());
            job();
            job = nullptr;
        }
        lock.lock();
    }
}

class GlobalQueue final : public DispatchQueue {
public:
    explicit GlobalQueue(const QString& label)
        : label_(label), threadName_(dispatch_detail::threadNameFor(label)) {}

    void async(std::function<void()> work) override {
        if (!work) {
            return;
        }
        bool spawn = false;
        {
            std::lock_guard lock(core_->mutex);
            core_->jobs.push_back(std::move(work));
            // Every queued job needs a worker of its own: one that is idle now, or a new one.
            if (static_cast<qsizetype>(core_->jobs.size()) > core_->idle && core_->workers < kMaxWorkers) {
                ++core_->workers;
                spawn = true;
            }
        }
        core_->wake.notify_one();
        if (spawn) {
            try {
                std::thread([core = core_, name = threadName_] { runWorker(core, name); }).detach();
            } catch (const std::system_error& error) {
                std::lock_guard lock(core_->mutex);
                --core_->workers;
                qWarning("global queue %s: cannot start a worker (%s)", qPrintable(label_), error.what());
            }
        }
    }

    QString label() const override { return label_; }

    bool isCurrent() const override { return dispatch_detail::CurrentQueueScope::current() == core_.get(); }

private:
    const QString label_;
    const QByteArray threadName_;
    const std::shared_ptr<PoolCore> core_ = std::make_shared<PoolCore>();
};

} // namespace

DispatchQueuePtr globalQueue(QualityOfService qos) {
    // Never destroyed: workers may still be running jobs while the process exits.
    static const auto* const utility =
        new DispatchQueuePtr(std::make_shared<GlobalQueue>(QStringLiteral("qor.global.utility")));
    static const auto* const userInitiated =
        new DispatchQueuePtr(std::make_shared<GlobalQueue>(QStringLiteral("qor.global.user-initiated")));
    return qos == QualityOfService::UserInitiated ? *userInitiated : *utility;
}

} // namespace qor
