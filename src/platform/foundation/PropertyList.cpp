/*
 * Converts between QVariant trees and property-list bytes, and wraps both directions for files.
 * Reading picks one of two readers by the leading bytes. Writing first builds a complete libplist
 * node tree through makeNode(), which recurses through the dictionary and array builders, and only
 * then lets the library produce bytes. One value that cannot be represented yields a null node,
 * which travels up and makes the whole result empty. The functions keep no state between calls.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/files/FileErrors.h"
#include "platform/files/FileContents.h"
#include "platform/foundation/PlistBinaryReader.h"
#include "platform/foundation/PlistXmlReader.h"

#include <QDateTime>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

namespace qor {

namespace {

// Property lists read from disk are small; a longer file is refused rather than read in part.
constexpr qint64 kMaxFileSize = files::kDefaultReadLimit;
// Milliseconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr qint64 kEpochOffsetMs = qint64(978307200) * 1000;

// Frees a whole tree: plist_free() also frees the children attached to a node. A node must
// therefore have one owner, either a Node or the container it was added to.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Declared early because it and the container builders call each other. A null result means that
// the value, or something nested in it, has no form in the format, and callers must pass the
// failure on.
Node makeNode(const QVariant& value, PlistFormat format);

// Whether a string can be stored: libplist takes C strings, so NUL would cut it short, and
// XML 1.0 has no form for most control characters.
bool storable(const QString& text, PlistFormat format) {
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == 0) {
            return false;
        }
        // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0
        // allows. A string holding U+0001 is thus refused for XML but accepted for binary.
        if (format == PlistFormat::Xml && ((unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') ||
                                           unit == 0xFFFE || unit == 0xFFFF)) {
            return false;
        }
    }
    return true;
}

// libplist 2.2 makes every integer node signed; an unsigned value above INT64_MAX only keeps
// its meaning in a node read from text.
Node makeLargeUnsignedNode(quint64 value) {
    const QByteArray xml = "<plist><integer>" + QByteArray::number(value) + "</integer></plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &node);
    // Takes ownership before the checks, so the early return frees the node too.
    Node result(node);
    uint64_t stored = 0;
    if (!node || plist_get_node_type(node) != PLIST_UINT) {
        return nullptr;
    }
    plist_get_uint_val(node, &stored);
    // Reads the number back, so a value the library did not keep exactly is reported as a failure
    // instead of being stored changed.
    return stored == value ? std::move(result) : nullptr;
}

// Seconds and microseconds since 2001 with the same sign, which is how libplist's writers
// combine them. XML holds whole seconds only.
Node makeDateNode(const QDateTime& date, PlistFormat format) {
    if (!date.isValid()) {
        return nullptr;
    }
    const qint64 msecs = date.toMSecsSinceEpoch() - kEpochOffsetMs;
    // C++ division truncates towards zero and the remainder takes the sign of the dividend, which
    // gives the matching signs: -1500 ms becomes -1 s and -500000 µs. For XML the same date is
    // moved down to -2 s.
    qint64 seconds = msecs / 1000;
    qint64 micros = (msecs % 1000) * 1000;
    if (format == PlistFormat::Xml) {
        if (micros < 0) {
            seconds -= 1; // the start of the second, also before 2001
        }
        micros = 0;
    }
    // Tested after the XML adjustment, which can lower the seconds by one and push a date just
    // past the 32-bit limit. Without the test the casts below would wrap to a different date.
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    return Node(plist_new_date(int32_t(seconds), int32_t(micros)));
}

// A template so that QVariantMap and QVariantHash share one loop. A hash has no defined order, so
// its entries may be written in a different order each time.
template <typename Map> Node makeDictNode(const Map& map, PlistFormat format) {
    Node dict(plist_new_dict());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!storable(it.key(), format)) {
            return nullptr;
        }
        Node item = makeNode(it.value(), format);
        if (!item) {
            return nullptr;
        }
        // The dictionary takes over the item, hence release(); keeping it in the Node as well
        // would free it twice. Before this point an early return frees both the item and
        // everything already in the dictionary.
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item.release());
    }
    return dict;
}

Node makeArrayNode(const QVariantList& list, PlistFormat format) {
    Node array(plist_new_array());
    for (const QVariant& element : list) {
        Node item = makeNode(element, format);
        if (!item) {
            return nullptr;
        }
        // Ownership passes to the array in the same way as for dictionary items.
        plist_array_append_item(array.get(), item.release());
    }
    return array;
}

// Chooses by the exact stored type and does not try conversions, so a type that could be turned
// into a string is still refused unless it is listed.
Node makeNode(const QVariant& value, PlistFormat format) {
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return makeDictNode(value.toMap(), format);
    case QMetaType::QVariantHash:
        return makeDictNode(value.toHash(), format);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return makeArrayNode(value.toList(), format);
    case QMetaType::QString: {
        const QString text = value.toString();
        if (!storable(text, format)) {
            return nullptr;
        }
        return Node(plist_new_string(text.toUtf8().constData()));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Node(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // The cast keeps the two's complement bits, so -1 is passed as 2^64 - 1 and, in a signed
        // integer node, means -1 again.
        return Node(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        // From 2^63 upwards the plain constructor would give a node that reads as negative, so
        // such numbers take the route through text.
        if (number > quint64(std::numeric_limits<qint64>::max())) {
            return makeLargeUnsignedNode(number);
        }
        return Node(plist_new_uint(number));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return Node(plist_new_real(value.toDouble()));
    case QMetaType::QDateTime:
        return makeDateNode(value.toDateTime(), format);
    // An invalid QVariant ends up here too, so an empty entry inside a list or map makes the whole
    // tree fail.
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QVariant> PropertyList::parse(const QByteArray& data) {
    // Only these six bytes decide; the version digits are left to the binary reader. Data that
    // starts this way is not tried as XML when the binary read fails.
    if (data.startsWith("bplist")) {
        return PlistBinaryReader::read(data);
    }
    return PlistXmlReader::read(data);
}

QByteArray PropertyList::serialize(const QVariant& value, PlistFormat format) {
    const Node node = makeNode(value, format);
    if (!node) {
        return {};
    }
    char* output = nullptr;
    uint32_t length = 0;
    if (format == PlistFormat::Xml) {
        plist_to_xml(node.get(), &output, &length);
    } else {
        plist_to_bin(node.get(), &output, &length);
    }
    // The pointer stays null when the library could not write the tree, which is reported like an
    // unsupported value.
    if (!output) {
        return {};
    }
    // Copies the bytes, because the buffer belongs to libplist and has to go back through the
    // release function of the same format.
    QByteArray result(output, qsizetype(length));
    if (format == PlistFormat::Xml) {
        plist_to_xml_free(output);
    } else {
        plist_to_bin_free(output);
    }
    return result;
}

std::optional<QVariant> PropertyList::readFile(const QString& path) {
    // One byte past the limit tells a file that is too long from one that just fits.
    const std::optional<QByteArray> data = files::readFile(path, {.maxBytes = kMaxFileSize + 1});
    if (!data || data->size() > kMaxFileSize) {
        return std::nullopt;
    }
    return parse(*data);
}

bool PropertyList::writeFile(const QString& path, const QVariant& value, PlistFormat format,
                             QORError* error) {
    const QByteArray data = serialize(value, format);
    // The value is serialised before the file is touched, so a value that cannot be stored leaves
    // the existing file as it was. A successful result has at least a header, so empty can only
    // mean failure.
    if (data.isEmpty()) {
        files::fillPosixError(error, EINVAL, path);
        return false;
    }
    return files::writeFileAtomically(path, data, error);
}

bool PropertyList::toBool(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toULongLong() != 0;
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    // QVariant's own conversion would make "NO" true, as it does for nearly any non-empty text.
    // Here only the two words and non-zero numbers count: " 2 " is true, "0.0" and "on" are false.
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && number != 0.0;
    }
    default:
        return false;
    }
}

} // namespace qor
