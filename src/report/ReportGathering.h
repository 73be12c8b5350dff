#pragma once

#include "engine/core/Generation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "report/QORSystemReportService.h"
#include "report/QORSystemReportSnapshot.h"

#include <functional>
#include <mutex>
#include <optional>

class QORSystemInfo;
struct QORSystemSnapshot;

namespace qor {

class ProfilerCache;
class ReportAssembly;
class ReportStages;

// The report service's gathering: its serial queue "rez.aderurivozad.systemreport", the
// progressive fetch's generation counter and running flag, and the last complete report. The
// counter, the flag and the report are used from the main queue and from the service's queue,
// under the service's one lock. Each fetch is one ReportFetchRun; the synchronous report and the
// prefill from the overview gather on the same queue. Takes the engine (its weekly scan, the
// contexts' engine), the profiler cache, the stages and the assembly it hands to every run.
class ReportGathering {
public:
    using UpdateHandler = QORSystemReportService::ReportUpdateHandler;
    using Completion = QORSystemReportService::ReportCompletion;

    ReportGathering(std::recursive_mutex& lock, QORSystemInfo& engine, ProfilerCache& profiler,
                    ReportStages& stages, ReportAssembly& assembly);

    const DispatchQueuePtr& queue() const { return queue_; }

    // Main queue. False while a fetch runs; else takes a new generation and queues the run.
    bool fetch(UpdateHandler update, Completion completion);
    // Moves the generation on, clears the running flag and stops the engine's weekly scan.
    void cancel();
    // Forgets the complete report, then cancels.
    void invalidate();
    std::optional<QORSystemReportSnapshot> completeReport() const;
    void storeCompleteReport(const QORSystemReportSnapshot& report);
    bool scanInProgress() const;

    // ----- Reports without a fetch -----
    // Gathered on the service's queue while the caller waits. Any thread but that queue.
    QORSystemReportSnapshot buildReport();
    // The overview's facts with the instant ones of the first stage; nullopt for none. Service
    // queue.
    std::optional<QORSystemReportSnapshot>
    prefillFromOverview(const std::optional<QORSystemSnapshot>& overview);
    // The same on the service's queue; the completion gets the report on the main queue.
    void prefillFromOverviewAsync(const std::optional<QORSystemSnapshot>& overview, Completion completion);

    // ----- For the run of one generation -----
    quint64 currentGeneration() const { return generation_.current(); }
    bool isCurrent(quint64 generation) const { return !generation_.isCancelled(generation); }
    // Clears the running flag when the generation is still the current one.
    void finish(quint64 generation);
    // Posts the work to the main queue, where it runs with the value only while the generation
    // is current.
    void deliver(quint64 generation, std::function<void(const QORSystemReportSnapshot&)> work,
                 const QORSystemReportSnapshot& report);

    // Cancels any fetch, drops the complete report and, behind every job queued before, the
    // profiler cache (tests only).
    void resetForTesting();

private:
    // The body of buildReport(). Service queue.
    QORSystemReportSnapshot gatherReportOnQueue();

    std::recursive_mutex& lock_;
    QORSystemInfo& engine_;
    ProfilerCache& profiler_;
    ReportStages& stages_;
    ReportAssembly& assembly_;
    DispatchQueuePtr queue_;
    LockedGeneration generation_{lock_};
    bool scanInProgress_ = false;
    LockedCache<QORSystemReportSnapshot> completeReport_{lock_};
};

} // namespace qor
