#pragma once

#include <QString>

#include <optional>
#include <vector>

// The mount table of the running kernel. Every function reads "/proc/self/mountinfo" afresh
// through qor::Environment::hostFilePath (so tests can stand a fixture table in for it), keeps
// no state and is safe from any thread; the calls block on that one file read only (and
// isMountPoint on two stats where the table cannot be read).
//
// Paths given to these functions are real paths, taken as written: they are standardized
// lexically (files::standardizePath) and no symbolic link in them is resolved. Relative paths
// are inside no mount.
namespace qor::files {

struct MountedVolume {
    QString mountPoint;     // "/", "/mnt/data"
    quint64 device;         // the file system's device number, as FileStatus::device gives it
    QString fileSystemType; // "ext4", "btrfs", "tmpfs"
    QString volumeName;     // the name shown for the volume (see mountedVolumes)
};

// The mounted volumes, in the order of the mount table: "/" and the file systems whose source
// is a device file (the source starts with "/dev/"; pseudo file systems such as proc, sysfs,
// tmpfs or cgroup2 are left out). The source decides rather than the device number, because
// btrfs and overlay file systems have device numbers of major 0 too. Each mount point appears
// once: a later mount on the same point hides the earlier one, so the last one counts, in its
// own place in the order, and a pseudo file system mounted over a volume hides that volume.
// The volume name is the last component of the mount point; for "/" it is the label of its
// file system where "/dev/disk/by-label" names the device (udev's "\x20" escapes decoded),
// else "/". Empty when the table cannot be read.
std::vector<MountedVolume> mountedVolumes();

// The mounted volume (as mountedVolumes lists them) whose mount point is the longest prefix of
// the path by whole components ("/mnt/data" is inside "/mnt/data" and "/", never inside
// "/mnt/d"). A path inside a pseudo file system gives the volume below it, usually "/".
// nullopt for a relative path or when the table cannot be read.
std::optional<MountedVolume> volumeForPath(const QString& path);

// The mount point of the file system, pseudo ones included, whose mount point is the longest
// prefix of the path by whole components: "/proc" for "/proc/self", "/" for "/home/user".
// nullopt for a relative path or when the table cannot be read.
std::optional<QString> mountPointOfPath(const QString& path);

// Whether the path is the mount point of any mounted file system (pseudo ones too); "/" is.
// The path itself is not followed when it is a link, so a link is never a mount point. Decided
// from the mount table; where that cannot be read, from the item's device number differing
// from its parent folder's (which misses a bind mount within one file system).
bool isMountPoint(const QString& path);

// What the system report asks of a mounted volume besides its name.
struct VolumeResources {
    bool isInternal = false;   // on a fixed disk of the machine (also when no block device tells)
    bool isRemovable = false;  // its disk's medium can be taken out ("removable" of the disk is 1)
    bool isEjectable = false;  // removable, or its disk hangs on a USB bus
    quint64 totalCapacity = 0; // bytes (host::fileSystemUsage); 0 when unknown
};

// The volume's block device is found through "/sys/dev/block/<major>:<minor>" (through
// Environment::hostFilePath), a partition's disk being the folder above it. A volume without a
// block device there (btrfs, a device number of major 0) counts as internal and not
// removable. Never fails; blocks on a few small sysfs reads and one statvfs.
VolumeResources volumeResources(const MountedVolume& volume);

} // namespace qor::files
