#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

namespace qor {

// Reads the binary property-list format ("bplist00") into the QVariant tree PropertyList
// describes. Every offset, count and reference is checked against the data before it is used;
// cycles, nesting deeper than a fixed limit, values with no QVariant form (null, fill) and
// non-string dictionary keys make the whole read fail. Any thread.
//
// A shared object decodes once, but the tree it gives holds it at every place that refers to
// it, so a few bytes of containers that refer to each other twice can stand for millions of
// objects. The read therefore counts the objects of the expanded tree (each shared object
// every time it is reached) and fails once they pass max(262,144, the data's length in
// bytes). A file whose containers are not shared stays within that bound whatever its size
// (it cannot hold more references than bytes), and so do shared keys and values.
class PlistBinaryReader {
public:
    static std::optional<QVariant> read(const QByteArray& data);
};

} // namespace qor
