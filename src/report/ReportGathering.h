#pragma once

#include "engine/core/Generation.h"
#include "platform/dispatch/DispatchQueue.h"
#include "report/QORSystemReportService.h"
#include "report/QORSystemReportSnapshot.h"

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace qor {

// The report service's gathering: its serial queue "rez.aderurivozad.systemreport", the
// progressive fetch's generation counter and running flag, and the last complete report. The
// counter, the flag and the report are used from the main queue and from the service's queue,
// under the service's one lock. Each fetch is one ReportFetchRun.
class ReportGathering {
public:
    using UpdateHandler = QORSystemReportService::ReportUpdateHandler;
    using Completion = QORSystemReportService::ReportCompletion;

    ReportGathering(QORSystemReportService& service, std::recursive_mutex& lock);

    const DispatchQueuePtr& queue() const { return queue_; }

    // Main queue. False while a fetch runs; else takes a new generation and queues the run.
    bool fetch(UpdateHandler update, Completion completion);
    // Moves the generation on and clears the running flag.
    void cancel();
    void forgetCompleteReport();
    std::optional<QORSystemReportSnapshot> completeReport() const;
    void storeCompleteReport(const QORSystemReportSnapshot& report);
    bool scanInProgress() const;

    // ----- For the run of one generation -----
    quint64 currentGeneration() const { return generation_.current(); }
    bool isCurrent(quint64 generation) const { return !generation_.isCancelled(generation); }
    // Clears the running flag when the generation is still the current one.
    void finish(quint64 generation);
    // Posts the work to the main queue, where it runs with the value only while the generation
    // is current.
    void deliver(quint64 generation, std::function<void(const QORSystemReportSnapshot&)> work,
                 const QORSystemReportSnapshot& report);

private:
    QORSystemReportService& service_;
    std::recursive_mutex& lock_;
    DispatchQueuePtr queue_;
    LockedGeneration generation_{lock_};
    bool scanInProgress_ = false;
    LockedCache<QORSystemReportSnapshot> completeReport_{lock_};
};

} // namespace qor
