#pragma once

#include <QDateTime>

#include <optional>

namespace qor::host {

// The instant the kernel booted: "btime" of /proc/stat, in whole seconds (a UTC QDateTime).
// nullopt when the file or the line is missing or not a positive number. Safe from any thread.
std::optional<QDateTime> bootTime();

// What tells this boot from every other one: the kernel's boot identifier
// (/proc/sys/kernel/random/boot_id, trimmed). nullopt when it cannot be read or is empty. Safe
// from any thread.
std::optional<QString> bootIdentifier();

} // namespace qor::host
