/*
 * Keeps one profiler text and answers lookups from it; a lookup made before loadIfNeeded or
 * setOutput has filled it finds an empty text and gives "" or 0.
 */
#include "report/ProfilerCache.h"

#include "report/CommandRunner.h"
#include "report/ProfilerText.h"

namespace qor {

QStringList ProfilerCache::arguments() {
    return {QStringLiteral("SPHardwareDataType"), QStringLiteral("SPDisplaysDataType"),
            QStringLiteral("SPMemoryDataType"),   QStringLiteral("SPNVMeDataType"),
            QStringLiteral("SPUSBDataType"),      QStringLiteral("SPThunderboltDataType"),
            QStringLiteral("SPiBridgeDataType")};
}

void ProfilerCache::loadIfNeeded() {
    // Emptiness is the only mark of a missing run, so setting an empty output makes the next call
    // run the tool again.
    if (!output_.isEmpty()) {
        return;
    }
    output_ = commands_.shellOutputWithTimeout(CommandRunner::kProfilerTimeoutSeconds,
                                               QStringLiteral("/usr/sbin/system_profiler"), arguments());
}

QString ProfilerCache::valueForKey(const QString& key) const {
    return ProfilerText::valueForKey(output_, key);
}

qint32 ProfilerCache::gpuCoreCount() const {
    return ProfilerText::gpuCoreCount(output_);
}

} // namespace qor
