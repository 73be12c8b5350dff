#include "platform/dispatch/QueueChecks.h"

#include "platform/dispatch/DispatchInternal.h"

#include <cstdio>
#include <cstdlib>

namespace qor::queue_checks {

void requireCurrent(const DispatchQueuePtr& queue, const char* operation, const char* file, int line) {
    if (queue && queue->isCurrent()) {
        return;
    }
    const QByteArray label = queue ? queue->label().toUtf8() : QByteArrayLiteral("(no queue)");
    const QByteArray thread = dispatch_detail::currentThreadName();
    std::fprintf(stderr, "queue check failed: %s must run on queue \"%s\" but ran on thread \"%s\" (%s:%d)\n",
                 operation, label.constData(), thread.constData(), file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace qor::queue_checks
