#pragma once

#include "report/QORReportContext.h"
#include "report/ReportGathering.h"

#include <memory>

class QORSystemInfo;
struct QORReporterSnapshot;

namespace qor {

class ProfilerCache;
class ReportAssembly;
class ReportStages;

// One progressive fetch: its stages, the engine's weekly callbacks and the deliveries, all bound
// to the generation the fetch was started with. Every step runs on the service's queue, which
// alone touches the fetch's context; the run keeps itself alive while a step is queued. Its
// context asks the engine the run is given; the stages fill it, the assembly builds each report.
class ReportFetchRun : public std::enable_shared_from_this<ReportFetchRun> {
public:
    ReportFetchRun(ReportGathering& gathering, QORSystemInfo& engine, ProfilerCache& profiler,
                   ReportStages& stages, ReportAssembly& assembly, quint64 generation,
                   ReportGathering::UpdateHandler update, ReportGathering::Completion completion);

    // Queues the stage job on the service's queue.
    void start();

private:
    bool isCurrent() const;
    // The generation test before each stage: false (and the fetch finished, which then does
    // nothing) when the fetch is no longer current.
    bool stillCurrent();
    void runStages();
    void runStage(void (ReportFetchRun::*stage)());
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

    ReportGathering& gathering_;
    ProfilerCache& profiler_;
    ReportStages& stages_;
    ReportAssembly& assembly_;
    const quint64 generation_;
    ReportGathering::UpdateHandler update_;
    ReportGathering::Completion completion_;
    QORReportContext context_;
};

} // namespace qor
