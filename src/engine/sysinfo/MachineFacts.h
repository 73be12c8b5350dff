#pragma once

#include "engine/sysinfo/QORAppUsageInfo.h"
#include "engine/sysinfo/QORStorageCategory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QORSystemInfo;
struct QORSystemSnapshot;

namespace qor {

// The machine's facts behind QORSystemInfo's identity, machine state, storage and sizing
// operations: what the machine is (model, chip, system version, name, serial number), how it is
// doing (uptime, battery, boot volume, memory, processors, network interfaces and counters), the
// storage slices of the boot volume, folder sizes and the applications by size. It holds no
// state: the sampling baselines are the overview pipeline's, the discovered bundles the
// application inventory's, both asked through the façade. Every step is synchronous, runs on the
// caller's thread and never fails: a missing fact gives its fallback.
class MachineFacts {
public:
    explicit MachineFacts(QORSystemInfo& info) : info_(info) {}

    // ----- Identity (MachineFactsIdentity.cpp) -----
    QString machineTitle();
    QString hardwareModelName();
    QString chipName();
    QString computerName();
    QString macOSVersionLine();
    static QString macOSMarketingNameForMajorVersion(qint64 majorVersion);
    QString serialNumber();
    QString specsLine();
    QString systemProfilerValueForKey(const QString& key);
    QString sysctlStringForName(const QString& name);

    // ----- State (MachineFactsIdentity.cpp) -----
    QString uptimeText();
    std::optional<QString> batteryTextHasBattery(bool* hasBattery);
    void bootVolumeUsageTotal(quint64* total, quint64* used, quint64* available = nullptr);
    void populateStorageMetrics(QORSystemSnapshot& snapshot);
    void populateMemoryMetrics(QORSystemSnapshot& snapshot);
    qint64 cpuCoreCount();
    double currentMemoryUsageFraction();
    QString primaryNetworkInterfaceBSDName();
    QString primaryNetworkInterfaceName();
    void networkByteCounts(quint64* inputBytes, quint64* outputBytes);

    // ----- Storage and sizing (MachineFactsStorage.cpp) -----
    quint64 directorySizeAtPath(const QString& path);
    quint64 fastFolderSizeAtFilePath(const QString& path);
    QStringList directoryEntriesAtPath(const QString& path);
    QList<QORStorageCategory> storageCategoriesForUsedBytes(quint64 usedBytes, quint64 totalBytes);
    std::optional<QString> directoryURLForScanRoot(const QString& path) const;
    qint64 installedApplicationCount();
    QList<QORAppUsageInfo> topApplicationsBySize(qint64 limit);

private:
    QORSystemInfo& info_;
};

} // namespace qor
