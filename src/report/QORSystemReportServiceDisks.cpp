// The disk facts of the report: volumes from the mount table, disks from the disk tool. Every
// operation runs on the report service's queue and blocks it while a tool runs.

#include "report/QORSystemReportService.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/FilePaths.h"
#include "platform/files/Volumes.h"
#include "report/DiskFacts.h"

namespace files = qor::files;
using qor::DiskFacts;

namespace {

const QString kDiskutil = QStringLiteral("/usr/sbin/diskutil");

std::optional<files::MountedVolume> mountedVolumeAt(const QString& mountPoint) {
    // Only the path asked for is standardized. It must then equal a mount point in the table
    // exactly, so a folder inside a volume does not find that volume.
    const QString wanted = files::standardizePath(mountPoint);
    for (const files::MountedVolume& volume : files::mountedVolumes()) {
        if (volume.mountPoint == wanted) {
            return volume;
        }
    }
    return std::nullopt;
}

} // namespace

// The order of the tests matters: system mount points are ruled out by path, then internal
// volumes, and only then does any sign of an external volume count.
bool QORSystemReportService::isUserVisibleExternalVolumeURL(const std::optional<QString>& volume) {
    if (!volume || volume->isEmpty()) {
        return false;
    }
    const QString& path = *volume;
    if (path == QLatin1String("/") || path == QLatin1String("/System/Volumes/Data") ||
        path.startsWith(QLatin1String("/System/Volumes/"))) {
        return false;
    }
    // A path missing from the mount table is judged with default resources, so a volume that has
    // just gone away does not end the test early.
    const std::optional<files::MountedVolume> mounted = mountedVolumeAt(path);
    const files::VolumeResources resources =
        mounted ? files::volumeResources(*mounted) : files::VolumeResources{};
    // Comes before the path test so that an internal partition mounted under /Volumes/ is not
    // reported as external.
    if (resources.isInternal) {
        return false;
    }
    // One sign is enough: a volume at /Volumes/Backup that is not internal qualifies even if it is
    // neither removable nor ejectable.
    return path.startsWith(QLatin1String("/Volumes/")) || resources.isRemovable || resources.isEjectable;
}

QStringList QORSystemReportService::userVisibleExternalVolumeURLs() {
    QStringList volumes;
    for (const files::MountedVolume& volume : files::mountedVolumes()) {
        // The test looks the mount point up again, so the mount table is fetched once more for
        // volumes that pass the path checks.
        if (isUserVisibleExternalVolumeURL(volume.mountPoint)) {
            volumes.append(volume.mountPoint);
        }
    }
    return volumes;
}

QString QORSystemReportService::displayNameForVolumeURL(const QString& volume) {
    const std::optional<files::MountedVolume> mounted = mountedVolumeAt(volume);
    if (mounted && !mounted->volumeName.isEmpty()) {
        return mounted->volumeName;
    }
    // Used when the volume is not in the table or has no name: "/Volumes/Backup" gives "Backup".
    return files::lastPathComponent(volume);
}

quint64 QORSystemReportService::totalCapacityForVolumeURL(const QString& volume) {
    const std::optional<files::MountedVolume> mounted = mountedVolumeAt(volume);
    // A volume that is not in the mount table gives 0, which
    // externalDisksSummaryFromMountedVolumes() takes as unknown and shows as the name without a
    // size.
    return mounted ? files::volumeResources(*mounted).totalCapacity : 0;
}

QString QORSystemReportService::externalDisksSummaryFromMountedVolumes() {
    QStringList entries;
    for (const QString& volume : userVisibleExternalVolumeURLs()) {
        const QString name = displayNameForVolumeURL(volume);
        if (name.isEmpty()) {
            continue;
        }
        const quint64 capacity = totalCapacityForVolumeURL(volume);
        // Both texts go into one arg() call, which replaces the markers together, so a volume name
        // containing "%2" stays as it is.
        entries.append(capacity == 0
                           ? name
                           : QStringLiteral("%1 (%2)").arg(name, QORSystemInfo::formatBytesShort(capacity)));
    }
    return entries.join(QStringLiteral(", "));
}

QSet<QString> QORSystemReportService::externalPhysicalDiskIDs() {
    return DiskFacts::externalPhysicalDiskIDsFromList(shellOutputWithTimeout(
        4, kDiskutil, {QStringLiteral("list"), QStringLiteral("external"), QStringLiteral("physical")}));
}

// Tries the cheapest source first. Mounted volumes need no tool run; only when they give nothing
// is the disk tool asked for external disks, and only when it names some is the full listing
// fetched.
QString QORSystemReportService::externalDisksSummaryFromPlist() {
    const QString mounted = externalDisksSummaryFromMountedVolumes();
    if (!mounted.isEmpty()) {
        return mounted;
    }
    const QSet<QString> ids = externalPhysicalDiskIDs();
    if (ids.isEmpty()) {
        return QStringLiteral("None detected");
    }
    // Each call of the callback starts the disk tool with a limit of 3 seconds, so the time spent
    // here grows with the number of names asked for.
    return DiskFacts::externalDisksSummaryFromList(
        diskUtilListPlist(), ids, [this](const QString& identifier) { return mediaNameForDisk(identifier); });
}

QVariantMap QORSystemReportService::diskUtilListPlist() {
    const std::optional<QByteArray> data =
        shellDataWithTimeout(4, kDiskutil, {QStringLiteral("list"), QStringLiteral("-plist")});
    // A failed run gives an empty map. Callers that look up a key in it get an invalid value and
    // so an empty list.
    return data ? DiskFacts::dictionaryFromPlist(*data) : QVariantMap();
}

QVariantMap QORSystemReportService::diskInfoPlistForDisk(const QString& identifier) {
    // Returns before a tool is started, since without an identifier there is no disk to ask about.
    if (identifier.isEmpty()) {
        return {};
    }
    const std::optional<QByteArray> data =
        shellDataWithTimeout(4, kDiskutil, {QStringLiteral("info"), QStringLiteral("-plist"), identifier});
    return data ? DiskFacts::dictionaryFromPlist(*data) : QVariantMap();
}

QString QORSystemReportService::mediaNameForDisk(const QString& identifier) {
    return DiskFacts::mediaNameFromInfo(
        shellOutputWithTimeout(3, kDiskutil, {QStringLiteral("info"), identifier}));
}

QString QORSystemReportService::smartStatusForDisk(const QString& identifier) {
    // Runs under the default time limit of shellOutput(). wearLevelForDisk() asks for the same
    // text in a run of its own, so calling both starts the tool twice.
    return DiskFacts::smartStatusFromInfo(shellOutput(kDiskutil, {QStringLiteral("info"), identifier}));
}

QString QORSystemReportService::smartStatusForExternalDisks() {
    return DiskFacts::externalSmartFromList(
        shellOutput(kDiskutil, {QStringLiteral("list"), QStringLiteral("external")}));
}

QString QORSystemReportService::wearLevelForDisk(const QString& identifier) {
    return DiskFacts::wearLevelFromInfo(shellOutput(kDiskutil, {QStringLiteral("info"), identifier}));
}

QString QORSystemReportService::apfsHealthSummary() {
    // apfsContainersSummary() fetches this listing again, so the two summaries may describe
    // different moments.
    return DiskFacts::apfsHealthFromList(
        shellOutput(kDiskutil, {QStringLiteral("apfs"), QStringLiteral("list")}));
}

QString QORSystemReportService::apfsContainersSummary() {
    return DiskFacts::apfsContainersFromList(
        shellOutput(kDiskutil, {QStringLiteral("apfs"), QStringLiteral("list")}));
}

QString QORSystemReportService::mountedVolumesSummary() {
    QStringList names;
    for (const files::MountedVolume& volume : files::mountedVolumes()) {
        // Volumes without a name are left out and do not count towards the limit below.
        if (!volume.volumeName.isEmpty()) {
            names.append(volume.volumeName);
        }
        // Tested after the name is added, so the loop ends once six names are held: eight named
        // volumes give the first six.
        if (names.size() > 5) {
            break;
        }
    }
    return names.join(QStringLiteral(", "));
}

QString QORSystemReportService::diskErrorCountLastDays(qint64 /*days*/) const {
    return QStringLiteral("0");
}
