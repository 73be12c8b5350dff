#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// The device registry: entries of a service class, each with named properties. Handles are
// process-wide numbers, valid from the matching call that made them until they are released;
// 0 is never a handle. Safe from any thread (one lock guards the table of live entries).
//
// Here the registry holds the USB devices of /sys/bus/usb/devices (read through
// qor::Environment::hostFilePath; interfaces, whose names hold ":", are not devices), under the
// classes "IOUSBHostDevice" and "IOUSBDevice" alike. Their properties are "USB Product Name"
// and "USB Vendor Name" (texts from "product" and "manufacturer"), "idVendor", "idProduct" and
// "bDeviceClass" (numbers from the hexadecimal attributes); an attribute that is missing or
// unreadable is a property the entry does not have. Every other class matches no entry.
namespace qor::host {

using IORegistryEntry = quint32;

// The entries of the class, read afresh, in the order of their names; nullopt when the class's
// source cannot be listed.
std::optional<std::vector<IORegistryEntry>> ioServiceMatching(const QString& className);

// The entry's property; nullopt for an unknown or released handle or a missing property.
std::optional<QVariant> ioRegistryEntryProperty(IORegistryEntry entry, const QString& key);

// Drops the entry; an unknown handle is ignored.
void ioObjectRelease(IORegistryEntry entry);

} // namespace qor::host
