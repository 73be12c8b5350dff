/*
 * Feeds made-up /proc/meminfo text to the memory functions of qor::host and compares what they
 * return with figures worked out by hand. A test writes the text through a HostRoot, calls the
 * function while that root is still in scope, and checks the result. Tables give kB, while results
 * come back in pages or bytes, so the test bodies convert before comparing. Missing or unreadable
 * figures must end in an empty optional, a zero share or a fallback, depending on the function.
 */
#include "platform/host/Memory.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <unistd.h>

using qor::test::HostRoot;

// QtTest pairs a test with its table by name: the slot ending in _data runs first, then the test
// runs once per row. Renaming one of the two means renaming the other.
class MemoryTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test function, and after each row of a table, also when a check
    // has failed.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    // Figures in kB; the expected values in kB as well, turned into pages below.
    void usedMemoryIsSplitIntoActiveWiredAndCompressed_data() {
        // The column names and types must match the QFETCH lines of the test that reads them.
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<quint64>("activeKB");
        QTest::addColumn<quint64>("wiredKB");
        QTest::addColumn<quint64>("compressedKB");
        // used = 1000000 - 400000 = 600000; wired = 1000+20000+3000+4000+500+600 = 29100.
        QTest::newRow("modern kernel") << QByteArray("MemTotal:        1000000 kB\n"
                                                     "MemFree:          100000 kB\n"
                                                     "MemAvailable:     400000 kB\n"
                                                     "Active(anon):      99999 kB\n"
                                                     "Unevictable:        1000 kB\n"
                                                     "Mlocked:             900 kB\n"
                                                     "SReclaimable:      50000 kB\n"
                                                     "SUnreclaim:        20000 kB\n"
                                                     "KernelStack:        3000 kB\n"
                                                     "PageTables:         4000 kB\n"
                                                     "SecPageTables:       500 kB\n"
                                                     "Percpu:              600 kB\n"
                                                     "Zswap:             40000 kB\n"
                                                     "Zswapped:         120000 kB\n"
                                                     "HugePages_Total:     999\n")
                                       << quint64(600000 - 29100 - 40000) << quint64(29100) << quint64(40000);
        // Before MemAvailable: available = MemFree + Buffers + Cached + SReclaimable.
        QTest::newRow("old kernel") << QByteArray(
                                           "MemTotal: 1000000 kB\nMemFree: 100000 kB\nBuffers: 50000 kB\n"
                                           "Cached: 200000 kB\nSReclaimable: 50000 kB\nSUnreclaim: 8000 kB\n")
                                    << quint64(600000 - 8000) << quint64(8000) << quint64(0);
        // Used is 1000 - 900 = 100. Wired takes its 80 first, so compressed gets the remaining 20
        // of its 80 and active is left with 0. The order of the caps decides these figures.
        QTest::newRow("kernel figures above used memory are capped")
            << QByteArray("MemTotal: 1000 kB\nMemAvailable: 900 kB\nSUnreclaim: 80 kB\nZswap: 80 kB\n")
            << quint64(0) << quint64(80) << quint64(20);
        // More available than total counts as nothing used, not as a wrapped unsigned difference.
        // With used at 0, the 80 kB of wired memory is capped to 0 too.
        QTest::newRow("available above total")
            << QByteArray("MemTotal: 1000 kB\nMemAvailable: 2000 kB\nSUnreclaim: 80 kB\n") << quint64(0)
            << quint64(0) << quint64(0);
        // A value that is no number, a name without a colon, a unit other than kB and bytes that
        // are not text all drop out one by one. The two good lines still give 1000000 - 400000 =
        // 600000, all of it active.
        QTest::newRow("garbage lines are skipped")
            << QByteArray(
                   "MemTotal: 1000000 kB\nMemAvailable: 400000 kB\nSUnreclaim: lots kB\nKernelStack 5 kB\n"
                   "PageTables: 4000 MB\n\xff\xfe:::\n")
            << quint64(600000) << quint64(0) << quint64(0);
    }
    void usedMemoryIsSplitIntoActiveWiredAndCompressed() {
        QFETCH(QByteArray, meminfo);
        QFETCH(quint64, activeKB);
        QFETCH(quint64, wiredKB);
        QFETCH(quint64, compressedKB);
        HostRoot root;
        root.write(QStringLiteral("/proc/meminfo"), meminfo);
        const auto statistics = qor::host::memoryStatistics();
        QVERIFY(statistics.has_value());
        const quint64 page = static_cast<quint64>(::sysconf(_SC_PAGESIZE));
        QCOMPARE(statistics->pageSize, page);
        // The three shares are rounded down to pages separately. With 64 KiB pages the first row
        // expects 530900 / 64 = 8295 active pages, while subtracting page counts (9375 - 454 -
        // 625) would give 8296.
        QCOMPARE(statistics->activePages, activeKB * 1024 / page);
        QCOMPARE(statistics->wiredPages, wiredKB * 1024 / page);
        QCOMPARE(statistics->compressedPages, compressedKB * 1024 / page);
    }

    void memoryWithoutATotalIsNothing_data() {
        QTest::addColumn<QByteArray>("meminfo"); // null: no file
        // A default QByteArray is null and stands for a missing file, whereas QByteArray("") is
        // empty but not null, so the next row does write a file.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("no MemTotal") << QByteArray("MemFree: 100 kB\nMemAvailable: 100 kB\n");
        // The figure is the largest 64-bit number: it parses, but multiplying it by 1024 for bytes
        // would wrap around.
        QTest::newRow("total overflows bytes") << QByteArray("MemTotal: 18446744073709551615 kB\n");
        QTest::newRow("truncated") << QByteArray("MemTot");
    }
    void memoryWithoutATotalIsNothing() {
        QFETCH(QByteArray, meminfo);
        HostRoot root;
        if (!meminfo.isNull()) {
            root.write(QStringLiteral("/proc/meminfo"), meminfo);
        }
        QVERIFY(!qor::host::memoryStatistics().has_value());
    }

    void swapUsedIsTotalLessFree_data() {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<bool>("known");
        QTest::addColumn<quint64>("usedKB");
        QTest::newRow("in use") << QByteArray("MemTotal: 1000 kB\nSwapTotal: 4096 kB\nSwapFree: 1024 kB\n")
                                << true << quint64(3072);
        // No swap is a known answer of 0 bytes, not a failure. The row also shows that swap can be
        // read without MemTotal.
        QTest::newRow("no swap") << QByteArray("SwapTotal: 0 kB\nSwapFree: 0 kB\n") << true << quint64(0);
        // Taking 20 from 10 would wrap in unsigned arithmetic, so the result stops at 0 and still
        // counts as known.
        QTest::newRow("free above total")
            << QByteArray("SwapTotal: 10 kB\nSwapFree: 20 kB\n") << true << quint64(0);
        // Without a readable SwapFree the used amount can't be worked out, so nothing is returned
        // instead of the full 4096 kB.
        QTest::newRow("no free figure")
            << QByteArray("SwapTotal: 4096 kB\nSwapFree: lots\n") << false << quint64(0);
        QTest::newRow("no file") << QByteArray() << false << quint64(0);
    }
    void swapUsedIsTotalLessFree() {
        QFETCH(QByteArray, meminfo);
        QFETCH(bool, known);
        QFETCH(quint64, usedKB);
        HostRoot root;
        if (!meminfo.isNull()) {
            root.write(QStringLiteral("/proc/meminfo"), meminfo);
        }
        const auto swap = qor::host::swapUsage();
        QCOMPARE(swap.has_value(), known);
        // Rows with known set to false have no value to read, and their usedKB is just a filler.
        if (swap) {
            QCOMPARE(swap->used, usedKB * 1024);
        }
    }

    void physicalMemoryIsMemTotalElseTheSystemsCount() {
        {
            // The inner block ends this root before the second one is made. MemTotal stands on the
            // second line here, so the reader has to look it up by name.
            HostRoot root;
            root.write(QStringLiteral("/proc/meminfo"), "MemFree: 1 kB\nMemTotal:  2048 kB\n");
            QCOMPARE(qor::host::physicalMemoryBytes(), quint64(2048 * 1024));
        }
        // Read once per machine: another source (a new fixture root) is read again.
        HostRoot root;
        root.write(QStringLiteral("/proc/meminfo"), "MemTotal: many kB\n");
        // "many" is no number, so the answer must come from the C library: physical pages times
        // page size. Both factors are widened first so that the product is computed in 64 bits.
        const quint64 fromSystem =
            static_cast<quint64>(::sysconf(_SC_PHYS_PAGES)) * static_cast<quint64>(::sysconf(_SC_PAGESIZE));
        QCOMPARE(qor::host::physicalMemoryBytes(), fromSystem);
    }
};

// The moc output is included after the class because a Q_OBJECT class declared in a source file
// needs its generated code in the same unit.
QOR_TEST_MAIN(MemoryTest)
#include "Memory_test.moc"
