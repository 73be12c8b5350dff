#include "report/QORSystemReportService.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/QueueChecks.h"
#include "report/ReportGathering.h"

QORSystemReportService& QORSystemReportService::shared() {
    // Never destroyed: tests and late queue jobs may still reach it while the process ends.
    static QORSystemReportService* const instance = new QORSystemReportService;
    return *instance;
}

QORSystemReportService::QORSystemReportService()
    : queue_(qor::makeSerialQueue(QStringLiteral("rez.aderurivozad.systemreport"),
                                  qor::globalQueue(qor::QualityOfService::Utility))) {}

bool QORSystemReportService::fetchReportProgressive(ReportUpdateHandler update, ReportCompletion completion) {
    QOR_CHECK_ON_MAIN_QUEUE();
    quint64 generation = 0;
    {
        std::lock_guard guard(lock_);
        if (scanInProgress_) {
            return false;
        }
        scanInProgress_ = true;
        generation = reportFetchGeneration_.start();
    }
    std::make_shared<qor::ReportGathering>(*this, generation, std::move(update), std::move(completion))
        ->start();
    return true;
}

void QORSystemReportService::cancelProgressiveFetch() {
    {
        std::lock_guard guard(lock_);
        reportFetchGeneration_.cancel();
        scanInProgress_ = false;
    }
    QORSystemInfo::shared().cancelReporterScan();
}

void QORSystemReportService::invalidateReportCache() {
    cachedCompleteReportSnapshot_.clear();
    cancelProgressiveFetch();
}

std::optional<QORSystemReportSnapshot> QORSystemReportService::cachedReportSnapshotIfComplete() const {
    return cachedCompleteReportSnapshot_.get();
}

bool QORSystemReportService::scanInProgress() const {
    std::lock_guard guard(lock_);
    return scanInProgress_;
}

void QORSystemReportService::finishFetch(quint64 generation) {
    std::lock_guard guard(lock_);
    if (!reportFetchGeneration_.isCancelled(generation)) {
        scanInProgress_ = false;
    }
}

void QORSystemReportService::storeCompleteReport(const QORSystemReportSnapshot& snapshot) {
    cachedCompleteReportSnapshot_.set(snapshot);
}

void QORSystemReportService::resetForTesting() {
    invalidateReportCache();
    // Behind every job that was queued before, so that none of them still reads the cache.
    queue_->sync([this] { cachedProfilerOutput_.clear(); });
}
