/*
 * Keeps a list of observers and calls those whose name matches a post, in the order they were
 * added. post() copies the matching shared pointers under the mutex and calls the handlers after
 * unlocking, so a handler can use the same object again without deadlock. Removal takes observers
 * off the list and clears their active flag, which a post already holding copies tests before each
 * call.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QMutexLocker>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace qor {

struct NotificationCenter::Observer {
    QString name;
    const QObject* key = nullptr; // compared only; the object may already be gone
    QPointer<QObject> context;
    std::function<void(const Notification&)> handler;
    QMetaObject::Connection destroyedConnection;
    // Atomic because post() reads it without holding the mutex.
    std::atomic<bool> active{true};
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter; // never destroyed
    return *center;
}

void NotificationCenter::addObserver(const QString& name, QObject* context,
                                     std::function<void(const Notification&)> handler) {
    if (!context || !handler) {
        return;
    }
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->key = context;
    observer->context = context;
    observer->handler = std::move(handler);
    // Runs on the thread that destroys the context, before its memory is released.
    observer->destroyedConnection =
        QObject::connect(context, &QObject::destroyed, [this, context] { removeObserver(context); });
    QMutexLocker locker(&mutex_);
    observers_.push_back(std::move(observer));
}

void NotificationCenter::removeObserver(QObject* context) {
    std::vector<std::shared_ptr<Observer>> removed;
    {
        QMutexLocker locker(&mutex_);
        // A stable partition keeps the remaining observers in calling order and leaves the removed
        // ones intact at the tail, ready to be moved out.
        auto split =
            std::stable_partition(observers_.begin(), observers_.end(),
                                  [context](const auto& observer) { return observer->key != context; });
        removed.assign(std::make_move_iterator(split), std::make_move_iterator(observers_.end()));
        observers_.erase(split, observers_.end());
        for (const auto& observer : removed) {
            observer->active.store(false);
        }
    }
    // Outside the lock: disconnecting and releasing the handlers may run arbitrary code.
    for (const auto& observer : removed) {
        QObject::disconnect(observer->destroyedConnection);
    }
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    // The shared pointers keep an observer and its handler alive during the call, even when the
    // handler removes its own context.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        QMutexLocker locker(&mutex_);
        for (const auto& observer : observers_) {
            if (observer->name == name) {
                matching.push_back(observer);
            }
        }
    }
    const Notification notification{name, userInfo};
    for (const auto& observer : matching) {
        // Tested right before each call: when A and B both match and A's handler removes B, B is
        // skipped.
        if (observer->active.load() && !observer->context.isNull()) {
            observer->handler(notification);
        }
    }
}

} // namespace qor
