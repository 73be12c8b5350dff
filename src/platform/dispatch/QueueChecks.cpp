/*
 * Aborts the process when an operation runs off its required queue. Both checks ask the queue's
 * isCurrent() and, if it says no, pass the quoted labels to fail(), which reports the calling
 * thread and the source position.
 */
#include "platform/dispatch/QueueChecks.h"

#include "platform/dispatch/DispatchInternal.h"

#include <cstdio>
#include <cstdlib>

namespace qor::queue_checks {

namespace {

bool isCurrent(const DispatchQueuePtr& queue) {
    return queue && queue->isCurrent();
}

QByteArray labelOf(const DispatchQueuePtr& queue) {
    return queue ? queue->label().toUtf8() : QByteArrayLiteral("(no queue)");
}

[[noreturn]] void fail(const QByteArray& queues, const char* operation, const char* file, int line) {
    const QByteArray thread = dispatch_detail::currentThreadName();
    std::fprintf(stderr, "queue check failed: %s must run on queue %s but ran on thread \"%s\" (%s:%d)\n",
                 operation, queues.constData(), thread.constData(), file, line);
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace

void requireCurrent(const DispatchQueuePtr& queue, const char* operation, const char* file, int line) {
    if (!isCurrent(queue)) {
        fail('"' + labelOf(queue) + '"', operation, file, line);
    }
}

void requireCurrentEither(const DispatchQueuePtr& first, const DispatchQueuePtr& second,
                          const char* operation, const char* file, int line) {
    // One null queue is tolerated as long as the caller runs on the other; two nulls always fail.
    if (!isCurrent(first) && !isCurrent(second)) {
        fail('"' + labelOf(first) + "\" or \"" + labelOf(second) + '"', operation, file, line);
    }
}

} // namespace qor::queue_checks
