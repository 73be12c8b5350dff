/*
 * Turns delays into nanosecond deadlines, cuts queue labels to thread names and keeps a per-thread
 * tag for the queue whose job is running. Global pool workers set the tag around each job, and the
 * pool's isCurrent() compares it with its own core; serial queues compare thread ids instead.
 */
#include "platform/dispatch/DispatchInternal.h"

#include <cmath>
#include <limits>

#include <pthread.h>

namespace qor::dispatch_detail {

namespace {

constexpr std::int64_t kMaxNanos = std::numeric_limits<std::int64_t>::max();

thread_local const void* currentQueueTag = nullptr;

} // namespace

std::int64_t toNanos(double seconds) {
    // Negated so that NaN, which fails every comparison, also gives 0.
    if (!(seconds > 0)) {
        return 0;
    }
    const double nanos = seconds * 1e9;
    // As a double, kMaxNanos rounds up to 2^63, so >= keeps every value that llround could not fit
    // away from it.
    if (nanos >= static_cast<double>(kMaxNanos)) {
        return kMaxNanos;
    }
    return static_cast<std::int64_t>(std::llround(nanos));
}

std::int64_t deadlineAfter(const Clock& clock, double seconds) {
    const std::int64_t now = clock.monotonicNanos();
    const std::int64_t delay = toNanos(seconds);
    // Subtracting keeps the test itself from overflowing: with now 5 below the maximum, a delay of
    // 10 exceeds 5 and saturates.
    if (now > 0 && delay > kMaxNanos - now) {
        return kMaxNanos;
    }
    return now + delay;
}

QByteArray threadNameFor(const QString& label) {
    constexpr qsizetype kMaxBytes = 15;
    QByteArray name;
    for (const uint value : label.toUcs4()) {
        const char32_t codePoint = value;
        const QByteArray bytes = QString::fromUcs4(&codePoint, 1).toUtf8();
        // After 14 ASCII letters a two-byte character would make 16, so the name stops at 14
        // bytes.
        if (name.size() + bytes.size() > kMaxBytes) {
            break;
        }
        name += bytes;
    }
    return name;
}

void setCurrentThreadName(const QByteArray& name) {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name.constData());
#elif defined(__APPLE__)
    pthread_setname_np(name.constData());
#else
    (void)name;
#endif
}

QByteArray currentThreadName() {
#if defined(__linux__) || defined(__APPLE__)
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0) {
        return QByteArray(name);
    }
#endif
    return QByteArray();
}

// Keeping the earlier tag lets scopes nest on one thread.
CurrentQueueScope::CurrentQueueScope(const void* tag) : previous_(currentQueueTag) {
    currentQueueTag = tag;
}

CurrentQueueScope::~CurrentQueueScope() {
    currentQueueTag = previous_;
}

const void* CurrentQueueScope::current() {
    return currentQueueTag;
}

} // namespace qor::dispatch_detail
