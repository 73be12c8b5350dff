// The system-profiler cache of the report service and the small probes the section builders
// call on every rebuild.

#include "report/QORSystemReportService.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Volumes.h"
#include "platform/host/Sysctl.h"
#include "report/ProfilerText.h"
#include "report/ReportGathering.h"

using qor::ProfilerText;

namespace {

const QString kBullets = QStringLiteral("••••••••");
const QString kFullSecurity = QStringLiteral("✓ Full Security");

} // namespace

quint64 QORSystemReportService::physicalMemoryBytes() {
    return static_cast<quint64>(qor::host::sysctlInteger(QStringLiteral("hw.memsize")).value_or(0));
}

QStringList QORSystemReportService::profilerArguments() {
    return {QStringLiteral("SPHardwareDataType"), QStringLiteral("SPDisplaysDataType"),
            QStringLiteral("SPMemoryDataType"),   QStringLiteral("SPNVMeDataType"),
            QStringLiteral("SPUSBDataType"),      QStringLiteral("SPThunderboltDataType"),
            QStringLiteral("SPiBridgeDataType")};
}

void QORSystemReportService::loadProfilerCacheIfNeeded() {
    if (!gathering_->profilerOutput().isEmpty()) {
        return;
    }
    gathering_->setProfilerOutput(shellOutputWithTimeout(
        kProfilerTimeoutSeconds, QStringLiteral("/usr/sbin/system_profiler"), profilerArguments()));
}

QString QORSystemReportService::profilerValueForKey(const QString& key) const {
    return ProfilerText::valueForKey(gathering_->profilerOutput(), key);
}

qint32 QORSystemReportService::gpuCoreCount() const {
    return ProfilerText::gpuCoreCount(gathering_->profilerOutput());
}

QString QORSystemReportService::maskedSerial(const std::optional<QString>& serial) {
    if (!serial || serial->size() < 4) {
        return kBullets;
    }
    return kBullets + serial->right(4);
}

QString QORSystemReportService::bootVolumeDisplayName() {
    const std::optional<qor::files::MountedVolume> volume = qor::files::volumeForPath(QStringLiteral("/"));
    if (!volume || volume->volumeName.isEmpty()) {
        return QStringLiteral("Macintosh HD");
    }
    return volume->volumeName;
}

QString QORSystemReportService::fileSystemDescriptionForPath(const QString& path) {
    const QString apfs = QStringLiteral("APFS");
    if (!qor::files::status(path, true)) {
        return apfs;
    }
    const std::optional<qor::files::MountedVolume> volume = qor::files::volumeForPath(path);
    if (!volume) {
        return apfs;
    }
    const QString type = volume->fileSystemType.isEmpty() ? QStringLiteral("apfs") : volume->fileSystemType;
    if (type.toLower().contains(QLatin1String("apfs"))) {
        // This platform reports no volume encryption, so an APFS volume counts as unencrypted.
        return apfs;
    }
    return type.toUpper();
}

QString QORSystemReportService::bootModeText() {
    const QString output = shellOutput(QStringLiteral("/usr/sbin/nvram"), {QStringLiteral("boot-args")});
    if (output.isEmpty() || output.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
        return QStringLiteral("Normal");
    }
    if (output.contains(QLatin1String("recovery"), Qt::CaseInsensitive) ||
        output.contains(QLatin1String("safe"), Qt::CaseInsensitive)) {
        return QStringLiteral("Special");
    }
    return QStringLiteral("Normal");
}

QString QORSystemReportService::secureBootText() {
    if (isAppleSilicon()) {
        loadProfilerCacheIfNeeded();
        if (gathering_->profilerOutput().contains(QLatin1String("Full Security"), Qt::CaseInsensitive)) {
            return kFullSecurity;
        }
        if (gathering_->profilerOutput().contains(QLatin1String("Reduced Security"), Qt::CaseInsensitive)) {
            return QStringLiteral("Reduced Security");
        }
    }
    const QString output = shellOutput(QStringLiteral("/usr/bin/csrutil"), {QStringLiteral("status")});
    if (output.isEmpty()) {
        return qor::kReportNoValue; // no answer: nothing is known about the boot's security
    }
    return output.contains(QLatin1String("enabled"), Qt::CaseInsensitive) ? kFullSecurity
                                                                          : QStringLiteral("Reduced");
}

std::optional<QString> QORSystemReportService::memoryTypeDescription() {
    const QString type = ProfilerText::valueForKeyInDataType(gathering_->profilerOutput(),
                                                             ProfilerText::kMemory, QStringLiteral("Type"))
                             .trimmed();
    if (type.isEmpty()) {
        return std::nullopt;
    }
    return QORSystemInfo::formatBytesShort(physicalMemoryBytes()) + QLatin1Char(' ') + type;
}

QString QORSystemReportService::gpuDescriptionWithCores(qint32 cores) {
    QString name =
        ProfilerText::valueForKeyInDataType(gathering_->profilerOutput(), ProfilerText::kGraphicsDisplays,
                                            QStringLiteral("Chipset Model"))
            .trimmed();
    if (name.isEmpty()) {
        name = ProfilerText::valueForKeyInDataType(gathering_->profilerOutput(), ProfilerText::kHardware,
                                                   QStringLiteral("Chip"))
                   .trimmed();
    }
    if (name.isEmpty()) {
        name = isAppleSilicon() ? QStringLiteral("Apple GPU") : QStringLiteral("Integrated GPU");
    }
    if (cores < 1) {
        return name;
    }
    return name + QStringLiteral(" (") + QString::number(cores) + QStringLiteral("-core)");
}

QString QORSystemReportService::internalDiskDescription(quint64 bytes) {
    const auto diskValue = [this](const QString& key) {
        return ProfilerText::valueForKeyInDataType(gathering_->profilerOutput(), ProfilerText::kNVMExpress,
                                                   key)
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
