#include "engine/apps/ExecutableHeader.h"

#include <QList>

#include <algorithm>

namespace qor {

namespace {

constexpr quint32 kFatMagic = 0xCAFEBABE;
constexpr quint32 kFatCigam = 0xBEBAFECA;
constexpr quint32 kMagic32 = 0xFEEDFACE;
constexpr quint32 kCigam32 = 0xCEFAEDFE;
constexpr quint32 kMagic64 = 0xFEEDFACF;
constexpr quint32 kCigam64 = 0xCFFAEDFE;
constexpr quint64 kFatArchEntryBytes = 20;
constexpr quint32 kArchitectureAbi64 = 0x01000000;

// The unsigned 32-bit number at the offset, little-endian or, for a swapped header, big-endian.
// The caller has checked that the four bytes are there.
quint32 word(const QByteArray& bytes, quint64 offset, bool swapped) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData()) + offset;
    if (swapped) {
        return (quint32(data[0]) << 24) | (quint32(data[1]) << 16) | (quint32(data[2]) << 8) |
               quint32(data[3]);
    }
    return quint32(data[0]) | (quint32(data[1]) << 8) | (quint32(data[2]) << 16) | (quint32(data[3]) << 24);
}

// The processor types of a universal header's entries that lie inside both the file and the
// bytes read; a count claiming more entries stops at the first one that does not fit.
QList<quint32> universalProcessorTypes(const QByteArray& header, quint64 fileSize, bool swapped) {
    QList<quint32> types;
    if (fileSize < 8 || header.size() < 8) {
        return types;
    }
    const quint64 available = std::min<quint64>(fileSize, static_cast<quint64>(header.size()));
    const quint64 count = word(header, 4, swapped);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 entry = 8 + kFatArchEntryBytes * i;
        if (entry + kFatArchEntryBytes > available) {
            break;
        }
        types.append(word(header, entry, swapped));
    }
    return types;
}

QList<quint32> processorTypes(const QByteArray& header, quint64 fileSize) {
    if (header.size() < 4) {
        return {};
    }
    const quint32 magic = word(header, 0, /*swapped=*/false);
    const bool swapped = magic == kFatCigam || magic == kCigam32 || magic == kCigam64;
    if (magic == kFatMagic || magic == kFatCigam) {
        return universalProcessorTypes(header, fileSize, swapped);
    }
    const bool is32 = magic == kMagic32 || magic == kCigam32;
    const bool is64 = magic == kMagic64 || magic == kCigam64;
    const qsizetype needed = is32 ? 28 : 32;
    if ((!is32 && !is64) || header.size() < needed) {
        return {};
    }
    return {word(header, 4, swapped)};
}

} // namespace

QString architectureLabelForExecutableHeader(const QByteArray& header, quint64 fileSize) {
    bool intel = false;
    bool appleSilicon = false;
    for (const quint32 type : processorTypes(header, fileSize)) {
        intel = intel || (type | kArchitectureAbi64) == 0x01000007;
        appleSilicon = appleSilicon || (type & ~kArchitectureAbi64) == 12;
    }
    if (intel && appleSilicon) {
        return QStringLiteral("Intel & Apple Silicon");
    }
    if (appleSilicon) {
        return QStringLiteral("Apple Silicon");
    }
    if (intel) {
        return QStringLiteral("Intel");
    }
    return QStringLiteral("—");
}

} // namespace qor
