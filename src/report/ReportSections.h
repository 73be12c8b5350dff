#pragma once

#include <QString>

struct QORReportContext;
struct QORReportSection;

namespace qor {

class DiagnosticProbes;
class DiskProbes;
class LaunchProbes;
class MachineProbes;

// The fourteen section builders of the system report. Each turns the context into one section
// and has a fallback text for every fact a later stage has not gathered yet; some ask the probes
// they take for their facts at every build. Synchronous on the report service's queue, which
// their tools block while they run.
class ReportSections {
public:
    ReportSections(MachineProbes& machine, LaunchProbes& launch, DiskProbes& disks,
                   DiagnosticProbes& diagnostics)
        : machine_(machine), launch_(launch), disks_(disks), diagnostics_(diagnostics) {}

    // ----- Sections 1 to 7 -----
    QORReportSection macOSSection(const QORReportContext& context);
    QORReportSection hardwareSection(const QORReportContext& context, qint32 cpuCount, qint32 gpuCores,
                                     const QString& chipName);
    QORReportSection storageSection(const QORReportContext& context);
    QORReportSection memorySection(const QORReportContext& context);
    QORReportSection launchSection(const QORReportContext& context);
    QORReportSection backgroundSection(const QORReportContext& context);
    QORReportSection appsSection(const QORReportContext& context);

    // ----- Sections 8 to 14 -----
    QORReportSection kextSection(const QORReportContext& context);
    QORReportSection securitySection(const QORReportContext& context);
    QORReportSection crashSection(const QORReportContext& context);
    QORReportSection diskHealthSection(const QORReportContext& context);
    QORReportSection networkSection(const QORReportContext& context);
    QORReportSection browserSection(const QORReportContext& context);
    QORReportSection launchTimeSection(const QORReportContext& context);

private:
    MachineProbes& machine_;
    LaunchProbes& launch_;
    DiskProbes& disks_;
    DiagnosticProbes& diagnostics_;
};

} // namespace qor
