// The façade's fourteen section builders: each one hands over to the report's sections.

#include "report/QORReportRecords.h"
#include "report/QORSystemReportService.h"
#include "report/ReportSections.h"

// ----- Sections 1 to 7 -----

QORReportSection QORSystemReportService::macOSSection(const QORReportContext& context) {
    // The context is passed by const reference through all fourteen builders, so a section cannot
    // leave changes in it for the next one.
    return sections_->macOSSection(context);
}

// Takes three values beside the context. ReportAssembly::buildSnapshotFromContext reads them once
// and also uses the two core counts in the Chip card, so that card and section agree. The chip
// name may be empty.
QORReportSection QORSystemReportService::hardwareSection(const QORReportContext& context, qint32 cpuCount,
                                                         qint32 gpuCores, const QString& chipName) {
    return sections_->hardwareSection(context, cpuCount, gpuCores, chipName);
}

QORReportSection QORSystemReportService::storageSection(const QORReportContext& context) {
    return sections_->storageSection(context);
}

QORReportSection QORSystemReportService::memorySection(const QORReportContext& context) {
    return sections_->memorySection(context);
}

QORReportSection QORSystemReportService::launchSection(const QORReportContext& context) {
    return sections_->launchSection(context);
}

QORReportSection QORSystemReportService::backgroundSection(const QORReportContext& context) {
    return sections_->backgroundSection(context);
}

// The builders share one signature apart from hardwareSection, so a new section that needs only
// the context can follow this form.
QORReportSection QORSystemReportService::appsSection(const QORReportContext& context) {
    return sections_->appsSection(context);
}

// ----- Sections 8 to 14 -----

QORReportSection QORSystemReportService::kextSection(const QORReportContext& context) {
    return sections_->kextSection(context);
}

QORReportSection QORSystemReportService::securitySection(const QORReportContext& context) {
    return sections_->securitySection(context);
}

QORReportSection QORSystemReportService::crashSection(const QORReportContext& context) {
    return sections_->crashSection(context);
}

QORReportSection QORSystemReportService::diskHealthSection(const QORReportContext& context) {
    return sections_->diskHealthSection(context);
}

QORReportSection QORSystemReportService::networkSection(const QORReportContext& context) {
    return sections_->networkSection(context);
}

QORReportSection QORSystemReportService::browserSection(const QORReportContext& context) {
    return sections_->browserSection(context);
}

// Last in the report because buildSnapshotFromContext lists it last. The order of the methods here
// has no effect on the order shown.
QORReportSection QORSystemReportService::launchTimeSection(const QORReportContext& context) {
    return sections_->launchTimeSection(context);
}
