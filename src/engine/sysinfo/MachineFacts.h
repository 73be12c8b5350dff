#pragma once

#include "engine/sysinfo/QORStorageCategory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct QORSystemSnapshot;

namespace qor {

class FolderAccess;

// The machine's facts behind QORSystemInfo's identity, machine state and storage operations:
// what the machine is (model, chip, system version, name, serial number), how it is doing
// (uptime, battery, boot volume, memory, processors, network interfaces and counters) and the
// storage slices of the boot volume, measured with the folder helpers it is given. It holds no
// state: the sampling baselines are the overview pipeline's, the discovered bundles application
// discovery's. Every step is synchronous, runs on the caller's thread and never fails: a missing
// fact gives its fallback.
class MachineFacts {
public:
    explicit MachineFacts(const FolderAccess& folders) : folders_(folders) {}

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

    // ----- Storage (MachineFactsStorage.cpp) -----
    QList<QORStorageCategory> storageCategoriesForUsedBytes(quint64 usedBytes, quint64 totalBytes);

private:
    const FolderAccess& folders_;
};

} // namespace qor
