/*
 * Gathers the machine's names, model, processor and system version from DMI attributes,
 * /proc/cpuinfo, files under /etc and two system calls. DMI texts pass through one filter that
 * turns unset fields into empty strings, and the processor functions share one line lookup.
 * hostName and kernelVersion ask the running system directly, so a redirected host folder does not
 * change their results. Missing information becomes an empty string or a default, and nothing is
 * cached.
 */
#include "platform/host/Identity.h"

#include "platform/host/HostFiles.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace qor::host {

using detail::readHostAttribute;
using detail::readHostFile;

namespace {

// Texts firmware writes where a vendor left a DMI field unset, compared without case.
bool isPlaceholder(const QString& value) {
    static const char* const placeholders[] = {
        "to be filled by o.e.m.",
        "to be filled by oem",
        "system product name",
        "system version",
        "system serial number",
        "default string",
        "not specified",
        "not applicable",
        "none",
        "n/a",
        "oem",
        "o.e.m.",
        "0123456789",
        "type1productconfigid",
        "invalid",
        "unknown",
    };
    const QString text = value.trimmed();
    // A text made only of zeros, such as "0000000", counts as unset, whatever its length.
    if (text.isEmpty() || text.count(QLatin1Char('0')) == text.size()) {
        return true;
    }
    for (const char* placeholder : placeholders) {
        if (text.compare(QLatin1String(placeholder), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QString dmiField(const char* name) {
    // An unreadable field and a placeholder both come back empty, so callers need only one test.
    const auto value = readHostAttribute(QStringLiteral("/sys/class/dmi/id/") + QLatin1String(name));
    if (!value) {
        return {};
    }
    const QString text = QString::fromUtf8(*value).trimmed();
    return isPlaceholder(text) ? QString() : text;
}

// The value of the first "key : value" line of /proc/cpuinfo with that key.
QString cpuInfoValue(const QByteArray& contents, QByteArrayView key) {
    for (const QByteArray& line : contents.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The kernel pads keys with tabs before the colon, hence the trim. The first colon ends
        // the key, so a value may contain more of them. A matching line with an empty value is
        // passed over and the search goes on.
        if (colon > 0 && QByteArrayView(line).first(colon).trimmed() == key) {
            const QString value = QString::fromUtf8(line.mid(colon + 1)).trimmed();
            if (!value.isEmpty()) {
                return value;
            }
        }
    }
    return {};
}

// The leading decimal digits of a version part, or nullopt when it does not start with one.
std::optional<int> leadingNumber(const QString& part) {
    qsizetype digits = 0;
    // Nine digits at most keep the number within int, as 999999999 is below 2147483647. isDigit
    // also accepts digits of other scripts, so the second test limits the match to ASCII.
    while (digits < part.size() && digits < 9 && part.at(digits).isDigit() &&
           part.at(digits).unicode() < 128) {
        ++digits;
    }
    return digits > 0 ? std::optional<int>(part.left(digits).toInt()) : std::nullopt;
}

} // namespace

QString computerName() {
    if (const auto contents = readHostFile(QStringLiteral("/etc/machine-info"), 64 * 1024)) {
        const QString pretty =
            detail::shellAssignment(*contents, "PRETTY_HOSTNAME").value_or(QString()).trimmed();
        if (!pretty.isEmpty()) {
            return pretty;
        }
    }
    return hostName();
}

QString hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zeroed buffer keeps a final null byte, even if the name is
    // cut.
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        return {};
    }
    return QString::fromUtf8(name);
}

QString hardwareModel() {
    const QString name = dmiField("product_name");
    if (name.isEmpty()) {
        return {};
    }
    const QString version = dmiField("product_version");
    // An empty version has no letters either, so it also ends here. With the name "A100", version
    // "1.0" leaves "A100", "Rev B" gives "A100 Rev B", and "Notebook A100" replaces the name.
    if (std::none_of(version.cbegin(), version.cend(), [](QChar c) { return c.isLetter(); }) ||
        name.contains(version, Qt::CaseInsensitive)) {
        return name;
    }
    // Some vendors put the model number in the name and the marketing name in the version.
    return version.contains(name, Qt::CaseInsensitive) ? version : name + QLatin1Char(' ') + version;
}

QString cpuBrandString() {
    const auto contents = readHostFile(QStringLiteral("/proc/cpuinfo"));
    if (!contents) {
        return {};
    }
    // The order matters: each key is searched through the whole file before the next is tried, so
    // a "model name" further down still wins over an earlier "Hardware".
    for (const char* key : {"model name", "Hardware", "Processor"}) {
        const QString value = cpuInfoValue(*contents, key);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

namespace {

// The name of an x86 processor by its vendor; 64-bit unless its flags lack long mode ("lm").
QString x86ArchitectureName(const QByteArray& cpuInfo, const QString& vendor) {
    if (vendor == QLatin1String("GenuineIntel")) {
        return QStringLiteral("Intel");
    }
    // The flags are compared as whole words, because a plain text search for "lm" would also find
    // "lahf_lm".
    const bool longMode =
        cpuInfoValue(cpuInfo, "flags").split(QLatin1Char(' ')).contains(QLatin1String("lm"));
    const QString architecture = longMode ? QStringLiteral("x86-64") : QStringLiteral("x86");
    return vendor == QLatin1String("AuthenticAMD") ? QStringLiteral("AMD ") + architecture : architecture;
}

QString cpuInfoArchitectureName(const QByteArray& cpuInfo) {
    // Each processor family is recognized by a key of its own, tried in turn; a vendor_id settles
    // the answer as x86.
    if (const QString vendor = cpuInfoValue(cpuInfo, "vendor_id"); !vendor.isEmpty()) {
        return x86ArchitectureName(cpuInfo, vendor);
    }
    // ARM kernels give the architecture version: 8 and later are 64-bit.
    if (const QString version = cpuInfoValue(cpuInfo, "CPU architecture"); !version.isEmpty()) {
        // "8" gives ARM64 and "7" gives ARM. A text that does not start with a digit counts as 0,
        // hence ARM.
        return leadingNumber(version).value_or(0) >= 8 ? QStringLiteral("ARM64") : QStringLiteral("ARM");
    }
    if (const QString isa = cpuInfoValue(cpuInfo, "isa"); isa.startsWith(QLatin1String("rv"))) {
        return isa.startsWith(QLatin1String("rv64")) ? QStringLiteral("RISC-V 64") : QStringLiteral("RISC-V");
    }
    return {};
}

} // namespace

QString processorArchitectureName() {
    const auto contents = readHostFile(QStringLiteral("/proc/cpuinfo"));
    return contents ? cpuInfoArchitectureName(*contents) : QString();
}

QString serialNumber() {
    return dmiField("product_serial");
}

OperatingSystemVersion operatingSystemVersion() {
    OperatingSystemVersion result;
    auto contents = readHostFile(QStringLiteral("/etc/os-release"), 64 * 1024);
    // The second file is read only when the first cannot be read, not when it lacks a key.
    if (!contents) {
        contents = readHostFile(QStringLiteral("/usr/lib/os-release"), 64 * 1024);
    }
    // With neither file readable the text is empty, no key is found, and the defaults below fill
    // the names.
    const QByteArray text = contents.value_or(QByteArray());
    result.name = detail::shellAssignment(text, "NAME").value_or(QString());
    result.version = detail::shellAssignment(text, "VERSION_ID").value_or(QString());
    result.prettyName = detail::shellAssignment(text, "PRETTY_NAME").value_or(QString());
    if (result.name.isEmpty()) {
        result.name = QStringLiteral("Linux");
    }
    // Must follow the default for the name, so that a system without either key is shown as
    // "Linux" rather than as nothing.
    if (result.prettyName.isEmpty()) {
        result.prettyName = result.name;
    }
    int* const parts[] = {&result.major, &result.minor, &result.patch};
    const QStringList versionParts = result.version.split(QLatin1Char('.'));
    // "22.04" gives 22, 4 and 0, since parts that are absent keep their initial zero.
    // "12.1-beta.3" gives 12, 1 and 0, as the suffix ends the reading before the 3.
    for (qsizetype i = 0; i < 3 && i < versionParts.size(); ++i) {
        const QString& part = versionParts.at(i);
        const auto number = leadingNumber(part);
        if (!number) {
            break;
        }
        *parts[i] = *number;
        if (!std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            break; // "1-beta": what follows a suffix is no further part of the number
        }
    }
    result.isMacOS = false;
    return result;
}

QString kernelVersion() {
    utsname names{};
    if (::uname(&names) != 0) {
        return {};
    }
    return QString::fromUtf8(names.release);
}

} // namespace qor::host
