#pragma once

#include <QString>

#include <optional>

namespace qor {

class CommandRunner;
class ProfilerCache;

// The system values and the small probes of the machine that the section builders and the
// report's assembly ask at every build: sysctl values, the system version's keys, the boot
// volume and its file system, the boot mode and its security, and the memory, graphics and disk
// descriptions from the profiler's cache. None fails: each has a fixed fallback. Synchronous
// on the report service's queue, where the cache is read.
class MachineProbes {
public:
    MachineProbes(CommandRunner& commands, ProfilerCache& profiler)
        : commands_(commands), profiler_(profiler) {}

    // ----- System values -----
    // "/usr/bin/sw_vers" with the one flag ("-buildVersion", "-productVersion").
    QString swVersKey(const QString& flag);
    // The sysctl's text; "" when it cannot be read.
    QString sysctlString(const QString& name);
    // The sysctl's number; 0 when it cannot be read or does not fit 32 bits.
    qint32 intSysctl(const QString& name);
    bool isAppleSilicon();
    // "Apple Silicon", else the processor as the platform names it ("Intel", "AMD x86-64").
    QString architectureText();
    // The machine's physical memory in bytes; 0 when it cannot be read.
    static quint64 physicalMemoryBytes();

    // ----- Probes -----
    // "••••••••" and the serial's last four characters; the bullets alone when it is shorter
    // than four characters or nil.
    static QString maskedSerial(const std::optional<QString>& serial);
    // The boot volume's name from the mount table; "Macintosh HD" when there is none.
    QString bootVolumeDisplayName();
    // The file system of the path's volume in upper case; "APFS" for APFS and when the path or
    // its volume cannot be found.
    QString fileSystemDescriptionForPath(const QString& path);
    // "Special" when the boot arguments ask for recovery or safe mode, else "Normal".
    QString bootModeText();
    // "✓ Full Security", "Reduced Security" (Apple silicon profiler) or "Reduced" (csrutil).
    QString secureBootText();
    // The installed memory's size and type from the cache ("16 GB LPDDR5"); nullopt without a type.
    std::optional<QString> memoryTypeDescription();
    // The graphics processor's name, with "(N-core)" when cores is 1 or more.
    QString gpuDescriptionWithCores(qint32 cores);
    // The disk size (the caller's byte count) with the internal disk's model from the cache.
    QString internalDiskDescription(quint64 bytes);

private:
    CommandRunner& commands_;
    ProfilerCache& profiler_;
};

} // namespace qor
