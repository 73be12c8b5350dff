/*
 * Checks the processor figures read from /proc/stat and /sys: the tick sums over all processors,
 * and the logical and physical counts. Each test lays out files below a HostRoot, calls the
 * function and compares. The tick reader is strict, and one bad processor line makes the whole
 * reading void, while the counts fall back to another source and end at 0 when none is usable.
 */
#include "platform/host/CpuTicks.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <sys/stat.h>

using qor::test::HostFiles;
using qor::test::HostRoot;

class CpuTicksTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    // The sums are made over the "cpuN" lines only. irq, softirq and steal are added to system,
    // and iowait to idle. In the first row system is 3+6+7+8 plus 30+60+70+80, which is 264, and
    // idle is 4+5 plus 40+50, which is 99.
    void ticksAreSummedIn32Bits_data() {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<quint32>("user");
        QTest::addColumn<quint32>("nice");
        QTest::addColumn<quint32>("system");
        QTest::addColumn<quint32>("idle");
        // Columns: user nice system idle iowait irq softirq steal guest guest_nice. The summary
        // line "cpu" must not be counted, and guest time is already inside user and nice.
        QTest::newRow("columns") << QByteArray("cpu  99 99 99 99 99 99 99 99 99 99\n"
                                               "cpu0 1 2 3 4 5 6 7 8 9 10\n"
                                               "cpu1 10 20 30 40 50 60 70 80 90 100\n"
                                               "intr 5 6 7\nbtime 1700000000\n")
                                 << 11u << 22u << (3u + 6 + 7 + 8 + 30 + 60 + 70 + 80) << (4u + 5 + 40 + 50);
        QTest::newRow("four columns of an old kernel")
            << QByteArray("cpu0 7 0 3 100\n") << 7u << 0u << 3u << 100u;
        // Only the low 32 bits are kept: 4294967301 is 2^32 + 5 and gives 5, 8589934592 is 2 *
        // 2^32 and gives 0, 12884901890 is 3 * 2^32 + 2 and gives 2.
        QTest::newRow("value above 2^32 is cut")
            << QByteArray("cpu0 4294967301 0 8589934592 12884901890\n") << 5u << 0u << 0u << 2u;
        // Here the additions overflow: 4294967295 + 2 wraps to 1 for user, and 4294967290 plus 10
        // of steal wraps to 4 for system.
        QTest::newRow("sum wraps") << QByteArray("cpu0 4294967295 0 4294967290 0 0 0 0 10\ncpu1 2 0 0 0\n")
                                   << 1u << 0u << 4u << 0u;
        QTest::newRow("no final newline") << QByteArray("cpu3 1 1 1 1") << 1u << 1u << 1u << 1u;
    }
    void ticksAreSummedIn32Bits() {
        QFETCH(QByteArray, stat);
        HostRoot root;
        root.write(QStringLiteral("/proc/stat"), stat);
        const auto ticks = qor::host::cpuTicksOfAllProcessors();
        QVERIFY(ticks.has_value());
        QTEST(ticks->user, "user");
        QTEST(ticks->nice, "nice");
        QTEST(ticks->system, "system");
        QTEST(ticks->idle, "idle");
    }

    void unreadableTicksAreNothing_data() {
        QTest::addColumn<QByteArray>("stat"); // null: no file
        QTest::newRow("missing") << QByteArray();
        // An empty QByteArray is not a null one, so this row does write a file, one with nothing
        // in it.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("only the summary line") << QByteArray("cpu 1 2 3 4 5 6 7\n");
        // The literal is split after \x7f because the E would otherwise be read as one more hex
        // digit. The length is passed because of the zero bytes inside.
        QTest::newRow("binary garbage") << QByteArray("\x7f"
                                                      "ELF\x01\x00\xff\xfe cpu0\x00 1 2",
                                                      16);
        // The first processor is fine in this row and in the truncated one below, yet the result
        // is nothing: a partial sum would look like a real reading.
        QTest::newRow("word in a column") << QByteArray("cpu0 1 2 3 4\ncpu1 1 two 3 4\n");
        QTest::newRow("negative") << QByteArray("cpu0 1 -2 3 4\n");
        QTest::newRow("truncated line") << QByteArray("cpu0 1 2 3 4\ncpu1 1 2");
        // 2^64 does not fit the 64-bit number that is parsed first, so it is refused, unlike the
        // values above 2^32 that are merely cut.
        QTest::newRow("beyond 64 bits") << QByteArray("cpu0 18446744073709551616 0 0 0\n");
    }
    void unreadableTicksAreNothing() {
        QFETCH(QByteArray, stat);
        HostRoot root;
        if (!stat.isNull()) {
            root.write(QStringLiteral("/proc/stat"), stat);
        }
        QVERIFY(!qor::host::cpuTicksOfAllProcessors().has_value());
    }

    void ticksFromSomethingThatIsNotAFileAreNothing() {
        HostRoot root;
        // A folder, then a FIFO with no writer, which would block a plain read forever.
        qor::test::makeFolder(root.path(QStringLiteral("/proc/stat")));
        QVERIFY(!qor::host::cpuTicksOfAllProcessors().has_value());
        // The folder has to go first, as mkfifo fails when the path exists.
        QVERIFY(QDir(root.path(QStringLiteral("/proc/stat"))).removeRecursively());
        QCOMPARE(::mkfifo(QFile::encodeName(root.path(QStringLiteral("/proc/stat"))).constData(), 0600), 0);
        QVERIFY(!qor::host::cpuTicksOfAllProcessors().has_value());
        // With no online list the count falls back to /proc/stat, so it too must get past the FIFO
        // without blocking.
        QCOMPARE(qor::host::logicalProcessorCount(), 0);
    }

    void processorCounts_data() {
        QTest::addColumn<HostFiles>("files");
        QTest::addColumn<int>("logical");
        QTest::addColumn<int>("physical");
        const QString online = QStringLiteral("/sys/devices/system/cpu/online");
        const auto siblings = [](int cpu) {
            return QStringLiteral("/sys/devices/system/cpu/cpu%1/topology/thread_siblings_list").arg(cpu);
        };
        // Processors of one core name the same siblings. Four processors with the two distinct
        // lists "0,2" and "1,3" make two cores.
        QTest::newRow("two threads per core") << HostFiles{{online, "0-3\n"},
                                                           {siblings(0), "0,2\n"},
                                                           {siblings(1), "1,3\n"},
                                                           {siblings(2), "0,2\n"},
                                                           {siblings(3), "1,3\n"}}
                                              << 4 << 2;
        // 0-3 is four processors, 8 is one and 10-11 two: seven. Without topology the physical
        // count equals the logical one.
        QTest::newRow("ranges and gaps, no topology") << HostFiles{{online, "0-3,8,10-11\n"}} << 7 << 7;
        // cpu1 has no sibling list. Counting the known lists alone would give one core, so the
        // logical count of 2 is used.
        QTest::newRow("a processor without topology: threads are counted")
            << HostFiles{{online, "0-1"}, {siblings(0), "0-1"}} << 2 << 2;
        QTest::newRow("no online list: the cpuN lines of /proc/stat")
            << HostFiles{{QStringLiteral("/proc/stat"),
                          "cpu 1 1 1 1\ncpu0 1 1 1 1\ncpu1 1 1 1 1\ncpu2 1 1 1 1\n"}}
            << 3 << 3;
        QTest::newRow("garbage online list falls back")
            << HostFiles{{online, "0-"}, {QStringLiteral("/proc/stat"), "cpu0 1 1 1 1\n"}} << 1 << 1;
        // A malformed range makes the list unusable, and with no /proc/stat to fall back on the
        // result is 0. The next row is refused for its size: it would mean about four billion
        // processors.
        QTest::newRow("reversed range") << HostFiles{{online, "3-1"}} << 0 << 0;
        QTest::newRow("absurd range") << HostFiles{{online, "0-4000000000"}} << 0 << 0;
        QTest::newRow("nothing") << HostFiles{} << 0 << 0;
    }
    void processorCounts() {
        QFETCH(HostFiles, files);
        HostRoot root;
        root.writeAll(files);
        QTEST(qor::host::logicalProcessorCount(), "logical");
        QTEST(qor::host::physicalProcessorCount(), "physical");
    }
};

QOR_TEST_MAIN(CpuTicksTest)
#include "CpuTicks_test.moc"
