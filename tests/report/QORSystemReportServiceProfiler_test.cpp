/*
 * Checks what the shared report service makes of command line tools and system files: profiler
 * output, boot arguments, Secure Boot state and the mount table. Lookup tests put text straight
 * into the service's profiler cache, while others install fake tools whose scripts print, fail or
 * hang and whose calls are recorded. Mount tests write their files below a substitute host root.
 * Since the service and its cache outlive a test, cleanup() has to remove the tools and reset the
 * service after every data row.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/host/Sysctl.h"
#include "report/ProfilerText.h"
#include "report/QORSystemReportService.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <QElapsedTimer>
#include <QFile>

using qor::ProfilerText;
using qor::test::fakeToolCalls;
using qor::test::installFakeTool;

namespace {

// Fake tools are installed and their calls looked up under this absolute path, so it must be the
// one the service runs.
const QString kProfiler = QStringLiteral("/usr/sbin/system_profiler");
// A recorded call is one string with its arguments joined by tabs. Adding, dropping or reordering
// a data type in the service's call therefore changes this text.
const QString kProfilerCall = QStringLiteral("SPHardwareDataType\tSPDisplaysDataType\tSPMemoryDataType\t"
                                             "SPNVMeDataType\tSPUSBDataType\tSPThunderboltDataType\t"
                                             "SPiBridgeDataType");

QString recordedOutput(const QString& name) {
    return QString::fromUtf8(qor::test::staticFixture(QStringLiteral("report/") + name));
}

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// The size comes from the machine running the test and not from the recorded output, so the
// expected memory text differs between machines. A size that cannot be read counts as 0.
QString memorySize() {
    return QORSystemInfo::formatBytesShort(
        static_cast<quint64>(qor::host::sysctlInteger("hw.memsize").value_or(0)));
}

// One mountinfo line: "id parent major:minor root mountPoint options optional - type source super".
QByteArray mountLine(int id, const QByteArray& mountPoint, const QByteArray& type, const QByteArray& source) {
    // The id doubles as the minor device number, which keeps devices distinct when ids are. For id
    // 20, "/", "ext4" and "/dev/sda2" the line is "20 1 8:20 / / rw shared:1 - ext4 /dev/sda2 rw".
    return QByteArray::number(id) + " 1 8:" + QByteArray::number(id) + " / " + mountPoint +
           " rw shared:1 - " + type + " " + source + " rw\n";
}

} // namespace

class QORSystemReportServiceProfilerTest : public QObject {
    Q_OBJECT

private slots:
    // Profiler text left in the service would break the tests that expect an empty cache at their
    // start, and a leftover tool would answer in rows that want it missing.
    void cleanup() {
        qor::test::removeFakeTools();
        service().resetForTesting();
        qor::test::restoreSessionEnvironment();
    }

    // The chip keeps the space after its colon because the plain lookup does not trim, while the
    // descriptions built from such values do. An empty chip or disk model means that the output
    // has no such entry.
    void lookupsInRecordedOutputs_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<int>("gpuCores");
        QTest::addColumn<QString>("memoryType");
        QTest::addColumn<QString>("gpu");
        QTest::addColumn<QString>("diskModel");
        QTest::newRow("Apple silicon") << "profiler-apple-silicon.txt"
                                       << " Apple M2" << 10 << "LPDDR5"
                                       << "Apple M2 (10-core)"
                                       << "APPLE SSD AP0512Z";
        // The CPU's "Total Number of Cores" in the hardware overview is not the GPU's.
        QTest::newRow("Intel") << "profiler-intel.txt"
                               << "" << 0 << "LPDDR4X"
                               << "Intel Iris Plus Graphics"
                               << "";
    }
    void lookupsInRecordedOutputs() {
        QFETCH(QString, fixture);
        QFETCH(QString, chip);
        QFETCH(int, gpuCores);
        QFETCH(QString, memoryType);
        QFETCH(QString, gpu);
        QFETCH(QString, diskModel);
        service().setCachedProfilerOutput(recordedOutput(fixture));

        QCOMPARE(service().profilerValueForKey("Chip"), chip);
        QCOMPARE(service().gpuCoreCount(), gpuCores);
        // "Type: GPU" of the graphics entry comes first in the text; the memory's type is meant.
        QCOMPARE(service().memoryTypeDescription(), std::optional<QString>(memorySize() + " " + memoryType));
        // The core count is passed in by the caller, and 0 stands for unknown: 10 gives "Apple M2
        // (10-core)", while 0 leaves the name without a suffix.
        QCOMPARE(service().gpuDescriptionWithCores(service().gpuCoreCount()), gpu);
        // "Chipset Model:" holds "Model:" too; the disk's model is meant.
        const quint64 disk = 494384795648;
        const QString size = QORSystemInfo::formatBytesShort(disk);
        // The size comes from the argument and only the model from the profiler text. Without a
        // model the description ends in "SSD".
        QCOMPARE(service().internalDiskDescription(disk),
                 diskModel.isEmpty() ? QString(size + " SSD") : QString(size + " (" + diskModel + ")"));
        QVERIFY(fakeToolCalls(kProfiler).isEmpty());
    }

    // The value is what follows the last colon of the first line that holds the key with its
    // colon. No match gives an empty string, not an error.
    void lineLookup_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("value keeps its leading space") << "      Chip: Apple M1\n"
                                                       << "Chip"
                                                       << " Apple M1";
        // A value that itself contains colons is cut to its last piece: "a: b: c" gives " c".
        QTest::newRow("last piece after two colons") << "  Boot UUID: a: b: c\n"
                                                     << "Boot UUID"
                                                     << " c";
        QTest::newRow("first matching line") << "X: 1\nKey: first\nKey: second"
                                             << "Key"
                                             << " first";
        QTest::newRow("key anywhere in the line") << "  Chipset Model: Apple M1"
                                                  << "Model"
                                                  << " Apple M1";
        QTest::newRow("case-sensitive") << "chip: lower"
                                        << "Chip"
                                        << "";
        QTest::newRow("key without colon") << "Chip Apple M1"
                                           << "Chip"
                                           << "";
        QTest::newRow("empty text") << ""
                                    << "Chip"
                                    << "";
        // An entry without a value gives the same empty string as a missing entry, so callers
        // cannot tell the two apart.
        QTest::newRow("nothing after the colon") << "Chip:"
                                                 << "Chip"
                                                 << "";
    }
    // Each row runs twice, through the parser itself and through the service's cache, so the two
    // cannot drift apart.
    void lineLookup() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(ProfilerText::valueForKey(text, key), value);
        service().setCachedProfilerOutput(text);
        QCOMPARE(service().profilerValueForKey(key), value);
    }

    void gpuCoreCountReadsTheLeadingInteger_data() {
        QTest::addColumn<QString>("cores");
        QTest::addColumn<int>("count");
        QTest::newRow("number") << "10" << 10;
        QTest::newRow("number then text") << "16 (cluster)" << 16;
        QTest::newRow("no digits") << "many" << 0;
        QTest::newRow("empty") << "" << 0;
        // The number does not fit in an int and is held at the largest int instead of wrapping
        // around.
        QTest::newRow("huge") << "99999999999999" << std::numeric_limits<int>::max();
    }
    void gpuCoreCountReadsTheLeadingInteger() {
        QFETCH(QString, cores);
        QFETCH(int, count);
        // The count of 3 under Memory is a decoy. When the graphics entry has no number the result
        // must be 0, so a search that ran on into the next section would be noticed.
        service().setCachedProfilerOutput("Graphics/Displays:\n\n    GPU:\n\n      Total Number of Cores: " +
                                          cores + "\n\nMemory:\n\n      Total Number of Cores: 3\n");
        QCOMPARE(service().gpuCoreCount(), count);
    }

    // The cache fills from one run; a failed run leaves it empty and the next call tries again.
    void profilerCacheLoadsOnceAfterSuccess() {
        // The quoted 'EOF' keeps the shell from expanding anything in the text.
        installFakeTool(kProfiler, "cat <<'EOF'\nHardware:\n\n      Chip: Apple M3\nEOF");
        // A lookup by itself does not start the profiler. Only loadProfilerCacheIfNeeded() runs
        // it, so callers that need values must load first.
        QCOMPARE(service().profilerValueForKey("Chip"), "");
        QVERIFY(fakeToolCalls(kProfiler).isEmpty());
        service().loadProfilerCacheIfNeeded();
        service().loadProfilerCacheIfNeeded();
        QCOMPARE(fakeToolCalls(kProfiler), QStringList{kProfilerCall});
        QCOMPARE(service().profilerValueForKey("Chip").trimmed(), "Apple M3");
    }

    void failedProfilerRunsAreTriedAgain_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("prints nothing") << QByteArray("exit 1");
        // The shell's printf turns \377 into the byte 0xFF, which never occurs in UTF-8. The
        // readable "Chip: " before it must not be kept either.
        QTest::newRow("invalid UTF-8") << QByteArray("printf 'Chip: \\377'");
        // A usable line is printed before the hang, so the test shows that partial output is
        // dropped. With exec the sleep takes the place of the shell, and stopping the tool's
        // process stops the sleep too.
        QTest::newRow("hangs") << QByteArray("echo 'Chip: Apple M3'; exec sleep 30");
    }
    void failedProfilerRunsAreTriedAgain() {
        QFETCH(QByteArray, body);
        installFakeTool(kProfiler, body);
        QElapsedTimer timer;
        timer.start();
        service().loadProfilerCacheIfNeeded();
        // Less than the 30 seconds of the sleep, so the service must have given up on the tool by
        // itself.
        QVERIFY(timer.elapsed() < 15000);
        QCOMPARE(service().cachedProfilerOutput(), "");
        QCOMPARE(service().gpuCoreCount(), 0);
        QCOMPARE(service().memoryTypeDescription(), std::nullopt);
        service().loadProfilerCacheIfNeeded();
        // The second call comes from the second load: an empty cache counts as not loaded, even
        // after a run.
        QCOMPARE(fakeToolCalls(kProfiler).size(), 2);
    }

    // Without the profiler's entries every probe falls back to its fixed text.
    void probesWithoutProfilerEntriesFallBack() {
        // The cache is filled, but with nothing the probes look for. This is a different case from
        // an empty cache, which the failed runs cover.
        service().setCachedProfilerOutput("Something: else\nUnexpected output\n");
        QCOMPARE(service().memoryTypeDescription(), std::nullopt);
        QCOMPARE(service().gpuDescriptionWithCores(0), "Integrated GPU");
        QCOMPARE(service().gpuDescriptionWithCores(8), "Integrated GPU (8-core)");
        QCOMPARE(service().internalDiskDescription(1024), QORSystemInfo::formatBytesShort(1024) + " SSD");
        // The GPU falls back to the chip of the hardware overview.
        service().setCachedProfilerOutput("Hardware:\n\n      Chip: Apple M1\n");
        QCOMPARE(service().gpuDescriptionWithCores(7), "Apple M1 (7-core)");
    }

    // The mask is eight dots whatever the length of the serial, followed by its last four
    // characters: "C02XK1ABCD12" ends in "CD12". Two characters are too few for that ending and
    // are left out, which makes the text equal to that of a missing serial.
    void maskedSerial_data() {
        QTest::addColumn<std::optional<QString>>("serial");
        QTest::addColumn<QString>("masked");
        QTest::newRow("twelve characters") << std::optional<QString>("C02XK1ABCD12") << "••••••••CD12";
        QTest::newRow("four characters") << std::optional<QString>("ABCD") << "••••••••ABCD";
        QTest::newRow("two characters") << std::optional<QString>("AB") << "••••••••";
        QTest::newRow("nil") << std::optional<QString>() << "••••••••";
    }
    void maskedSerial() {
        QFETCH(std::optional<QString>, serial);
        QFETCH(QString, masked);
        QCOMPARE(QORSystemReportService::maskedSerial(serial), masked);
    }

    // The words are matched without regard to case, and an error message is checked for before
    // them. Whatever cannot be read counts as "Normal".
    void bootMode_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("mode");
        QTest::newRow("no output") << QByteArray("exit 0") << "Normal";
        QTest::newRow("error, exit 1")
            << QByteArray(
                   "echo \"nvram: Error getting variable - 'boot-args': (iokit/common) data was not found\" "
                   ">&2; exit 1")
            << "Normal";
        // The output holds both words, so the row fixes the order of the checks: looking for
        // "safe" first would give "Special".
        QTest::newRow("error wins over safe") << QByteArray("echo 'ERROR safe'") << "Normal";
        QTest::newRow("recovery") << QByteArray("printf 'boot-args\\t-Recovery'") << "Special";
        QTest::newRow("safe mode") << QByteArray("printf 'boot-args\\t-x SAFE'") << "Special";
        QTest::newRow("other arguments") << QByteArray("printf 'boot-args\\t-v debug=0x144'") << "Normal";
        // The word "recovery" is printed before the hang, yet the output of a run that did not
        // finish is not used.
        QTest::newRow("hangs") << QByteArray("echo recovery; exec sleep 30") << "Normal";
    }
    void bootMode() {
        QFETCH(QByteArray, body);
        QFETCH(QString, mode);
        installFakeTool("/usr/sbin/nvram", body);
        QCOMPARE(service().bootModeText(), mode);
        QCOMPARE(fakeToolCalls("/usr/sbin/nvram").last(), "boot-args");
    }

    // On this machine (not Apple silicon) Secure Boot is read from csrutil; the profiler is not run.
    void secureBootFromCsrutil_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("enabled") << QByteArray("echo 'System Integrity Protection status: enabled.'")
                                 << "✓ Full Security";
        QTest::newRow("disabled") << QByteArray("echo 'System Integrity Protection status: disabled.'")
                                  << "Reduced";
        // An empty body means that the test installs no csrutil at all, unlike the next row, where
        // the tool runs and prints nothing.
        QTest::newRow("missing tool: nothing is known") << QByteArray() << "—";
        QTest::newRow("no answer") << QByteArray("exit 0") << "—";
    }
    void secureBootFromCsrutil() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        if (!body.isEmpty()) {
            installFakeTool("/usr/bin/csrutil", body);
        }
        // This profiler would report full security. If the service asked it, the "Reduced" row and
        // both dash rows would fail, and the call would be recorded.
        installFakeTool(kProfiler, "echo 'Secure Boot: Full Security'");
        QCOMPARE(service().secureBootText(), text);
        QVERIFY(fakeToolCalls(kProfiler).isEmpty());
    }

    // "@" in the table and the path stands for a fixture folder, so the volumes' paths exist.
    void fileSystemOfAPath_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("description");
        const QByteArray typical =
            mountLine(20, "/", "ext4", "/dev/sda2") + mountLine(21, "/proc", "proc", "proc") +
            mountLine(22, "@/data", "btrfs", "/dev/sdb1") + mountLine(23, "@/mac", "apfs", "/dev/sdc2");
        QTest::newRow("root") << typical << "/"
                              << "EXT4";
        // Both "/" and "@/data" contain this path. The closer mount point decides, so the answer
        // is BTRFS and not the root's EXT4.
        QTest::newRow("inside another volume") << typical << "@/data/photos"
                                               << "BTRFS";
        QTest::newRow("APFS volume") << typical << "@/mac"
                                     << "APFS";
        // The path lies below the btrfs volume, but a path that does not exist is not traced to
        // its parent and gets the fixed "APFS".
        QTest::newRow("path that does not exist") << typical << "@/data/no/such/path"
                                                  << "APFS";
        QTest::newRow("no mount table") << QByteArray() << "/"
                                        << "APFS";
    }
    void fileSystemOfAPath() {
        QFETCH(QByteArray, table);
        QFETCH(QString, path);
        QFETCH(QString, description);
        const qor::test::FixtureHome home;
        const QString volumes = home.beside("volumes");
        // The folders must exist before the lookup, since a missing path gets the fixed text
        // whatever the table says.
        qor::test::makeFolder(volumes + "/data/photos");
        qor::test::makeFolder(volumes + "/mac");
        const qor::test::HostRoot host;
        // For an empty table the file is not written, so the service meets a missing mount table
        // and not an empty one.
        if (!table.isEmpty()) {
            host.write("/proc/self/mountinfo", table.replace("@", volumes.toUtf8()));
        }
        QCOMPARE(service().fileSystemDescriptionForPath(path.replace("@", volumes)), description);
    }

    void bootVolumeName_data() {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("name");
        // Without a label the root volume is named by its mount point. The fixed "Macintosh HD" is
        // used only when the root cannot be found in a table.
        QTest::newRow("unlabelled root") << mountLine(20, "/", "ext4", "/dev/sda2") << "/";
        QTest::newRow("no mount table") << QByteArray() << "Macintosh HD";
    }
    void bootVolumeName() {
        QFETCH(QByteArray, table);
        QFETCH(QString, name);
        const qor::test::HostRoot host;
        if (!table.isEmpty()) {
            host.write("/proc/self/mountinfo", table);
        }
        QCOMPARE(service().bootVolumeDisplayName(), name);
    }

    void labelledRootNamesTheBootVolume() {
        const qor::test::HostRoot host;
        host.write("/proc/self/mountinfo", mountLine(20, "/", "ext4", "/dev/sda2"));
        // Gives the label's link an existing target, the same device that the mount table names as
        // the source of "/".
        host.write("/dev/sda2", "");
        qor::test::makeFolder(host.path("/dev/disk/by-label"));
        // Links in by-label write a space as the four characters \x20, because udev encodes such
        // characters in file names. The doubled backslash puts them there literally, and the
        // service has to decode them to "Work Disk".
        QVERIFY(QFile::link(host.path("/dev/sda2"), host.path("/dev/disk/by-label/Work\\x20Disk")));
        QCOMPARE(service().bootVolumeDisplayName(), "Work Disk");
    }
};

QOR_TEST_GUI_MAIN(QORSystemReportServiceProfilerTest)
#include "QORSystemReportServiceProfiler_test.moc"
