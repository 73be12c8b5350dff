/*
 * Answers the report's questions about volumes and disks from two sources: the mount table, and
 * the diskutil tool run through commands_. The volume methods look a mount point up with
 * mountedVolumeAt, while the disk methods pass the tool's output to the matching DiskFacts reader.
 * externalDisksSummaryFromPlist joins the two, turning to the tool when the mount table shows no
 * external volume. The class stores no volumes or disks, so two calls in a row can see different
 * mounts, and each method has to cope with a volume that has gone in the meantime.
 */
#include "report/DiskProbes.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/FilePaths.h"
#include "platform/files/Volumes.h"
#include "report/CommandRunner.h"
#include "report/DiskFacts.h"

namespace qor {

namespace {

const QString kDiskutil = QStringLiteral("/usr/sbin/diskutil");

// Standardizes the wanted path, but compares it with the table's mount points as they stand.
// nullopt means that nothing is mounted at exactly this path; a folder inside a volume does not
// find that volume.
std::optional<files::MountedVolume> mountedVolumeAt(const QString& mountPoint) {
    const QString wanted = files::standardizePath(mountPoint);
    for (const files::MountedVolume& volume : files::mountedVolumes()) {
        if (volume.mountPoint == wanted) {
            return volume;
        }
    }
    return std::nullopt;
}

} // namespace

bool DiskProbes::isUserVisibleExternalVolumeURL(const std::optional<QString>& volume) {
    if (!volume || volume->isEmpty()) {
        return false;
    }
    const QString& path = *volume;
    if (path == QLatin1String("/") || path == QLatin1String("/System/Volumes/Data") ||
        path.startsWith(QLatin1String("/System/Volumes/"))) {
        return false;
    }
    // A path that is not in the mount table is still judged, on default resource values, so the
    // "/Volumes/" prefix below can decide for it.
    const std::optional<files::MountedVolume> mounted = mountedVolumeAt(path);
    const files::VolumeResources resources =
        mounted ? files::volumeResources(*mounted) : files::VolumeResources{};
    // Has to come before the prefix test: an internal partition mounted at "/Volumes/Data2" would
    // otherwise pass as external.
    if (resources.isInternal) {
        return false;
    }
    return path.startsWith(QLatin1String("/Volumes/")) || resources.isRemovable || resources.isEjectable;
}

QStringList DiskProbes::userVisibleExternalVolumeURLs() {
    QStringList volumes;
    for (const files::MountedVolume& volume : files::mountedVolumes()) {
        // The check looks the mount point up again in a newly requested table, so the answer
        // reflects the mounts at that moment and not those of this loop's list.
        if (isUserVisibleExternalVolumeURL(volume.mountPoint)) {
            volumes.append(volume.mountPoint);
        }
    }
    return volumes;
}

QString DiskProbes::displayNameForVolumeURL(const QString& volume) {
    const std::optional<files::MountedVolume> mounted = mountedVolumeAt(volume);
    if (mounted && !mounted->volumeName.isEmpty()) {
        return mounted->volumeName;
    }
    // Used for a volume that is unnamed or no longer mounted: "/Volumes/Backup" gives "Backup".
    return files::lastPathComponent(volume);
}

// Gives 0 for a volume that is not mounted, which the summary below takes as "size unknown" and
// leaves out.
quint64 DiskProbes::totalCapacityForVolumeURL(const QString& volume) {
    const std::optional<files::MountedVolume> mounted = mountedVolumeAt(volume);
    return mounted ? files::volumeResources(*mounted).totalCapacity : 0;
}

QString DiskProbes::externalDisksSummaryFromMountedVolumes() {
    QStringList entries;
    for (const QString& volume : userVisibleExternalVolumeURLs()) {
        const QString name = displayNameForVolumeURL(volume);
        if (name.isEmpty()) {
            continue;
        }
        const quint64 capacity = totalCapacityForVolumeURL(volume);
        entries.append(capacity == 0
                           ? name
                           : QStringLiteral("%1 (%2)").arg(name, QORSystemInfo::formatBytesShort(capacity)));
    }
    // Empty when no volume qualifies, not "None detected": externalDisksSummaryFromPlist relies on
    // that to know that it must ask the tool.
    return entries.join(QStringLiteral(", "));
}

QSet<QString> DiskProbes::externalPhysicalDiskIDs() {
    return DiskFacts::externalPhysicalDiskIDsFromList(commands_.shellOutputWithTimeout(
        4, kDiskutil, {QStringLiteral("list"), QStringLiteral("external"), QStringLiteral("physical")}));
}

QString DiskProbes::externalDisksSummaryFromPlist() {
    // Mounted volumes are tried first because they need no tool run. The steps after this find
    // external disks that are connected but have no visible volume.
    const QString mounted = externalDisksSummaryFromMountedVolumes();
    if (!mounted.isEmpty()) {
        return mounted;
    }
    const QSet<QString> ids = externalPhysicalDiskIDs();
    // Without identifiers no listed disk could match, so the second tool run for the full listing
    // is saved.
    if (ids.isEmpty()) {
        return QStringLiteral("None detected");
    }
    // The full listing isn't restricted to external disks, which is why ids goes along as the
    // filter. The callback adds one more tool run for each kept disk without a volume name, and it
    // is used during this call, so capturing this is enough.
    return DiskFacts::externalDisksSummaryFromList(
        diskUtilListPlist(), ids, [this](const QString& identifier) { return mediaNameForDisk(identifier); });
}

QVariantMap DiskProbes::diskUtilListPlist() {
    // Asks for raw bytes, not text, since the property list parser takes a QByteArray. A failed
    // run and output that is no dictionary both end as an empty map.
    const std::optional<QByteArray> data =
        commands_.shellDataWithTimeout(4, kDiskutil, {QStringLiteral("list"), QStringLiteral("-plist")});
    return data ? DiskFacts::dictionaryFromPlist(*data) : QVariantMap();
}

QVariantMap DiskProbes::diskInfoPlistForDisk(const QString& identifier) {
    if (identifier.isEmpty()) {
        return {};
    }
    const std::optional<QByteArray> data = commands_.shellDataWithTimeout(
        4, kDiskutil, {QStringLiteral("info"), QStringLiteral("-plist"), identifier});
    return data ? DiskFacts::dictionaryFromPlist(*data) : QVariantMap();
}

QString DiskProbes::mediaNameForDisk(const QString& identifier) {
    // Runs "info" without "-plist", because the reader looks for the "Device / Media Name:" line
    // of the plain text form. An empty result lets the caller fall back to the identifier.
    return DiskFacts::mediaNameFromInfo(
        commands_.shellOutputWithTimeout(3, kDiskutil, {QStringLiteral("info"), identifier}));
}

QString DiskProbes::smartStatusForDisk(const QString& identifier) {
    return DiskFacts::smartStatusFromInfo(
        commands_.shellOutput(kDiskutil, {QStringLiteral("info"), identifier}));
}

QString DiskProbes::smartStatusForExternalDisks() {
    return DiskFacts::externalSmartFromList(
        commands_.shellOutput(kDiskutil, {QStringLiteral("list"), QStringLiteral("external")}));
}

QString DiskProbes::wearLevelForDisk(const QString& identifier) {
    return DiskFacts::wearLevelFromInfo(
        commands_.shellOutput(kDiskutil, {QStringLiteral("info"), identifier}));
}

QString DiskProbes::apfsHealthSummary() {
    return DiskFacts::apfsHealthFromList(
        commands_.shellOutput(kDiskutil, {QStringLiteral("apfs"), QStringLiteral("list")}));
}

// Runs the same command as apfsHealthSummary but reads the containers from it. The two methods
// don't share the output, so asking for both requests it twice.
QString DiskProbes::apfsContainersSummary() {
    return DiskFacts::apfsContainersFromList(
        commands_.shellOutput(kDiskutil, {QStringLiteral("apfs"), QStringLiteral("list")}));
}

QString DiskProbes::mountedVolumesSummary() {
    QStringList names;
    for (const files::MountedVolume& volume : files::mountedVolumes()) {
        if (!volume.volumeName.isEmpty()) {
            names.append(volume.volumeName);
        }
        // Tested after the append, so the list ends at six names: with eight named volumes the
        // last two are left out without any sign of it in the text. Unnamed volumes don't use up a
        // place.
        if (names.size() > 5) {
            break;
        }
    }
    return names.join(QStringLiteral(", "));
}

QString DiskProbes::diskErrorCountLastDays(qint64 /*days*/) const {
    return QStringLiteral("0");
}

} // namespace qor
