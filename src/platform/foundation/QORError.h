#pragma once

#include <QString>
#include <QVariantMap>

// A failure reported to the caller: the error domain and code the platform uses for it, a
// sentence for people, and details (the path involved, an underlying error) in userInfo.
struct QORError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    QVariantMap userInfo;
};
