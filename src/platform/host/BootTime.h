#pragma once

#include <QDateTime>

#include <optional>

namespace qor::host {

// The instant the kernel booted: "btime" of /proc/stat, in whole seconds (a UTC QDateTime).
// nullopt when the file or the line is missing or not a positive number. Safe from any thread.
std::optional<QDateTime> bootTime();

} // namespace qor::host
