/*
 * Turns the kernel's text about processors into tick totals and processor counts. Tick totals come
 * from one pass over /proc/stat, where a single bad processor line voids the reading. Both counts
 * start from the online list in sysfs; the physical count falls back to the logical one, which
 * itself falls back to counting lines of /proc/stat. No state is shared between calls.
 */
#include "platform/host/CpuTicks.h"

#include "platform/host/HostFiles.h"

#include <QSet>

#include <array>

namespace qor::host {

using detail::parseUnsigned;
using detail::readHostAttribute;
using detail::readHostFile;

namespace {

// No kernel supports more processors than this; a list beyond it is garbage.
constexpr quint64 maximumProcessors = 1 << 16;

// Whether a /proc/stat field names one processor ("cpu0", "cpu17").
bool isProcessorLine(QByteArrayView label) {
    // The summary label "cpu" fails the length test, and a label such as "cpufreq" fails the
    // number test.
    return label.size() > 3 && label.startsWith("cpu") && parseUnsigned(label.sliced(3));
}

// The processor numbers of a kernel CPU list ("0-3,8,10-11"); nullopt when malformed.
std::optional<QList<quint32>> parseProcessorList(const QByteArray& text) {
    QList<quint32> processors;
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    for (const QByteArray& part : text.trimmed().split(',')) {
        const qsizetype dash = part.indexOf('-');
        // A part without a dash is a range of one: "8" gives first and last 8, while "10-11" gives
        // 10 and 11. A missing end, as in "-3" or "3-", is an empty text that parseUnsigned
        // refuses.
        const auto first = parseUnsigned(dash < 0 ? QByteArrayView(part) : QByteArrayView(part).first(dash));
        const auto last = dash < 0 ? first : parseUnsigned(QByteArrayView(part).sliced(dash + 1));
        // Checked before the loop below, so a huge upper end can neither run it for long nor be
        // cut by the 32-bit cast.
        if (!first || !last || *first > *last || *last >= maximumProcessors) {
            return std::nullopt;
        }
        for (quint64 processor = *first; processor <= *last; ++processor) {
            processors.append(static_cast<quint32>(processor));
        }
        // Overlapping parts may repeat numbers, so the limit on each range does not bound the
        // list; this check does.
        if (static_cast<quint64>(processors.size()) > maximumProcessors) {
            return std::nullopt;
        }
    }
    return processors;
}

std::optional<QList<quint32>> onlineProcessors() {
    const auto online = readHostAttribute(QStringLiteral("/sys/devices/system/cpu/online"));
    return online ? parseProcessorList(*online) : std::nullopt;
}

} // namespace

std::optional<CpuTicks> cpuTicksOfAllProcessors() {
    const auto contents = readHostFile(QStringLiteral("/proc/stat"));
    if (!contents) {
        return std::nullopt;
    }
    // Scanned in place: the live sampler reads this file every two seconds.
    CpuTicks total;
    bool sawProcessor = false;
    bool malformed = false;
    detail::forEachLine(QByteArrayView(*contents), [&](QByteArrayView line) {
        std::array<QByteArrayView, 12> fields;
        const size_t count = detail::splitFields(line, fields.data(), fields.size());
        // forEachLine cannot be stopped from inside the visit, so after a bad line the flag makes
        // the remaining visits return at once.
        if (malformed || count == 0 || !isProcessorLine(fields[0])) {
            return;
        }
        if (count < 5) {
            malformed = true;
            return;
        }
        // user nice system idle iowait irq softirq steal: the columns that make the totals.
        std::array<quint32, 8> column{};
        // The count may exceed the array, hence the minimum. Columns after the eighth must still
        // be numbers but are not added, since guest time is already within user and nice.
        for (size_t i = 1; i < std::min(count, fields.size()); ++i) {
            const auto value = parseUnsigned(fields[i]);
            if (!value) {
                malformed = true;
                return;
            }
            if (i - 1 < column.size()) {
                column[i - 1] = static_cast<quint32>(*value);
            }
        }
        // Unsigned 32-bit arithmetic wraps, which is what the totals promise.
        total.user += column[0];
        total.nice += column[1];
        total.system += column[2] + column[5] + column[6] + column[7];
        total.idle += column[3] + column[4];
        sawProcessor = true;
    });
    if (malformed) {
        return std::nullopt;
    }
    return sawProcessor ? std::optional<CpuTicks>(total) : std::nullopt;
}

int logicalProcessorCount() {
    if (const auto online = onlineProcessors()) {
        return static_cast<int>(online->size());
    }
    const auto contents = readHostFile(QStringLiteral("/proc/stat"));
    if (!contents) {
        return 0;
    }
    int count = 0;
    for (const QByteArray& line : contents->split('\n')) {
        if (isProcessorLine(line.simplified().split(' ').first())) {
            ++count;
        }
    }
    return count;
}

int physicalProcessorCount() {
    if (const auto online = onlineProcessors()) {
        // Hardware threads of one core report the same sibling list, so the set keeps one entry
        // per core: "0,2", "1,3", "0,2", "1,3" make two cores.
        QSet<QByteArray> cores;
        for (const quint32 processor : *online) {
            const auto siblings = readHostAttribute(QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/"
                                                                   "thread_siblings_list")
                                                        .arg(processor));
            if (!siblings || !parseProcessorList(*siblings)) {
                // A partial set would give too low a count, so one unreadable processor discards
                // it and the logical count is used.
                cores.clear();
                break;
            }
            cores.insert(*siblings);
        }
        if (!cores.isEmpty()) {
            return static_cast<int>(cores.size());
        }
    }
    return logicalProcessorCount();
}

} // namespace qor::host
