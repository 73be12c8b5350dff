#pragma once

#include "engine/sysinfo/QORAppUsageInfo.h"
#include "engine/sysinfo/QORStorageCategory.h"

#include <QList>
#include <QString>

#include <optional>

// One picture of the machine for the Overview screen. Built on a background queue, handed to
// the main queue as a value and never changed afterwards.
struct QORSystemSnapshot {
    QString machineTitle;
    QString specsLine;
    QString macOSVersionLine;
    QString uptimeText;
    std::optional<QString> batteryText;
    bool hasBattery = false;
    quint64 storageTotalBytes = 0;
    quint64 storageUsedBytes = 0;
    quint64 storageAvailableBytes = 0; // what the user can still write; the report's free space
    double storageUsedFraction = 0;
    quint64 memoryTotalBytes = 0;
    quint64 memoryUsedBytes = 0;
    double memoryUsedFraction = 0;
    double cpuUsageFraction = 0;
    qint64 cpuCoreCount = 0;
    QString networkInterfaceName;
    double networkDownloadMBps = 0;
    double networkUploadMBps = 0;
    double networkActivityFraction = 0;
    QList<QORStorageCategory> storageCategories;
    QList<QORAppUsageInfo> topApps;
    qint64 installedAppCount = 0;
};
