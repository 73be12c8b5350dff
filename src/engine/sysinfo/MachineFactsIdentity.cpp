// What the machine is (model, chip, system version, name, serial number) and how it is doing
// (uptime, battery, boot volume, memory, processors, network interfaces and their counters; the
// sampled processor load and throughput are the overview pipeline's). Every step is synchronous,
// runs on the caller's thread and never fails: a missing fact gives its fallback.

#include "engine/sysinfo/MachineFacts.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/DisplayFormatting.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/PropertyList.h"
#include "platform/host/FileSystemUsage.h"
#include "platform/host/Identity.h"
#include "platform/host/Memory.h"
#include "platform/host/NetworkInterfaces.h"
#include "platform/host/PowerSources.h"
#include "platform/host/Sysctl.h"
#include "platform/process/ToolRunner.h"

#include <algorithm>
#include <thread>

namespace {

// Facts come from the system_profiler tool, from sysctl values and from the qor::host calls, and
// leave as display text or snapshot fields. The identity methods build on each other: machineTitle
// and specsLine join the results of the smaller ones, which try one source after another. Nothing
// is kept between calls, so one machineTitle call can start system_profiler up to three times. The
// state methods read the current values each time, and the two populate methods derive their
// fields from bootVolumeUsageTotal and currentMemoryUsageFraction.
const QString kSeparator = QStringLiteral(" · ");

// The system profiler rarely needs more than a few seconds; a hung one must not hold the
// overview job forever.
constexpr double kSystemProfilerTimeoutSeconds = 30;

// Seconds since 1970 of an instant, with its milliseconds.
double secondsSinceEpoch(const QDateTime& instant) {
    return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

namespace qor {

// ----- Identity -----

QString MachineFacts::machineTitle() {
    const QString model = hardwareModelName();
    const QString chip = chipName();
    if (!model.isEmpty() && !chip.isEmpty()) {
        return model + kSeparator + chip;
    }
    if (!model.isEmpty()) {
        return model;
    }
    return computerName();
}

// Tries the profiler's readable name, then the hw.model identifier, then the computer's name. The
// result is never empty, because computerName has a fixed text as its own fallback.
QString MachineFacts::hardwareModelName() {
    QString model = systemProfilerValueForKey(QStringLiteral("Model Name"));
    if (model.isEmpty()) {
        model = sysctlStringForName(QStringLiteral("hw.model"));
    }
    return model.isEmpty() ? computerName() : model;
}

// Macs with Apple silicon report "Chip" and Intel ones "Processor Name", so an Intel Mac runs the
// profiler twice here. The result can be empty; machineTitle then shows the model alone.
QString MachineFacts::chipName() {
    QString chip = systemProfilerValueForKey(QStringLiteral("Chip"));
    if (chip.isEmpty()) {
        chip = systemProfilerValueForKey(QStringLiteral("Processor Name"));
    }
    if (chip.isEmpty()) {
        chip = sysctlStringForName(QStringLiteral("machdep.cpu.brand_string"));
    }
    return chip;
}

QString MachineFacts::computerName() {
    // Trimming comes before the empty test, so a name made only of spaces also gets the fallback.
    const QString name = qor::host::computerName().trimmed();
    return name.isEmpty() ? QStringLiteral("This Mac") : name;
}

QString MachineFacts::macOSVersionLine() {
    const qor::host::OperatingSystemVersion system = qor::host::operatingSystemVersion();
    if (system.isMacOS) {
        const QString name = macOSMarketingNameForMajorVersion(system.major);
        // A major version outside the table has an empty name and falls through to the general
        // form below. Version 14.5 gives "macOS Sonoma 14.5".
        if (!name.isEmpty()) {
            return QStringLiteral("macOS %1 %2.%3").arg(name).arg(system.major).arg(system.minor);
        }
    }
    // Any other system (and a macOS without a marketing name) shows its own name and version:
    // the pretty name, else the name followed by the version.
    if (system.prettyName != system.name || system.version.isEmpty()) {
        // A pretty name that differs from the plain one is shown alone, without the version added.
        // If both are "Linux" and the version is "6.1", the line below gives "Linux 6.1".
        return system.prettyName;
    }
    return system.name + QLatin1Char(' ') + system.version;
}

// An unlisted version gives an empty string, which macOSVersionLine takes as having no marketing
// name.
QString MachineFacts::macOSMarketingNameForMajorVersion(qint64 majorVersion) {
    switch (majorVersion) {
    case 11:
        return QStringLiteral("Big Sur");
    case 12:
        return QStringLiteral("Monterey");
    case 13:
        return QStringLiteral("Ventura");
    case 14:
        return QStringLiteral("Sonoma");
    case 15:
        return QStringLiteral("Sequoia");
    default:
        return QString();
    }
}

QString MachineFacts::serialNumber() {
    return qor::host::serialNumber().trimmed();
}

QString MachineFacts::specsLine() {
    QStringList parts;
    parts << macOSVersionLine();
    parts << qor::display::formatBytesShort(qor::host::physicalMemoryBytes()) + QStringLiteral(" RAM");
    quint64 total = 0;
    // The total keeps its initial 0 when the volume cannot be read, and the storage part is then
    // left out of the line.
    bootVolumeUsageTotal(&total, nullptr);
    if (total != 0) {
        parts << qor::display::formatBytesShort(total) + QStringLiteral(" SSD");
    }
    const QString serial = serialNumber();
    // Nine characters or more are cut to eight and an ellipsis, so "ABCDEFGHIJ" shows as
    // "ABCDEFGH…". A serial of up to eight is shown whole, and an empty one adds no part.
    if (serial.size() >= 9) {
        parts << QStringLiteral("Serial ") + serial.left(8) + QChar(0x2026);
    } else if (!serial.isEmpty()) {
        parts << QStringLiteral("Serial ") + serial;
    }
    return parts.join(kSeparator);
}

QString MachineFacts::systemProfilerValueForKey(const QString& key) {
    // Started on every call: the answer is never cached. Runs from an argument list (no shell).
    qor::ToolRequest request;
    request.program = QStringLiteral("/usr/sbin/system_profiler");
    request.arguments = QStringList{QStringLiteral("SPHardwareDataType")};
    request.timeoutSeconds = kSystemProfilerTimeoutSeconds;
    const qor::ToolResult result = qor::ToolRunner::run(request);
    // Only a tool that did not start ends the search here; otherwise whatever it printed is
    // searched, even if the run ended badly.
    if (!result.started) {
        return QString();
    }
    // The colon makes the key match a whole label and not just the start of a longer one. For the
    // key "Model Name", the indented line "Model Name: MacBook Pro" gives "MacBook Pro"; the first
    // matching line wins.
    const QString prefix = key + QLatin1Char(':');
    // The views in the loop point into this string, so it has to outlive them; toString copies the
    // value out before returning.
    const QString output = QString::fromUtf8(result.standardOutput);
    for (const QStringView line : QStringView(output).split(QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(prefix)) {
            return trimmed.mid(prefix.size()).trimmed().toString();
        }
    }
    return QString();
}

QString MachineFacts::sysctlStringForName(const QString& name) {
    // A missing value and an empty one look the same to callers, which test isEmpty to move on to
    // their next source.
    return qor::host::sysctlString(name).value_or(QString()).trimmed();
}

// ----- State -----

QString MachineFacts::uptimeText() {
    // The value is used as the instant of the boot in seconds since 1970, so the uptime is its
    // distance from the current time.
    const auto booted = qor::host::sysctlInteger(QStringLiteral("kern.boottime"));
    if (!booted) {
        return QStringLiteral("Uptime unavailable");
    }
    // A boot time ahead of the clock (a clock set back) counts as no uptime yet.
    const double uptime =
        std::max(0.0, secondsSinceEpoch(qor::Environment::now()) - static_cast<double>(*booted));
    const auto seconds = static_cast<qint64>(uptime);
    const qint64 days = seconds / 86400;
    const qint64 hours = (seconds % 86400) / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    // From one day on the minutes are dropped: 93784 seconds are 1 day, 2 hours and 3 minutes and
    // show as "Uptime 1d 2h".
    if (days >= 1) {
        return QStringLiteral("Uptime %1d %2h").arg(days).arg(hours);
    }
    // The days are 0 here, so the remainder is the whole uptime: 3599 seconds show as "59m", and
    // 7500 seconds go on to "2h 5m".
    if (seconds % 86400 < 3600) {
        return QStringLiteral("Uptime %1m").arg(minutes);
    }
    return QStringLiteral("Uptime %1h %2m").arg(hours).arg(minutes);
}

std::optional<QString> MachineFacts::batteryTextHasBattery(bool* hasBattery) {
    // The flag is cleared before anything can return, so the caller gets a defined value on every
    // path. Null is allowed when only the text is wanted.
    if (hasBattery != nullptr) {
        *hasBattery = false;
    }
    const auto sources = qor::host::powerSources();
    if (!sources || sources->isEmpty()) {
        return std::nullopt;
    }
    for (const QVariantMap& source : *sources) {
        const auto capacity = source.constFind(QStringLiteral("Current Capacity"));
        if (capacity == source.constEnd()) {
            continue;
        }
        const auto present = source.constFind(QStringLiteral("Is Present"));
        // A source that does not say whether it is present counts as present; only an explicit
        // false skips it.
        if (present != source.constEnd() && !qor::PropertyList::toBool(*present)) {
            continue;
        }
        if (hasBattery != nullptr) {
            *hasBattery = true;
        }
        const qint32 percent = capacity->toInt();
        QString text = QStringLiteral("Battery %1%").arg(percent);
        if (qor::PropertyList::toBool(source.value(QStringLiteral("Is Charging")))) {
            text += QStringLiteral(" · Charging");
        }
        // The first source that qualifies decides the text; later ones are not looked at.
        return text;
    }
    return std::nullopt;
}

void MachineFacts::bootVolumeUsageTotal(quint64* total, quint64* used, quint64* available) {
    // The volume of the granted home folder, else of the process's home.
    const auto usage = qor::host::fileSystemUsage(QORPermissionChecker::accessibleUserHomeDirectoryPath());
    // On failure the outputs are left untouched, so callers must set them beforehand, as specsLine
    // and populateStorageMetrics do with 0.
    if (!usage) {
        return;
    }
    if (total != nullptr) {
        *total = usage->totalBytes;
    }
    // The comparison keeps the unsigned subtraction from wrapping around: if free blocks exceed
    // the total, used is 0 and not a huge number.
    if (used != nullptr) {
        *used = usage->totalBytes > usage->freeBytes ? usage->totalBytes - usage->freeBytes : 0;
    }
    if (available != nullptr) {
        *available = usage->availableBytes;
    }
}

void MachineFacts::populateStorageMetrics(QORSystemSnapshot& snapshot) {
    quint64 total = 0;
    quint64 used = 0;
    quint64 available = 0;
    bootVolumeUsageTotal(&total, &used, &available);
    snapshot.storageTotalBytes = total;
    snapshot.storageUsedBytes = used;
    snapshot.storageAvailableBytes = available;
    // An unreadable volume leaves the total at 0, and the test avoids dividing by it.
    snapshot.storageUsedFraction = total == 0 ? 0 : static_cast<double>(used) / static_cast<double>(total);
}

void MachineFacts::populateMemoryMetrics(QORSystemSnapshot& snapshot) {
    const quint64 total = qor::host::physicalMemoryBytes();
    // The used bytes are derived from the fraction, not read separately: a fraction of 0.5 on 16
    // GiB gives 8 GiB. Since the fraction is capped at 1, used does not pass the total.
    const auto used = static_cast<quint64>(currentMemoryUsageFraction() * static_cast<double>(total));
    snapshot.memoryTotalBytes = total;
    snapshot.memoryUsedBytes = used;
    snapshot.memoryUsedFraction = total == 0 ? 0 : static_cast<double>(used) / static_cast<double>(total);
}

qint64 MachineFacts::cpuCoreCount() {
    if (const auto logical = qor::host::sysctlInteger(QStringLiteral("hw.logicalcpu"))) {
        return static_cast<qint32>(*logical);
    }
    // The standard library may answer 0 when it cannot tell the count, so callers must not divide
    // by the result unchecked.
    return static_cast<qint64>(std::thread::hardware_concurrency());
}

double MachineFacts::currentMemoryUsageFraction() {
    const quint64 physical = qor::host::physicalMemoryBytes();
    if (physical == 0) {
        return 0;
    }
    const qor::host::MemoryStatistics pages =
        qor::host::memoryStatistics().value_or(qor::host::MemoryStatistics{});
    // Only active, wired and compressed pages count as used. For example, 300000 such pages of
    // 16384 bytes are 4915200000 bytes, about 0.57 of 8 GiB.
    const double used = static_cast<double>(pages.activePages + pages.wiredPages + pages.compressedPages) *
                        static_cast<double>(pages.pageSize);
    return std::min(1.0, used / static_cast<double>(physical));
}

QString MachineFacts::primaryNetworkInterfaceBSDName() {
    const auto addresses = qor::host::interfaceAddresses();
    if (!addresses) {
        return QStringLiteral("en0");
    }
    // A docker bridge or a VPN tunnel is never the machine's own connection.
    const QSet<QString> virtualNames = qor::host::virtualNetworkInterfaceNames();
    QString last;
    for (const qor::host::InterfaceAddress& address : *addresses) {
        // Only an interface that is up and running with an IPv4 address can be chosen; one with
        // IPv6 alone is passed over.
        if (address.name.isEmpty() || !address.up || !address.running || address.loopback ||
            address.family != qor::host::AddressFamily::IPv4 || virtualNames.contains(address.name)) {
            continue;
        }
        // The first name starting with "en" wins at once, wherever it stands in the list. Without
        // one, the last other candidate is taken: "eth0" followed by "wlan0" gives "wlan0".
        if (address.name.startsWith(QLatin1String("en"))) {
            return address.name;
        }
        last = address.name;
    }
    return last.isEmpty() ? QStringLiteral("en0") : last;
}

QString MachineFacts::primaryNetworkInterfaceName() {
    const QString bsdName = primaryNetworkInterfaceBSDName();
    if (bsdName.isEmpty()) {
        return QStringLiteral("Network");
    }
    // The display name is looked up by the BSD name; if the list is unavailable or has no such
    // entry, the BSD name itself is shown.
    const auto interfaces = qor::host::networkInterfaces();
    if (!interfaces) {
        return bsdName;
    }
    for (const qor::host::NetworkInterfaceInfo& interface : *interfaces) {
        if (interface.bsdName == bsdName) {
            return interface.displayName.isEmpty() ? QStringLiteral("Network") : interface.displayName;
        }
    }
    return bsdName;
}

void MachineFacts::networkByteCounts(quint64* inputBytes, quint64* outputBytes) {
    const auto addresses = qor::host::interfaceAddresses();
    if (!addresses) {
        // The outputs stay untouched here, whereas a list without a matching interface writes 0 to
        // them.
        return;
    }
    // Traffic through a bridge, a container's veth or a VPN tunnel also crosses a real
    // interface; counting the virtual ones too would show it two or three times.
    const QSet<QString> virtualNames = qor::host::virtualNetworkInterfaceNames();
    quint64 input = 0;
    quint64 output = 0;
    for (const qor::host::InterfaceAddress& address : *addresses) {
        // An interface can be listed once for each of its addresses. Taking only the entries
        // without an IP family keeps an interface with both IPv4 and IPv6 addresses from being
        // added again for each.
        const bool linkOrNone = address.family == qor::host::AddressFamily::None ||
                                address.family == qor::host::AddressFamily::LinkLayer;
        if (address.name.isEmpty() || address.loopback || !linkOrNone || !address.hasStatistics ||
            virtualNames.contains(address.name)) {
            continue;
        }
        input += address.inputBytes;
        output += address.outputBytes;
    }
    // Either pointer may be null when the caller wants only one direction. The values are running
    // totals, so a rate needs the difference between two calls.
    if (inputBytes != nullptr) {
        *inputBytes = input;
    }
    if (outputBytes != nullptr) {
        *outputBytes = output;
    }
}

} // namespace qor
