/*
 * Answers signature checks by calling a replaceable checker kept in one mutex-guarded slot, or
 * with a default Check while the slot is empty.
 */
#include "platform/services/CodeSignature.h"

#include <QMutex>

namespace qor {

namespace {

struct CheckerSlot {
    QMutex mutex;
    CodeSignature::Checker checker;
};

CheckerSlot& checkerSlot() {
    static CheckerSlot* slot = new CheckerSlot; // never destroyed
    return *slot;
}

} // namespace

CodeSignature::Check CodeSignature::checkBundleAtPath(const QString& path) {
    Checker checker;
    {
        CheckerSlot& slot = checkerSlot();
        QMutexLocker locker(&slot.mutex);
        // Copied so that the lock is gone before the checker runs: it may be slow or set another
        // checker without blocking on this mutex.
        checker = slot.checker;
    }
    if (checker) {
        return checker(path);
    }
    // No signing service on this system: nothing validates.
    return Check{};
}

void CodeSignature::setCheckerForTesting(Checker checker) {
    CheckerSlot& slot = checkerSlot();
    QMutexLocker locker(&slot.mutex);
    slot.checker = std::move(checker);
}

} // namespace qor
