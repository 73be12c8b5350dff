/*
 * Checks that sysctl-style names are answered with the facts of a Linux machine. The data-driven
 * tests build a HostRoot, fill it with the file set from machine(), and only then ask
 * sysctlString() or sysctlInteger(), so the lookups run while that root is alive. Text and
 * integers are separate questions: a name of the other kind has to give nullopt, as an unknown
 * name does. The last test leaves the root empty and expects nullopt for facts that come from
 * files.
 */
#include "platform/host/Sysctl.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <QSysInfo>

#include <unistd.h>

using qor::test::HostFiles;
using qor::test::HostRoot;

namespace {

// A machine with eight hardware threads on four cores, 16 GiB and a known boot time.
HostFiles machine() {
    // The values end in newlines, sit in quotes or have other lines beside them, so a lookup has
    // to pick out and trim the fact to match the expected values below.
    HostFiles files{
        {QStringLiteral("/sys/class/dmi/id/product_name"), "Workstation 5\n"},
        {QStringLiteral("/proc/cpuinfo"), "processor\t: 0\nmodel name\t: Example CPU 3000\n"},
        {QStringLiteral("/etc/os-release"), "NAME=\"Example OS\"\nVERSION_ID=\"12.5\"\n"},
        {QStringLiteral("/sys/devices/system/cpu/online"), "0-7\n"},
        {QStringLiteral("/proc/meminfo"), "MemTotal:       16777216 kB\nMemAvailable: 1 kB\n"},
        {QStringLiteral("/proc/stat"), "cpu0 1 1 1 1\nbtime 1700000000\n"},
    };
    // Pairs each thread with the one four numbers away: cpu 1 and cpu 5 both get "1,5". Eight
    // threads therefore share four distinct lists, which is what makes four physical cores.
    for (int cpu = 0; cpu < 8; ++cpu) {
        files.append({QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/thread_siblings_list").arg(cpu),
                      QStringLiteral("%1,%2\n").arg(cpu % 4).arg(cpu % 4 + 4).toLatin1()});
    }
    return files;
}

} // namespace

class SysctlTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row as well as after plain tests, so no row inherits the
    // environment of the one before.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void stringNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // null: nullopt
        QTest::newRow("hw.model") << QStringLiteral("hw.model") << QStringLiteral("Workstation 5");
        QTest::newRow("brand") << QStringLiteral("machdep.cpu.brand_string")
                               << QStringLiteral("Example CPU 3000");
        QTest::newRow("product version") << QStringLiteral("kern.osproductversion") << QStringLiteral("12.5");
        // The release and the host name are expected from the running system through QSysInfo,
        // because machine() holds no file for them.
        QTest::newRow("kernel release") << QStringLiteral("kern.osrelease") << QSysInfo::kernelVersion();
        QTest::newRow("host name") << QStringLiteral("kern.hostname") << QSysInfo::machineHostName();
        QTest::newRow("unknown") << QStringLiteral("hw.nothing") << QString();
        QTest::newRow("empty name") << QString() << QString();
        // A name must match in full; being the start of a known name is not enough.
        QTest::newRow("prefix of a name") << QStringLiteral("hw.mode") << QString();
        QTest::newRow("a number's name") << QStringLiteral("hw.memsize") << QString();
    }
    void stringNames() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        HostRoot root;
        root.writeAll(machine());
        const auto value = qor::host::sysctlString(name);
        // Presence is compared separately because a null and an empty QString compare equal, so
        // the next check alone would take an empty answer for nullopt.
        QCOMPARE(value.has_value(), !expected.isNull());
        QCOMPARE(value.value_or(QString()), expected);
    }

    void integerNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("expected"); // -1: nullopt
        QTest::newRow("logical") << QStringLiteral("hw.logicalcpu") << qint64(8);
        QTest::newRow("ncpu") << QStringLiteral("hw.ncpu") << qint64(8);
        QTest::newRow("physical") << QStringLiteral("hw.physicalcpu") << qint64(4);
        // MemTotal is in units of 1024 bytes: 16777216 * 1024 = 17179869184, which no longer fits
        // in 32 bits.
        QTest::newRow("memory") << QStringLiteral("hw.memsize") << qint64(17179869184);
        // The page size is asked of the running kernel, so the row holds on machines with other
        // page sizes.
        QTest::newRow("page size") << QStringLiteral("hw.pagesize") << qint64(::sysconf(_SC_PAGESIZE));
        QTest::newRow("boot time") << QStringLiteral("kern.boottime") << qint64(1700000000);
        QTest::newRow("unknown") << QStringLiteral("kern.nothing") << qint64(-1);
        QTest::newRow("a text's name") << QStringLiteral("hw.model") << qint64(-1);
    }
    void integerNames() {
        QFETCH(QString, name);
        QFETCH(qint64, expected);
        HostRoot root;
        root.writeAll(machine());
        const auto value = qor::host::sysctlInteger(name);
        // Works only while -1 is the one negative expectation; a fact that could be negative would
        // need another marker.
        QCOMPARE(value.has_value(), expected >= 0);
        QCOMPARE(value.value_or(-1), expected);
    }

    void factsTheMachineLacksAreNothing() {
        HostRoot root; // no files at all
        QVERIFY(!qor::host::sysctlString(QStringLiteral("hw.model")).has_value());
        QVERIFY(!qor::host::sysctlString(QStringLiteral("machdep.cpu.brand_string")).has_value());
        QVERIFY(!qor::host::sysctlInteger(QStringLiteral("hw.logicalcpu")).has_value());
        QVERIFY(!qor::host::sysctlInteger(QStringLiteral("kern.boottime")).has_value());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QOR_TEST_MAIN(SysctlTest)
#include "Sysctl_test.moc"
