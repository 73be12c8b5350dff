// The XML property-list reader on arbitrary bytes.
#include "platform/foundation/PlistXmlReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)qor::PlistXmlReader::read(bytes);
    return 0;
}
