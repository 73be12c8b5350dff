#pragma once

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueChecks.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace qor {

// The generation discipline every engine pipeline follows. Starting a job takes a new
// generation; cancelling or starting again moves the counter on, and a job whose generation
// is stale stops at its next test and neither stores nor delivers its result.
//
// LockedGeneration keeps its counter under the engine's recursive instance lock;
// AtomicGeneration (the duplicate scan's) uses one sequentially consistent atomic instead.
class LockedGeneration {
public:
    explicit LockedGeneration(std::recursive_mutex& lock) : lock_(lock) {}

    // Adds 1 and reads the new value back in the same hold: the job's generation.
    quint64 start() {
        std::lock_guard guard(lock_);
        return ++value_;
    }
    void cancel() {
        std::lock_guard guard(lock_);
        ++value_;
    }
    bool isCancelled(quint64 generation) const {
        std::lock_guard guard(lock_);
        return value_ != generation;
    }
    // The generation a job started now without moving the counter would have.
    quint64 current() const {
        std::lock_guard guard(lock_);
        return value_;
    }

private:
    std::recursive_mutex& lock_;
    quint64 value_ = 0;
};

class AtomicGeneration {
public:
    quint64 start() { return value_.fetch_add(1, std::memory_order_seq_cst) + 1; }
    void cancel() { value_.fetch_add(1, std::memory_order_seq_cst); }
    bool isCancelled(quint64 generation) const {
        return value_.load(std::memory_order_seq_cst) != generation;
    }

private:
    std::atomic<quint64> value_{0};
};

// One cached value of a pipeline, read and replaced under the engine's instance lock.
template <typename Value> class LockedCache {
public:
    explicit LockedCache(std::recursive_mutex& lock) : lock_(lock) {}

    std::optional<Value> get() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    void set(Value value) {
        std::lock_guard guard(lock_);
        value_ = std::move(value);
    }
    void clear() {
        std::lock_guard guard(lock_);
        value_.reset();
    }

private:
    std::recursive_mutex& lock_;
    std::optional<Value> value_;
};

// Hands a result to the queue, where it reaches the completion only when the job's generation
// is still current at that moment (the last test of every delivery). An empty completion is
// never called. The weekly activity data is delivered this way on the reporter queue.
template <typename Generation, typename Value>
void deliverOnQueue(const DispatchQueuePtr& queue, const Generation& generation, quint64 job,
                    std::function<void(const Value&)> completion, Value value) {
    if (!completion) {
        return;
    }
    queue->async([queue, &generation, job, completion = std::move(completion), value = std::move(value)] {
        QOR_CHECK_ON_QUEUE(queue);
        if (!generation.isCancelled(job)) {
            completion(value);
        }
    });
}

// Hands a value to the queue without any test: cache hits and the first snapshot that a start
// hands out at once.
template <typename Value>
void deliverOnQueueUnchecked(const DispatchQueuePtr& queue, std::function<void(const Value&)> completion,
                             Value value) {
    if (!completion) {
        return;
    }
    queue->async([queue, completion = std::move(completion), value = std::move(value)] {
        QOR_CHECK_ON_QUEUE(queue);
        completion(value);
    });
}

// The same two deliveries on the main queue, where every pipeline but the weekly activity data
// delivers.
template <typename Generation, typename Value>
void deliverOnMainQueue(const Generation& generation, quint64 job,
                        std::function<void(const Value&)> completion, Value value) {
    deliverOnQueue<Generation, Value>(mainQueue(), generation, job, std::move(completion), std::move(value));
}

template <typename Value>
void deliverOnMainQueueUnchecked(std::function<void(const Value&)> completion, Value value) {
    deliverOnQueueUnchecked<Value>(mainQueue(), std::move(completion), std::move(value));
}

} // namespace qor
