#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace qor {

// Reads the binary property-list format ("bplist00") into the QVariant tree PropertyList
// describes. Every offset, count and reference is checked against the data before it is used;
// cycles, nesting deeper than a fixed limit, values with no QVariant form (null, fill) and
// non-string dictionary keys make the whole read fail. Any thread.
class PlistBinaryReader {
public:
    static std::optional<QVariant> read(const QByteArray& data);
};

} // namespace qor
