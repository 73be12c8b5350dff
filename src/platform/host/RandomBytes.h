#pragma once

#include <cstddef>

namespace qor::host {

// Fills the buffer with bytes from the system's cryptographically secure generator (getrandom
// on Linux), waiting for the generator to be seeded at start-up. Returns false only when the
// generator cannot be asked at all; the buffer's contents are then unspecified. Any thread.
bool fillWithRandomBytes(void* buffer, std::size_t length);

} // namespace qor::host
