// The USB and Thunderbolt rows of the report: labels from the device registry, the external
// volumes, the disk tool and the system profiler. Every operation runs on the report service's
// queue and blocks it while a tool runs.

#include "report/QORSystemReportService.h"

#include "platform/host/IORegistry.h"
#include "report/DeviceFacts.h"

#include <QStringDecoder>

using qor::DeviceFacts;

namespace {

const QString kProfiler = QStringLiteral("/usr/bin/system_profiler");
const QString kDiskutil = QStringLiteral("/usr/sbin/diskutil");

// The entry's handle, released when the scope ends.
class RetainedEntry {
public:
    // Takes over the caller's reference to the entry, so the caller must not release it as well.
    explicit RetainedEntry(qor::host::IORegistryEntry entry) : entry_(entry) {}
    ~RetainedEntry() { qor::host::ioObjectRelease(entry_); }
    // Copying is ruled out because each copy would release the same handle again in its
    // destructor.
    RetainedEntry(const RetainedEntry&) = delete;
    RetainedEntry& operator=(const RetainedEntry&) = delete;

private:
    qor::host::IORegistryEntry entry_;
};

} // namespace

// Merges four sources in a fixed order, so the labels from the registry come first. All four lists
// are built before the first label is merged, and the last two start tools, so their waiting times
// add up while the queue is blocked.
QString QORSystemReportService::usbDevicesSummaryCombined() {
    QStringList labels;
    for (const QStringList& source : {usbDeviceLabelsFromIORegistry(), usbDeviceLabelsFromMountedVolumes(),
                                      usbDeviceLabelsFromDiskutil(), usbDeviceLabelsFromProfilerJSON()}) {
        for (const QString& label : source) {
            appendUniqueLabel(label, labels);
        }
    }
    // The text listing is a fallback that costs another profiler run of up to 6 seconds, so it is
    // asked for only when the other sources gave no label.
    if (labels.isEmpty()) {
        for (const QString& label : usbDeviceLabelsFromProfilerText()) {
            appendUniqueLabel(label, labels);
        }
    }
    return labels.isEmpty() ? QStringLiteral("None") : labels.join(QStringLiteral(", "));
}

QString QORSystemReportService::thunderboltDevicesSummaryFromJSON() {
    // A run that fails or passes 3 seconds yields "", so the wording for that case is up to the
    // parser.
    return DeviceFacts::thunderboltSummaryFromJSON(shellOutputWithTimeout(
        3, kProfiler, {QStringLiteral("SPThunderboltDataType"), QStringLiteral("-json")}));
}

void QORSystemReportService::appendUniqueLabel(const QString& label, QStringList& labels) {
    DeviceFacts::appendUniqueLabel(label, labels);
}

QStringList QORSystemReportService::usbDeviceLabelsFromIORegistry() {
    QStringList labels;
    // Both classes write to one list. A device found under both is offered twice, and
    // appendUniqueLabel() decides whether the second label is added.
    collectUSBDeviceLabelsFromIOServiceClass(QStringLiteral("IOUSBDevice"), labels);
    collectUSBDeviceLabelsFromIOServiceClass(QStringLiteral("IOUSBHostDevice"), labels);
    return labels;
}

void QORSystemReportService::collectUSBDeviceLabelsFromIOServiceClass(const QString& className,
                                                                      QStringList& labels) {
    if (className.isEmpty()) {
        return;
    }
    const std::optional<std::vector<qor::host::IORegistryEntry>> services =
        qor::host::ioServiceMatching(className);
    // A failed lookup leaves the list untouched, so labels gathered for an earlier class survive.
    if (!services) {
        return;
    }
    for (const qor::host::IORegistryEntry service : *services) {
        // Declared first in the loop body so that the entry is released at the end of every pass,
        // including one that ends in the continue below. The handle must not be used after that.
        const RetainedEntry retained(service);
        const QString product =
            ioRegistryStringForService(service, {QStringLiteral("USB Product Name"),
                                                 QStringLiteral("Product Name"), QStringLiteral("_name")});
        const std::optional<QVariant> vendorID =
            ioRegistryObjectForService(service, QStringLiteral("idVendor"));
        // The product is "" when none of its keys gave text. Testing before the vendor is read
        // spares that lookup for skipped devices.
        if (shouldSkipUSBRegistryDevice(service, product, vendorID)) {
            continue;
        }
        const QString vendor = ioRegistryStringForService(
            service, {QStringLiteral("USB Vendor Name"), QStringLiteral("Manufacturer")});
        appendUniqueLabel(DeviceFacts::registryLabel(product, vendor), labels);
    }
}

bool QORSystemReportService::shouldSkipUSBRegistryDevice(quint32 service,
                                                         const std::optional<QString>& product,
                                                         const std::optional<QVariant>& vendorID) {
    return DeviceFacts::shouldSkipRegistryDevice(
        ioRegistryObjectForService(service, QStringLiteral("bDeviceClass")), product.value_or(QString()),
        vendorID);
}

// The order of the keys is their priority: the first that yields non-empty text wins. Missing
// values, empty text, other types and bytes that are not valid UTF-8 are passed over, so an empty
// "USB Product Name" still lets "Product Name" answer. "" means that no key fitted.
QString QORSystemReportService::ioRegistryStringForService(quint32 service, const QStringList& keys) {
    for (const QString& key : keys) {
        const std::optional<QVariant> value = ioRegistryObjectForService(service, key);
        if (!value) {
            continue;
        }
        if (value->typeId() == QMetaType::QString && !value->toString().isEmpty()) {
            return value->toString();
        }
        // A property may hold raw bytes instead of a string. They are accepted only if they decode
        // without error, otherwise the next key is tried.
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

std::optional<QVariant> QORSystemReportService::ioRegistryObjectForService(quint32 service,
                                                                           const QString& key) {
    // Zero is the null handle of the registry, so it is answered here, like an empty key, without
    // a lookup.
    if (service == 0 || key.isEmpty()) {
        return std::nullopt;
    }
    return qor::host::ioRegistryEntryProperty(service, key);
}

QStringList QORSystemReportService::usbDeviceLabelsFromMountedVolumes() {
    QStringList labels;
    for (const QString& volume : userVisibleExternalVolumeURLs()) {
        const QString name = displayNameForVolumeURL(volume);
        if (!name.isEmpty()) {
            // No test for duplicates here; usbDevicesSummaryCombined() applies it when it merges
            // the sources.
            labels.append(name);
        }
    }
    return labels;
}

QStringList QORSystemReportService::usbDeviceLabelsFromDiskutil() {
    QStringList labels;
    // Two listings are combined: the set tells which disks are external and physical, the property
    // list describes them. An empty set saves the second run.
    const QSet<QString> ids = externalPhysicalDiskIDs();
    if (ids.isEmpty()) {
        return labels;
    }
    const QVariantMap listing = diskUtilListPlist();
    for (const QVariant& element : listing.value(QStringLiteral("AllDisksAndPartitions")).toList()) {
        const QVariantMap disk = element.toMap();
        const QVariant identifier = disk.value(QStringLiteral("DeviceIdentifier"));
        // toMap() turns an element of another type into an empty map, so the type is tested on the
        // element itself. Entries outside the set are dropped: with only "disk4" in it, "disk0" is
        // skipped.
        if (element.typeId() != QMetaType::QVariantMap || identifier.typeId() != QMetaType::QString ||
            identifier.toString().isEmpty() || !ids.contains(identifier.toString())) {
            continue;
        }
        // Starts the disk tool once more for each matching disk, for up to 4 seconds each. If that
        // run fails, the label is made with an empty info map.
        appendUniqueLabel(DeviceFacts::diskutilLabel(disk, diskInfoPlistForDisk(identifier.toString())),
                          labels);
    }
    return labels;
}

QString QORSystemReportService::usbManufacturerFromRegistryName(const QString& name) {
    return DeviceFacts::usbManufacturerFromRegistryName(name);
}

QStringList QORSystemReportService::usbDeviceLabelsFromProfilerJSON() {
    // The data variant discards the tool's error output, so messages printed there cannot end up
    // inside the JSON.
    const std::optional<QByteArray> data =
        shellDataWithTimeout(6, kProfiler, {QStringLiteral("SPUSBDataType"), QStringLiteral("-json")});
    // A failed or timed-out run looks like an empty device list, which lets the text fallback run
    // if the other sources are empty too.
    return data ? DeviceFacts::usbLabelsFromProfilerJSON(*data) : QStringList();
}

QStringList QORSystemReportService::usbDeviceLabelsFromProfilerText() {
    return DeviceFacts::usbLabelsFromProfilerText(
        shellOutputWithTimeout(6, kProfiler, {QStringLiteral("SPUSBDataType")}));
}

// This method and the three after it add no logic of their own; changes to the rules for profiler
// entries belong in DeviceFacts.
void QORSystemReportService::collectUSBDeviceLabels(QStringList& labels, const QVariantList& items) {
    DeviceFacts::collectUSBDeviceLabels(labels, items);
}

QString QORSystemReportService::usbDeviceLabelFromEntry(const QVariantMap& entry) {
    return DeviceFacts::usbDeviceLabelFromEntry(entry);
}

bool QORSystemReportService::isUSBProfilerEntryBuiltIn(const QVariantMap& entry) {
    return DeviceFacts::isUSBProfilerEntryBuiltIn(entry);
}

void QORSystemReportService::collectThunderboltDeviceNames(QStringList& names, const QJsonObject& node) {
    DeviceFacts::collectThunderboltDeviceNames(names, node);
}
