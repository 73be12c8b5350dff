/*
 * Checks the descriptive texts and disk figures that the shared QORSystemInfo object gives for a
 * machine: model, chip, version line, specs line, uptime and battery. A test describes a machine
 * by writing host files through a HostRoot, and where needed by planting a fake profiler or a
 * manual clock, then asks the shared object and compares. Disk sizes are the exception: they come
 * from the real file system under the session's home folder. The tables use a null value for
 * "absent", which the test bodies turn into a file not written or a tool not installed. Fake
 * tools, clock and home path outlive a single test, so init() and cleanup() reset them.
 */
#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/host/FileSystemUsage.h"
#include "tests/support/DiskFree.h"
#include "tests/support/FakeTools.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <memory>

using qor::test::HostFiles;
using qor::test::HostRoot;

namespace {

// Serves both to plant the fake tool and to read back its recorded calls, so the two have to name
// the same path.
const QString kProfiler = QStringLiteral("/usr/sbin/system_profiler");

// The hardware report of an Apple silicon machine, as the profiler prints it.
const QByteArray kAppleSiliconReport = "Hardware:\n"
                                       "\n"
                                       "    Hardware Overview:\n"
                                       "\n"
                                       "      Model Name: MacBook Pro\n"
                                       "      Model Identifier: Mac15,3\n"
                                       "      Model Number: Z1C8000EFLL/A\n"
                                       "      Chip: Apple M3\n"
                                       "      Total Number of Cores: 8 (4 performance and 4 efficiency)\n"
                                       "      Memory: 16 GB\n"
                                       "      Serial Number (system): C02XK1ZZJGH5\n";

// An Intel machine names its processor instead of a chip; a key that merely begins with "Chip"
// must not match.
const QByteArray kIntelReport = "Hardware:\n"
                                "    Hardware Overview:\n"
                                "      Model Name: iMac\n"
                                "      Chipset Model: Intel Iris\n"
                                "      Processor Name:   6-Core Intel Core i5   \r\n"
                                "      Processor Speed: 3 GHz\n";

// Bytes that are no report: a NUL before the key, a key without its colon, colons alone.
const char kGarbage[] = "\x00\xff\xfe Model Name\x01: x\nChip\n:::\n\n";

// Plants a profiler that prints the given report and then ends with status 1. Tests still expect
// the values of the report, so what the tool printed has to count even though its exit status says
// failure.
void installProfiler(const QByteArray& report) {
    // The report goes through a file so that the script's body holds no outside text.
    const QString reportPath = qor::test::session().base + QStringLiteral("/profiler-report.txt");
    // Write the report before a lookup runs: the script holds only the path and reads the file
    // each time it is started.
    qor::test::writeFile(reportPath, report);
    qor::test::installFakeTool(kProfiler, "cat '" + reportPath.toUtf8() + "'\nexit 1");
}

// A machine without a profiler: its model and processor from DMI and /proc/cpuinfo.
const HostFiles kLinuxHost = {
    {"/etc/machine-info", "PRETTY_HOSTNAME=\"Test Box\"\n"},
    {"/sys/class/dmi/id/product_name", "ThinkPad X1 Carbon Gen 11\n"},
    {"/proc/cpuinfo", "processor\t: 0\nmodel name\t: 13th Gen Intel(R) Core(TM) i7-1365U\n"},
};

} // namespace

// Qt Test pairs a slot with the one of the same name plus "_data" and runs it once per row. init()
// and cleanup() run around each row, not once per table, so a row cannot inherit a tool from the
// one before.
class MachineIdentityTest : public QObject {
    Q_OBJECT

private slots:
    // Rows without a profiler depend on this: a tool left in place would answer before the host
    // files are consulted.
    void init() { qor::test::removeFakeTools(); }
    // A failed QCOMPARE or QVERIFY returns from the test at once, so the resets belong here, where
    // they run after a failure too. The tests that replace the clock or the home path do not put
    // them back themselves.
    void cleanup() {
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
    }

    // The order of sources: a value from the profiler wins, then the host files, then for the
    // model the computer name. The title joins model and chip with " · " and drops the separator
    // when the chip is empty, so the bare host gives "Test Box" alone.
    void identityComesFromTheProfilerThenTheHost_data() {
        QTest::addColumn<QByteArray>("report"); // null: no profiler
        QTest::addColumn<HostFiles>("host");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("title");

        // The DMI files are present in this row as well, so it shows the report winning over them.
        // The model comes from "Model Name", not from the identifier or number lines that follow
        // it.
        QTest::newRow("apple silicon report") << kAppleSiliconReport << kLinuxHost << "MacBook Pro"
                                              << "Apple M3"
                                              << "MacBook Pro · Apple M3";
        // Blanks and the carriage return around the value are trimmed: "   6-Core Intel Core i5
        // \r" becomes "6-Core Intel Core i5". The chipset line before it must not be taken for the
        // chip.
        QTest::newRow("intel report names the processor") << kIntelReport << kLinuxHost << "iMac"
                                                          << "6-Core Intel Core i5"
                                                          << "iMac · 6-Core Intel Core i5";
        QTest::newRow("absent profiler") << QByteArray() << kLinuxHost << "ThinkPad X1 Carbon Gen 11"
                                         << "13th Gen Intel(R) Core(TM) i7-1365U"
                                         << "ThinkPad X1 Carbon Gen 11 · 13th Gen Intel(R) Core(TM) i7-1365U";
        // The length is passed because the array starts with a NUL; without it the QByteArray
        // would end there and be empty. The minus one leaves out the terminator the compiler adds
        // to the literal.
        QTest::newRow("garbage output")
            << QByteArray(kGarbage, sizeof(kGarbage) - 1) << kLinuxHost << "ThinkPad X1 Carbon Gen 11"
            << "13th Gen Intel(R) Core(TM) i7-1365U"
            << "ThinkPad X1 Carbon Gen 11 · 13th Gen Intel(R) Core(TM) i7-1365U";
        // A key that is present but has only blanks after its colon counts as not found, so both
        // values come from DMI and /proc/cpuinfo instead of showing up as empty text.
        QTest::newRow("empty values fall through")
            << QByteArray("Model Name:   \nChip:\n") << kLinuxHost << "ThinkPad X1 Carbon Gen 11"
            << "13th Gen Intel(R) Core(TM) i7-1365U"
            << "ThinkPad X1 Carbon Gen 11 · 13th Gen Intel(R) Core(TM) i7-1365U";
        // Nothing but the computer name: the model falls back to it, the chip stays empty.
        QTest::newRow("bare host") << QByteArray()
                                   << HostFiles{{"/etc/machine-info", "PRETTY_HOSTNAME='Test Box'\n"}}
                                   << "Test Box"
                                   << ""
                                   << "Test Box";
    }
    // One body serves reports and hosts alike. The computer name is the same in all rows, although
    // the file quotes it with double quotes in some and single quotes in another, so both kinds of
    // quote have to be stripped.
    void identityComesFromTheProfilerThenTheHost() {
        QFETCH(QByteArray, report);
        QFETCH(HostFiles, host);
        HostRoot root;
        root.writeAll(host);
        // isNull(), not isEmpty(), marks the absent profiler, which leaves room for a row whose
        // profiler runs but prints nothing.
        if (!report.isNull()) {
            installProfiler(report);
        }
        QORSystemInfo& info = QORSystemInfo::shared();
        QTEST(info.hardwareModelName(), "model");
        QTEST(info.chipName(), "chip");
        QTEST(info.machineTitle(), "title");
        QCOMPARE(info.computerName(), QStringLiteral("Test Box"));
        if (!report.isNull()) {
            // Started with the hardware data type as its one argument, never through a shell.
            const QStringList calls = qor::test::fakeToolCalls(kProfiler);
            // first() on an empty list is an error in Qt, so this check has to stop the test
            // before the next line when the tool was never started.
            QVERIFY(!calls.isEmpty());
            QCOMPARE(calls.first(), QStringLiteral("SPHardwareDataType"));
        }
    }

    // The report holds three near candidates for "Chip". "Chip Type" comes first but is a
    // different key, the indented "Chip" is the match, and the last line shows that the search
    // stops at the first hit.
    void profilerLookupTakesTheFirstMatchingLine() {
        installProfiler("Chip Type: none\n  Chip: first\nChip: second\n");
        QORSystemInfo& info = QORSystemInfo::shared();
        QCOMPARE(info.systemProfilerValueForKey(QStringLiteral("Chip")), QStringLiteral("first"));
        // A key the report lacks gives an empty text. This lookup still starts the tool, which
        // makes it the second of the two calls counted below.
        QCOMPARE(info.systemProfilerValueForKey(QStringLiteral("Memory")), QString());
        // Each lookup starts the profiler again.
        QCOMPARE(qor::test::fakeToolCalls(kProfiler).size(), 2);
    }

    // The names of sysctl entries are answered here from host files: hw.model is the DMI product
    // name without its line end.
    void sysctlStringsComeFromTheHostTable() {
        HostRoot root;
        root.writeAll(kLinuxHost);
        QORSystemInfo& info = QORSystemInfo::shared();
        QCOMPARE(info.sysctlStringForName(QStringLiteral("hw.model")),
                 QStringLiteral("ThinkPad X1 Carbon Gen 11"));
        // QCOMPARE treats a null and an empty QString as equal, so these two lines require that
        // there is no text but not which of the two comes back.
        QCOMPARE(info.sysctlStringForName(QStringLiteral("kern.no.such.name")), QString());
        QCOMPARE(info.sysctlStringForName(QStringLiteral("hw.memsize")), QString()); // a number, not a text
    }

    // Three steps of fallback: PRETTY_NAME as it stands, else NAME and VERSION_ID joined by a
    // space, else the bare word "Linux".
    void versionLineNamesTheRunningSystem_data() {
        QTest::addColumn<QByteArray>("osRelease"); // null: no file
        QTest::addColumn<QString>("line");
        // NAME and VERSION_ID are in the file too, so the row also shows that PRETTY_NAME is
        // preferred over joining them.
        QTest::newRow("pretty name") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                                   "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
                                     << "Debian GNU/Linux 12 (bookworm)";
        // A version number that a macOS release also has never borrows its name.
        QTest::newRow("number of a macOS release")
            << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 14 (forky)\"\nNAME=\"Debian GNU/Linux\"\n"
                          "VERSION_ID=\"14\"\n")
            << "Debian GNU/Linux 14 (forky)";
        // Values in os-release may stand without quotes: Fedora and 40 give "Fedora 40".
        QTest::newRow("name and version only") << QByteArray("NAME=Fedora\nVERSION_ID=40\n") << "Fedora 40";
        QTest::newRow("no os-release") << QByteArray() << "Linux";
    }
    // The HostRoot is made even when no file goes into it. Without it the row for a missing
    // os-release would depend on the machine that runs the test.
    void versionLineNamesTheRunningSystem() {
        QFETCH(QByteArray, osRelease);
        HostRoot root;
        if (!osRelease.isNull()) {
            root.write(QStringLiteral("/etc/os-release"), osRelease);
        }
        QTEST(QORSystemInfo::shared().macOSVersionLine(), "line");
    }

    // Covers both ends of the named range: 11 and 15 have names, while 10 and 16 just outside give
    // an empty text and not the nearest name.
    void marketingNames_data() {
        QTest::addColumn<qint64>("major");
        QTest::addColumn<QString>("name");
        // The casts matter: Qt Test checks a row's value against the column's declared type, and a
        // plain int is not a qint64. String literals need no cast, as Qt Test turns them into
        // QString.
        QTest::newRow("10") << qint64(10) << "";
        QTest::newRow("11") << qint64(11) << "Big Sur";
        QTest::newRow("14") << qint64(14) << "Sonoma";
        QTest::newRow("15") << qint64(15) << "Sequoia";
        QTest::newRow("16") << qint64(16) << "";
    }
    void marketingNames() {
        QFETCH(qint64, major);
        QTEST(QORSystemInfo::macOSMarketingNameForMajorVersion(major), "name");
    }

    // The serial is shown up to 8 characters. With 9, ABCDEFGHI keeps its first 8 and gets an
    // ellipsis, so the boundary lies between the second and third rows. An unreadable serial
    // removes the whole part, separator included.
    void specsLineJoinsSystemMemoryDiskAndSerial_data() {
        QTest::addColumn<QByteArray>("serial"); // null: unreadable
        QTest::addColumn<QString>("serialPart");
        QTest::newRow("unreadable serial") << QByteArray() << "";
        QTest::newRow("8 characters shown whole") << QByteArray("ABCDEFGH\n") << " · Serial ABCDEFGH";
        QTest::newRow("9 characters cut") << QByteArray("ABCDEFGHI\n") << " · Serial ABCDEFGH…";
        QTest::newRow("12 characters cut") << QByteArray("C02XK1ZZJGH5\n") << " · Serial C02XK1ZZ…";
    }
    // Memory is counted in binary units: 16777216 kB divided by 1048576 is 16, shown as "16 GB
    // RAM". MemTotal is the figure used, not MemAvailable, which would give 8.
    void specsLineJoinsSystemMemoryDiskAndSerial() {
        QFETCH(QByteArray, serial);
        QFETCH(QString, serialPart);
        HostRoot root;
        root.write(QStringLiteral("/etc/os-release"), "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        root.write(QStringLiteral("/proc/meminfo"),
                   "MemTotal:       16777216 kB\nMemAvailable:    8388608 kB\n");
        if (!serial.isNull()) {
            root.write(QStringLiteral("/sys/class/dmi/id/product_serial"), serial);
        }
        // The real disk differs from machine to machine, so the expected text is built from its
        // size with formatBytesShort(). The test thus checks how the parts are joined, not how
        // that function rounds.
        const auto disk = qor::host::fileSystemUsage(qor::test::session().home);
        // The expected text has a disk part in it, which is only right when the disk could be
        // read; an unknown disk is left out of the line, as the next test shows.
        QVERIFY(disk && disk->totalBytes > 0);
        const QString expected = QStringLiteral("Debian GNU/Linux 12 (bookworm) · 16 GB RAM · ") +
                                 QORSystemInfo::formatBytesShort(disk->totalBytes) + QStringLiteral(" SSD") +
                                 serialPart;
        QORSystemInfo& info = QORSystemInfo::shared();
        QCOMPARE(info.specsLine(), expected);
        // Only the specs line shortens the serial. serialNumber() gives it whole, without the line
        // end: C02XK1ZZJGH5 stays 12 characters long.
        QCOMPARE(info.serialNumber(), serial.isNull() ? QString() : QString::fromLatin1(serial.trimmed()));
    }

    // Two callers treat the same failure differently: bootVolumeUsageTotal() leaves its outputs as
    // they were, while populateStorageMetrics() clears the snapshot.
    void specsLineLeavesOutAnUnknownDisk() {
        HostRoot root;
        root.write(QStringLiteral("/etc/os-release"), "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
        root.write(QStringLiteral("/proc/meminfo"), "MemTotal:        8388608 kB\n");
        // A home folder that does not exist: its file system cannot be examined.
        qor::Environment::setProcessHomeForTesting(qor::test::session().base +
                                                   QStringLiteral("/no/such/home"));
        // The odd starting values show that nothing is written on failure; with zeros, an
        // untouched output could not be told from one set to zero. Callers therefore have to
        // initialize their variables.
        quint64 total = 7, used = 9;
        QORSystemInfo& info = QORSystemInfo::shared();
        info.bootVolumeUsageTotal(&total, &used);
        QCOMPARE(total, quint64(7));
        QCOMPARE(used, quint64(9));
        // The disk part goes together with its separator, so the line ends after the memory.
        // 8388608 kB is 8 GB, and no serial was written.
        QCOMPARE(info.specsLine(), QStringLiteral("Debian GNU/Linux 12 (bookworm) · 8 GB RAM"));

        // Filled with old figures on purpose. A snapshot that is used again must not keep showing
        // the last known disk once the disk cannot be read, so all three fields have to become
        // zero.
        QORSystemSnapshot snapshot;
        snapshot.storageTotalBytes = snapshot.storageUsedBytes = 5;
        snapshot.storageUsedFraction = 0.5;
        info.populateStorageMetrics(snapshot);
        QCOMPARE(snapshot.storageTotalBytes, quint64(0));
        QCOMPARE(snapshot.storageUsedBytes, quint64(0));
        QCOMPARE(snapshot.storageUsedFraction, 0.0);
    }

    // Compares with a direct reading of the same folder. The size of the file system holds still
    // between two readings and must match exactly, but the used bytes may move, so they are only
    // checked for staying within the total.
    void bootVolumeUsageOfTheHomeFolder() {
        const auto disk = qor::host::fileSystemUsage(qor::test::session().home);
        QVERIFY(disk.has_value());
        QORSystemInfo& info = QORSystemInfo::shared();
        quint64 total = 0;
        // Outputs the caller does not want may be null, and the one for the available bytes may be
        // left out.
        info.bootVolumeUsageTotal(&total, nullptr);
        QCOMPARE(total, disk->totalBytes);
        QORSystemSnapshot snapshot;
        info.populateStorageMetrics(snapshot);
        QCOMPARE(snapshot.storageTotalBytes, disk->totalBytes);
        QVERIFY(snapshot.storageUsedBytes <= snapshot.storageTotalBytes);
        // Worked out from the snapshot's own two numbers rather than from a second reading, which
        // could differ if something was written in between.
        QCOMPARE(snapshot.storageUsedFraction, static_cast<double>(snapshot.storageUsedBytes) /
                                                   static_cast<double>(snapshot.storageTotalBytes));
    }

    // Used is what the file system holds and available what the user can still write, as the
    // machine's df counts them: the blocks reserved for the system are in neither.
    void bootVolumeUsageAgreesWithDf() {
        const auto df = qor::test::diskFree(qor::test::session().home);
        // QSKIP returns from the test, so df is not dereferenced below when it holds no value.
        if (!df) {
            QSKIP("no df on this machine");
        }
        quint64 total = 0, used = 0, available = 0;
        QORSystemInfo::shared().bootVolumeUsageTotal(&total, &used, &available);
        QCOMPARE(total, df->size);
        // Other processes may write between the run of df and this call, so used and available are
        // compared with some leeway, while the total above has to be equal.
        QVERIFY2(qor::test::nearlyEqual(used, df->used, total),
                 qPrintable(QStringLiteral("used %1, df %2").arg(used).arg(df->used)));
        QVERIFY2(qor::test::nearlyEqual(available, df->available, total),
                 qPrintable(QStringLiteral("available %1, df %2").arg(available).arg(df->available)));
        QORSystemSnapshot snapshot;
        // populateStorageMetrics() is asked separately because the snapshot has its own field for
        // the available bytes; the figures must match those of df there too.
        QORSystemInfo::shared().populateStorageMetrics(snapshot);
        QVERIFY(qor::test::nearlyEqual(snapshot.storageUsedBytes, df->used, total));
        QVERIFY(qor::test::nearlyEqual(snapshot.storageAvailableBytes, df->available, total));
    }

    // Two units at most, rounded down: minutes alone below an hour, hours and minutes below a day,
    // then days and hours. 25 hours and 59 seconds read "1d 1h", and a week, 3 hours and 30
    // minutes read "7d 3h" with the half hour dropped. A negative span counts as zero.
    void uptimeTexts_data() {
        QTest::addColumn<qint64>("uptime");
        QTest::addColumn<QString>("text");
        QTest::newRow("just booted") << qint64(0) << "Uptime 0m";
        QTest::newRow("59 minutes") << qint64(59 * 60 + 59) << "Uptime 59m";
        QTest::newRow("1 hour") << qint64(3600) << "Uptime 1h 0m";
        QTest::newRow("23 hours 59 minutes") << qint64(86399) << "Uptime 23h 59m";
        QTest::newRow("25 hours") << qint64(25 * 3600 + 59) << "Uptime 1d 1h";
        QTest::newRow("a week") << qint64(7 * 86400 + 3 * 3600 + 1800) << "Uptime 7d 3h";
        QTest::newRow("boot time ahead of the clock") << qint64(-120) << "Uptime 0m";
    }
    void uptimeTexts() {
        QFETCH(qint64, uptime);
        HostRoot root;
        const qint64 booted = 1700000000;
        // The btime line does not come first, so it has to be searched for by its name. Its number
        // is the boot time in seconds since the epoch.
        root.write(QStringLiteral("/proc/stat"), "cpu0 1 2 3 4\nbtime " + QByteArray::number(booted) + "\n");
        // The clock stands 999 ms past the full second to catch rounding up. In the row of 3599
        // seconds the real span is 3599.999, which must stay "59m"; rounded, it would be 3600 and
        // read "1h 0m".
        qor::Environment::setClockForTesting(std::make_shared<qor::test::ManualClock>(
            QDateTime::fromMSecsSinceEpoch((booted + uptime) * 1000 + 999, Qt::UTC)));
        QTEST(QORSystemInfo::shared().uptimeText(), "text");
    }

    // Three ways to have no boot time: no file, a file without the line, and a line whose value is
    // not a number.
    void uptimeWithoutABootTime_data() {
        QTest::addColumn<QByteArray>("stat"); // null: no file
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("no btime line") << QByteArray("cpu0 1 2 3 4\n");
        QTest::newRow("btime not a number") << QByteArray("btime soon\n");
    }
    // An unknown boot time gets a text of its own. Reading it as zero would yield a huge uptime,
    // and "Uptime 0m" would claim that the machine has just started.
    void uptimeWithoutABootTime() {
        QFETCH(QByteArray, stat);
        HostRoot root;
        if (!stat.isNull()) {
            root.write(QStringLiteral("/proc/stat"), stat);
        }
        QCOMPARE(QORSystemInfo::shared().uptimeText(), QStringLiteral("Uptime unavailable"));
    }

    // The text belongs to the first battery that is present and has a charge figure. A null text
    // means that no value at all is expected, and in these rows it goes with a false flag.
    void batteryTexts_data() {
        QTest::addColumn<HostFiles>("supplies"); // empty: no power_supply folder at all
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<QString>("text"); // null: no text
        QTest::newRow("no power supply class") << HostFiles{} << false << QString();
        QTest::newRow("desktop with a charger only")
            << HostFiles{{"/sys/class/power_supply/AC/type", "Mains\n"},
                         {"/sys/class/power_supply/AC/online", "1\n"}}
            << false << QString();
        QTest::newRow("discharging") << HostFiles{{"/sys/class/power_supply/BAT0/type", "Battery\n"},
                                                  {"/sys/class/power_supply/BAT0/capacity", "80\n"},
                                                  {"/sys/class/power_supply/BAT0/status", "Discharging\n"}}
                                     << true << "Battery 80%";
        // Compared with the row before, only the status differs in kind: "Charging" adds a suffix,
        // "Discharging" adds none.
        QTest::newRow("charging") << HostFiles{{"/sys/class/power_supply/BAT0/type", "Battery\n"},
                                               {"/sys/class/power_supply/BAT0/capacity", "55\n"},
                                               {"/sys/class/power_supply/BAT0/status", "Charging\n"}}
                                  << true << "Battery 55% · Charging";
        // BAT0 says it is not present, so its 99% is ignored. BAT1 has neither a present file nor
        // a status file: the first missing means present, the second means no suffix.
        QTest::newRow("absent battery skipped")
            << HostFiles{{"/sys/class/power_supply/BAT0/type", "Battery\n"},
                         {"/sys/class/power_supply/BAT0/present", "0\n"},
                         {"/sys/class/power_supply/BAT0/capacity", "99\n"},
                         {"/sys/class/power_supply/BAT1/type", "Battery\n"},
                         {"/sys/class/power_supply/BAT1/capacity", "42\n"}}
            << true << "Battery 42%";
        // Without a capacity file the charge is worked out from the energy files: 30000000 of
        // 40000000 is 75%. The "Charging" of the skipped BAT0 must not end up in the text for
        // BAT1.
        QTest::newRow("battery without a charge figure skipped")
            << HostFiles{{"/sys/class/power_supply/BAT0/type", "Battery\n"},
                         {"/sys/class/power_supply/BAT0/status", "Charging\n"},
                         {"/sys/class/power_supply/BAT1/type", "Battery\n"},
                         {"/sys/class/power_supply/BAT1/energy_now", "30000000\n"},
                         {"/sys/class/power_supply/BAT1/energy_full", "40000000\n"}}
            << true << "Battery 75%";
        QTest::newRow("only an absent battery")
            << HostFiles{{"/sys/class/power_supply/BAT0/type", "Battery\n"},
                         {"/sys/class/power_supply/BAT0/present", "0\n"},
                         {"/sys/class/power_supply/BAT0/capacity", "99\n"}}
            << false << QString();
    }
    void batteryTexts() {
        QFETCH(HostFiles, supplies);
        QFETCH(bool, hasBattery);
        QFETCH(QString, text);
        HostRoot root;
        root.writeAll(supplies);
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // in both kinds of row.
        bool flag = !hasBattery;
        const std::optional<QString> battery = QORSystemInfo::shared().batteryTextHasBattery(&flag);
        QCOMPARE(flag, hasBattery);
        QCOMPARE(battery.has_value(), !text.isNull());
        // Dereferencing an empty optional is undefined, hence the test; that it is filled exactly
        // when a text is expected was settled by the line above.
        if (battery) {
            QCOMPARE(*battery, text);
        }
        // The out-flag may be left out.
        QCOMPARE(QORSystemInfo::shared().batteryTextHasBattery(nullptr).has_value(), !text.isNull());
    }
};

// The moc include after this has to stay in the .cpp file: the Q_OBJECT class is defined here, and
// its generated code needs to see that definition.
QOR_TEST_MAIN(MachineIdentityTest)
#include "MachineIdentity_test.moc"
