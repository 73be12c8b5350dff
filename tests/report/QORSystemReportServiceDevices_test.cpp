/*
 * Checks how the service describes USB devices, external disks, volumes and Thunderbolt devices
 * when its sources disagree or are absent. A made-up host root supplies the kernel's device and
 * mount files, and fake diskutil and system_profiler scripts print fixtures or fixed text. The
 * tests go from a machine with only kernel files, through one with only tools, to one with
 * nothing, and so fix which source is asked, in what order results are joined and which
 * placeholder remains. Recorded tool calls show that a fallback was not run without need.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/host/FileSystemUsage.h"
#include "report/QORSystemReportService.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <QFile>

#include <filesystem>

using qor::test::fakeToolCalls;
using qor::test::HostRoot;
using qor::test::installFakeTool;

namespace {

const QString kDevices = QStringLiteral("/sys/bus/usb/devices/");
const QString kDiskutil = QStringLiteral("/usr/sbin/diskutil");
const QString kProfiler = QStringLiteral("/usr/bin/system_profiler");

QORSystemReportService& service() {
    return QORSystemReportService::shared();
}

// The result is a shell command, quoted so that a fixture path with spaces stays one word.
QByteArray catFixture(const QString& name) {
    return "cat '" + QFile::encodeName(QStringLiteral(QOR_FIXTURES_DIR "/report/") + name) + "'";
}

// Builds one line in the layout of /proc/self/mountinfo: id, parent, device number, root, mount
// point, options, a lone dash, type, source and options. For the stick this gives "21 1 8:17 /
// <mount point> rw - ext4 /dev/sdb1 rw".
QByteArray mountLine(int id, const QByteArray& device, const QString& mountPoint, const QByteArray& source) {
    return QByteArray::number(id) + " 1 " + device + " / " + QFile::encodeName(mountPoint) + " rw - ext4 " +
           source + " rw\n";
}

// The parent folder must exist before the link is made. The target is stored as given, so a
// relative one is resolved from the folder of the link.
void makeLink(const QString& target, const QString& link) {
    qor::test::makeFolder(QFileInfo(link).path());
    std::filesystem::create_symlink(target.toStdString(), link.toStdString());
}

// The values end in a line end, as in the kernel's own files, so a reader that does not trim them
// would fail the comparisons.
void writeUsbDevice(const HostRoot& host, const QString& name, const QByteArray& vendor,
                    const QByteArray& deviceClass, const QByteArray& product, const QByteArray& maker) {
    host.writeAll({{kDevices + name + "/idVendor", vendor + "\n"},
                   {kDevices + name + "/bDeviceClass", deviceClass + "\n"},
                   {kDevices + name + "/product", product + "\n"},
                   {kDevices + name + "/manufacturer", maker + "\n"}});
}

// "/" on a fixed disk and a USB stick (removable) mounted at the given point.
void writeMachineWithStick(const HostRoot& host, const QString& stickMountPoint) {
    // Class 09 marks a hub, which keeps the controller out of the list. The keyboard and the
    // iPhone share a vendor number, yet only the keyboard is dropped, so the vendor alone cannot
    // decide.
    writeUsbDevice(host, "usb1", "1d6b", "09", "xHCI Host Controller", "Linux xhci-hcd");
    writeUsbDevice(host, "1-2", "0781", "00", "Ultra", "SanDisk");
    writeUsbDevice(host, "1-3", "05ac", "00", "Magic Keyboard", "Apple Inc.");
    writeUsbDevice(host, "1-4", "05ac", "00", "iPhone", "Apple Inc.");
    // The device numbers 8:2 and 8:17 tie these mounts to the links made below.
    host.write("/proc/self/mountinfo",
               mountLine(20, "8:2", "/", "/dev/sda2") + mountLine(21, "8:17", stickMountPoint, "/dev/sdb1"));
    // The removable flag belongs to the whole disk, one folder above the partition. From 8:17 the
    // way leads over the link to sdb1 and then up to sdb, whose flag is 1.
    host.writeAll({{"/sys/devices/pci0/ata1/block/sda/removable", "0\n"},
                   {"/sys/devices/pci0/ata1/block/sda/sda2/partition", "2\n"},
                   {"/sys/devices/pci0/usb2/2-1/block/sdb/removable", "1\n"},
                   {"/sys/devices/pci0/usb2/2-1/block/sdb/sdb1/partition", "1\n"}});
    // From /sys/dev/block the two steps up reach /sys, so the target is /sys/devices/pci0 and
    // stays inside the made-up host.
    makeLink("../../devices/pci0/ata1/block/sda/sda2", host.path("/sys/dev/block/8:2"));
    makeLink("../../devices/pci0/usb2/2-1/block/sdb/sdb1", host.path("/sys/dev/block/8:17"));
}

void installDiskTool() {
    // "$*" joins the arguments with spaces, so each pattern matches a complete command line. Other
    // commands print nothing and still succeed.
    installFakeTool(kDiskutil, "case \"$*\" in\n"
                               "'list external physical') echo '/dev/disk4 (external, physical):' ;;\n"
                               "'list -plist') " +
                                   catFixture("diskutil-list-plist.xml") +
                                   " ;;\n"
                                   "'info -plist disk4') printf '<plist><dict><key>BusProtocol</key>"
                                   "<string>USB</string><key>IORegistryEntryName</key>"
                                   "<string>SanDisk Ultra Media</string></dict></plist>' ;;\n"
                                   "esac\n");
}

} // namespace

class QORSystemReportServiceDevicesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        qor::test::removeFakeTools();
        service().resetForTesting();
        qor::test::restoreSessionEnvironment();
    }

    // Hubs, controllers and Apple parts stay out; a device under both classes and the mounted
    // stick's volume are each listed once; no tool is there, so only the machine speaks.
    void usbDevicesFromTheRegistryAndTheVolumes() {
        const qor::test::FixtureHome fixture;
        HostRoot host;
        // The mount point is a real folder because its capacity is asked for below.
        const QString stick = qor::test::makeFolder(fixture.beside("media/STICK"));
        writeMachineWithStick(host, stick);
        QCOMPARE(service().usbDeviceLabelsFromIORegistry(),
                 (QStringList{"Ultra (SanDisk)", "iPhone (Apple Inc.)"}));
        QCOMPARE(service().userVisibleExternalVolumeURLs(), QStringList{stick});
        // Registry devices come first and volumes after them, the volume under its folder name.
        QCOMPARE(service().usbDevicesSummaryCombined(), "Ultra (SanDisk), iPhone (Apple Inc.), STICK");
        // The folder lies on the disk of the test machine, so the expected capacity is measured
        // and not written down.
        const std::optional<qor::host::FileSystemUsage> usage = qor::host::fileSystemUsage(stick);
        QVERIFY(usage);
        const QString withCapacity = "STICK (" + QORSystemInfo::formatBytesShort(usage->totalBytes) + ")";
        QCOMPARE(service().externalDisksSummaryFromMountedVolumes(), withCapacity);
        // With no disk tool installed, this summary falls back to the mounted volumes and gives
        // the same text.
        QCOMPARE(service().externalDisksSummaryFromPlist(), withCapacity);
        QCOMPARE(service().mountedVolumesSummary(), "/, STICK");
    }

    void usbDevicesFromTheDiskToolAndTheProfiler() {
        HostRoot host; // no USB devices, no volumes
        installDiskTool();
        // The second argument selects the output: the JSON fixture for -json, the text fixture
        // otherwise.
        installFakeTool(kProfiler, "[ \"$2\" = -json ] && " + catFixture("profiler-usb.json") + "\n" +
                                       "[ \"$2\" = -json ] || " + catFixture("profiler-usb.txt") + "\n");
        QCOMPARE(service().usbDevicesSummaryCombined(),
                 "STICK (SanDisk), USB3.1 Hub (Generic), USB Receiver (Logitech), Logitech Mouse");
        QCOMPARE(fakeToolCalls(kProfiler),
                 QStringList{"SPUSBDataType\t-json"}); // the text source is not asked
        // No volume is mounted on this host, so both name and size must come from the disk tool.
        QCOMPARE(service().externalDisksSummaryFromPlist(),
                 "STICK (" + QORSystemInfo::formatBytesShort(32017047552) + ")");
    }

    void profilerTextOnlyWhenNothingElseFound() {
        HostRoot host;
        // The JSON answer is valid but lists no devices, which is what sends the service on to the
        // text output.
        installFakeTool(kProfiler, "[ \"$2\" = -json ] && echo '{\"SPUSBDataType\": []}'\n"
                                   "[ \"$2\" = -json ] || " +
                                       catFixture("profiler-usb.txt") + "\n");
        QCOMPARE(service().usbDevicesSummaryCombined(),
                 "USB, Ultra (SanDisk), Media, STICK, USB Receiver (Logitech), Card Reader");
    }

    // The placeholders differ by question: "None", "None detected", a dash, an empty text or "0".
    // An empty disk name and a service handle of 0 are accepted and give an empty result.
    void withoutAnySourceEverythingIsAPlaceholder() {
        HostRoot host;
        QCOMPARE(service().usbDevicesSummaryCombined(), "None");
        QCOMPARE(service().thunderboltDevicesSummaryFromJSON(), "None");
        QCOMPARE(service().externalDisksSummaryFromPlist(), "None detected");
        QCOMPARE(service().apfsContainersSummary(), "—");
        QCOMPARE(service().smartStatusForDisk("disk0"), "—");
        QCOMPARE(service().mountedVolumesSummary(), "");
        QVERIFY(service().diskInfoPlistForDisk("").isEmpty());
        QCOMPARE(service().diskErrorCountLastDays(30), "0");
        QVERIFY(!service().ioRegistryObjectForService(0, "idVendor"));
    }

    void thunderboltFromTheProfiler() {
        installFakeTool(kProfiler, catFixture("profiler-thunderbolt.json"));
        QCOMPARE(service().thunderboltDevicesSummaryFromJSON(), "CalDigit TS3, LaCie Rugged, Studio Display");
        QCOMPARE(fakeToolCalls(kProfiler), QStringList{"SPThunderboltDataType\t-json"});
    }

    void visibleExternalVolumes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("visible");
        QTest::newRow("root") << "/" << false;
        QTest::newRow("data volume") << "/System/Volumes/Data" << false;
        QTest::newRow("system volume") << "/System/Volumes/VM" << false;
        // Nothing is known about either this path or the next one, so the place decides: under
        // /Volumes it counts as external, elsewhere it does not.
        QTest::newRow("Volumes, unknown resources") << "/Volumes/Backup" << true;
        QTest::newRow("elsewhere, unknown resources") << "/mnt/backup" << false;
        QTest::newRow("empty") << "" << false;
    }
    void visibleExternalVolumes() {
        QFETCH(QString, path);
        QFETCH(bool, visible);
        HostRoot host;
        QCOMPARE(service().isUserVisibleExternalVolumeURL(path), visible);
        QVERIFY(!service().isUserVisibleExternalVolumeURL(std::nullopt));
    }

    void mountedVolumesListAtMostSix() {
        HostRoot host;
        QByteArray table = mountLine(1, "8:1", "/", "/dev/sda1");
        // With the root this makes eight mounts. They share a source but differ in number and
        // mount point, and must not be folded into one.
        for (int i = 2; i <= 8; ++i) {
            table += mountLine(i, "8:" + QByteArray::number(i), "/mnt/v" + QString::number(i), "/dev/sda");
        }
        host.write("/proc/self/mountinfo", table);
        // v7 and v8 are dropped without any mark that the list was cut.
        QCOMPARE(service().mountedVolumesSummary(), "/, v2, v3, v4, v5, v6");
    }
};

QOR_TEST_GUI_MAIN(QORSystemReportServiceDevicesTest)
#include "QORSystemReportServiceDevices_test.moc"
