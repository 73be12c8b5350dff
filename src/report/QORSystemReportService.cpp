#include "report/QORSystemReportService.h"

QORSystemReportService& QORSystemReportService::shared() {
    // Never destroyed: tests and late queue jobs may still reach it while the process ends.
    static QORSystemReportService* const instance = new QORSystemReportService;
    return *instance;
}

void QORSystemReportService::resetForTesting() {
    cachedProfilerOutput_.clear();
}
