/*
 * Collects a file's origin from two extended attributes, looked up independently, so one can fill
 * its field while the other is absent.
 */
#include "platform/files/Quarantine.h"

#include "platform/files/ExtendedAttributes.h"

#include <QByteArrayList>

namespace qor::files {

QuarantineProperties quarantinePropertiesOf(const QString& path) {
    QuarantineProperties properties;
    if (const auto value = extendedAttribute(path, QStringLiteral("com.apple.quarantine"))) {
        const QByteArrayList fields = value->split(';');
        // "0;1;Agent;ID" gives "Agent"; with fewer than three fields the name stays empty.
        if (fields.size() >= 3) {
            properties.agentName = QString::fromUtf8(fields.at(2)).trimmed();
        }
    }
    if (const auto url = extendedAttribute(path, QStringLiteral("xdg.origin.url"))) {
        properties.dataURL = QString::fromUtf8(*url).trimmed();
    }
    return properties;
}

} // namespace qor::files
