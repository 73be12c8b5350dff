/*
 * Reads the boot instant and the boot identifier from two proc files through the shared host
 * readers. Nothing is kept between calls, so each one reads its file again.
 */
#include "platform/host/BootTime.h"

#include "platform/host/HostFiles.h"

#include <QTimeZone>

#include <limits>

namespace qor::host {

std::optional<QDateTime> bootTime() {
    const auto contents = detail::readHostFile(QStringLiteral("/proc/stat"));
    if (!contents) {
        return std::nullopt;
    }
    for (const QByteArray& line : contents->split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2 || fields.first() != "btime") {
            continue;
        }
        const auto seconds = detail::parseUnsigned(fields.at(1));
        // QDateTime counts signed 64-bit milliseconds, so the seconds must still fit after a
        // multiplication by 1000. Zero is treated as no reading.
        if (!seconds || *seconds == 0 ||
            *seconds > static_cast<quint64>(std::numeric_limits<qint64>::max() / 1000)) {
            return std::nullopt;
        }
        // The first well-formed btime line decides the result.
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*seconds), QTimeZone::utc());
    }
    return std::nullopt;
}

std::optional<QString> bootIdentifier() {
    const auto contents = detail::readHostFile(QStringLiteral("/proc/sys/kernel/random/boot_id"), 256);
    const QString identifier = contents ? QString::fromLatin1(contents->trimmed()) : QString();
    if (identifier.isEmpty()) {
        return std::nullopt;
    }
    return identifier;
}

} // namespace qor::host
