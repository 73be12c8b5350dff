#pragma once

#include <QString>

// Who this machine is: names, model, processor, serial number and system versions. Every
// function is safe from any thread and blocks only on reading small files.
namespace qor::host {

// The host's pretty name (PRETTY_HOSTNAME of /etc/machine-info), else hostName(); "" on failure.
QString computerName();

// The network host name (gethostname); "" on failure.
QString hostName();

// The model of the machine: /sys/class/dmi/id/product_name, followed by product_version when
// that says more (has a letter and is not already part of the name; a version that contains
// the name stands alone). "" when the name is
// unreadable or a firmware placeholder ("To be filled by O.E.M.", "System Product Name",
// "Default string", ...).
QString hardwareModel();

// "model name" of /proc/cpuinfo (trimmed), else its "Hardware" line, else its "Processor" line
// (ARM kernels); "" when there is none.
QString cpuBrandString();

// The processor's architecture as a person names it, from /proc/cpuinfo: "Intel" for an Intel
// processor, "AMD x86-64" for an AMD one, "x86-64" (or "x86" without long mode) for another x86
// vendor, "ARM64" or "ARM" by the ARM architecture version, "RISC-V 64" or "RISC-V" by its ISA
// line; "" when the file names none of these.
QString processorArchitectureName();

// /sys/class/dmi/id/product_serial; "" when unreadable (only root may read it) or a
// firmware placeholder.
QString serialNumber();

struct OperatingSystemVersion {
    QString name;       // NAME ("Debian GNU/Linux")
    QString version;    // VERSION_ID ("12", "22.04")
    QString prettyName; // PRETTY_NAME ("Debian GNU/Linux 12 (bookworm)")
    int major = 0, minor = 0, patch = 0;
    bool isMacOS = false;
};

// From /etc/os-release (else /usr/lib/os-release), values unquoted as the shell would.
// major.minor.patch are the numbers of VERSION_ID's dot-separated parts, missing or
// non-numeric parts 0; a part with a suffix ("1-beta") gives its number and ends the version. Without NAME
// the name is "Linux"; without PRETTY_NAME the pretty name is the name. isMacOS is false on Linux.
OperatingSystemVersion operatingSystemVersion();

// The running kernel's release (uname), "6.1.0-18-amd64"; "" on failure.
QString kernelVersion();

} // namespace qor::host
