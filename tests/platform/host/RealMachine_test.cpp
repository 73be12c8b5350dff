/*
 * Runs the host functions on the machine at hand, without made-up files. Exact values can't be
 * known in advance, so the tests check limits and compare figures that must agree with each other.
 * The first slot makes sure that host paths are not redirected, as the later results would
 * otherwise say nothing about this machine.
 */
#include "platform/environment/Environment.h"
#include "platform/host/BootTime.h"
#include "platform/host/CpuTicks.h"
#include "platform/host/FileSystemUsage.h"
#include "platform/host/Identity.h"
#include "platform/host/Memory.h"
#include "platform/host/NetworkInterfaces.h"
#include "platform/host/Sysctl.h"
#include "tests/support/TestMain.h"

#include <QTimeZone>

#include <algorithm>

// The backends against this machine's own /proc, /sys and libc: the values must be plausible,
// whatever machine the tests run on.
class RealMachineTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the other tests and skips them if it fails.
    void initTestCase() {
        QCOMPARE(qor::Environment::hostFilePath(QStringLiteral("/proc/stat")), QStringLiteral("/proc/stat"));
    }

    void processorsAndMemoryArePlausible() {
        const auto ticks = qor::host::cpuTicksOfAllProcessors();
        QVERIFY(ticks.has_value());
        QVERIFY(ticks->user + ticks->system + ticks->idle + ticks->nice > 0);
        const int logical = qor::host::logicalProcessorCount();
        QVERIFY(logical > 0);
        QVERIFY(qor::host::physicalProcessorCount() > 0);
        // Several logical processors can share one core, so the physical count may be lower but
        // not higher.
        QVERIFY(qor::host::physicalProcessorCount() <= logical);

        const quint64 physical = qor::host::physicalMemoryBytes();
        QVERIFY(physical > 0);
        const auto memory = qor::host::memoryStatistics();
        QVERIFY(memory.has_value());
        QCOMPARE(memory->pageSize, qor::host::pageSize());
        // The three shares don't overlap, so their sum is the memory in use and can't exceed the
        // physical total checked below.
        const quint64 used =
            (memory->activePages + memory->wiredPages + memory->compressedPages) * memory->pageSize;
        QVERIFY(used > 0);
        QVERIFY(used <= physical);
    }

    void bootTimeLiesInThePast() {
        const auto booted = qor::host::bootTime();
        QVERIFY(booted.has_value());
        QVERIFY(*booted < QDateTime::currentDateTimeUtc());
        // The lower limit catches a boot time read as 0, which would be a date in 1970.
        QVERIFY(*booted > QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()));
        // The sysctl name must lead to the same moment as bootTime(), to the second.
        QCOMPARE(qor::host::sysctlInteger(QStringLiteral("kern.boottime")), booted->toSecsSinceEpoch());
    }

    void rootFileSystemHasASize() {
        const auto usage = qor::host::fileSystemUsage(QStringLiteral("/"));
        QVERIFY(usage.has_value());
        QVERIFY(usage->totalBytes > 0);
        QVERIFY(usage->freeBytes <= usage->totalBytes);
        // Available can be below free because a file system may hold back blocks for the
        // superuser.
        QVERIFY(usage->availableBytes <= usage->freeBytes);
    }

    void systemAndInterfacesAreNamed() {
        QVERIFY(!qor::host::operatingSystemVersion().prettyName.isEmpty());
        QVERIFY(!qor::host::kernelVersion().isEmpty());
        QVERIFY(!qor::host::computerName().isEmpty());

        const auto addresses = qor::host::interfaceAddresses();
        QVERIFY(addresses.has_value());
        bool loopbackCounted = false;
        for (const auto& address : *addresses) {
            // One loopback link-layer entry with counters is enough, so the results are gathered
            // with |= and checked after the loop.
            loopbackCounted |= address.loopback && address.family == qor::host::AddressFamily::LinkLayer &&
                               address.hasStatistics;
        }
        QVERIFY(loopbackCounted);
        const auto interfaces = qor::host::networkInterfaces();
        QVERIFY(interfaces.has_value());
        // The loopback interface is the one name to expect on any Linux machine.
        QVERIFY(std::any_of(interfaces->cbegin(), interfaces->cend(),
                            [](const auto& interface) { return interface.bsdName == QLatin1String("lo"); }));
    }
};

QOR_TEST_MAIN(RealMachineTest)
#include "RealMachine_test.moc"
