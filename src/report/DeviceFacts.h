#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace qor {

// The USB and Thunderbolt labels of the report, worked out from registry values and from the
// system profiler's and the disk tool's output. Nothing here runs anything, keeps state or
// fails: output that is empty, truncated or not the tool's adds no label. Any thread.
class DeviceFacts {
public:
    // Appends the label when it is not empty and not held yet.
    static void appendUniqueLabel(const QString& label, QStringList& labels);

    // Whether a registry device stays out of the list: a hub, a controller, an Apple part or a
    // device without a product name.
    static bool shouldSkipRegistryDevice(const std::optional<QVariant>& deviceClass, const QString& product,
                                         const std::optional<QVariant>& vendorID);
    // The product alone when the vendor is empty or already in it, else "product (vendor)".
    static QString registryLabel(const QString& product, const QString& vendor);
    // The leading ASCII letters of the registry name without " Media"; "".
    static QString usbManufacturerFromRegistryName(const QString& name);
    // The label of one external disk of the disk tool's listing from its information; "" when its
    // bus is not "USB".
    static QString diskutilLabel(const QVariantMap& disk, const QVariantMap& info);

    // The labels of the profiler's "SPUSBDataType -json" output.
    static QStringList usbLabelsFromProfilerJSON(const QByteArray& json);
    static void collectUSBDeviceLabels(QStringList& labels, const QVariantList& items);
    static QString usbDeviceLabelFromEntry(const QVariantMap& entry);
    static bool isUSBProfilerEntryBuiltIn(const QVariantMap& entry);
    // The labels of the profiler's "SPUSBDataType" text output.
    static QStringList usbLabelsFromProfilerText(const QString& text);

    // "a, b" of the device names in the profiler's "SPThunderboltDataType -json" text; "None".
    static QString thunderboltSummaryFromJSON(const QString& json);
    static void collectThunderboltDeviceNames(QStringList& names, const QJsonObject& node);
};

} // namespace qor
