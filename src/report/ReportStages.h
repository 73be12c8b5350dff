#pragma once

#include <QtGlobal>

class QORSystemReportService;
struct QORReportContext;

namespace qor {

// The facts of the gathering stages filled into a context, shared by the progressive fetch, the
// synchronous report and the prefill from the overview. Each asks the report service for its
// facts, so it runs where the service's probes may run: on the service's queue.
class ReportStages {
public:
    // The storage figures of the boot volume: used is what the file system holds, free what the
    // user can still write (the same on a volume without reserved blocks).
    static void fillStorage(QORReportContext& context, quint64 total, quint64 used, quint64 available);
    // Stage 1 without the version line and the storage: memory and peripheral devices.
    static void fillMemoryAndDevices(QORSystemReportService& service, QORReportContext& context);
    static void fillBuildNumber(QORSystemReportService& service, QORReportContext& context);
    static void fillLaunchAndHealthFacts(QORSystemReportService& service, QORReportContext& context);
    static void fillSecurityFacts(QORSystemReportService& service, QORReportContext& context);
    static void fillNetworkWeek(QORSystemReportService& service, QORReportContext& context);
};

} // namespace qor
