#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace qor {

class CommandRunner;

// The disk facts of the report: volumes from the mount table, disks from the disk tool (its
// output read by DiskFacts). A volume is its mount point; its resource values come from the
// mount table and the block devices. Synchronous on the report service's queue, which a running
// tool blocks.
class DiskProbes {
public:
    explicit DiskProbes(CommandRunner& commands) : commands_(commands) {}

    bool isUserVisibleExternalVolumeURL(const std::optional<QString>& volume);
    QStringList userVisibleExternalVolumeURLs();
    QString displayNameForVolumeURL(const QString& volume);
    quint64 totalCapacityForVolumeURL(const QString& volume);
    QString externalDisksSummaryFromMountedVolumes();
    QSet<QString> externalPhysicalDiskIDs();
    QString externalDisksSummaryFromPlist();
    // The disk tool's listing and one disk's information; empty when the tool fails or prints
    // no dictionary. An empty identifier runs nothing.
    QVariantMap diskUtilListPlist();
    QVariantMap diskInfoPlistForDisk(const QString& identifier);
    QString mediaNameForDisk(const QString& identifier);
    QString smartStatusForDisk(const QString& identifier);
    QString smartStatusForExternalDisks();
    QString wearLevelForDisk(const QString& identifier);
    QString apfsHealthSummary();
    QString apfsContainersSummary();
    QString mountedVolumesSummary();
    QString diskErrorCountLastDays(qint64 days) const;

private:
    CommandRunner& commands_;
};

} // namespace qor
