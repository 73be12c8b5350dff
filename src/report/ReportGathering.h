#pragma once

#include "report/QORSystemReportService.h"

#include <memory>

namespace qor {

// The internal steps of the report service's gathering: the facts of each stage filled into a
// context, and one progressive fetch (its stages, the engine's weekly callbacks and the
// deliveries), all bound to the generation the fetch was started with. Every step runs on the
// service's queue, which alone touches the fetch's context.
class ReportGathering : public std::enable_shared_from_this<ReportGathering> {
public:
    using UpdateHandler = QORSystemReportService::ReportUpdateHandler;
    using Completion = QORSystemReportService::ReportCompletion;

    // ----- The facts of the stages, shared with the synchronous report and the prefill -----
    // The storage figures of the boot volume: used is what the file system holds, free what the
    // user can still write (the same on a volume without reserved blocks).
    static void fillStorage(QORReportContext& context, quint64 total, quint64 used, quint64 available);
    // Stage 1 without the version line and the storage: memory and peripheral devices.
    static void fillMemoryAndDevices(QORSystemReportService& service, QORReportContext& context);
    static void fillBuildNumber(QORSystemReportService& service, QORReportContext& context);
    static void fillLaunchAndHealthFacts(QORSystemReportService& service, QORReportContext& context);
    static void fillSecurityFacts(QORSystemReportService& service, QORReportContext& context);
    static void fillNetworkWeek(QORSystemReportService& service, QORReportContext& context);

    ReportGathering(QORSystemReportService& service, quint64 generation, UpdateHandler update,
                    Completion completion);

    // Queues the stage job on the service's queue.
    void start();

private:
    bool isCurrent() const;
    // The generation test before each stage: false (and the fetch finished, which then does
    // nothing) when the fetch is no longer current.
    bool stillCurrent();
    void runStages();
    void runStage(void (ReportGathering::*stage)());
    void instantFactsStage();
    void buildNumberStage();
    void launchAndHealthStage();
    void securityStage();
    void quickWeeklyStage();
    void quickApplicationsStage();
    void requestFullWeeklyData();
    void weeklyStep(const QORReporterSnapshot& snapshot);
    void deliver(const QORSystemReportSnapshot& report, QORReportUpdateKind kind);
    void deliverCompletion(const QORSystemReportSnapshot& report);

    QORSystemReportService& service_;
    const quint64 generation_;
    UpdateHandler update_;
    Completion completion_;
    QORReportContext context_;
};

} // namespace qor
