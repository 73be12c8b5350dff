/*
 * Answers sysctl-style names by looking them up in one constant table whose entries hold a
 * function for a text or for a number. Both public functions share find() and then ask for their
 * own kind of source, so a name of the other kind ends like an unknown one. Facts are fetched when
 * asked for and nothing is cached here.
 */
#include "platform/host/Sysctl.h"

#include "platform/host/BootTime.h"
#include "platform/host/CpuTicks.h"
#include "platform/host/Identity.h"
#include "platform/host/Memory.h"

#include <limits>
#include <variant>

namespace qor::host {

namespace {

using StringSource = QString (*)();
using IntegerSource = std::optional<qint64> (*)();

// Turns a count or size of 0 into nullopt. The upper limit also catches a negative count: -1 cast
// to quint64 is far above the qint64 maximum and is refused, not returned as a number.
std::optional<qint64> positive(quint64 value) {
    if (value == 0 || value > static_cast<quint64>(std::numeric_limits<qint64>::max())) {
        return std::nullopt;
    }
    return static_cast<qint64>(value);
}

// The kind held by the variant is what marks a name as text or number, so a new entry must wrap
// its lambda in the matching source type. The lambdas must capture nothing, or they would not
// convert to these function pointers.
struct Entry {
    const char* name;
    std::variant<StringSource, IntegerSource> source;
};

// Every sysctl name the program knows, and where this system keeps the fact.
const Entry entries[] = {
    {"hw.model", StringSource{[] { return hardwareModel(); }}},
    {"machdep.cpu.brand_string", StringSource{[] { return cpuBrandString(); }}},
    {"kern.osproductversion", StringSource{[] { return operatingSystemVersion().version; }}},
    {"kern.osrelease", StringSource{[] { return kernelVersion(); }}},
    {"kern.hostname", StringSource{[] { return hostName(); }}},
    {"hw.logicalcpu", IntegerSource{[] { return positive(static_cast<quint64>(logicalProcessorCount())); }}},
    {"hw.ncpu", IntegerSource{[] { return positive(static_cast<quint64>(logicalProcessorCount())); }}},
    {"hw.physicalcpu",
     IntegerSource{[] { return positive(static_cast<quint64>(physicalProcessorCount())); }}},
    {"hw.memsize", IntegerSource{[] { return positive(physicalMemoryBytes()); }}},
    {"hw.pagesize", IntegerSource{[] { return positive(pageSize()); }}},
    {"kern.boottime", IntegerSource{[]() -> std::optional<qint64> {
         // An unknown boot time stays nullopt and does not become 0, which would read as 1970.
         const auto booted = bootTime();
         return booted ? std::optional<qint64>(booted->toSecsSinceEpoch()) : std::nullopt;
     }}},
};

// Names must match exactly, including case. The pointer leads into the static table, so callers
// need not free it.
const Entry* find(const QString& name) {
    for (const Entry& entry : entries) {
        if (name == QLatin1String(entry.name)) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

std::optional<QString> sysctlString(const QString& name) {
    const Entry* entry = find(name);
    // std::get_if gives null when the entry holds the other kind, so "hw.memsize" asked for here
    // yields nullopt.
    const auto* source = entry != nullptr ? std::get_if<StringSource>(&entry->source) : nullptr;
    if (source == nullptr) {
        return std::nullopt;
    }
    const QString value = (*source)();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

std::optional<qint64> sysctlInteger(const QString& name) {
    const Entry* entry = find(name);
    const auto* source = entry != nullptr ? std::get_if<IntegerSource>(&entry->source) : nullptr;
    return source != nullptr ? (*source)() : std::nullopt;
}

} // namespace qor::host
