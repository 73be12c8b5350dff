#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The machine's network interfaces and their addresses. Every function is safe from any thread.
namespace qor::host {

enum class AddressFamily { None, IPv4, IPv6, LinkLayer, Other };

// One entry of the system's interface address list.
struct InterfaceAddress {
    QString name;
    AddressFamily family = AddressFamily::None;
    bool up = false, running = false, loopback = false;
    bool hasStatistics = false;              // link-layer entries carry byte counters
    quint64 inputBytes = 0, outputBytes = 0; // the kernel's 64-bit counters
};

// getifaddrs() in the system's order. Link-layer entries take their byte counters from one read
// of /proc/net/dev (the kernel's 64-bit counters; the counters in the address list itself are
// cut to 32 bits); hasStatistics is false when the interface's line is missing or garbled. nullopt when the
// list cannot be read. Tests can replace the whole list.
std::optional<QList<InterfaceAddress>> interfaceAddresses();

// Replaces the source of interfaceAddresses(): nullopt restores the system's list; a value
// (itself a list, or nullopt for "cannot be read") is returned as it is until replaced.
void setInterfaceAddressesForTesting(std::optional<std::optional<QList<InterfaceAddress>>> list);

struct NetworkInterfaceInfo {
    QString bsdName;     // the kernel's name ("eth0", "wlp2s0")
    QString displayName; // "Wi-Fi", "Ethernet", else the kernel's name
};

// The interfaces of /sys/class/net ordered by interface index, with display names: a wireless
// interface (wireless/ or phy80211 present) is "Wi-Fi", one of type 1 (Ethernet framing) is
// "Ethernet", any other keeps its name. nullopt when /sys/class/net cannot be listed.
std::optional<QList<NetworkInterfaceInfo>> networkInterfaces();

// The names of the interfaces the kernel keeps no device for (loopback, bridges, veth pairs,
// docker, tunnels, VPNs): the entries of /sys/devices/virtual/net. Their traffic is also seen on
// a real interface, or never leaves the machine. Empty when that folder cannot be listed.
QSet<QString> virtualNetworkInterfaceNames();

} // namespace qor::host
