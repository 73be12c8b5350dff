/*
 * Pins the exact texts that QORSystemInfo gives for sizes, rates, counts, durations, scan times
 * and home paths. Tables of rows live in the slots ending in _data, and Qt Test runs the slot of
 * the same name once for each row. Sizes, counts and durations depend on their argument alone,
 * while scan times are built from qor::Environment's clock and paths are shortened against a home
 * folder set in it. That environment is shared by the whole process, so it is restored after each
 * row.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "tests/support/TestMain.h"

class FormattingTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every row, so the home folder set in shortenedHomePaths never
    // reaches the next one.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void byteSizes_data() {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("longText");
        const quint64 kb = 1024, mb = kb * 1024, gb = mb * 1024, tb = gb * 1024;
        QTest::newRow("zero") << quint64(0) << "0 B"
                              << "0 B";
        // Bytes, kilobytes and terabytes keep one decimal in the short text, megabytes and
        // gigabytes none; zero is the exception, without a decimal. The long text differs only for
        // terabytes, which lose theirs.
        QTest::newRow("bytes keep a decimal") << quint64(512) << "512.0 B"
                                              << "512.0 B";
        QTest::newRow("just below a kilobyte") << quint64(1023) << "1023.0 B"
                                               << "1023.0 B";
        QTest::newRow("one kilobyte") << kb << "1.0 KB"
                                      << "1.0 KB";
        // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, still kilobytes, and
        // only then becomes 1024.0.
        QTest::newRow("rounds up to 1024 KB") << quint64(1048575) << "1024.0 KB"
                                              << "1024.0 KB";
        QTest::newRow("one megabyte") << mb << "1 MB"
                                      << "1 MB";
        // 2.5 is exact in binary, so this is a true tie and goes to the even neighbour 2, not to
        // 3.
        QTest::newRow("megabytes round half to even") << quint64(2.5 * mb) << "2 MB"
                                                      << "2 MB";
        QTest::newRow("one gigabyte") << gb << "1 GB"
                                      << "1 GB";
        QTest::newRow("one terabyte") << tb << "1.0 TB"
                                      << "1 TB";
        // Terabytes are the largest unit, so the number grows past 1024 instead. 2048 * 2^40 is
        // 2^51, well inside quint64.
        QTest::newRow("beyond the last unit") << 2048 * tb << "2048.0 TB"
                                              << "2048 TB";
    }
    void byteSizes() {
        QFETCH(quint64, bytes);
        QFETCH(QString, shortText);
        QFETCH(QString, longText);
        QCOMPARE(QORSystemInfo::formatBytesShort(bytes), shortText);
        QCOMPARE(QORSystemInfo::formatBytes(bytes), longText);
    }

    void signedSizes() {
        QCOMPARE(QORSystemInfo::formatSignedBytesShort(0), QStringLiteral("0 B"));
        QCOMPARE(QORSystemInfo::formatSignedBytesShort(2048), QStringLiteral("+2.0 KB"));
        // Negative sizes carry the minus sign U+2212, not the ASCII hyphen, and zero carries no
        // sign at all.
        QCOMPARE(QORSystemInfo::formatSignedBytesShort(-1048576), QStringLiteral("\u22121 MB"));
        // The magnitude of the lowest qint64, 2^63, does not fit a qint64, so it cannot be had by
        // plain negation. 2^63 / 2^40 is 8388608.
        QCOMPARE(QORSystemInfo::formatSignedBytesShort(std::numeric_limits<qint64>::min()),
                 QStringLiteral("\u22128388608.0 TB"));
    }

    void throughput_data() {
        QTest::addColumn<double>("megabytesPerSecond");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0 KB/s";
        // Below one megabyte the rate is shown in whole kilobytes: 0.5 * 1024 is 512.
        QTest::newRow("half a megabyte") << 0.5 << "512 KB/s";
        QTest::newRow("one megabyte") << 1.0 << "1.0 MB/s";
        QTest::newRow("gigabytes") << 2048.0 << "2.0 GB/s";
    }
    void throughput() {
        QFETCH(double, megabytesPerSecond);
        QFETCH(QString, expected);
        QCOMPARE(QORSystemInfo::formatThroughput(megabytesPerSecond), expected);
    }

    void counts() {
        QCOMPARE(QORSystemInfo::formatCount(0), QStringLiteral("0"));
        QCOMPARE(QORSystemInfo::formatCount(1234567), QStringLiteral("1,234,567"));
        // Grouping does not reach the top of the quint64 range: the largest value comes back as
        // plain digits.
        QCOMPARE(QORSystemInfo::formatCount(std::numeric_limits<quint64>::max()),
                 QStringLiteral("18446744073709551615"));
    }

    void durations_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seconds") << 42.0 << "42 sec";
        QTest::newRow("minutes") << 600.0 << "10 min";
        // 3630 s is one hour and 30 s: the seconds are dropped, and minutes that come to zero are
        // not shown.
        QTest::newRow("whole hour") << 3630.0 << "1h";
        QTest::newRow("hour and minute") << 3690.0 << "1h 1m";
        QTest::newRow("day and hour") << 90000.0 << "1d 1h";
    }
    void durations() {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(QORSystemInfo::formatDuration(seconds), expected);
    }

    void usageDurations_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("29 s") << 29.0 << "Less than 1 minute";
        // Rounding to whole minutes comes first: 29 / 60 gives 0 and 30 / 60 gives 1. This row
        // fixes the direction of ties, since 1.5 would become 2 under half to even as well.
        QTest::newRow("30 s") << 30.0 << "1 minute";
        QTest::newRow("90 s rounds half away from zero") << 90.0 << "2 minutes";
        QTest::newRow("one hour") << 3600.0 << "1 hour";
        QTest::newRow("hour and minute") << 3660.0 << "1 hour 1 minute";
        QTest::newRow("hours and minutes") << 7320.0 << "2 hours 2 minutes";
        QTest::newRow("one day") << 86400.0 << "1 day";
        QTest::newRow("day and hour") << 90000.0 << "1 day 1 hour";
        // 180000 is 2 * 86400 + 2 * 3600, which leaves no minutes over.
        QTest::newRow("days and hours, no minutes") << 180000.0 << "2 days 2 hours";
        // NaN compares false with everything, so it has to end in the lowest text and not in a
        // number.
        QTest::newRow("not a number") << std::nan("") << "Less than 1 minute";
    }
    void usageDurations() {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(QORSystemInfo::formatApproximateUsageDuration(seconds), expected);
    }

    void relativeScanTimes_data() {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("now") << qint64(0) << "just now";
        QTest::newRow("in the future") << qint64(-500) << "just now";
        QTest::newRow("ten minutes") << qint64(600) << "10 min ago";
        QTest::newRow("two hours") << qint64(7200) << "2 hr ago";
        QTest::newRow("two days") << qint64(2 * 86400) << "2 days ago";
    }
    void relativeScanTimes() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        // A negative secondsAgo gives a time ahead of now, as after a clock was set back.
        const QDateTime when = qor::Environment::now().addSecs(-secondsAgo);
        QCOMPARE(QORSystemInfo::formatRelativeScanTime(when), expected);
        QCOMPARE(QORSystemInfo::formatRelativeScanTime(std::nullopt), QStringLiteral("just now"));
    }

    void shortenedHomePaths_data() {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inside") << "/Users/a"
                                << "/Users/a/Documents"
                                << "~/Documents";
        QTest::newRow("home itself") << "/Users/a"
                                     << "/Users/a"
                                     << "~";
        // The home folder must match up to a path separator: "/Users/ab" starts with the
        // characters of "/Users/a" but does not lie in it.
        QTest::newRow("sibling with a longer name") << "/Users/a"
                                                    << "/Users/ab"
                                                    << "/Users/ab";
        QTest::newRow("outside") << "/Users/a"
                                 << "/Library/Caches"
                                 << "/Library/Caches";
        QTest::newRow("no home folder") << ""
                                        << "/Library/Caches"
                                        << "/Library/Caches";
    }
    void shortenedHomePaths() {
        QFETCH(QString, home);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        qor::Environment::setProcessHomeForTesting(home);
        QCOMPARE(QORSystemInfo::shared().shortenHomePath(path), expected);
    }
};

QOR_TEST_MAIN(FormattingTest)
#include "Formatting_test.moc"
