#pragma once

#include "platform/foundation/QORError.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qor {

// Stand-in for security-scoped bookmarks: a remembered path plus the identity of the item it
// named, so a later resolve can tell whether that item was replaced. Any thread.
class Bookmarks {
public:
    // Stores the standardised path and the file's identity (device, inode) in a small property
    // list (binary). Empty data and an error (domain "NSCocoaErrorDomain", code 260) when missing.
    static QByteArray create(const QString& path, QORError* error = nullptr);
    struct Resolved {
        QString path;
        bool isStale = false;
    };
    // nullopt when the data is not a bookmark or the item is gone. Stale when the item at the
    // stored path now has another identity (it was replaced).
    static std::optional<Resolved> resolve(const QByteArray& data);
    static bool startAccessingSecurityScopedResource(const QString& path); // always true here
    static void stopAccessingSecurityScopedResource(const QString& path);
};

} // namespace qor
