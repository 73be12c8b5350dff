// The Trash's Finder metadata store reader on arbitrary bytes: it must never read outside them.
#include "engine/utilities/TrashSources.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList paths = qor::TrashSources::originalPathsFromTrashDSStoreData(bytes);
    // Every joined path has a folder and a name.
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            __builtin_trap();
        }
    }
    return 0;
}
