#include "platform/host/RandomBytes.h"

#include "platform/files/FileDescriptor.h"

#include <sys/random.h>

namespace qor::host {

bool fillWithRandomBytes(void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    while (filled < length) {
        // getrandom hands out at most 32 MiB per call and may return fewer bytes after a signal.
        const ssize_t got = retryOnInterrupt([&] { return ::getrandom(bytes + filled, length - filled, 0); });
        if (got <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace qor::host
