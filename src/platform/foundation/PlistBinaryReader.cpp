/*
 * Decodes a binary property list held in memory into a tree of QVariants. The trailer at the end
 * gives the field widths, the object count, the top object and the start of the offset table;
 * readTrailer() checks and stores them, and the later steps rely on them. object() then finds an
 * object's offset and decode() picks the reader for its marker byte, while containers call
 * object() again for their references. A failure at any level makes the whole read give nullopt.
 * Limits on depth, cycles and expanded size bound the work that nested or shared references can
 * cause.
 */
#include "platform/foundation/PlistBinaryReader.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace qor {

namespace {

constexpr quint64 kHeaderSize = 8;
constexpr quint64 kTrailerSize = 32;
// The top object has depth 0, so objects down to depth 512 are accepted. This bounds the recursion
// through object() and decode().
constexpr int kMaxDepth = 512;
// The fewest objects the expanded tree may hold; a longer file may expand to one object per
// byte (see PlistBinaryReader.h).
constexpr quint64 kMinExpandedObjectBudget = quint64(1) << 18;
// Seconds between 1970-01-01 and 2001-01-01, the epoch of property-list dates.
constexpr double kEpochOffset = 978307200.0;
// Dates further than this from 2001 (about 3000 years) are not accepted.
constexpr double kMaxDateSeconds = 1.0e11;

// Meant for one run over one buffer, since the states and the count of expanded objects are not
// reset. It points into the QByteArray without holding a reference, so the array must outlive it.
class Reader {
public:
    explicit Reader(const QByteArray& data)
        : bytes_(reinterpret_cast<const uchar*>(data.constData())), size_(quint64(data.size())) {}

    std::optional<QVariant> run() {
        if (!readTrailer()) {
            return std::nullopt;
        }
        // A file of 10 KiB may expand to the minimum of 262144 objects, one of 1 MiB to 1048576.
        budget_ = std::max(kMinExpandedObjectBudget, size_);
        return object(top_, 0);
    }

private:
    enum class State : uchar { InProgress, Done };
    // A decoded object and the number of objects its expanded tree holds (itself included).
    struct Decoded {
        QVariant value;
        quint64 expandedObjects = 0;
    };

    // Counts objects of the expanded tree; false once they pass the budget.
    bool spend(quint64 objects) {
        expanded_ += objects; // both are at most the budget here, so this cannot overflow
        return expanded_ <= budget_;
    }

    // Callers check the range first and pass a length of at most 8, so nothing is shifted out. The
    // bytes 0x01 0x2C give 300.
    quint64 bigEndian(quint64 position, quint64 length) const {
        quint64 value = 0;
        for (quint64 i = 0; i < length; ++i) {
            value = (value << 8) | bytes_[position + i];
        }
        return value;
    }

    // Whether [position, position + length) lies inside the object area.
    bool inObjects(quint64 position, quint64 length) const {
        // Comparing with the remaining space avoids position + length, which could wrap. With the
        // area ending at 100, position 96 admits length 4 but not 5.
        return position >= kHeaderSize && position <= objectsEnd_ && length <= objectsEnd_ - position;
    }

    bool readTrailer() {
        // Header, one byte and trailer make 41 bytes; a shorter file would make the subtraction
        // below wrap.
        if (size_ < kHeaderSize + 1 + kTrailerSize) {
            return false;
        }
        const quint64 trailer = size_ - kTrailerSize;
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        objectCount_ = bigEndian(trailer + 8, 8);
        top_ = bigEndian(trailer + 16, 8);
        const quint64 tableOffset = bigEndian(trailer + 24, 8);
        // Widths up to 8 fit bigEndian(), and excluding 0 keeps the later divisions by these
        // widths valid.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
            return false;
        }
        if (objectCount_ < 1 || top_ >= objectCount_) {
            return false;
        }
        // The table must leave at least one byte for objects after the header and may not start
        // inside the trailer.
        if (tableOffset <= kHeaderSize || tableOffset > trailer) {
            return false;
        }
        // Dividing avoids an overflow that a huge count could cause in a product. With 20 bytes of
        // table and 2-byte offsets, at most 10 objects pass. From here on, each index below
        // objectCount_ has its entry before the trailer, so object() reads the table without
        // another range check.
        if (objectCount_ > (trailer - tableOffset) / offsetSize_) {
            return false;
        }
        tableOffset_ = tableOffset;
        objectsEnd_ = tableOffset;
        return true;
    }

    std::optional<QVariant> object(quint64 index, int depth) {
        if (index >= objectCount_ || depth > kMaxDepth) {
            return std::nullopt;
        }
        const auto state = states_.constFind(index);
        if (state != states_.constEnd()) {
            if (*state == State::InProgress) {
                return std::nullopt; // a container that contains itself
            }
            const Decoded& decoded = *cache_.constFind(index);
            // A repeat costs as much as its full tree. If each array refers ten times to the one
            // below, starting from a string, the counts run 1, 11, 111 and so on, and the sixth
            // array passes 262144.
            if (!spend(decoded.expandedObjects)) {
                return std::nullopt;
            }
            return decoded.value;
        }
        const quint64 offset = bigEndian(tableOffset_ + index * offsetSize_, offsetSize_);
        if (!inObjects(offset, 1)) {
            return std::nullopt;
        }
        // Marked before decoding, so a reference back to this index from inside its own tree meets
        // the mark. A failure leaves the mark behind, which does not matter because the whole read
        // then fails.
        states_.insert(index, State::InProgress);
        // Whatever is spent from here to the cache insert belongs to this object's tree, so the
        // difference is the price of a later repeat. An array of three distinct strings gives 4.
        const quint64 expandedBefore = expanded_;
        std::optional<QVariant> value = decode(offset, depth);
        if (!value || !spend(1)) {
            return std::nullopt;
        }
        // Shared references decode once; QVariant's implicit sharing keeps repeats cheap, and
        // each repeat still counts its whole tree against the budget.
        states_.insert(index, State::Done);
        cache_.insert(index, Decoded{*value, expanded_ - expandedBefore});
        return value;
    }

    // The length that follows a marker: its low nibble, or an integer object after it when
    // the nibble is 0xF. Advances position past what it read.
    std::optional<quint64> length(quint64& position, uchar info) const {
        if (info != 0xF) {
            return info;
        }
        if (!inObjects(position, 1)) {
            return std::nullopt;
        }
        const uchar marker = bytes_[position];
        if ((marker >> 4) != 0x1 || (marker & 0xF) > 3) {
            return std::nullopt;
        }
        // The low nibble is a power of two: after a string marker 0x5F, the bytes 0x11 0x01 0x2C
        // mean a 2-byte length of 300, and position moves on by 3.
        const quint64 size = quint64(1) << (marker & 0xF);
        if (!inObjects(position + 1, size)) {
            return std::nullopt;
        }
        const quint64 value = bigEndian(position + 1, size);
        position += 1 + size;
        return value;
    }

    std::optional<QVariant> decodeInteger(quint64 position, uchar info) const {
        if (info <= 3) {
            const quint64 size = quint64(1) << info;
            if (!inObjects(position, size)) {
                return std::nullopt;
            }
            // 1, 2 and 4 bytes are unsigned, 8 bytes signed.
            return QVariant(qint64(bigEndian(position, size)));
        }
        // A 16-byte integer is accepted only when its value fits 64 bits: the high half is all
        // zeros, or all ones with the top bit of the low half set. So 2^63 comes back unsigned and
        // -1 signed; other values give nullopt.
        if (info == 4) {
            if (!inObjects(position, 16)) {
                return std::nullopt;
            }
            const quint64 high = bigEndian(position, 8);
            const quint64 low = bigEndian(position + 8, 8);
            constexpr quint64 signedMax = quint64(std::numeric_limits<qint64>::max());
            if (high == 0) {
                return low > signedMax ? QVariant(low) : QVariant(qint64(low));
            }
            if (high == std::numeric_limits<quint64>::max() && low > signedMax) {
                return QVariant(qint64(low));
            }
        }
        return std::nullopt;
    }

    std::optional<double> readDouble(quint64 position, uchar info) const {
        if (info == 2 && inObjects(position, 4)) {
            // The bits are reinterpreted, not converted: 0x3F800000 gives 1.0, where a numeric
            // conversion would give 1065353216.0.
            return double(std::bit_cast<float>(quint32(bigEndian(position, 4))));
        }
        if (info == 3 && inObjects(position, 8)) {
            return std::bit_cast<double>(bigEndian(position, 8));
        }
        return std::nullopt;
    }

    std::optional<QVariant> decodeDate(quint64 position, uchar info) const {
        if (info != 3) {
            return std::nullopt;
        }
        const std::optional<double> seconds = readDouble(position, info);
        // NaN, infinity and far dates must go before llround(), whose result is unspecified when
        // it does not fit. At the limit the product is about 1.0e14 milliseconds, well inside
        // qint64.
        if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > kMaxDateSeconds) {
            return std::nullopt;
        }
        // Stored seconds count from 2001, so 0 becomes 978307200000 ms, midnight UTC on
        // 2001-01-01.
        const auto msecs = qint64(std::llround((*seconds + kEpochOffset) * 1000.0));
        return QVariant(QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()));
    }

    // The count is in characters of one byte for type 0x5 and in UTF-16 units of two bytes
    // otherwise, so a surrogate pair counts as two.
    std::optional<QVariant> decodeString(quint64 position, uchar type, uchar info) const {
        const std::optional<quint64> count = length(position, info);
        if (!count) {
            return std::nullopt;
        }
        if (type == 0x5) {
            if (!inObjects(position, *count)) {
                return std::nullopt;
            }
            return QVariant(
                QString::fromLatin1(reinterpret_cast<const char*>(bytes_ + position), qsizetype(*count)));
        }
        // Dividing first keeps the doubled count from wrapping: with 9 bytes left, 4 units pass
        // and 5 do not. position is at most objectsEnd_ here, so the subtraction cannot wrap
        // either.
        if (*count > (objectsEnd_ - position) / 2 || !inObjects(position, *count * 2)) {
            return std::nullopt;
        }
        QString text(qsizetype(*count), Qt::Uninitialized);
        QChar* units = text.data();
        for (quint64 i = 0; i < *count; ++i) {
            // Building each unit from its bytes gives the same text on hosts of either byte order,
            // and the loop fills every unit left uninitialised above.
            units[i] = QChar(char16_t(bigEndian(position + 2 * i, 2)));
        }
        return QVariant(text);
    }

    // Reads `count` object references starting at position.
    std::optional<std::vector<quint64>> references(quint64 position, quint64 count) const {
        // Checked before reserve(), so the memory asked for depends on the bytes present and not
        // on the count the file claims.
        if (count > (objectsEnd_ - position) / refSize_ || !inObjects(position, count * refSize_)) {
            return std::nullopt;
        }
        std::vector<quint64> refs;
        refs.reserve(count);
        for (quint64 i = 0; i < count; ++i) {
            refs.push_back(bigEndian(position + i * refSize_, refSize_));
        }
        return refs;
    }

    std::optional<QVariant> decodeArray(quint64 position, uchar info, int depth) {
        const std::optional<quint64> count = length(position, info);
        if (!count) {
            return std::nullopt;
        }
        const std::optional<std::vector<quint64>> refs = references(position, *count);
        if (!refs) {
            return std::nullopt;
        }
        QVariantList list;
        list.reserve(qsizetype(refs->size()));
        for (quint64 ref : *refs) {
            // One item that cannot be decoded fails the array, so a caller does not get a
            // shortened list.
            std::optional<QVariant> item = object(ref, depth + 1);
            if (!item) {
                return std::nullopt;
            }
            list.append(std::move(*item));
        }
        return QVariant(list);
    }

    std::optional<QVariant> decodeDictionary(quint64 position, uchar info, int depth) {
        const std::optional<quint64> count = length(position, info);
        // Bounding the count by the object area keeps the doubling below from overflowing;
        // references() then makes the exact check.
        if (!count || *count > objectsEnd_) {
            return std::nullopt;
        }
        // All keys come first, then all values. With 3 entries, the key at reference 1 belongs to
        // the value at reference 4.
        const std::optional<std::vector<quint64>> refs = references(position, *count * 2);
        if (!refs) {
            return std::nullopt;
        }
        QVariantMap map;
        for (quint64 i = 0; i < *count; ++i) {
            const std::optional<QVariant> key = object((*refs)[i], depth + 1);
            if (!key || key->typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            std::optional<QVariant> item = object((*refs)[i + *count], depth + 1);
            if (!item) {
                return std::nullopt;
            }
            // When a key occurs twice the later value replaces the earlier one, and the map orders
            // entries by key, not by file position.
            map.insert(key->toString(), std::move(*item));
        }
        return QVariant(map);
    }

    // The high nibble of the marker selects the type and the low nibble gives a size or detail:
    // 0x53 is a string of three one-byte characters. object() has already checked that the marker
    // itself lies in the object area; each case checks its own payload.
    std::optional<QVariant> decode(quint64 offset, int depth) {
        const uchar marker = bytes_[offset];
        const uchar type = marker >> 4;
        const uchar info = marker & 0xF;
        const quint64 position = offset + 1;
        switch (type) {
        case 0x0:
            if (info == 0x8 || info == 0x9) {
                return QVariant(info == 0x9);
            }
            return std::nullopt; // null and fill have no QVariant form
        case 0x1:
            return decodeInteger(position, info);
        case 0x2: {
            const std::optional<double> real = readDouble(position, info);
            return real ? std::optional<QVariant>(QVariant(*real)) : std::nullopt;
        }
        case 0x3:
            return decodeDate(position, info);
        case 0x4: {
            // length() moves start past a separate length field, so the bytes are taken from start
            // and not from position.
            quint64 start = position;
            const std::optional<quint64> count = length(start, info);
            if (!count || !inObjects(start, *count)) {
                return std::nullopt;
            }
            return QVariant(QByteArray(reinterpret_cast<const char*>(bytes_ + start), qsizetype(*count)));
        }
        case 0x5:
        case 0x6:
            return decodeString(position, type, info);
        case 0x8: {
            // An unsigned number of 1 to 16 bytes. Beyond 8 bytes the leading ones must be zero:
            // of 10 bytes, the first 2 are tested and the last 8 give the value.
            const quint64 size = quint64(info) + 1;
            if (!inObjects(position, size)) {
                return std::nullopt;
            }
            if (size > 8 && bigEndian(position, size - 8) != 0) {
                return std::nullopt;
            }
            const quint64 skip = size > 8 ? size - 8 : 0;
            return QVariant(bigEndian(position + skip, size - skip));
        }
        case 0xA:
        case 0xC: // a set reads as an array
            return decodeArray(position, info, depth);
        case 0xD:
            return decodeDictionary(position, info, depth);
        default:
            return std::nullopt;
        }
    }

    const uchar* bytes_;
    quint64 size_;
    quint64 offsetSize_ = 0;
    quint64 refSize_ = 0;
    quint64 objectCount_ = 0;
    quint64 top_ = 0;
    quint64 tableOffset_ = 0;
    // Equals tableOffset_, so no object may reach into the offset table.
    quint64 objectsEnd_ = 0;
    quint64 budget_ = 0;
    quint64 expanded_ = 0;
    // Both maps are keyed by object index. A Done entry has its match in cache_, which object()
    // relies on when it dereferences the lookup.
    QHash<quint64, State> states_;
    QHash<quint64, Decoded> cache_;
};

} // namespace

std::optional<QVariant> PlistBinaryReader::read(const QByteArray& data) {
    // Reader skips these 8 bytes without looking at them, so the format and its version are
    // checked here.
    if (!data.startsWith("bplist00")) {
        return std::nullopt;
    }
    return Reader(data).run();
}

} // namespace qor
