/*
 * Checks how network interfaces are listed, named, counted and sorted into virtual and other ones.
 * Addresses come from the running system or from a list set by the test, while byte counters,
 * names and types are read from files placed under a HostRoot. Several tests therefore mix the
 * machine's real loopback interface with made-up counters. A replaced address list outlives the
 * call that set it, so cleanup has to take it away again.
 */
#include "platform/host/NetworkInterfaces.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

using qor::host::AddressFamily;
using qor::host::InterfaceAddress;
using qor::test::HostFiles;
using qor::test::HostRoot;

namespace {

// Name and family together pick the entry, since one interface appears once for its link layer and
// again for its IP addresses. The first match wins and nullptr means none. The pointer leads into
// the list passed in, so that list must outlive it and stay unchanged.
const InterfaceAddress* find(const QList<InterfaceAddress>& list, const QString& name, AddressFamily family) {
    for (const InterfaceAddress& address : list) {
        if (address.name == name && address.family == family) {
            return &address;
        }
    }
    return nullptr;
}

} // namespace

class NetworkInterfacesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        // A failed check leaves its test function at once, so the replacement has to be removed
        // here and not just at the end of the test.
        qor::host::setInterfaceAddressesForTesting(std::nullopt);
        qor::test::restoreSessionEnvironment();
    }

    void testsCanReplaceTheAddressList() {
        InterfaceAddress wifi;
        wifi.name = QStringLiteral("en0");
        wifi.family = AddressFamily::LinkLayer;
        wifi.up = wifi.running = wifi.hasStatistics = true;
        // More than 32 bits can hold (4294967295), so a narrowed counter would show.
        wifi.inputBytes = 5'000'000'000;
        qor::host::setInterfaceAddressesForTesting(QList<InterfaceAddress>{wifi});
        const auto replaced = qor::host::interfaceAddresses();
        QVERIFY(replaced.has_value());
        QCOMPARE(replaced->size(), 1);
        QCOMPARE(replaced->first().name, QStringLiteral("en0"));
        QCOMPARE(replaced->first().inputBytes, quint64(5'000'000'000));

        // An empty optional of the list type is itself a replacement: the call then reports
        // failure. A plain std::nullopt, as used below, means no replacement and brings the
        // system's addresses back.
        qor::host::setInterfaceAddressesForTesting(std::optional<QList<InterfaceAddress>>{});
        QVERIFY(!qor::host::interfaceAddresses().has_value());

        qor::host::setInterfaceAddressesForTesting(std::nullopt);
        const auto system = qor::host::interfaceAddresses();
        QVERIFY(system.has_value());
        QVERIFY(find(*system, QStringLiteral("lo"), AddressFamily::IPv4) != nullptr);
    }

    // The loopback interface exists on every Linux machine; its counters come from the fixture.
    void linkLayerEntriesCarryTheKernels64BitCounters() {
        HostRoot root;
        // The two heading lines of /proc/net/dev come before the data. After the name, the first
        // eight numbers are for receiving and the next eight for sending, so the bytes sent are
        // the ninth number.
        const QByteArray heading =
            "Inter-|   Receive                                                |  Transmit\n"
            " face |bytes    packets errs drop fifo frame compressed multicast|bytes    "
            "packets errs drop fifo colls carrier compressed\n";
        // The received count is 615 below the 64-bit maximum, so it fits neither a signed 64-bit
        // nor a 32-bit counter.
        root.write(QStringLiteral("/proc/net/dev"),
                   heading + "    lo: 18446744073709551000 10 0 0 0 0 0 0 5000000000 10 0 0 0 0 0 0\n");
        const auto addresses = qor::host::interfaceAddresses();
        QVERIFY(addresses.has_value());
        const InterfaceAddress* link = find(*addresses, QStringLiteral("lo"), AddressFamily::LinkLayer);
        QVERIFY(link != nullptr);
        QVERIFY(link->hasStatistics);
        QCOMPARE(link->inputBytes, quint64(18446744073709551000ULL));
        QCOMPARE(link->outputBytes, quint64(5000000000ULL));
        QVERIFY(link->loopback && link->up);

        // The counters belong to the link-layer entry. The IPv4 entry of the same interface must
        // not carry them, or adding up the entries would count the traffic twice.
        const InterfaceAddress* ipv4 = find(*addresses, QStringLiteral("lo"), AddressFamily::IPv4);
        QVERIFY(ipv4 != nullptr);
        QVERIFY(ipv4->loopback && !ipv4->hasStatistics);

        // A garbled or cut-off line gives no statistics rather than half of them.
        for (const QByteArray& bad : {QByteArray("    lo: 100 10 0 0 0 0 0 0 many 10 0 0 0 0 0 0\n"),
                                      QByteArray("    lo: 100 10 0 0\n")}) {
            // Writing the file again must show in the next call, so the counters can't be cached.
            // The pointer is looked up anew because it has to lead into the new list.
            root.write(QStringLiteral("/proc/net/dev"), heading + bad);
            const auto again = qor::host::interfaceAddresses();
            QVERIFY(again.has_value());
            link = find(*again, QStringLiteral("lo"), AddressFamily::LinkLayer);
            QVERIFY(link != nullptr);
            QVERIFY(!link->hasStatistics);
            // The 100 bytes received were readable in both lines, yet they must not be kept once
            // the rest of the line fails.
            QCOMPARE(link->inputBytes, quint64(0));
        }
    }

    void interfacesAreNamedForPeople() {
        HostRoot root;
        // Builds the type and ifindex files of one interface. An empty index leaves the ifindex
        // file out altogether.
        const auto device = [](const QString& name, const QByteArray& type, const QByteArray& index) {
            HostFiles files{{QStringLiteral("/sys/class/net/%1/type").arg(name), type + '\n'}};
            if (!index.isEmpty()) {
                files.append({QStringLiteral("/sys/class/net/%1/ifindex").arg(name), index + '\n'});
            }
            return files;
        };
        // The devices are written out of order on purpose: the result must follow ifindex. Type 1
        // is Ethernet unless a wireless or phy80211 folder marks it as Wi-Fi, and other types keep
        // their own name. The .keep files are there to create those folders, and bonding_masters
        // is a plain file among the folders that must be skipped.
        root.writeAll(device(QStringLiteral("wlp2s0"), "1", "3") + device(QStringLiteral("lo"), "772", "1") +
                      device(QStringLiteral("eth0"), "1", "2") + device(QStringLiteral("wwan0"), "1", "4") +
                      device(QStringLiteral("tun0"), "65534", "10") + device(QStringLiteral("odd"), "x", "") +
                      HostFiles{{QStringLiteral("/sys/class/net/wlp2s0/wireless/.keep"), ""},
                                {QStringLiteral("/sys/class/net/wwan0/phy80211/.keep"), ""},
                                {QStringLiteral("/sys/class/net/bonding_masters"), "\n"}});
        const auto interfaces = qor::host::networkInterfaces();
        QVERIFY(interfaces.has_value());
        QStringList shown;
        for (const auto& interface : *interfaces) {
            shown.append(interface.bsdName + QLatin1Char('=') + interface.displayName);
        }
        // The order is part of the check. Index 10 of tun0 comes after 4, so indexes compare as
        // numbers and not as text, and "odd", which has no index, comes last.
        QCOMPARE(shown, (QStringList{QStringLiteral("lo=lo"), QStringLiteral("eth0=Ethernet"),
                                     QStringLiteral("wlp2s0=Wi-Fi"), QStringLiteral("wwan0=Wi-Fi"),
                                     QStringLiteral("tun0=tun0"), QStringLiteral("odd=odd")}));
    }

    void virtualInterfacesAreThoseWithoutADevice() {
        HostRoot root;
        QVERIFY(qor::host::virtualNetworkInterfaceNames().isEmpty()); // no folder: none is virtual
        // What counts is the folder under /sys/devices/virtual/net, not the type: docker0 and
        // wlp2s0 both have type 1, but wlp2s0 sits below a PCI device and is left out.
        root.writeAll({{QStringLiteral("/sys/devices/virtual/net/lo/type"), "772\n"},
                       {QStringLiteral("/sys/devices/virtual/net/docker0/type"), "1\n"},
                       {QStringLiteral("/sys/devices/virtual/net/veth1a2b/type"), "1\n"},
                       {QStringLiteral("/sys/devices/virtual/net/wg0/type"), "65534\n"},
                       {QStringLiteral("/sys/devices/pci0000:00/net/wlp2s0/type"), "1\n"},
                       {QStringLiteral("/sys/class/net/wlp2s0/type"), "1\n"}});
        QCOMPARE(qor::host::virtualNetworkInterfaceNames(),
                 (QSet<QString>{QStringLiteral("lo"), QStringLiteral("docker0"), QStringLiteral("veth1a2b"),
                                QStringLiteral("wg0")}));
    }

    void withoutTheClassFolderThereAreNoInterfaces() {
        HostRoot root;
        QVERIFY(!qor::host::networkInterfaces().has_value());
        // An ordinary file where the folder should be gives nothing as well, which differs from a
        // folder that lists no interfaces.
        root.write(QStringLiteral("/sys/class/net"), "");
        QVERIFY(!qor::host::networkInterfaces().has_value());
    }
};

QOR_TEST_MAIN(NetworkInterfacesTest)
#include "NetworkInterfaces_test.moc"
