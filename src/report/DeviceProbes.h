#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace qor {

class CommandRunner;
class DiskProbes;

// The USB and Thunderbolt rows of the report: labels from the device registry, the external
// volumes, the disk tool and the system profiler, read by DeviceFacts. Synchronous on the report
// service's queue, which a running tool blocks.
class DeviceProbes {
public:
    DeviceProbes(CommandRunner& commands, DiskProbes& disks) : commands_(commands), disks_(disks) {}

    // "None" when nothing is found.
    QString usbDevicesSummaryCombined();
    QString thunderboltDevicesSummaryFromJSON();
    QStringList usbDeviceLabelsFromIORegistry();
    void collectUSBDeviceLabelsFromIOServiceClass(const QString& className, QStringList& labels);
    bool shouldSkipUSBRegistryDevice(quint32 service, const std::optional<QString>& product,
                                     const std::optional<QVariant>& vendorID);
    // The first key whose value is a non-empty text (or UTF-8 data); "" for none.
    QString ioRegistryStringForService(quint32 service, const QStringList& keys);
    // The registry entry's property; nullopt for handle 0, an empty key or no such property.
    std::optional<QVariant> ioRegistryObjectForService(quint32 service, const QString& key);
    QStringList usbDeviceLabelsFromMountedVolumes();
    QStringList usbDeviceLabelsFromDiskutil();
    QStringList usbDeviceLabelsFromProfilerJSON();
    QStringList usbDeviceLabelsFromProfilerText();

private:
    CommandRunner& commands_;
    DiskProbes& disks_;
};

} // namespace qor
