#pragma once

#include <QtGlobal>

#include <optional>

// Physical memory of this machine. Every function is safe from any thread and blocks only on
// reading /proc/meminfo.
namespace qor::host {

struct MemoryStatistics {
    quint64 pageSize = 0, activePages = 0, wiredPages = 0, compressedPages = 0;
};

// Memory in use, from /proc/meminfo, in pages of pageSize(). The three figures split what a
// Linux user counts as used, MemTotal - MemAvailable, so that
// (active + wired + compressed) * pageSize / physical memory is that used fraction:
//   wired      = Unevictable + SUnreclaim + KernelStack + PageTables + SecPageTables + Percpu
//                (memory the kernel can neither reclaim nor page out; Unevictable holds Mlocked)
//   compressed = Zswap (the compressed pool in RAM; 0 on kernels without zswap figures)
//   active     = (MemTotal - MemAvailable) - wired - compressed, never below 0
//                (anonymous and file memory that cannot be given back at once)
// Without MemAvailable (kernels before 3.14) available counts as MemFree + Buffers + Cached +
// SReclaimable. nullopt when MemTotal is missing or the page size is unknown.
std::optional<MemoryStatistics> memoryStatistics();

// Swap space in bytes: total and free as /proc/meminfo gives them (SwapTotal, SwapFree), used
// their difference (never below 0). nullopt when either figure is missing.
struct SwapUsage {
    quint64 total = 0, available = 0, used = 0;
};
std::optional<SwapUsage> swapUsage();

// The size of a memory page (sysconf); 0 on failure.
quint64 pageSize();

// MemTotal of /proc/meminfo (kB * 1024), else the page count of sysconf times the page size;
// 0 on failure. Read once and kept (it does not change while the program runs).
quint64 physicalMemoryBytes();

} // namespace qor::host
