/*
 * Turns page counts, the physical memory size and the swap use into display texts and a pressure
 * level. memoryStats gathers the live values and hands them to memoryStatsFrom, which works on its
 * arguments alone and so can be called with made-up figures. The pressure is the share of memory
 * that is active, wired or compressed, and it sets both the word and the level.
 */
#include "report/MemoryProbes.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/host/Memory.h"
#include "report/QORReportKinds.h"
#include "report/ReportFacts.h"

#include <cmath>

namespace qor {

namespace {

QString pressureWord(QORMemoryPressureLevel level) {
    switch (level) {
    case QORMemoryPressureLevelCritical:
        return QStringLiteral("Critical");
    case QORMemoryPressureLevelWarning:
        return QStringLiteral("Warning");
    case QORMemoryPressureLevelFair:
        return QStringLiteral("Fair");
    case QORMemoryPressureLevelNormal:
        break;
    }
    // Reached for the normal level and for a value outside the listed ones, so a word is always
    // returned.
    return QStringLiteral("Normal");
}

QORMemoryPressureLevel pressureLevel(double pressure) {
    // The limits are tested from the highest down, and each is exclusive: exactly 0.85 is still a
    // warning.
    if (pressure > 0.85) {
        return QORMemoryPressureLevelCritical;
    }
    if (pressure > 0.70) {
        return QORMemoryPressureLevelWarning;
    }
    if (pressure > 0.55) {
        return QORMemoryPressureLevelFair;
    }
    return QORMemoryPressureLevelNormal;
}

} // namespace
MemoryStats MemoryProbes::memoryStats() {
    return memoryStatsFrom(host::memoryStatistics(), host::physicalMemoryBytes(), host::swapUsage());
}

MemoryStats MemoryProbes::memoryStatsFrom(const std::optional<host::MemoryStatistics>& statistics,
                                          quint64 physicalMemoryBytes,
                                          const std::optional<host::SwapUsage>& swap) {
    MemoryStats stats;
    if (!statistics) {
        stats.pressure = QStringLiteral("Unavailable");
        return stats;
    }
    const quint64 page = statistics->pageSize;
    const quint64 app = statistics->activePages * page;
    const quint64 wired = statistics->wiredPages * page;
    const quint64 compressed = statistics->compressedPages * page;
    // Without a memory size the pressure is 0, which avoids a division by zero. With 16 GB
    // installed and 8 GB active, 2 GB wired and 2 GB compressed it is 12 / 16 = 0.75, shown as
    // "Warning (75%)".
    const double pressure =
        physicalMemoryBytes == 0
            ? 0
            : (static_cast<double>(app) + static_cast<double>(wired) + static_cast<double>(compressed)) /
                  static_cast<double>(physicalMemoryBytes);
    const QORMemoryPressureLevel level = pressureLevel(pressure);
    const quint64 swapUsed = swap ? swap->used : 0;
    // The level is chosen from the unrounded share and only the text is rounded, so 0.704 reads
    // "Warning (70%)" although the limit is 0.70.
    const QString pressureText = pressureWord(level) + QStringLiteral(" (") +
                                 QString::number(static_cast<qint64>(std::round(pressure * 100))) +
                                 QStringLiteral("%)");
    stats.pressure = pressureText;
    stats.pressureLevel = level;
    stats.app = QORSystemInfo::formatBytesShort(app);
    stats.wired = QORSystemInfo::formatBytesShort(wired);
    stats.compressed = QORSystemInfo::formatBytesShort(compressed);
    stats.swap = swapUsed == 0 ? QStringLiteral("0 bytes") : QORSystemInfo::formatBytesShort(swapUsed);
    return stats;
}

} // namespace qor
