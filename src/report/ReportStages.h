#pragma once

#include <QtGlobal>

class QORUtilitiesManager;
struct QORReportContext;

namespace qor {

class AppCensus;
class BootMetricsFile;
class CommandRunner;
class DeviceProbes;
class DiagnosticProbes;
class DiskProbes;
class MachineProbes;
class MemoryProbes;
class NetworkProbes;

// The facts of the gathering stages filled into a context, shared by the progressive fetch, the
// synchronous report and the prefill from the overview. Each asks the objects it takes for its
// facts (the start-up items from the utilities manager), so it runs where they may run: on the
// report service's queue.
class ReportStages {
public:
    ReportStages(CommandRunner& commands, MachineProbes& machine, MemoryProbes& memory, DiskProbes& disks,
                 DeviceProbes& devices, DiagnosticProbes& diagnostics, BootMetricsFile& bootMetricsFile,
                 NetworkProbes& network, AppCensus& apps, QORUtilitiesManager& utilities)
        : commands_(commands), machine_(machine), memory_(memory), disks_(disks), devices_(devices),
          diagnostics_(diagnostics), bootMetricsFile_(bootMetricsFile), network_(network), apps_(apps),
          utilities_(utilities) {}

    // The storage figures of the boot volume: used is what the file system holds, free what the
    // user can still write (the same on a volume without reserved blocks).
    static void fillStorage(QORReportContext& context, quint64 total, quint64 used, quint64 available);
    void fillMemory(QORReportContext& context);
    // Stage 1 without the version line and the storage: memory and peripheral devices.
    void fillMemoryAndDevices(QORReportContext& context);
    void fillBuildNumber(QORReportContext& context);
    void fillLaunchAndHealthFacts(QORReportContext& context);
    void fillSecurityFacts(QORReportContext& context);
    void fillNetworkWeek(QORReportContext& context);
    // The census without signature checks (a stage of the fetch), and with them (the complete
    // report).
    void fillQuickApplications(QORReportContext& context);
    void fillApplications(QORReportContext& context);
    // The full form of the disk health (the complete report).
    void fillDiskHealth(QORReportContext& context);
    // Keeps the context's boot metrics in the metrics file (the complete report).
    void saveBootMetrics(const QORReportContext& context);

private:
    CommandRunner& commands_;
    MachineProbes& machine_;
    MemoryProbes& memory_;
    DiskProbes& disks_;
    DeviceProbes& devices_;
    DiagnosticProbes& diagnostics_;
    BootMetricsFile& bootMetricsFile_;
    NetworkProbes& network_;
    AppCensus& apps_;
    QORUtilitiesManager& utilities_;
};

} // namespace qor
