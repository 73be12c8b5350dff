/*
 * Lets a test on the main thread wait for asynchronous work while its event loop keeps running.
 * The polling loop in waitUntil is the base: draining the main queue and waiting for a callback's
 * release each reduce to a condition passed to it.
 */
#include "tests/support/Waits.h"

#include "platform/dispatch/DispatchQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace qor::test {

bool waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns without pumping,
    // and one that comes true during the last pump still counts even if the limit has just passed.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            QTest::qFail(
                qPrintable(QStringLiteral("timed out after %1 ms waiting for: %2").arg(timeoutMs).arg(what)),
                __FILE__, __LINE__);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

void pumpEvents(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // A time of 0 pumps nothing, as 0 < 0 fails at once.
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
}

bool drainMainQueue(int timeoutMs) {
    // Shared with the marker, which may still be queued when a timed-out wait returns.
    auto markerRan = std::make_shared<bool>(false);
    qor::mainQueue()->async([markerRan] { *markerRan = true; });
    return waitUntil([markerRan] { return *markerRan; }, QStringLiteral("the main queue to drain"),
                     timeoutMs);
}

// Members are initialised in declaration order, so token_ already holds its object when watched_
// is made from it.
CallbackWatch::CallbackWatch() : token_(std::make_shared<int>(0)), watched_(token_) {}

std::shared_ptr<const void> CallbackWatch::takeToken() {
    // Moving leaves token_ empty, so a second call returns null. If the token is never taken, the
    // watch itself keeps it alive and waitUntilReleased can only time out.
    return std::move(token_);
}

bool CallbackWatch::waitUntilReleased(const QString& what, int timeoutMs) const {
    return waitUntil([this] { return watched_.expired(); }, what, timeoutMs);
}

} // namespace qor::test
