/*
 * Tells whether a mounted volume sits on an internal, removable or ejectable disk, and how large
 * it is. The capacity comes from the mount point, the rest from the volume's device number, which
 * leads through sysfs to the folder of the whole disk. When that folder is not found, the volume
 * counts as internal.
 */
#include "platform/files/Volumes.h"

#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"
#include "platform/host/FileSystemUsage.h"

#include <sys/sysmacros.h>

namespace qor::files {
namespace {

// The sysfs folder of the disk that holds the device; nullopt when sysfs does not know it.
std::optional<QString> diskFolderOfDevice(quint64 device) {
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    std::optional<QString> folder = resolvedRealPath(Environment::hostFilePath(link));
    if (!folder) {
        return std::nullopt;
    }
    // Only a partition's folder has a "partition" item. The link is already resolved, so the
    // lexical "/.." turns ".../block/sda/sda1" into ".../block/sda", where "removable" lies.
    if (status(appendingPathComponent(*folder, QStringLiteral("partition")), true)) {
        folder = standardizePath(*folder + QStringLiteral("/.."));
    }
    return folder;
}

ReadLimits smallAttribute() {
    ReadLimits limits;
    limits.maxBytes = 64;
    return limits;
}

bool attributeIsOne(const QString& folder, const QString& name) {
    const std::optional<QByteArray> value = readFile(appendingPathComponent(folder, name), smallAttribute());
    // The kernel ends the value with a newline, hence the trimming. An unreadable attribute counts
    // as not one.
    return value && value->trimmed() == "1";
}

} // namespace

VolumeResources volumeResources(const MountedVolume& volume) {
    VolumeResources resources;
    const std::optional<host::FileSystemUsage> usage = host::fileSystemUsage(volume.mountPoint);
    resources.totalCapacity = usage ? usage->totalBytes : 0;
    const std::optional<QString> disk = diskFolderOfDevice(volume.device);
    if (!disk) {
        resources.isInternal = true;
        return resources;
    }
    // The resolved path names the buses above the disk, so a USB disk reporting "removable" as 0
    // still becomes ejectable.
    const bool onUsbBus = disk->contains(QLatin1String("/usb"));
    resources.isRemovable = attributeIsOne(*disk, QStringLiteral("removable"));
    resources.isEjectable = resources.isRemovable || onUsbBus;
    resources.isInternal = !resources.isEjectable;
    return resources;
}

} // namespace qor::files
