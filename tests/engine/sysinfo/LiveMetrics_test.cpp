/*
 * Checks the live processor, memory and network figures of QORSystemInfo against a faked host:
 * files written under a HostRoot, a replaced interface list and a clock moved by hand. Processor
 * load and throughput are differences between two samples, so their tests sample once for the
 * baseline, change the host, then sample again. That baseline lives in the shared QORSystemInfo,
 * which is why it is reset before each row. Memory, the choice of interface and the core count
 * need no earlier sample.
 */
#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/host/NetworkInterfaces.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <memory>

using qor::host::AddressFamily;
using qor::host::InterfaceAddress;
using qor::test::HostRoot;

namespace {

using Addresses = QList<InterfaceAddress>;

// The defaults describe an interface that is up, running and not loopback, so a named IPv4 entry
// is a candidate for the primary interface unless a test switches something off. Statistics are
// not marked as present; counters() does that.
InterfaceAddress address(const QString& name, AddressFamily family, bool up = true, bool running = true,
                         bool loopback = false) {
    InterfaceAddress entry;
    entry.name = name;
    entry.family = family;
    entry.up = up;
    entry.running = running;
    entry.loopback = loopback;
    return entry;
}

// Builds a link-layer entry, the kind whose byte counters are summed. Being link-layer, it is no
// candidate for the primary interface, so a test that needs both adds an address() entry of the
// same name.
InterfaceAddress counters(const QString& name, quint64 input, quint64 output, bool loopback = false) {
    InterfaceAddress entry = address(name, AddressFamily::LinkLayer, true, true, loopback);
    entry.hasStatistics = true;
    entry.inputBytes = input;
    entry.outputBytes = output;
    return entry;
}

// One processor line of /proc/stat, cut to its first four fields. They are 32 bits wide here so
// that rows can place a total just before its wrap.
QByteArray statLine(quint32 user, quint32 nice, quint32 system, quint32 idle) {
    return QByteArrayLiteral("cpu0 ") + QByteArray::number(user) + ' ' + QByteArray::number(nice) + ' ' +
           QByteArray::number(system) + ' ' + QByteArray::number(idle) + '\n';
}

constexpr double kMiB = 1048576.0;

} // namespace

class LiveMetricsTest : public QObject {
    Q_OBJECT

private slots:
    // Without this, the first sample of a row would be measured against the baseline left by the
    // row before and would not be 0.
    void init() { QORSystemInfo::shared().resetForTesting(); }
    // The bare nullopt takes the faked list away. It differs from the empty
    // std::optional<Addresses> that tests below pass, which stands for a list that cannot be read.
    void cleanup() {
        qor::host::setInterfaceAddressesForTesting(std::nullopt);
        qor::test::restoreSessionEnvironment();
    }

    // Ticks as user, nice, system, idle of one processor, sampled twice.
    void cpuFractionFromTickDifferences_data() {
        QTest::addColumn<QList<quint32>>("before");
        QTest::addColumn<QList<quint32>>("after");
        QTest::addColumn<double>("fraction");
        // The differences are 10, 5, 10 and 75, so 25 of 100 ticks were busy; nice time counts as
        // busy.
        QTest::newRow("quarter busy")
            << QList<quint32>{100, 0, 100, 800} << QList<quint32>{110, 5, 110, 875} << 0.25;
        // The total difference is 0 here, which must give no load instead of a division by zero.
        QTest::newRow("no tick in between")
            << QList<quint32>{100, 0, 100, 800} << QList<quint32>{100, 0, 100, 800} << 0.0;
        QTest::newRow("all busy") << QList<quint32>{1, 1, 1, 1} << QList<quint32>{11, 11, 11, 1} << 1.0;
        // The 32-bit totals wrap: 4294967290 + 16 is 10.
        QTest::newRow("wrapping user ticks")
            << QList<quint32>{4294967290u, 0, 0, 100} << QList<quint32>{10, 0, 0, 116} << 0.5;
        // From 4294967295 to 2 is 3 ticks modulo 2^32, equal to the 3 user ticks: 3 / 6 is 0.5.
        QTest::newRow("wrapping idle ticks")
            << QList<quint32>{0, 0, 0, 4294967295u} << QList<quint32>{3, 0, 0, 2} << 0.5;
    }
    void cpuFractionFromTickDifferences() {
        QFETCH(QList<quint32>, before);
        QFETCH(QList<quint32>, after);
        QFETCH(double, fraction);
        HostRoot root;
        QORSystemInfo& info = QORSystemInfo::shared();
        root.write(QStringLiteral("/proc/stat"), statLine(before[0], before[1], before[2], before[3]));
        QCOMPARE(info.currentCPUUsageFraction(), 0.0); // the first sample only sets the baseline
        // The file must change between the two calls, because each call reads it anew and compares
        // it with the ticks of the call before.
        root.write(QStringLiteral("/proc/stat"), statLine(after[0], after[1], after[2], after[3]));
        QCOMPARE(info.currentCPUUsageFraction(), fraction);
        // The second sample became the baseline of the third.
        QCOMPARE(info.currentCPUUsageFraction(), 0.0);
    }

    void cpuTicksOfEveryProcessorAreSummed() {
        HostRoot root;
        QORSystemInfo& info = QORSystemInfo::shared();
        // The "cpu" line holds figures that do not match the sum of the others and even fall in
        // the second sample, so counting it would spoil the result.
        root.write(QStringLiteral("/proc/stat"), "cpu 999 0 999 0\ncpu0 0 0 0 0\ncpu1 0 0 0 0\n");
        // Called only to set the baseline; its result is of no interest.
        info.currentCPUUsageFraction();
        // One processor busy, the other idle, for 100 ticks each; the summary line never counts.
        root.write(QStringLiteral("/proc/stat"), "cpu 5 0 5 5\ncpu0 60 0 40 0\ncpu1 0 0 0 100\n");
        // cpu0 adds 60 + 40 busy ticks and cpu1 adds 100 idle ones: 100 / 200.
        QCOMPARE(info.currentCPUUsageFraction(), 0.5);
    }

    void memoryFraction_data() {
        QTest::addColumn<QByteArray>("meminfo"); // null: no file
        QTest::addColumn<double>("fraction");
        QTest::addColumn<quint64>("total");
        // Used memory is the total less MemAvailable: (8388608 - 2097152) / 8388608 is 0.75.
        // Taking MemFree instead would give about 0.99, and the last two fields change nothing.
        QTest::newRow("three quarters used") << QByteArray("MemTotal:        8388608 kB\n"
                                                           "MemFree:          100000 kB\n"
                                                           "MemAvailable:    2097152 kB\n"
                                                           "Unevictable:       65536 kB\n"
                                                           "Zswap:             32768 kB\n")
                                             << 0.75 << quint64(8388608) * 1024;
        // An available figure of 0 is a real value and means full memory; it must not be taken for
        // a missing field.
        QTest::newRow("nothing available")
            << QByteArray("MemTotal: 4194304 kB\nMemAvailable: 0 kB\n") << 1.0 << quint64(4194304) * 1024;
        // Without MemAvailable, free, buffers and cached memory are added up in its place: 1048576
        // + 0 + 1048576 is half of the total.
        QTest::newRow("old kernel without MemAvailable")
            << QByteArray("MemTotal: 4194304 kB\nMemFree: 1048576 kB\nBuffers: 0 kB\nCached: 1048576 kB\n")
            << 0.5 << quint64(4194304) * 1024;
    }
    void memoryFraction() {
        QFETCH(QByteArray, meminfo);
        QFETCH(double, fraction);
        QFETCH(quint64, total);
        HostRoot root;
        root.write(QStringLiteral("/proc/meminfo"), meminfo);
        QORSystemInfo& info = QORSystemInfo::shared();
        QCOMPARE(info.currentMemoryUsageFraction(), fraction);
        QORSystemSnapshot snapshot;
        info.populateMemoryMetrics(snapshot);
        QCOMPARE(snapshot.memoryTotalBytes, total);
        // The cast cuts off any fraction of a byte. The rows use 0.5, 0.75 and 1, which are exact
        // in binary; a new row with a fraction such as 0.3 could miss by one byte.
        QCOMPARE(snapshot.memoryUsedBytes, static_cast<quint64>(fraction * static_cast<double>(total)));
        QCOMPARE(snapshot.memoryUsedFraction, fraction);
    }

    // The file is there but holds none of the fields, so there is no total to divide by; the load
    // is then 0 and not NaN.
    void unreadableMemoryIsNoLoad() {
        HostRoot root;
        root.write(QStringLiteral("/proc/meminfo"), "garbage without figures\n");
        QCOMPARE(QORSystemInfo::shared().currentMemoryUsageFraction(), 0.0);
    }

    void primaryInterfaceChoice_data() {
        QTest::addColumn<std::optional<Addresses>>("addresses");
        QTest::addColumn<QString>("name");
        const InterfaceAddress ipv4 = address(QStringLiteral("en1"), AddressFamily::IPv4);
        // A name starting with "en" wins over the earlier eth0, and the first such name wins over
        // the later en7.
        QTest::newRow("first en candidate")
            << std::optional<Addresses>(Addresses{address(QStringLiteral("eth0"), AddressFamily::IPv4),
                                                  address(QStringLiteral("enp3s0"), AddressFamily::IPv4),
                                                  address(QStringLiteral("en7"), AddressFamily::IPv4)})
            << "enp3s0";
        // tun0 has only an IPv6 address and is no candidate, which leaves wlan0 as the last one.
        QTest::newRow("no en: the last candidate")
            << std::optional<Addresses>(Addresses{address(QStringLiteral("eth0"), AddressFamily::IPv4),
                                                  address(QStringLiteral("wlan0"), AddressFamily::IPv4),
                                                  address(QStringLiteral("tun0"), AddressFamily::IPv6)})
            << "wlan0";
        // Each entry before wwan0 fails a single condition: loopback, not up, not running, IPv6,
        // link-layer, no name. The "en" ones would otherwise be preferred, so a condition that
        // stopped working would show up here.
        QTest::newRow("only running IPv4 interfaces not loopback count")
            << std::optional<Addresses>(
                   Addresses{address(QStringLiteral("lo"), AddressFamily::IPv4, true, true, true),
                             address(QStringLiteral("en0"), AddressFamily::IPv4, false, true),
                             address(QStringLiteral("en1"), AddressFamily::IPv4, true, false),
                             address(QStringLiteral("en2"), AddressFamily::IPv6),
                             address(QStringLiteral("en3"), AddressFamily::LinkLayer),
                             address(QString(), AddressFamily::IPv4),
                             address(QStringLiteral("wwan0"), AddressFamily::IPv4)})
            << "wwan0";
        // With nothing to choose from, the answer is the fixed name "en0", whether or not such an
        // interface exists.
        QTest::newRow("no candidate")
            << std::optional<Addresses>(
                   Addresses{address(QStringLiteral("lo"), AddressFamily::IPv4, true, true, true)})
            << "en0";
        QTest::newRow("list unreadable") << std::optional<Addresses>() << "en0";
    }
    void primaryInterfaceChoice() {
        QFETCH(std::optional<Addresses>, addresses);
        qor::host::setInterfaceAddressesForTesting(addresses);
        // QTEST compares with the named column directly, so "name" needs no QFETCH.
        QTEST(QORSystemInfo::shared().primaryNetworkInterfaceBSDName(), "name");
    }

    void primaryInterfaceDisplayName() {
        HostRoot root;
        root.write(QStringLiteral("/sys/class/net/wlan0/type"), "1\n");
        // wlan0 and eth0 have the same type, so this folder is what tells Wi-Fi from Ethernet.
        qor::test::makeFolder(root.path(QStringLiteral("/sys/class/net/wlan0/wireless")));
        root.write(QStringLiteral("/sys/class/net/eth0/type"), "1\n");
        QORSystemInfo& info = QORSystemInfo::shared();

        qor::host::setInterfaceAddressesForTesting(
            Addresses{address(QStringLiteral("wlan0"), AddressFamily::IPv4)});
        QCOMPARE(info.primaryNetworkInterfaceName(), QStringLiteral("Wi-Fi"));
        qor::host::setInterfaceAddressesForTesting(
            Addresses{address(QStringLiteral("eth0"), AddressFamily::IPv4)});
        QCOMPARE(info.primaryNetworkInterfaceName(), QStringLiteral("Ethernet"));
        // An interface the system does not list keeps its own name, as does the "en0" fallback.
        qor::host::setInterfaceAddressesForTesting(
            Addresses{address(QStringLiteral("ppp0"), AddressFamily::IPv4)});
        QCOMPARE(info.primaryNetworkInterfaceName(), QStringLiteral("ppp0"));
        qor::host::setInterfaceAddressesForTesting(std::optional<Addresses>());
        QCOMPARE(info.primaryNetworkInterfaceName(), QStringLiteral("en0"));
    }

    // The kind of an interface is not guessed from its name: although "wlan0" sounds wireless,
    // without the system's entry for it the plain name is shown.
    void primaryInterfaceNameWithoutTheInterfaceList() {
        HostRoot root; // no /sys/class/net at all
        qor::host::setInterfaceAddressesForTesting(
            Addresses{address(QStringLiteral("wlan0"), AddressFamily::IPv4)});
        QCOMPARE(QORSystemInfo::shared().primaryNetworkInterfaceName(), QStringLiteral("wlan0"));
    }

    void byteCountersSumLinkEntriesOtherThanLoopback() {
        // Carries counters under an IPv4 address. Adding them too would count en0 twice and put
        // 1048576 extra bytes in both sums.
        InterfaceAddress ipv4WithCounters = counters(QStringLiteral("en0"), 1 << 20, 1 << 20);
        ipv4WithCounters.family = AddressFamily::IPv4;
        // An entry without any address family still counts as a link entry, hence the 7 and 11 in
        // the sums below.
        InterfaceAddress withoutFamily = counters(QStringLiteral("bridge0"), 7, 11);
        withoutFamily.family = AddressFamily::None;
        InterfaceAddress withoutStatistics = address(QStringLiteral("en5"), AddressFamily::LinkLayer);
        // Bytes that are filled in but not marked with hasStatistics must be ignored.
        withoutStatistics.inputBytes = 1000;
        qor::host::setInterfaceAddressesForTesting(Addresses{
            counters(QStringLiteral("lo"), 900, 900, /*loopback=*/true),
            // The kernel's 64-bit counters are summed without being cut to 32 bits.
            counters(QStringLiteral("en0"), 5'000'000'000, 3), ipv4WithCounters, withoutFamily,
            withoutStatistics, counters(QString(), 50, 50), counters(QStringLiteral("wlan0"), 100, 200)});
        quint64 input = 0, output = 0;
        QORSystemInfo& info = QORSystemInfo::shared();
        info.networkByteCounts(&input, &output);
        // What remains is the link entry of en0, bridge0 and wlan0; loopback, the IPv4 entry, en5
        // and the unnamed entry add nothing.
        QCOMPARE(input, quint64(5'000'000'000) + 7 + 100);
        QCOMPARE(output, quint64(3 + 11 + 200));
        info.networkByteCounts(nullptr, &output); // either out-value may be left out
        // Still 214, not 428: each call overwrites the out-value and does not add to it.
        QCOMPARE(output, quint64(214));

        qor::host::setInterfaceAddressesForTesting(std::optional<Addresses>());
        // When the list cannot be read, the out-values are left untouched, so a caller has to set
        // them before the call.
        input = output = 42;
        info.networkByteCounts(&input, &output);
        QCOMPARE(input, quint64(42));
        QCOMPARE(output, quint64(42));
    }

    // Traffic of a container or a VPN also crosses the real interface: the virtual ones are left
    // out of the counters and of the choice of the primary interface.
    void virtualInterfacesAreNeitherCountedNorPrimary() {
        HostRoot root;
        // The virtual interfaces are listed under /sys/class/net like the real one; only their
        // folder under /sys/devices/virtual/net sets them apart.
        for (const char* name : {"docker0", "veth9f3", "tun0"}) {
            root.write(QStringLiteral("/sys/devices/virtual/net/%1/type").arg(QLatin1String(name)), "1\n");
            root.write(QStringLiteral("/sys/class/net/%1/type").arg(QLatin1String(name)), "1\n");
        }
        root.write(QStringLiteral("/sys/class/net/wlp2s0/type"), "1\n");
        qor::test::makeFolder(root.path(QStringLiteral("/sys/class/net/wlp2s0/wireless")));
        // wlp2s0 appears twice, once as a candidate for the primary interface and once with its
        // counters. If virtual interfaces were let in, the input would be 3600 and the primary
        // interface tun0, the last candidate.
        qor::host::setInterfaceAddressesForTesting(Addresses{
            address(QStringLiteral("wlp2s0"), AddressFamily::IPv4),
            counters(QStringLiteral("wlp2s0"), 1000, 100),
            address(QStringLiteral("docker0"), AddressFamily::IPv4),
            counters(QStringLiteral("docker0"), 900, 90), counters(QStringLiteral("veth9f3"), 900, 90),
            address(QStringLiteral("tun0"), AddressFamily::IPv4), counters(QStringLiteral("tun0"), 800, 80)});
        QORSystemInfo& info = QORSystemInfo::shared();
        quint64 input = 0, output = 0;
        info.networkByteCounts(&input, &output);
        QCOMPARE(input, quint64(1000));
        QCOMPARE(output, quint64(100));
        QCOMPARE(info.primaryNetworkInterfaceBSDName(), QStringLiteral("wlp2s0"));
        QCOMPARE(info.primaryNetworkInterfaceName(), QStringLiteral("Wi-Fi"));

        // Only virtual interfaces up: the fallback name, and nothing counted.
        qor::host::setInterfaceAddressesForTesting(Addresses{
            address(QStringLiteral("docker0"), AddressFamily::IPv4), counters(QStringLiteral("tun0"), 8, 8)});
        info.networkByteCounts(&input, &output);
        // The list was readable but nothing in it counts, so 0 replaces the earlier 1000, unlike
        // an unreadable list, which leaves the value alone.
        QCOMPARE(input, quint64(0));
        QCOMPARE(info.primaryNetworkInterfaceBSDName(), QStringLiteral("en0"));
    }

    void throughput_data() {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<double>("download");
        QTest::addColumn<double>("upload");
        QTest::addColumn<double>("activity");
        // Rates are in units of 1048576 bytes per second, and activity is the sum of both rates
        // over 100: (3 + 1) / 100 is 0.04.
        QTest::newRow("one second") << 1.0 << qint64(3 * kMiB) << qint64(kMiB) << 3.0 << 1.0 << 0.04;
        QTest::newRow("two seconds") << 2.0 << qint64(10 * kMiB) << qint64(0) << 5.0 << 0.0 << 0.05;
        // Samples closer than 0.05 s divide by 0.05 s.
        QTest::newRow("0.01 s apart") << 0.01 << qint64(kMiB) << qint64(kMiB / 2) << 20.0 << 10.0 << 0.3;
        // The lower bound of 0.05 s also covers zero, so nothing is divided by 0: 1 / 0.05 is 20.
        QTest::newRow("no time at all") << 0.0 << qint64(kMiB) << qint64(0) << 20.0 << 0.0 << 0.2;
        // A counter that falls, as after a restart of the interface, gives a rate of 0 for its own
        // direction; the upload is still measured.
        QTest::newRow("counter went down") << 1.0 << qint64(-5000) << qint64(2 * kMiB) << 0.0 << 2.0 << 0.02;
        // 60 + 50 would give an activity of 1.1, which is held at 1.0, while the rates themselves
        // are not limited.
        QTest::newRow("activity capped")
            << 1.0 << qint64(60 * kMiB) << qint64(50 * kMiB) << 60.0 << 50.0 << 1.0;
        QTest::newRow("idle") << 2.0 << qint64(0) << qint64(0) << 0.0 << 0.0 << 0.0;
    }
    void throughput() {
        QFETCH(double, elapsed);
        QFETCH(qint64, received);
        QFETCH(qint64, sent);
        // This clock moves only when advanced, so the time between the samples is exactly the
        // row's and does not depend on how fast the test runs.
        auto clock = std::make_shared<qor::test::ManualClock>();
        qor::Environment::setClockForTesting(clock);
        // Larger than 32 bits can hold, and large enough for the row with a falling counter to
        // stay above zero.
        const quint64 base = 10'000'000'000;
        qor::host::setInterfaceAddressesForTesting(Addresses{counters(QStringLiteral("en0"), base, base)});
        QORSystemInfo& info = QORSystemInfo::shared();
        // Starting from -1 shows that the first sample really writes its zeros.
        double download = -1, upload = -1, activity = -1;
        info.sampleNetworkThroughputIntoDownload(&download, &upload, &activity, false);
        QCOMPARE(download, 0.0); // the first sample only sets the baseline
        QCOMPARE(upload, 0.0);
        QCOMPARE(activity, 0.0);

        clock->advance(elapsed);
        // A negative difference becomes a huge quint64 in the cast, but the unsigned addition
        // wraps back: base + (-5000) ends at base - 5000.
        qor::host::setInterfaceAddressesForTesting(
            Addresses{counters(QStringLiteral("en0"), base + static_cast<quint64>(received),
                               base + static_cast<quint64>(sent))});
        info.sampleNetworkThroughputIntoDownload(&download, &upload, &activity, false);
        QTEST(download, "download");
        QTEST(upload, "upload");
        QTEST(activity, "activity");
    }

    void forceResetRestartsTheBaseline() {
        auto clock = std::make_shared<qor::test::ManualClock>();
        qor::Environment::setClockForTesting(clock);
        QORSystemInfo& info = QORSystemInfo::shared();
        qor::host::setInterfaceAddressesForTesting(Addresses{counters(QStringLiteral("en0"), 0, 0)});
        // All three out-values may be null; the call still records the counters and the time as
        // the baseline.
        info.sampleNetworkThroughputIntoDownload(nullptr, nullptr, nullptr, false);

        clock->advance(10);
        qor::host::setInterfaceAddressesForTesting(Addresses{counters(QStringLiteral("en0"), 100 * kMiB, 0)});
        double download = -1, upload = -1, activity = -1;
        // The last argument asks for the reset. 100 MiB in 10 s would be 10 MB/s, but a reset
        // reports zeros and takes the present counters and time as the new baseline.
        info.sampleNetworkThroughputIntoDownload(&download, &upload, &activity, true);
        QCOMPARE(download, 0.0);
        QCOMPARE(upload, 0.0);
        QCOMPARE(activity, 0.0);

        // Measured from the reset, not from the first sample (which would give 10.5 MB/s).
        clock->advance(2);
        qor::host::setInterfaceAddressesForTesting(Addresses{counters(QStringLiteral("en0"), 105 * kMiB, 0)});
        info.sampleNetworkThroughputIntoDownload(&download, nullptr, nullptr, false);
        // (105 - 100) MiB over the 2 s since the reset.
        QCOMPARE(download, 2.5);
    }

    void unreadableCountersCountAsZero() {
        auto clock = std::make_shared<qor::test::ManualClock>();
        qor::Environment::setClockForTesting(clock);
        QORSystemInfo& info = QORSystemInfo::shared();
        qor::host::setInterfaceAddressesForTesting(Addresses{counters(QStringLiteral("en0"), 50 * kMiB, 0)});
        info.sampleNetworkThroughputIntoDownload(nullptr, nullptr, nullptr, false);
        clock->advance(1);
        qor::host::setInterfaceAddressesForTesting(std::optional<Addresses>());
        double download = -1;
        info.sampleNetworkThroughputIntoDownload(&download, nullptr, nullptr, false);
        QCOMPARE(download, 0.0); // 0 is below the baseline: no negative or wrapped rate
        clock->advance(1);
        // The unreadable sample became a baseline of 0, so 1 MiB a second later is a rate of 1.0.
        // Had the older 50 MiB been kept, the counter would seem to have fallen and the rate would
        // be 0.
        qor::host::setInterfaceAddressesForTesting(Addresses{counters(QStringLiteral("en0"), kMiB, 0)});
        info.sampleNetworkThroughputIntoDownload(&download, nullptr, nullptr, false);
        QCOMPARE(download, 1.0);
    }

    void coreCountFromTheHostWithAFallback() {
        QORSystemInfo& info = QORSystemInfo::shared();
        {
            // The block ends this faked root before the next one is made, so the two never
            // overlap.
            HostRoot root;
            root.write(QStringLiteral("/sys/devices/system/cpu/online"), "0-5,8\n");
            // The list mixes ranges and single numbers: 0-5 is six processors and 8 is one more.
            QCOMPARE(info.cpuCoreCount(), qint64(7));
        }
        HostRoot empty;
        // The fallback depends on the machine running the test, so only its sign can be checked.
        QVERIFY(info.cpuCoreCount() > 0); // the process's processor count
    }
};

QOR_TEST_MAIN(LiveMetricsTest)
#include "LiveMetrics_test.moc"
