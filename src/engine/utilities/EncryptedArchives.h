#pragma once

#include <QByteArray>
#include <QString>

struct QORError;

namespace qor {

// The internal steps of the password ZIP archives: one archive beside each item, never
// replacing anything. Stateless; runs on the manager's job queue.
class EncryptedArchives {
public:
    static bool createPasswordProtectedZipForPath(const QString& path, const QByteArray& password,
                                                  QORError* error);
    // A free name for a taken archive path: "<base>-1.<ext>", "<base>-2.<ext>", ... up to 999,
    // then "<base>-<random>.<ext>" untested.
    static QString uniquePathForPath(const QString& path);
};

} // namespace qor
