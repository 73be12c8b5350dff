#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace qor {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

// Delivers named notifications to the observers registered for them, synchronously on the
// posting thread. Safe from any thread.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // The handler runs synchronously on the posting thread for every post of `name`, for as long
    // as `context` lives; a destroyed context's handler is never called (QPointer + destroyed()).
    // A context destroyed on another thread while a post is running its handler is the caller's
    // race to avoid.
    void addObserver(const QString& name, QObject* context, std::function<void(const Notification&)> handler);
    // Drops every handler registered with this context; none of them runs afterwards, also not
    // later in a post that is under way.
    void removeObserver(QObject* context);
    // Handlers are called outside the internal lock, so they may post, add and remove observers.
    void post(const QString& name, const QVariantMap& userInfo = {});

    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    struct Observer;
    NotificationCenter() = default;

    QMutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
};

} // namespace qor
