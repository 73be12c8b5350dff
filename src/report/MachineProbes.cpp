/*
 * Answers questions about the machine from three sources: sysctl and volume calls, short commands
 * sent through the runner, and text held by the profiler's cache. The memory, graphics and disk
 * descriptions read that cache as it stands; only secureBootText asks it to load, and only on
 * Apple silicon, so the others depend on an earlier load to find a value. Each answer goes from
 * the most exact source to a general fallback. The runner and the cache are held by reference and
 * must outlive this object.
 */
#include "report/MachineProbes.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Volumes.h"
#include "platform/host/Identity.h"
#include "platform/host/Sysctl.h"
#include "report/CommandRunner.h"
#include "report/ProfilerCache.h"
#include "report/ProfilerText.h"
#include "report/ReportNoValue.h"

#include <limits>

namespace qor {

namespace {

const QString kBullets = QStringLiteral("••••••••");
const QString kFullSecurity = QStringLiteral("✓ Full Security");

} // namespace

// ----- System values -----

QString MachineProbes::swVersKey(const QString& flag) {
    return commands_.shellOutput(QStringLiteral("/usr/bin/sw_vers"), {flag});
}

QString MachineProbes::sysctlString(const QString& name) {
    return host::sysctlString(name).value_or(QString());
}

qint32 MachineProbes::intSysctl(const QString& name) {
    const std::optional<qint64> value = host::sysctlInteger(name);
    // The range is checked before the cast, and a value outside it gives 0 instead of being
    // clamped or cut: 4294967296 reads as 0.
    if (!value || *value < std::numeric_limits<qint32>::min() ||
        *value > std::numeric_limits<qint32>::max()) {
        return 0;
    }
    return static_cast<qint32>(*value);
}

bool MachineProbes::isAppleSilicon() {
    // A system without this sysctl reads as 0 and so counts as not Apple silicon.
    return intSysctl(QStringLiteral("hw.optional.arm64")) == 1;
}

QString MachineProbes::architectureText() {
    if (isAppleSilicon()) {
        return QStringLiteral("Apple Silicon");
    }
    const QString name = host::processorArchitectureName();
    return name.isEmpty() ? kReportNoValue : name;
}

quint64 MachineProbes::physicalMemoryBytes() {
    // Read as 64 bits and not through intSysctl, which would turn 16 GB (17179869184) into 0.
    return static_cast<quint64>(host::sysctlInteger(QStringLiteral("hw.memsize")).value_or(0));
}

// ----- Probes -----

QString MachineProbes::maskedSerial(const std::optional<QString>& serial) {
    // The length check also keeps a short serial from being shown whole. The number of bullets is
    // fixed, so it does not tell how long the serial is.
    if (!serial || serial->size() < 4) {
        return kBullets;
    }
    return kBullets + serial->right(4);
}

QString MachineProbes::bootVolumeDisplayName() {
    const std::optional<files::MountedVolume> volume = files::volumeForPath(QStringLiteral("/"));
    if (!volume || volume->volumeName.isEmpty()) {
        return QStringLiteral("Macintosh HD");
    }
    return volume->volumeName;
}

QString MachineProbes::fileSystemDescriptionForPath(const QString& path) {
    const QString apfs = QStringLiteral("APFS");
    if (!files::status(path, true)) {
        return apfs;
    }
    const std::optional<files::MountedVolume> volume = files::volumeForPath(path);
    if (!volume) {
        return apfs;
    }
    // An empty type is treated as APFS, the same answer as for a path that is not found. Another
    // type is only put in upper case, so "hfs" becomes "HFS".
    const QString type = volume->fileSystemType.isEmpty() ? QStringLiteral("apfs") : volume->fileSystemType;
    if (type.toLower().contains(QLatin1String("apfs"))) {
        // This platform reports no volume encryption, so an APFS volume counts as unencrypted.
        return apfs;
    }
    return type.toUpper();
}

QString MachineProbes::bootModeText() {
    const QString output =
        commands_.shellOutput(QStringLiteral("/usr/sbin/nvram"), {QStringLiteral("boot-args")});
    // Tested before the words below, so an error message that happens to contain "safe" or
    // "recovery" still gives "Normal".
    if (output.isEmpty() || output.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
        return QStringLiteral("Normal");
    }
    if (output.contains(QLatin1String("recovery"), Qt::CaseInsensitive) ||
        output.contains(QLatin1String("safe"), Qt::CaseInsensitive)) {
        return QStringLiteral("Special");
    }
    return QStringLiteral("Normal");
}

QString MachineProbes::secureBootText() {
    if (isAppleSilicon()) {
        // The cache must be loaded before its output is searched. When neither phrase is in it,
        // control falls through to csrutil, which other machines use from the start.
        profiler_.loadIfNeeded();
        if (profiler_.output().contains(QLatin1String("Full Security"), Qt::CaseInsensitive)) {
            return kFullSecurity;
        }
        if (profiler_.output().contains(QLatin1String("Reduced Security"), Qt::CaseInsensitive)) {
            return QStringLiteral("Reduced Security");
        }
    }
    const QString output =
        commands_.shellOutput(QStringLiteral("/usr/bin/csrutil"), {QStringLiteral("status")});
    if (output.isEmpty()) {
        return kReportNoValue; // no answer: nothing is known about the boot's security
    }
    return output.contains(QLatin1String("enabled"), Qt::CaseInsensitive) ? kFullSecurity
                                                                          : QStringLiteral("Reduced");
}

std::optional<QString> MachineProbes::memoryTypeDescription() {
    const QString type =
        ProfilerText::valueForKeyInDataType(profiler_.output(), ProfilerText::kMemory, QStringLiteral("Type"))
            .trimmed();
    if (type.isEmpty()) {
        return std::nullopt;
    }
    // The size comes from sysctl and only the type from the cache, so a size that cannot be read
    // is formatted from 0 bytes.
    return QORSystemInfo::formatBytesShort(physicalMemoryBytes()) + QLatin1Char(' ') + type;
}

QString MachineProbes::gpuDescriptionWithCores(qint32 cores) {
    QString name = ProfilerText::valueForKeyInDataType(profiler_.output(), ProfilerText::kGraphicsDisplays,
                                                       QStringLiteral("Chipset Model"))
                       .trimmed();
    // The names are tried from the most to the least specific: the chipset model, then the chip of
    // the hardware section, then a generic name chosen by architecture.
    if (name.isEmpty()) {
        name = ProfilerText::valueForKeyInDataType(profiler_.output(), ProfilerText::kHardware,
                                                   QStringLiteral("Chip"))
                   .trimmed();
    }
    if (name.isEmpty()) {
        name = isAppleSilicon() ? QStringLiteral("Apple GPU") : QStringLiteral("Integrated GPU");
    }
    // A count below 1 means that the number of cores is not known, so the name stands alone; 10
    // adds " (10-core)".
    if (cores < 1) {
        return name;
    }
    return name + QStringLiteral(" (") + QString::number(cores) + QStringLiteral("-core)");
}

QString MachineProbes::internalDiskDescription(quint64 bytes) {
    // Looks in the NVMe section only, so a disk listed elsewhere in the profiler's text gets the
    // plain "SSD" ending below.
    const auto diskValue = [this](const QString& key) {
        return ProfilerText::valueForKeyInDataType(profiler_.output(), ProfilerText::kNVMExpress, key)
            .trimmed();
    };
    QString name = diskValue(QStringLiteral("Device Name"));
    if (name.isEmpty()) {
        name = diskValue(QStringLiteral("Model"));
    }
    const QString size = QORSystemInfo::formatBytesShort(bytes);
    if (name.isEmpty()) {
        return size + QStringLiteral(" SSD");
    }
    return size + QStringLiteral(" (") + name + QLatin1Char(')');
}

} // namespace qor
