#pragma once

#include <QtGlobal>

#include <optional>

namespace qor {

struct MemoryStats;
namespace host {
struct MemoryStatistics;
struct SwapUsage;
} // namespace host

// The report's memory figures from the host's memory and swap statistics. Keeps no state; any
// thread (the report reads them on its service's queue).
class MemoryProbes {
public:
    // The memory figures of the machine now.
    MemoryStats memoryStats();
    // The memory figures of these statistics: the pressure "Unavailable" at level 0 and nothing
    // else without statistics; the swap "0 bytes" without a swap figure or with none in use.
    static MemoryStats memoryStatsFrom(const std::optional<host::MemoryStatistics>& statistics,
                                       quint64 physicalMemoryBytes,
                                       const std::optional<host::SwapUsage>& swap);
};

} // namespace qor
