#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace qor {

// Reads the XML property-list format into the QVariant tree PropertyList describes, with
// QXmlStreamReader (no external entities, bounded entity expansion). The document must hold
// exactly one value, inside <plist> or on its own; any unknown element, stray text, malformed
// number, date or base64 makes the whole read fail. Any thread.
class PlistXmlReader {
public:
    static std::optional<QVariant> read(const QByteArray& data);
};

} // namespace qor
