#pragma once

#include <QtGlobal>

#include <optional>

// Processor time and processor counts of this machine. Every function is safe from any thread
// and blocks only on reading small kernel files.
namespace qor::host {

// Ticks (of the kernel's USER_HZ clock) the processors have spent in each state since boot.
struct CpuTicks {
    quint32 user = 0, system = 0, idle = 0, nice = 0;
};

// Ticks of all processors: the per-processor lines "cpuN" of /proc/stat (the summary line "cpu"
// is not read), each value cut to unsigned 32 bits and summed into 32-bit totals that wrap on
// overflow, so that callers take differences of two samples modulo 2^32. The Linux columns
// (user nice system idle iowait irq softirq steal guest guest_nice) make:
//   user   = user              (includes guest, which the kernel already counts there)
//   nice   = nice              (includes guest_nice)
//   system = system + irq + softirq + steal
//            (steal is time the hypervisor gave to others; busy time as a Linux user sees it)
//   idle   = idle + iowait
// Columns a kernel does not write count as 0; a "cpuN" line with fewer than four numbers or a
// field that is not a number makes the whole reading nullopt, as does a file without any
// "cpuN" line.
std::optional<CpuTicks> cpuTicksOfAllProcessors();

// Online processors (hardware threads), from /sys/devices/system/cpu/online, else the "cpuN"
// lines of /proc/stat; 0 when unknown.
int logicalProcessorCount();

// Physical cores of the online processors: the distinct thread-sibling sets of
// /sys/devices/system/cpu/cpuN/topology; the logical count when the topology cannot be read.
int physicalProcessorCount();

} // namespace qor::host
