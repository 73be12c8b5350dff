#pragma once

#include <QString>

#include <functional>

namespace qor::test {

// Pumps the event loop of the calling (main) thread until the condition holds. Fails the
// current test loudly, naming what was waited for, when it does not hold within the limit.
// Returns whether it held (use with QVERIFY).
bool waitUntil(const std::function<bool()>& condition, const QString& what, int timeoutMs = 10000);

// Pumps the event loop for the given time (to show that something does NOT happen).
void pumpEvents(int milliseconds);

} // namespace qor::test
