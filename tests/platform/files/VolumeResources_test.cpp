/*
 * Checks how volumeResources sorts volumes into internal, removable and ejectable ones and reports
 * their capacity. The tests hand it MountedVolume values whose device number picks a disk in a
 * small sysfs tree that writeBlockDevices lays out below a HostRoot. The flags follow that tree,
 * while the capacity is measured at the mount point on the real machine. The HostRoot must
 * therefore exist before the tree is written and live until volumeResources returns.
 */
#include "platform/files/Volumes.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <filesystem>
#include <sys/sysmacros.h>

using qor::files::MountedVolume;
using qor::files::VolumeResources;
using qor::test::HostRoot;

namespace {

// The target is stored unresolved, so it may be relative to the link's own folder. create_symlink
// makes no folders itself and throws when it fails.
void makeLink(const QString& target, const QString& link) {
    qor::test::makeFolder(QFileInfo(link).path());
    std::filesystem::create_symlink(target.toStdString(), link.toStdString());
}

// sysfs as the kernel lays it out: /sys/dev/block/M:m links into the device tree, a partition
// folder below its disk's folder.
void writeBlockDevices(const HostRoot& host) {
    // The removable flag lies in the disk's folder, one level above a partition's. sdb and sdc are
    // both on USB and differ in that flag alone.
    const QString pci = "/sys/devices/pci0000:00/0000:00:14.0";
    host.writeAll({
        {pci + "/ata1/host0/target0:0:0/0:0:0:0/block/sda/removable", "0\n"},
        {pci + "/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2/partition", "2\n"},
        {pci + "/usb2/2-1/2-1:1.0/host6/block/sdb/removable", "1\n"},
        {pci + "/usb2/2-1/2-1:1.0/host6/block/sdb/sdb1/partition", "1\n"},
        {pci + "/usb2/2-2/2-2:1.0/host7/block/sdc/removable", "0\n"},
        {pci + "/usb2/2-2/2-2:1.0/host7/block/sdc/sdc1/partition", "1\n"},
        {"/sys/devices/virtual/block/loop0/removable", "0\n"},
    });
    makeLink("../../devices/pci0000:00/0000:00:14.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2",
             host.path("/sys/dev/block/8:2"));
    // Major 8 gives each disk 16 minors, the whole disk first: sdb1 is 16 + 1 = 17, and sdc1 is 32
    // + 1 = 33.
    makeLink("../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdb/sdb1",
             host.path("/sys/dev/block/8:17"));
    makeLink("../../devices/pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/block/sdc/sdc1",
             host.path("/sys/dev/block/8:33"));
    makeLink("../../devices/virtual/block/loop0", host.path("/sys/dev/block/7:0"));
}

} // namespace

class VolumeResourcesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void resourcesFollowTheVolumesDisk_data() {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("internal");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("ejectable");
        QTest::newRow("fixed disk partition") << 8 << 2 << true << false << false;
        QTest::newRow("usb stick partition") << 8 << 17 << false << true << true;
        // The flag file says 0, yet the disk is external and ejectable, so neither can be derived
        // from the flag alone.
        QTest::newRow("usb disk, medium fixed") << 8 << 33 << false << false << true;
        QTest::newRow("whole virtual disk") << 7 << 0 << true << false << false;
        // Nothing is linked at /sys/dev/block/0:45, so this row expects the fallback: internal and
        // fixed.
        QTest::newRow("no block device (btrfs)") << 0 << 45 << true << false << false;
    }
    void resourcesFollowTheVolumesDisk() {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, internal);
        QFETCH(bool, removable);
        QFETCH(bool, ejectable);
        HostRoot host;
        writeBlockDevices(host);
        const MountedVolume volume{"/", makedev(major, minor), "ext4", "STICK"};
        const VolumeResources resources = qor::files::volumeResources(volume);
        QCOMPARE(resources.isInternal, internal);
        QCOMPARE(resources.isRemovable, removable);
        QCOMPARE(resources.isEjectable, ejectable);
        QVERIFY(resources.totalCapacity > 0); // "/" of the real machine
    }

    void anUnexaminableMountPointHasNoCapacity() {
        HostRoot host;
        const MountedVolume volume{"/no/such/mount", makedev(8, 17), "ext4", "mount"};
        const VolumeResources resources = qor::files::volumeResources(volume);
        // 8:17 is the USB stick of the test above, but no sysfs tree is written here, so the
        // internal fallback applies to it too.
        QCOMPARE(resources.totalCapacity, 0u);
        QVERIFY(resources.isInternal);
    }
};

QOR_TEST_MAIN(VolumeResourcesTest)
#include "VolumeResources_test.moc"
