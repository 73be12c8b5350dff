/*
 * Turns raw device data into the short labels of the report. Each source has its own path:
 * registry values pass a skip test and then get a label, a disk gets one from its volume or
 * registry name, and the profiler's JSON or text is walked entry by entry. USB labels from the
 * profiler go through appendUniqueLabel and Thunderbolt names through addName, so empty and
 * repeated ones drop out and the first-seen order stays. State lives only in the caller's list
 * and, for text output, in one TextDevice.
 */
#include "report/DeviceFacts.h"

#include "report/DiskFacts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace qor {
namespace {

constexpr quint16 kAppleVendorID = 0x05AC;
constexpr qint64 kHubClass = 9;

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&text](const char* word) {
        return text.contains(QLatin1String(word), Qt::CaseInsensitive);
    });
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// The value when it is a text, else "".
QString text(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString nameWithMaker(const QString& name, const QString& maker) {
    // Both parts go in with one arg call, so a "%2" inside a device name is kept as text and not
    // replaced by the maker.
    return QStringLiteral("%1 (%2)").arg(name, maker);
}

// The device the profiler's text output describes while it is read.
struct TextDevice {
    QString name, maker, subname;

    void flush(QStringList& labels) {
        if (name.isEmpty()) {
            return;
        }
        if (!containsAny(name, {"Bus", "Controller", "Built-in"})) {
            QString label;
            if (!subname.isEmpty()) {
                label = maker.isEmpty() ? subname : nameWithMaker(subname, maker);
            } else {
                label = maker.isEmpty() ? name : nameWithMaker(name, maker);
            }
            DeviceFacts::appendUniqueLabel(label, labels);
        }
        // Cleared even when the device was dropped, or its maker would show up on the next one.
        name.clear();
        maker.clear();
        subname.clear();
    }
};

void addName(QStringList& names, const QString& name) {
    if (!name.isEmpty() && !names.contains(name)) {
        names.append(name);
    }
}

} // namespace

void DeviceFacts::appendUniqueLabel(const QString& label, QStringList& labels) {
    if (!label.isEmpty() && !labels.contains(label)) {
        labels.append(label);
    }
}

bool DeviceFacts::shouldSkipRegistryDevice(const std::optional<QVariant>& deviceClass, const QString& product,
                                           const std::optional<QVariant>& vendorID) {
    if (deviceClass && isNumber(*deviceClass) && deviceClass->toLongLong() == kHubClass) {
        return true;
    }
    if (containsAny(product, {"Root Hub", "Host Controller", "Bus Power", "Controller"})) {
        return true;
    }
    // The cast keeps the low 16 bits, the width of a USB vendor number. An Apple device that got
    // past the tests above is dropped only for a missing name or one of these words: "iPhone"
    // stays, "Apple Internal Keyboard" goes.
    if (vendorID && isNumber(*vendorID) && static_cast<quint16>(vendorID->toULongLong()) == kAppleVendorID) {
        return product.isEmpty() || containsAny(product, {"Hub", "Bridge", "Internal", "Keyboard", "Trackpad",
                                                          "FaceTime", "Ambient Light", "Apple T"});
    }
    return product.isEmpty();
}

QString DeviceFacts::registryLabel(const QString& product, const QString& vendor) {
    if (vendor.isEmpty() || product.contains(vendor, Qt::CaseInsensitive)) {
        return product;
    }
    return nameWithMaker(product, vendor);
}

QString DeviceFacts::usbManufacturerFromRegistryName(const QString& name) {
    if (name.isEmpty()) {
        return QString();
    }
    // From "Acme Ultra Media" this takes "Acme"; a name that starts with a digit or a space has no
    // match and gives no maker.
    static const QRegularExpression leadingLetters(QStringLiteral("^([A-Za-z]+)"));
    QString rest = name;
    rest.remove(QStringLiteral(" Media"));
    const QRegularExpressionMatch match = leadingLetters.match(rest);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString DeviceFacts::diskutilLabel(const QVariantMap& disk, const QVariantMap& info) {
    if (text(info, QStringLiteral("BusProtocol")) != QLatin1String("USB")) {
        return QString();
    }
    const QString volume = DiskFacts::firstVolumeName(disk);
    const QString registryName = text(info, QStringLiteral("IORegistryEntryName"));
    const QString maker = usbManufacturerFromRegistryName(registryName);
    // The order of preference is a volume name, with the maker if one was found, then the registry
    // name as it stands, then the media name. With none of them the label is "", which
    // appendUniqueLabel drops.
    if (!volume.isEmpty()) {
        return maker.isEmpty() ? volume : nameWithMaker(volume, maker);
    }
    return registryName.isEmpty() ? text(info, QStringLiteral("MediaName")) : registryName;
}

QStringList DeviceFacts::usbLabelsFromProfilerJSON(const QByteArray& json) {
    QStringList labels;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        return labels;
    }
    // The top entries are the buses themselves, which get no label; only what hangs below them in
    // "_items" is collected.
    for (const QVariant& bus :
         document.object().toVariantMap().value(QStringLiteral("SPUSBDataType")).toList()) {
        if (bus.typeId() == QMetaType::QVariantMap) {
            collectUSBDeviceLabels(labels, bus.toMap().value(QStringLiteral("_items")).toList());
        }
    }
    return labels;
}

void DeviceFacts::collectUSBDeviceLabels(QStringList& labels, const QVariantList& items) {
    for (const QVariant& item : items) {
        if (item.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap entry = item.toMap();
        // A device counts when it has a product number or media and is not built in. The test
        // covers this entry's own label only: its children are visited below either way, so a
        // stick plugged into a built-in hub is still found.
        if (!isUSBProfilerEntryBuiltIn(entry) &&
            (entry.contains(QStringLiteral("product_id")) || entry.contains(QStringLiteral("Media")))) {
            appendUniqueLabel(usbDeviceLabelFromEntry(entry), labels);
        }
        const QVariant children = entry.value(QStringLiteral("_items"));
        if (children.typeId() == QMetaType::QVariantList) {
            collectUSBDeviceLabels(labels, children.toList());
        }
    }
}

QString DeviceFacts::usbDeviceLabelFromEntry(const QVariantMap& entry) {
    const QString maker = text(entry, QStringLiteral("manufacturer"));
    const QVariant media = entry.value(QStringLiteral("Media"));
    if (media.typeId() == QMetaType::QVariantList) {
        // The first named volume stands for the whole device, so a stick with volumes "A" and "B"
        // from "Acme" gives just "A (Acme)". An element that is not a dictionary turns into an
        // empty map and is passed over.
        for (const QVariant& medium : media.toList()) {
            for (const QVariant& volume : medium.toMap().value(QStringLiteral("volumes")).toList()) {
                const QString name = text(volume.toMap(), QStringLiteral("_name"));
                if (!name.isEmpty()) {
                    return maker.isEmpty() ? name : nameWithMaker(name, maker);
                }
            }
        }
    }
    const QString name = text(entry, QStringLiteral("_name"));
    if (name.isEmpty() || containsAny(name, {"Bus", "Controller"})) {
        return QString();
    }
    if (!maker.isEmpty() && !name.contains(maker, Qt::CaseInsensitive)) {
        return nameWithMaker(name, maker);
    }
    return name;
}

bool DeviceFacts::isUSBProfilerEntryBuiltIn(const QVariantMap& entry) {
    QVariant value = entry.value(QStringLiteral("Built-in_Device"));
    // The second key counts only when the first is absent; a first key that says "No" settles the
    // answer.
    if (!value.isValid()) {
        value = entry.value(QStringLiteral("Built-in"));
    }
    if (value.typeId() == QMetaType::QString) {
        // Text needs its own test, because QVariant's toBool would make true of "No".
        return value.toString().compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    }
    return (value.typeId() == QMetaType::Bool || isNumber(value)) && value.toBool();
}

QStringList DeviceFacts::usbLabelsFromProfilerText(const QString& output) {
    QStringList labels;
    if (output.isEmpty()) {
        return labels;
    }
    TextDevice device;
    const QString sixteenSpaces(16, QLatin1Char(' '));
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString t = raw.trimmed();
        if (t.isEmpty()) {
            continue;
        }
        // A line such as "Flash Disk:" opens a device, so the one before it is complete and is
        // flushed first. A line with ": " inside is not taken as a heading, and a lone ":" is too
        // short to name anything.
        if (t.endsWith(QLatin1Char(':')) && !t.contains(QLatin1String(": ")) && t.size() >= 2) {
            device.flush(labels);
            device.name = t.chopped(1);
        } else if (t.startsWith(QLatin1String("Manufacturer:"))) {
            device.maker = t.mid(13).trimmed();
        } else if (!device.name.isEmpty() && t.endsWith(QLatin1Char(':')) && raw.startsWith(sixteenSpaces)) {
            device.subname = t.chopped(1);
        }
    }
    // No heading follows the last device, so it would be lost without this flush.
    device.flush(labels);
    return labels;
}

QString DeviceFacts::thunderboltSummaryFromJSON(const QString& json) {
    const QString none = QStringLiteral("None");
    if (json.isEmpty()) {
        return none;
    }
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject()) {
        return none;
    }
    QStringList names;
    for (const QJsonValue node : document.object().value(QLatin1String("SPThunderboltDataType")).toArray()) {
        if (node.isObject()) {
            collectThunderboltDeviceNames(names, node.toObject());
        }
    }
    return names.isEmpty() ? none : names.join(QStringLiteral(", "));
}

void DeviceFacts::collectThunderboltDeviceNames(QStringList& names, const QJsonObject& node) {
    // Plain objects are searched to any depth, but arrays are not entered here. An object whose
    // key ends in "_tag" is the place where names are read, and the search stops there.
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (!it->isObject()) {
            continue;
        }
        const QJsonObject value = it->toObject();
        if (!it.key().endsWith(QLatin1String("_tag"))) {
            collectThunderboltDeviceNames(names, value);
            continue;
        }
        if (value.value(QLatin1String("receptacle_status_key")).toString() ==
            QLatin1String("receptacle_no_devices_connected")) {
            continue;
        }
        addName(names, value.value(QLatin1String("device_name_key")).toString());
        for (const QJsonValue child : value.value(QLatin1String("_items")).toArray()) {
            const QJsonObject device = child.toObject();
            addName(names, device.contains(QLatin1String("device_name_key"))
                               ? device.value(QLatin1String("device_name_key")).toString()
                               : device.value(QLatin1String("_name")).toString());
        }
    }
}

} // namespace qor
