#pragma once

#include "report/ReportFacts.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QORSystemInfo;
struct QORReporterSnapshot;
struct QORStartupItemRecord;

// The facts of one report, collected stage by stage by the report service and read whole by
// every build of the snapshot. One context belongs to one gathering run and is only touched on
// the report service's queue. A fact that no stage has filled yet is absent, and every section
// builder has a fallback text for it (the groups of facts are in ReportFacts.h).
struct QORReportContext {
    // The context asks the engine it is given; whoever makes a context passes it (the report
    // service passes its own).
    explicit QORReportContext(QORSystemInfo& engine) : sys(&engine) {}

    QORSystemInfo* sys; // never null
    // The weekly activity data, shared with the engine; the service's empty context holds a new
    // empty snapshot marked partial.
    std::shared_ptr<const QORReporterSnapshot> weekly;
    std::shared_ptr<const QList<QORStartupItemRecord>> startupItems;
    quint64 storageTotal = 0; // bytes
    quint64 storageUsed = 0;
    quint64 storageFree = 0; // what the user can still write
    // The security facts: yes, no, or unknown (nullopt) when their tool gave no answer. They
    // start as no, so the reports before the security stage show them off.
    std::optional<bool> sipEnabled = false;
    std::optional<bool> fvEnabled = false;
    std::optional<bool> gatekeeperOn = false;
    std::optional<QString> buildNumber;
    std::optional<QString> osName;
    qor::AppSignatureCounts appSignatures;
    qor::MemoryStats memoryStats;
    qor::CrashStats crashStats;
    qor::NetworkWeek networkWeek;
    qor::BootMetrics bootMetrics;
    qor::DiskHealth diskHealth;
    qor::BrowserExtensions browserExtensions;
    QString externalDisksSummary;
    QString usbDevicesSummary;
    QString thunderboltDevicesSummary;
};
