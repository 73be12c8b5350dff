#include "report/ReportGathering.h"

#include "report/ReportFetchRun.h"

namespace qor {

ReportGathering::ReportGathering(QORSystemReportService& service, std::recursive_mutex& lock)
    : service_(service), lock_(lock), queue_(makeSerialQueue(QStringLiteral("rez.aderurivozad.systemreport"),
                                                             globalQueue(QualityOfService::Utility))) {}

bool ReportGathering::fetch(UpdateHandler update, Completion completion) {
    quint64 generation = 0;
    {
        std::lock_guard guard(lock_);
        if (scanInProgress_) {
            return false;
        }
        scanInProgress_ = true;
        generation = generation_.start();
    }
    std::make_shared<ReportFetchRun>(service_, *this, generation, std::move(update), std::move(completion))
        ->start();
    return true;
}

void ReportGathering::cancel() {
    std::lock_guard guard(lock_);
    generation_.cancel();
    scanInProgress_ = false;
}

void ReportGathering::forgetCompleteReport() {
    completeReport_.clear();
}

std::optional<QORSystemReportSnapshot> ReportGathering::completeReport() const {
    return completeReport_.get();
}

void ReportGathering::storeCompleteReport(const QORSystemReportSnapshot& report) {
    completeReport_.set(report);
}

bool ReportGathering::scanInProgress() const {
    std::lock_guard guard(lock_);
    return scanInProgress_;
}

void ReportGathering::finish(quint64 generation) {
    std::lock_guard guard(lock_);
    if (!generation_.isCancelled(generation)) {
        scanInProgress_ = false;
    }
}

void ReportGathering::deliver(quint64 generation, std::function<void(const QORSystemReportSnapshot&)> work,
                              const QORSystemReportSnapshot& report) {
    deliverOnMainQueue<LockedGeneration, QORSystemReportSnapshot>(generation_, generation, std::move(work),
                                                                  report);
}

} // namespace qor
