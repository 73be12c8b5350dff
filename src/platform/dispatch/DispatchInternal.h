#pragma once

#include "platform/environment/Clock.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Helpers shared by the dispatch services; not for use outside src/platform/dispatch/.
namespace qor::dispatch_detail {

// The monotonic deadline `seconds` from now on clock (now for seconds <= 0 or NaN; saturates
// instead of overflowing for huge delays).
std::int64_t deadlineAfter(const Clock& clock, double seconds);
// Seconds as nanoseconds, 0 for values <= 0 or NaN, saturated at the largest value.
std::int64_t toNanos(double seconds);

// The label as a thread name: its UTF-8 form cut to at most 15 bytes, never inside a
// character.
QByteArray threadNameFor(const QString& label);
// Names the calling thread (best effort).
void setCurrentThreadName(const QByteArray& name);
// The calling thread's name (empty where the system cannot tell).
QByteArray currentThreadName();

// Marks the calling thread as running a job of the queue identified by tag, for isCurrent().
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const void* tag);
    ~CurrentQueueScope();
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;

    static const void* current();

private:
    const void* previous_;
};

} // namespace qor::dispatch_detail
