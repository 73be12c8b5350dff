/*
 * Parses /proc/meminfo into a table of byte figures and works out memory use, swap use and the
 * physical size from it. The file is read anew for each table, so two calls can describe different
 * moments, while the figures within one answer come from a single read. Values stay in bytes until
 * memoryStatistics() divides them by the page size at its end. Only physicalMemoryBytes() keeps
 * anything between calls: a size and the path it was read from, both under one mutex.
 */
#include "platform/host/Memory.h"

#include "platform/environment/Environment.h"
#include "platform/host/HostFiles.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <mutex>

#include <unistd.h>

namespace qor::host {

namespace {

// The byte figures of /proc/meminfo ("MemTotal:   24680696 kB"), keyed by name. Lines that do
// not parse, and figures without the kB unit (page counts of huge pages), are left out. Scanned
// in place: the live sampler reads this file every two seconds.
QHash<QByteArray, quint64> readMemoryFigures() {
    QHash<QByteArray, quint64> figures;
    const auto contents = detail::readHostFile(QStringLiteral("/proc/meminfo"));
    if (!contents) {
        return figures;
    }
    detail::forEachLine(QByteArrayView(*contents), [&](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        // This refuses both a line without a colon (-1) and one with nothing before it (0).
        if (colon <= 0) {
            return;
        }
        std::array<QByteArrayView, 3> value;
        // The third slot lets a line with surplus fields be told apart from the wanted pair of
        // number and unit.
        if (detail::splitFields(line.sliced(colon + 1), value.data(), value.size()) != 2 ||
            value[1] != "kB") {
            return;
        }
        const auto kilobytes = detail::parseUnsigned(value[0]);
        // A figure that would wrap when multiplied is dropped, so lookups treat it as missing.
        if (kilobytes && *kilobytes <= UINT64_MAX / 1024) {
            figures.insert(line.first(colon).toByteArray(), *kilobytes * 1024);
        }
    });
    return figures;
}

// A name absent from the table adds 0, so kernels that lack some of the figures still give a sum.
// The addition sticks at UINT64_MAX, because a wrapped total would look like a small one.
quint64 saturatingSum(const QHash<QByteArray, quint64>& figures, std::initializer_list<const char*> names) {
    quint64 sum = 0;
    for (const char* name : names) {
        const quint64 value = figures.value(QByteArray(name));
        sum = value > UINT64_MAX - sum ? UINT64_MAX : sum + value;
    }
    return sum;
}

} // namespace

std::optional<MemoryStatistics> memoryStatistics() {
    const quint64 page = pageSize();
    const QHash<QByteArray, quint64> figures = readMemoryFigures();
    const auto total = figures.constFind("MemTotal");
    if (page == 0 || total == figures.cend()) {
        return std::nullopt;
    }
    const auto availableFigure = figures.constFind("MemAvailable");
    const quint64 available = availableFigure != figures.cend()
                                  ? *availableFigure
                                  : saturatingSum(figures, {"MemFree", "Buffers", "Cached", "SReclaimable"});
    const quint64 used = *total > available ? *total - available : 0;
    // The caps keep both subtractions below from wrapping, as the kernel's figures may overlap or
    // exceed the used amount. With used 1000, a wired sum of 700 and Zswap 500, wired is 700,
    // compressed is min(300, 500) = 300 and active is 0.
    const quint64 wired = std::min(used, saturatingSum(figures, {"Unevictable", "SUnreclaim", "KernelStack",
                                                                 "PageTables", "SecPageTables", "Percpu"}));
    const quint64 compressed = std::min(used - wired, figures.value("Zswap"));
    MemoryStatistics statistics;
    statistics.pageSize = page;
    // Each division rounds down on its own, so the three page counts together can fall short of
    // the used amount by less than three pages.
    statistics.wiredPages = wired / page;
    statistics.compressedPages = compressed / page;
    statistics.activePages = (used - wired - compressed) / page;
    return statistics;
}

std::optional<SwapUsage> swapUsage() {
    const QHash<QByteArray, quint64> figures = readMemoryFigures();
    const auto total = figures.constFind("SwapTotal");
    const auto free = figures.constFind("SwapFree");
    if (total == figures.cend() || free == figures.cend()) {
        return std::nullopt;
    }
    SwapUsage usage;
    usage.total = *total;
    usage.available = *free;
    usage.used = *total > *free ? *total - *free : 0;
    return usage;
}

quint64 pageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<quint64>(size) : 0;
}

namespace {

quint64 readPhysicalMemoryBytes() {
    const QHash<QByteArray, quint64> figures = readMemoryFigures();
    // A MemTotal of 0 counts as missing and leads to the sysconf figures.
    if (const quint64 total = figures.value("MemTotal"); total > 0) {
        return total;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const quint64 page = pageSize();
    if (pages <= 0 || page == 0 || static_cast<quint64>(pages) > UINT64_MAX / page) {
        return 0;
    }
    return static_cast<quint64>(pages) * page;
}

} // namespace

quint64 physicalMemoryBytes() {
    // The machine's memory does not change while the program runs; it is read once per source
    // (tests point the source at fixture files), and a failed read is tried again next time.
    static std::mutex mutex;
    static QString source;
    static quint64 bytes = 0;
    const QString current = Environment::hostFilePath(QStringLiteral("/proc/meminfo"));
    std::lock_guard lock(mutex);
    // 0 stands for both "not read yet" and "failed". The lock is held during the read, so threads
    // arriving together wait for one result. After a change of source a failed read stores 0, so
    // the old source's size is not handed out for the new one.
    if (bytes == 0 || source != current) {
        bytes = readPhysicalMemoryBytes();
        source = current;
    }
    return bytes;
}

} // namespace qor::host
