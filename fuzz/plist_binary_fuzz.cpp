// The binary property-list reader on arbitrary bytes (the signature is added half the time, so
// the reader gets past it).
#include "platform/foundation/PlistBinaryReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (size > 0 && (data[0] & 1) != 0) {
        bytes = QByteArrayLiteral("bplist00") + bytes.mid(1);
    }
    (void)qor::PlistBinaryReader::read(bytes);
    return 0;
}
