// The façade's command runner, system values, profiler cache and probes: each one hands over to
// the report's command runner, machine probes or profiler cache.

#include "report/MachineProbes.h"
#include "report/ProfilerCache.h"
#include "report/QORSystemReportService.h"

// ----- Command runner -----

QString QORSystemReportService::shellOutputWithTimeout(double timeoutSeconds, const QString& launchPath,
                                                       const QStringList& args) {
    // The time limit comes first and is in seconds. shellOutput below takes no limit and leaves
    // that matter to the command runner.
    return commands_->shellOutputWithTimeout(timeoutSeconds, launchPath, args);
}

QString QORSystemReportService::shellOutput(const QString& launchPath, const QStringList& args) {
    return commands_->shellOutput(launchPath, args);
}

// Returns raw bytes in an optional, so a run without a result can be told apart from one that
// printed nothing. The text versions above return a plain string and cannot show that.
std::optional<QByteArray> QORSystemReportService::shellDataWithTimeout(double timeoutSeconds,
                                                                       const QString& launchPath,
                                                                       const QStringList& args) {
    return commands_->shellDataWithTimeout(timeoutSeconds, launchPath, args);
}

// ----- System values -----

QString QORSystemReportService::swVersKey(const QString& flag) {
    return machine_->swVersKey(flag);
}

QString QORSystemReportService::sysctlString(const QString& name) {
    return machine_->sysctlString(name);
}

// The result is 32 bits wide. For the memory size use physicalMemoryBytes, which returns 64 bits.
qint32 QORSystemReportService::intSysctl(const QString& name) {
    return machine_->intSysctl(name);
}

bool QORSystemReportService::isAppleSilicon() {
    return machine_->isAppleSilicon();
}

QString QORSystemReportService::architectureText() {
    return machine_->architectureText();
}

// Called by class name, so it works without machine_.
quint64 QORSystemReportService::physicalMemoryBytes() {
    return qor::MachineProbes::physicalMemoryBytes();
}

// ----- System profiler cache -----

QStringList QORSystemReportService::profilerArguments() {
    return qor::ProfilerCache::arguments();
}

// The const readers of this group do not call loadProfilerCacheIfNeeded themselves; a caller that
// needs fresh content should do so first.
QString QORSystemReportService::cachedProfilerOutput() const {
    return profiler_->output();
}

// Replaces the text held by profiler_, the same object that answers profilerValueForKey and
// gpuCoreCount, so a known output can be supplied without a profiler run.
void QORSystemReportService::setCachedProfilerOutput(const QString& output) {
    profiler_->setOutput(output);
}

void QORSystemReportService::loadProfilerCacheIfNeeded() {
    profiler_->loadIfNeeded();
}

QString QORSystemReportService::profilerValueForKey(const QString& key) const {
    return profiler_->valueForKey(key);
}

qint32 QORSystemReportService::gpuCoreCount() const {
    return profiler_->gpuCoreCount();
}

// ----- Report probes -----

QString QORSystemReportService::maskedSerial(const std::optional<QString>& serial) {
    // The serial may be absent and is passed on that way; callers need no test of their own.
    return qor::MachineProbes::maskedSerial(serial);
}

QString QORSystemReportService::bootVolumeDisplayName() {
    return machine_->bootVolumeDisplayName();
}

QString QORSystemReportService::fileSystemDescriptionForPath(const QString& path) {
    return machine_->fileSystemDescriptionForPath(path);
}

QString QORSystemReportService::bootModeText() {
    return machine_->bootModeText();
}

QString QORSystemReportService::secureBootText() {
    return machine_->secureBootText();
}

// An empty optional means that no memory type is known, and the caller picks the wording for that
// case.
std::optional<QString> QORSystemReportService::memoryTypeDescription() {
    return machine_->memoryTypeDescription();
}

// The core count is an argument, so obtain it first, for instance from gpuCoreCount above.
QString QORSystemReportService::gpuDescriptionWithCores(qint32 cores) {
    return machine_->gpuDescriptionWithCores(cores);
}

QString QORSystemReportService::internalDiskDescription(quint64 bytes) {
    return machine_->internalDiskDescription(bytes);
}
