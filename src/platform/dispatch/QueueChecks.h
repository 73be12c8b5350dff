#pragma once

#include "platform/dispatch/DispatchQueue.h"

#include <QtGlobal>

// Thread rules that check themselves. An operation that must run inside a job of a given queue
// says so with QOR_CHECK_ON_QUEUE(queue) (queue: a DispatchQueuePtr); one that must run on the
// main thread, the main queue's, with QOR_CHECK_ON_MAIN_QUEUE(); one that has two callers on two
// queues, with QOR_CHECK_ON_EITHER_QUEUE(first, second). Where QOR_QUEUE_CHECKS is
// defined (CMake defines it in Debug builds and in the sanitizer build, whatever NDEBUG says) a
// broken rule prints the operation, the queue it belongs to and the thread it ran on, and aborts.
// Elsewhere both evaluate nothing.

namespace qor::queue_checks {

// Returns when the caller runs inside a job of queue (for the main queue: on the main thread).
// Otherwise writes operation, the queue's label, the calling thread's name and file:line to
// stderr and aborts the process; a null queue counts as broken. Any thread.
void requireCurrent(const DispatchQueuePtr& queue, const char* operation, const char* file, int line);

// As requireCurrent, for an operation that may run inside a job of either queue; a broken rule
// names both. Any thread.
void requireCurrentEither(const DispatchQueuePtr& first, const DispatchQueuePtr& second,
                          const char* operation, const char* file, int line);

} // namespace qor::queue_checks

#if defined(QOR_QUEUE_CHECKS)
#define QOR_CHECK_ON_QUEUE(queue)                                                                            \
    ::qor::queue_checks::requireCurrent((queue), Q_FUNC_INFO, __FILE__, __LINE__)
#define QOR_CHECK_ON_MAIN_QUEUE()                                                                            \
    ::qor::queue_checks::requireCurrent(::qor::mainQueue(), Q_FUNC_INFO, __FILE__, __LINE__)
#define QOR_CHECK_ON_EITHER_QUEUE(first, second)                                                             \
    ::qor::queue_checks::requireCurrentEither((first), (second), Q_FUNC_INFO, __FILE__, __LINE__)
#else
// The queue expression is still compiled (not evaluated), so release builds type-check it too.
#define QOR_CHECK_ON_QUEUE(queue) static_cast<void>(sizeof((queue)))
#define QOR_CHECK_ON_MAIN_QUEUE() static_cast<void>(0)
#define QOR_CHECK_ON_EITHER_QUEUE(first, second) static_cast<void>(sizeof((first)) + sizeof((second)))
#endif
