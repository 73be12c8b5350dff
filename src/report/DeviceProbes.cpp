/*
 * Gathers device data from the machine and hands it to DeviceFacts for labelling. The combined USB
 * row joins the labels of four sources in a fixed order, registry first, and asks the profiler for
 * text only when those gave nothing. Registry properties are read through
 * ioRegistryObjectForService, which refuses handle 0 and empty keys, and each matched entry is
 * released after its turn. A source that fails adds no label, so a failure and a machine without
 * devices both end as "None".
 */
#include "report/DeviceProbes.h"

#include "platform/host/IORegistry.h"
#include "report/CommandRunner.h"
#include "report/DeviceFacts.h"
#include "report/DiskProbes.h"

#include <QSet>
#include <QStringDecoder>

namespace qor {

namespace {

const QString kProfiler = QStringLiteral("/usr/bin/system_profiler");

// The entry's handle, released when the scope ends.
class RetainedEntry {
public:
    // Takes over the handle; a copy would release the same handle twice, so copying is deleted
    // below.
    explicit RetainedEntry(host::IORegistryEntry entry) : entry_(entry) {}
    ~RetainedEntry() { host::ioObjectRelease(entry_); }
    RetainedEntry(const RetainedEntry&) = delete;
    RetainedEntry& operator=(const RetainedEntry&) = delete;

private:
    host::IORegistryEntry entry_;
};

} // namespace

QString DeviceProbes::usbDevicesSummaryCombined() {
    QStringList labels;
    // All four sources run before the first label is added, so each call waits for the profiler as
    // well, up to its six seconds, even if the registry already found devices.
    for (const QStringList& source : {usbDeviceLabelsFromIORegistry(), usbDeviceLabelsFromMountedVolumes(),
                                      usbDeviceLabelsFromDiskutil(), usbDeviceLabelsFromProfilerJSON()}) {
        for (const QString& label : source) {
            DeviceFacts::appendUniqueLabel(label, labels);
        }
    }
    // A second profiler run, which can block for six more seconds, hence only for an empty list.
    if (labels.isEmpty()) {
        for (const QString& label : usbDeviceLabelsFromProfilerText()) {
            DeviceFacts::appendUniqueLabel(label, labels);
        }
    }
    return labels.isEmpty() ? QStringLiteral("None") : labels.join(QStringLiteral(", "));
}

QString DeviceProbes::thunderboltDevicesSummaryFromJSON() {
    // A run that passes the three-second limit arrives as "", which reads as "None".
    return DeviceFacts::thunderboltSummaryFromJSON(commands_.shellOutputWithTimeout(
        3, kProfiler, {QStringLiteral("SPThunderboltDataType"), QStringLiteral("-json")}));
}

QStringList DeviceProbes::usbDeviceLabelsFromIORegistry() {
    QStringList labels;
    // Both calls fill the same list, so a device that matches both class names gives one label.
    collectUSBDeviceLabelsFromIOServiceClass(QStringLiteral("IOUSBDevice"), labels);
    collectUSBDeviceLabelsFromIOServiceClass(QStringLiteral("IOUSBHostDevice"), labels);
    return labels;
}

void DeviceProbes::collectUSBDeviceLabelsFromIOServiceClass(const QString& className, QStringList& labels) {
    if (className.isEmpty()) {
        return;
    }
    const std::optional<std::vector<host::IORegistryEntry>> services = host::ioServiceMatching(className);
    if (!services) {
        return;
    }
    for (const host::IORegistryEntry service : *services) {
        // Ends with each pass, the skipped ones included; the handle must not be used after that.
        const RetainedEntry retained(service);
        const QString product =
            ioRegistryStringForService(service, {QStringLiteral("USB Product Name"),
                                                 QStringLiteral("Product Name"), QStringLiteral("_name")});
        const std::optional<QVariant> vendorID =
            ioRegistryObjectForService(service, QStringLiteral("idVendor"));
        // A device without a product name never gets past this, so the vendor is read only for
        // devices that will have a label.
        if (shouldSkipUSBRegistryDevice(service, product, vendorID)) {
            continue;
        }
        const QString vendor = ioRegistryStringForService(
            service, {QStringLiteral("USB Vendor Name"), QStringLiteral("Manufacturer")});
        DeviceFacts::appendUniqueLabel(DeviceFacts::registryLabel(product, vendor), labels);
    }
}

bool DeviceProbes::shouldSkipUSBRegistryDevice(quint32 service, const std::optional<QString>& product,
                                               const std::optional<QVariant>& vendorID) {
    return DeviceFacts::shouldSkipRegistryDevice(
        ioRegistryObjectForService(service, QStringLiteral("bDeviceClass")), product.value_or(QString()),
        vendorID);
}

QString DeviceProbes::ioRegistryStringForService(quint32 service, const QStringList& keys) {
    for (const QString& key : keys) {
        // A missing key, another type, an empty value or bytes that fail to decode all lead on to
        // the next key, so the order of the keys is their order of preference.
        const std::optional<QVariant> value = ioRegistryObjectForService(service, key);
        if (!value) {
            continue;
        }
        if (value->typeId() == QMetaType::QString && !value->toString().isEmpty()) {
            return value->toString();
        }
        if (value->typeId() == QMetaType::QByteArray) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString decoded = decoder.decode(value->toByteArray());
            if (!decoder.hasError() && !decoded.isEmpty()) {
                return decoded;
            }
        }
    }
    return QString();
}

std::optional<QVariant> DeviceProbes::ioRegistryObjectForService(quint32 service, const QString& key) {
    if (service == 0 || key.isEmpty()) {
        return std::nullopt;
    }
    return host::ioRegistryEntryProperty(service, key);
}

QStringList DeviceProbes::usbDeviceLabelsFromMountedVolumes() {
    QStringList labels;
    for (const QString& volume : disks_.userVisibleExternalVolumeURLs()) {
        const QString name = disks_.displayNameForVolumeURL(volume);
        if (!name.isEmpty()) {
            // Repeats are left in; the combined summary drops them.
            labels.append(name);
        }
    }
    return labels;
}

QStringList DeviceProbes::usbDeviceLabelsFromDiskutil() {
    QStringList labels;
    const QSet<QString> ids = disks_.externalPhysicalDiskIDs();
    // No external disk means no listing is asked for.
    if (ids.isEmpty()) {
        return labels;
    }
    const QVariantMap listing = disks_.diskUtilListPlist();
    for (const QVariant& element : listing.value(QStringLiteral("AllDisksAndPartitions")).toList()) {
        const QVariantMap disk = element.toMap();
        const QVariant identifier = disk.value(QStringLiteral("DeviceIdentifier"));
        if (element.typeId() != QMetaType::QVariantMap || identifier.typeId() != QMetaType::QString ||
            identifier.toString().isEmpty() || !ids.contains(identifier.toString())) {
            continue;
        }
        DeviceFacts::appendUniqueLabel(
            DeviceFacts::diskutilLabel(disk, disks_.diskInfoPlistForDisk(identifier.toString())), labels);
    }
    return labels;
}

QStringList DeviceProbes::usbDeviceLabelsFromProfilerJSON() {
    // Standard output alone is read, because error text mixed into it would stop it from parsing
    // as JSON.
    const std::optional<QByteArray> data = commands_.shellDataWithTimeout(
        6, kProfiler, {QStringLiteral("SPUSBDataType"), QStringLiteral("-json")});
    return data ? DeviceFacts::usbLabelsFromProfilerJSON(*data) : QStringList();
}

QStringList DeviceProbes::usbDeviceLabelsFromProfilerText() {
    return DeviceFacts::usbLabelsFromProfilerText(
        commands_.shellOutputWithTimeout(6, kProfiler, {QStringLiteral("SPUSBDataType")}));
}

} // namespace qor
