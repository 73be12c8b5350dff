/*
 * Presents the USB devices in sysfs as registry entries addressed by number. A match lists the
 * device folder, reads each device's attributes into a map and stores that map in a process-wide
 * table under a new handle. Property lookups read only the table, so they show the device as it
 * was when matched. Entries stay until released, so a caller must release each handle it receives.
 */
#include "platform/host/IORegistry.h"

#include "platform/host/HostFiles.h"

#include <QHash>
#include <QMutex>
#include <QVariantMap>

namespace qor::host {
namespace {

const QString kDevicesFolder = QStringLiteral("/sys/bus/usb/devices");

// The live entries and the next handle; guarded by the mutex.
struct EntryTable {
    QMutex mutex;
    QHash<IORegistryEntry, QVariantMap> entries;
    IORegistryEntry next = 1;
};

EntryTable& table() {
    // Built on the first call; C++ makes that initialization happen once even when threads race to
    // it.
    static EntryTable shared;
    return shared;
}

bool isUsbClass(const QString& className) {
    return className == QLatin1String("IOUSBHostDevice") || className == QLatin1String("IOUSBDevice");
}

void insertText(QVariantMap& properties, const QString& key, const QString& attributePath) {
    const std::optional<QByteArray> value = detail::readHostAttribute(attributePath);
    if (value) {
        properties.insert(key, QString::fromUtf8(*value));
    }
}

void insertHexNumber(QVariantMap& properties, const QString& key, const QString& attributePath) {
    const std::optional<QByteArray> value = detail::readHostAttribute(attributePath);
    bool ok = false;
    // ok stays false when the attribute is missing or not hexadecimal, and then no property is
    // inserted. The text "1d6b" is stored as 7531.
    const qulonglong number = value ? value->toULongLong(&ok, 16) : 0;
    if (ok) {
        properties.insert(key, number);
    }
}

QVariantMap usbDeviceProperties(const QString& name) {
    const QString folder = kDevicesFolder + QLatin1Char('/') + name + QLatin1Char('/');
    QVariantMap properties;
    insertText(properties, QStringLiteral("USB Product Name"), folder + QStringLiteral("product"));
    insertText(properties, QStringLiteral("USB Vendor Name"), folder + QStringLiteral("manufacturer"));
    insertHexNumber(properties, QStringLiteral("idVendor"), folder + QStringLiteral("idVendor"));
    insertHexNumber(properties, QStringLiteral("idProduct"), folder + QStringLiteral("idProduct"));
    insertHexNumber(properties, QStringLiteral("bDeviceClass"), folder + QStringLiteral("bDeviceClass"));
    return properties;
}

IORegistryEntry retain(QVariantMap properties) {
    EntryTable& shared = table();
    const QMutexLocker lock(&shared.mutex);
    // The counter wraps to 0 after 4294967295. Zero is skipped because it is never a handle, and
    // numbers still live are skipped so that an old entry is not replaced.
    while (shared.next == 0 || shared.entries.contains(shared.next)) {
        ++shared.next;
    }
    const IORegistryEntry entry = shared.next++;
    shared.entries.insert(entry, std::move(properties));
    return entry;
}

} // namespace

std::optional<std::vector<IORegistryEntry>> ioServiceMatching(const QString& className) {
    // An unknown class is a successful match of nothing, unlike a device folder that cannot be
    // listed, which gives nullopt.
    if (!isUsbClass(className)) {
        return std::vector<IORegistryEntry>{};
    }
    const std::optional<QList<QString>> names = detail::listHostFolder(kDevicesFolder);
    if (!names) {
        return std::nullopt;
    }
    std::vector<IORegistryEntry> entries;
    for (const QString& name : *names) {
        // A name such as "1-1:1.0" is an interface of device "1-1", not a device.
        if (!name.contains(QLatin1Char(':')) && !name.startsWith(QLatin1Char('.'))) {
            // The attributes are read before retain takes the lock, so slow file reads do not hold
            // up other threads. Matching twice gives the same device two handles with separate
            // property maps.
            entries.push_back(retain(usbDeviceProperties(name)));
        }
    }
    return entries;
}

std::optional<QVariant> ioRegistryEntryProperty(IORegistryEntry entry, const QString& key) {
    EntryTable& shared = table();
    const QMutexLocker lock(&shared.mutex);
    const auto found = shared.entries.constFind(entry);
    // The lock is held until the value has been copied out, so a release on another thread cannot
    // remove the map during the lookup.
    if (found == shared.entries.cend() || !found->contains(key)) {
        return std::nullopt;
    }
    return found->value(key);
}

void ioObjectRelease(IORegistryEntry entry) {
    EntryTable& shared = table();
    const QMutexLocker lock(&shared.mutex);
    shared.entries.remove(entry);
}

} // namespace qor::host
