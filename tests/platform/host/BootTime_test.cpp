/*
 * Checks that the boot time is taken from the "btime" line of /proc/stat and that anything
 * unusable gives no value. Each row writes its text below a HostRoot, which the host function then
 * reads in place of the machine's own file.
 */
#include "platform/host/BootTime.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

using qor::test::HostRoot;

class BootTimeTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void bootTimeIsTheBtimeLine_data() {
        QTest::addColumn<QByteArray>("stat"); // null: no file
        QTest::addColumn<qint64>("seconds");  // -1: no boot time
        QTest::newRow("among other lines") << QByteArray("cpu 1 2 3 4\ncpu0 1 2 3 4\nintr 1 2\nctxt 9\n"
                                                         "btime 1700000000\nprocesses 5\n")
                                           << qint64(1700000000);
        QTest::newRow("last line without newline")
            << QByteArray("cpu0 1 2 3 4\nbtime 1234567890") << qint64(1234567890);
        QTest::newRow("missing file") << QByteArray() << qint64(-1);
        QTest::newRow("no btime line") << QByteArray("cpu0 1 2 3 4\nprocesses 5\n") << qint64(-1);
        // Zero counts as unknown, not as the first second of 1970.
        QTest::newRow("zero") << QByteArray("btime 0\n") << qint64(-1);
        QTest::newRow("negative") << QByteArray("btime -5\n") << qint64(-1);
        QTest::newRow("not a number") << QByteArray("btime soon\n") << qint64(-1);
        // This number is near 10^20, beyond even an unsigned 64-bit integer, whose limit is about
        // 1.8 * 10^19.
        QTest::newRow("beyond any date") << QByteArray("btime 99999999999999999999\n") << qint64(-1);
        QTest::newRow("truncated") << QByteArray("btim") << qint64(-1);
    }
    void bootTimeIsTheBtimeLine() {
        QFETCH(QByteArray, stat);
        QFETCH(qint64, seconds);
        HostRoot root;
        if (!stat.isNull()) {
            root.write(QStringLiteral("/proc/stat"), stat);
        }
        const auto booted = qor::host::bootTime();
        // The -1 rows expect an empty optional, so the seconds are compared only when there is a
        // value.
        QCOMPARE(booted.has_value(), seconds >= 0);
        if (booted) {
            QCOMPARE(booted->toSecsSinceEpoch(), seconds);
            QVERIFY(booted->isValid());
        }
    }
};

QOR_TEST_MAIN(BootTimeTest)
#include "BootTime_test.moc"
