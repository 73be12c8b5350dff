#pragma once

#include <QString>

#include <optional>

// The machine facts the engine asks for by their macOS sysctl names, answered from this
// system's sources through one table. Safe from any thread.
namespace qor::host {

// "hw.model", "machdep.cpu.brand_string", "kern.osproductversion", "kern.osrelease",
// "kern.hostname". nullopt for an unknown name, a name of a number, or a fact this machine does
// not give (an empty model, for instance).
std::optional<QString> sysctlString(const QString& name);

// "hw.logicalcpu", "hw.ncpu", "hw.physicalcpu", "hw.memsize" (bytes), "hw.pagesize" (bytes),
// "kern.boottime" (seconds since 1970). nullopt for an unknown name, a name of a text, or a
// fact this machine does not give (a count or size of 0, no boot time).
std::optional<qint64> sysctlInteger(const QString& name);

} // namespace qor::host
