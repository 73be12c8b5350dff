/*
 * Lists the machine's network interfaces from two separate sources. interfaceAddresses() walks the
 * getifaddrs() list and joins it by name with byte counters parsed from /proc/net/dev, unless a
 * test has put its own list into the shared, mutex-guarded TestSource. networkInterfaces() and
 * virtualNetworkInterfaceNames() read folders under /sys instead, and a list set for testing does
 * not affect them.
 */
#include "platform/host/NetworkInterfaces.h"

#include "platform/files/FilePaths.h"
#include "platform/host/HostFiles.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <ifaddrs.h>
#include <limits>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace qor::host {

using detail::readHostNumber;

namespace {

// The outer optional says whether a replacement is set, the inner one is the answer to give. An
// empty outer value asks the system, and a set outer value holding nullopt plays a list that
// cannot be read. The mutex guards list.
struct TestSource {
    std::mutex mutex;
    std::optional<std::optional<QList<InterfaceAddress>>> list;
};

// The static is built on first use, and the language makes that first use by several threads at
// once create just one object.
TestSource& testSource() {
    static TestSource source;
    return source;
}

// getifaddrs() may give an entry without an address, so a null pointer is normal input and maps to
// None.
AddressFamily familyOf(const sockaddr* address) {
    if (address == nullptr) {
        return AddressFamily::None;
    }
    switch (address->sa_family) {
    case AF_INET:
        return AddressFamily::IPv4;
    case AF_INET6:
        return AddressFamily::IPv6;
    case AF_PACKET:
        return AddressFamily::LinkLayer;
    default:
        return AddressFamily::Other;
    }
}

QString interfaceFolder(const QString& name) {
    return QStringLiteral("/sys/class/net/") + name;
}

// The name is kept as the kernel's raw bytes, without padding, so that it can be compared directly
// with ifa_name.
struct ByteCounters {
    QByteArray name;
    quint64 input = 0, output = 0;
};

// The kernel's 64-bit byte counters of every interface, from one read of /proc/net/dev:
// after two heading lines, "  name: rx_bytes rx_packets ... (8 receive columns) tx_bytes ...".
std::vector<ByteCounters> readByteCounters() {
    std::vector<ByteCounters> counters;
    const auto contents = detail::readHostFile(QStringLiteral("/proc/net/dev"), 1 << 20);
    if (!contents) {
        return counters;
    }
    int lineNumber = 0;
    detail::forEachLine(QByteArrayView(*contents), [&](QByteArrayView line) {
        const qsizetype colon = line.indexOf(':');
        // The increment has to come first in the condition. The heading lines hold no colon, so
        // with the tests swapped they would go uncounted and the first two interfaces would be
        // skipped in their place.
        if (++lineNumber <= 2 || colon <= 0) {
            return;
        }
        // Receive bytes is the first column after the colon, transmit bytes the ninth.
        std::array<QByteArrayView, 9> columns;
        // Nine slots reach just as far as the transmit bytes; the columns after them are not
        // needed. A shorter line is dropped whole, so no interface gets only one of its two
        // counters.
        if (detail::splitFields(line.sliced(colon + 1), columns.data(), columns.size()) < columns.size()) {
            return;
        }
        const auto input = detail::parseUnsigned(columns[0]);
        const auto output = detail::parseUnsigned(columns[8]);
        // The kernel pads names on the left to line up the columns; untrimmed, they would not
        // match in the lookup by name.
        const QByteArray name = line.first(colon).trimmed().toByteArray();
        if (input && output && !name.isEmpty()) {
            counters.push_back({name, *input, *output});
        }
    });
    return counters;
}

std::optional<QList<InterfaceAddress>> systemInterfaceAddresses() {
    ifaddrs* list = nullptr;
    // On failure there is no list to free, so returning here leaks nothing.
    if (::getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    // The counters are read after the address list, so an interface that vanished in between has
    // no line here and keeps hasStatistics false.
    const std::vector<ByteCounters> counters = readByteCounters();
    QList<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        InterfaceAddress address;
        address.name = entry->ifa_name != nullptr ? QFile::decodeName(entry->ifa_name) : QString();
        address.family = familyOf(entry->ifa_addr);
        address.up = (entry->ifa_flags & IFF_UP) != 0;
        address.running = (entry->ifa_flags & IFF_RUNNING) != 0;
        address.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // An interface with several IP addresses has several entries. Filling only the link-layer
        // one keeps a sum over the list from counting its traffic once per address.
        if (address.family == AddressFamily::LinkLayer && entry->ifa_name != nullptr) {
            // The comparison uses the raw bytes of the name, not the decoded address.name, since
            // the counters hold undecoded names too.
            const QByteArrayView name(entry->ifa_name);
            const auto found = std::find_if(counters.begin(), counters.end(),
                                            [&](const ByteCounters& c) { return c.name == name; });
            if (found != counters.end()) {
                address.hasStatistics = true;
                address.inputBytes = found->input;
                address.outputBytes = found->output;
            }
        }
        addresses.append(address);
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace

std::optional<QList<InterfaceAddress>> interfaceAddresses() {
    {
        // The inner block ends the lock before the system is asked, so slow kernel reads do not
        // hold up other callers. A replacement list is copied while the lock is still held.
        TestSource& source = testSource();
        std::lock_guard lock(source.mutex);
        if (source.list) {
            return *source.list;
        }
    }
    return systemInterfaceAddresses();
}

void setInterfaceAddressesForTesting(std::optional<std::optional<QList<InterfaceAddress>>> list) {
    TestSource& source = testSource();
    std::lock_guard lock(source.mutex);
    source.list = std::move(list);
}

std::optional<QList<NetworkInterfaceInfo>> networkInterfaces() {
    const auto names = detail::listHostFolder(QStringLiteral("/sys/class/net"));
    if (!names) {
        return std::nullopt;
    }
    // The index serves only for sorting and is dropped from the result.
    struct Entry {
        quint64 index;
        NetworkInterfaceInfo info;
    };
    QList<Entry> entries;
    for (const QString& name : *names) {
        // The name becomes part of the paths below, so one that is not a single path component is
        // skipped.
        if (!files::isSingleNameComponent(name)) {
            continue;
        }
        const QString folder = interfaceFolder(name);
        // Entries of /sys/class/net are folders (links to the devices); the kernel keeps a
        // plain file there as well (bonding_masters), which is no interface.
        if (!detail::listHostFolder(folder)) {
            continue;
        }
        NetworkInterfaceInfo info{name, name};
        // Wireless has to be tested before the type, because Wi-Fi interfaces commonly report type
        // 1 as well and would be labelled Ethernet. It only matters whether one of the folders can
        // be listed; its entries are not looked at.
        if (detail::listHostFolder(folder + QStringLiteral("/wireless")) ||
            detail::listHostFolder(folder + QStringLiteral("/phy80211"))) {
            info.displayName = QStringLiteral("Wi-Fi");
        } else if (readHostNumber(folder + QStringLiteral("/type")) == 1u) {
            info.displayName = QStringLiteral("Ethernet");
        }
        // An unreadable index becomes the largest value and so sorts last: indexes 2, unreadable
        // and 1 come out as 1, 2, unreadable.
        const quint64 index =
            readHostNumber(folder + QStringLiteral("/ifindex")).value_or(std::numeric_limits<quint64>::max());
        entries.append({index, info});
    }
    // Names are already sorted, so interfaces without an index keep their name order at the end.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.index < b.index; });
    QList<NetworkInterfaceInfo> interfaces;
    for (const Entry& entry : entries) {
        interfaces.append(entry.info);
    }
    return interfaces;
}

QSet<QString> virtualNetworkInterfaceNames() {
    QSet<QString> names;
    const auto entries = detail::listHostFolder(QStringLiteral("/sys/devices/virtual/net"));
    // The caller cannot tell a failed listing from a machine without virtual interfaces; both give
    // an empty set.
    if (!entries) {
        return names;
    }
    for (const QString& name : *entries) {
        if (files::isSingleNameComponent(name)) {
            names.insert(name);
        }
    }
    return names;
}

} // namespace qor::host
