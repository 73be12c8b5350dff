/*
 * Checks how the mount table is turned into volumes and how paths are matched to them. Most tests
 * write a table built with mountLine below a HostRoot, then query mountedVolumes, volumeForPath,
 * mountPointOfPath and isMountPoint, which read that table in place of the machine's own. Two
 * views of the same table are compared throughout: volumes are the root and the device-backed
 * mounts, while mount points also include pseudo file systems such as /proc. The last test uses no
 * HostRoot and asks about the real machine.
 */
#include "platform/files/Volumes.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"

#include <QTemporaryDir>

#include <filesystem>
#include <sys/sysmacros.h>

using qor::files::MountedVolume;
using qor::test::HostRoot;

namespace {

// The path as the tested code names it; host.write and host.path put it below the host root.
const QString kTable = QStringLiteral("/proc/self/mountinfo");

// One mountinfo line: "id parent major:minor root mountPoint options optional - type source super".
QByteArray mountLine(int id, const QByteArray& device, const QByteArray& mountPoint, const QByteArray& type,
                     const QByteArray& source) {
    // Fields are separated by single spaces, so a space inside a mount point or source must be
    // passed in already escaped as \040. The id doubles as the number after "shared:", which gives
    // the line one optional field before the dash.
    return QByteArray::number(id) + " 1 " + device + " / " + mountPoint +
           " rw,relatime shared:" + QByteArray::number(id) + " - " + type + " " + source + " rw\n";
}

// A machine with a disk at "/", pseudo file systems, a btrfs home (device major 0) and two
// more disks, one of them with a space in its mount point.
QByteArray typicalTable() {
    // The line that is not an entry stands in the middle, so a parser that gave up there would
    // lose /home and what follows. /home has device major 0 like the pseudo file systems but a
    // source below /dev, so the major number alone cannot decide what counts as a volume.
    return mountLine(20, "8:2", "/", "ext4", "/dev/sda2") + mountLine(21, "0:22", "/proc", "proc", "proc") +
           mountLine(22, "0:23", "/sys", "sysfs", "sysfs") +
           mountLine(23, "0:5", "/dev", "devtmpfs", "udev") +
           mountLine(24, "0:25", "/dev/shm", "tmpfs", "tmpfs") + "this line is not an entry\n" +
           mountLine(25, "0:45", "/home", "btrfs", "/dev/sda3") +
           mountLine(26, "0:26", "/sys/fs/cgroup", "cgroup2", "cgroup2") +
           mountLine(27, "8:17", "/mnt/my\\040disk", "ext4", "/dev/sdb1") +
           mountLine(28, "8:1", "/boot/efi", "vfat", "/dev/sda1") +
           mountLine(29, "0:60", "/run/user/0", "tmpfs", "tmpfs");
}

// Keeps the given order, so that one comparison checks the selection, the decoding and the order
// of volumes together.
QStringList mountPoints(const std::vector<MountedVolume>& volumes) {
    QStringList points;
    for (const MountedVolume& volume : volumes) {
        points.append(volume.mountPoint);
    }
    return points;
}

// Makes the link's folder first, because create_symlink does not. The target is stored as text, so
// a relative one counts from the link's folder.
void makeLink(const QString& target, const QString& link) {
    qor::test::makeFolder(QFileInfo(link).path());
    std::filesystem::create_symlink(target.toStdString(), link.toStdString());
}

} // namespace

class VolumesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also when a check has ended
    // the test early.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void volumesAreTheRootAndDeviceBackedFileSystemsInTableOrder() {
        HostRoot host;
        host.write(kTable, typicalTable());
        const auto volumes = qor::files::mountedVolumes();
        // Six of the ten entries drop out: proc, sysfs, devtmpfs, cgroup2 and both tmpfs mounts.
        // The rest keep the table's order and are not sorted, so /mnt/my disk stays ahead of
        // /boot/efi.
        QCOMPARE(mountPoints(volumes), QStringList({"/", "/home", "/mnt/my disk", "/boot/efi"}));
        QCOMPARE(volumes[1].device, quint64(makedev(0, 45)));
        QCOMPARE(volumes[1].fileSystemType, QStringLiteral("btrfs"));
        // A volume other than the root is named here by the last component of its decoded mount
        // point: /home gives "home", and /mnt/my\040disk gives "my disk" below.
        QCOMPARE(volumes[1].volumeName, QStringLiteral("home"));
        QCOMPARE(volumes[2].device, quint64(makedev(8, 17)));
        QCOMPARE(volumes[2].volumeName, QStringLiteral("my disk"));
        QCOMPARE(volumes[3].fileSystemType, QStringLiteral("vfat"));
    }

    // The root is a volume whatever backs it (an overlay in a container).
    void theRootIsAVolumeWithoutADevice() {
        HostRoot host;
        host.write(kTable, mountLine(1, "0:50", "/", "overlay", "overlay") +
                               mountLine(2, "0:51", "/proc", "proc", "proc"));
        const auto volumes = qor::files::mountedVolumes();
        QCOMPARE(mountPoints(volumes), QStringList({"/"}));
        // The host root has no label folder and "/" has no last component to take, so the name
        // falls back to "/".
        QCOMPARE(volumes[0].volumeName, QStringLiteral("/"));
    }

    void escapesInTheTableAreDecoded_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("mountPoint");
        // The doubled backslash is C++ spelling: the table holds a backslash and three octal
        // digits, here 040, which is 32, a space.
        QTest::newRow("space") << QByteArray("/mnt/a\\040b") << QStringLiteral("/mnt/a b");
        QTest::newRow("tab") << QByteArray("/mnt/a\\011b") << QStringLiteral("/mnt/a\tb");
        QTest::newRow("newline") << QByteArray("/mnt/a\\012b") << QStringLiteral("/mnt/a\nb");
        // Octal 134 is the backslash itself. The text is decoded once, from left to right, so the
        // 040 behind it stays three digits and does not become a space in a second pass.
        QTest::newRow("backslash") << QByteArray("/mnt/a\\134040") << QStringLiteral("/mnt/a\\040");
        // The two escapes are the bytes 0xC3 0xA9, which form one character in UTF-8. Bytes must
        // be unescaped before the text is converted to a QString; taken one by one they would give
        // two wrong characters.
        QTest::newRow("UTF-8 bytes") << QByteArray("/mnt/caf\\303\\251") << QStringLiteral("/mnt/café");
        QTest::newRow("escape at the end") << QByteArray("/mnt/x\\040") << QStringLiteral("/mnt/x ");
        // 8 is not an octal digit, and in the next row just two digits are left. Both fields stay
        // as written instead of being dropped or half decoded.
        QTest::newRow("not an escape") << QByteArray("/mnt/a\\08b") << QStringLiteral("/mnt/a\\08b");
        QTest::newRow("cut short") << QByteArray("/mnt/a\\04") << QStringLiteral("/mnt/a\\04");
    }
    void escapesInTheTableAreDecoded() {
        QFETCH(QByteArray, field);
        QFETCH(QString, mountPoint);
        HostRoot host;
        // The second line carries an escape in its source as well: \040 followed by 1, so
        // "/dev/sdb 1".
        host.write(kTable, mountLine(1, "8:1", "/", "ext4", "/dev/sda1") +
                               mountLine(2, "8:17", field, "ext4", "/dev/sdb\\0401"));
        const auto volumes = qor::files::mountedVolumes();
        QCOMPARE(mountPoints(volumes), QStringList({"/", mountPoint}));
        // Lookups take the decoded path, as a caller has it: in the first row /mnt/a b/file must
        // lie in /mnt/a b.
        QCOMPARE(qor::files::volumeForPath(mountPoint + "/file")->mountPoint, mountPoint);
        QVERIFY(qor::files::isMountPoint(mountPoint));
    }

    // A later mount on a point hides the earlier one; a pseudo file system over a disk hides it.
    void theLastMountOnAPointWins() {
        HostRoot host;
        host.write(kTable, mountLine(1, "8:1", "/", "ext4", "/dev/sda1") +
                               mountLine(2, "8:17", "/mnt/data", "ext4", "/dev/sdb1") +
                               mountLine(3, "8:49", "/mnt/covered", "xfs", "/dev/sdd1") +
                               mountLine(4, "8:33", "/mnt/other", "ext4", "/dev/sdc1") +
                               mountLine(5, "8:65", "/mnt/data", "xfs", "/dev/sde1") +
                               mountLine(6, "0:70", "/mnt/covered", "tmpfs", "tmpfs"));
        const auto volumes = qor::files::mountedVolumes();
        // The later mount takes its own place in the order, not that of the one it hides:
        // /mnt/data comes from the fifth line and so follows /mnt/other from the fourth.
        // /mnt/covered is gone, since a tmpfs now lies on top of its disk.
        QCOMPARE(mountPoints(volumes), QStringList({"/", "/mnt/other", "/mnt/data"}));
        QCOMPARE(volumes[2].device, quint64(makedev(8, 65)));
        QCOMPARE(volumes[2].fileSystemType, QStringLiteral("xfs"));
        QCOMPARE(qor::files::volumeForPath("/mnt/data/x")->device, quint64(makedev(8, 65)));
        // The two views part here. The disk at /mnt/covered is hidden and the tmpfs is no volume,
        // so the path falls to the volume at "/", while its mount point is still /mnt/covered.
        QCOMPARE(qor::files::volumeForPath("/mnt/covered/x")->mountPoint, QStringLiteral("/"));
        QCOMPARE(qor::files::mountPointOfPath("/mnt/covered/x"), QStringLiteral("/mnt/covered"));
        QVERIFY(qor::files::isMountPoint("/mnt/covered"));
    }

    // Mounts at "/", "/mnt/d", "/mnt/data" (disks) and "/proc" (pseudo).
    void pathsLieInTheLongestMountPointByWholeComponents_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("volume");     // "" for none
        QTest::addColumn<QString>("mountPoint"); // "" for none
        QTest::addColumn<bool>("isMountPoint");
        QTest::newRow("inside the longer one") << "/mnt/data/file"
                                               << "/mnt/data"
                                               << "/mnt/data" << false;
        QTest::newRow("the mount point itself") << "/mnt/data"
                                                << "/mnt/data"
                                                << "/mnt/data" << true;
        QTest::newRow("trailing slash") << "/mnt/data/"
                                        << "/mnt/data"
                                        << "/mnt/data" << true;
        QTest::newRow("inside the shorter one") << "/mnt/d/data"
                                                << "/mnt/d"
                                                << "/mnt/d" << false;
        // /mnt/d is a prefix of this string, but the next character is not a slash, so the path is
        // not inside it.
        QTest::newRow("shorter point as a name prefix") << "/mnt/da"
                                                        << "/"
                                                        << "/" << false;
        QTest::newRow("longer name") << "/mnt/datax/file"
                                     << "/"
                                     << "/" << false;
        // The dot-dot is taken out of the text before matching, giving /mnt/d/x. Matching the raw
        // text would answer /mnt/data.
        QTest::newRow("dot-dot resolved as written") << "/mnt/data/../d/x"
                                                     << "/mnt/d"
                                                     << "/mnt/d" << false;
        QTest::newRow("doubled slashes") << "//mnt//data//x"
                                         << "/mnt/data"
                                         << "/mnt/data" << false;
        // Volume and mount point differ in the two /proc rows alone: proc is in the table but is
        // not a volume, so the volume is the one around it.
        QTest::newRow("pseudo file system") << "/proc/self"
                                            << "/"
                                            << "/proc" << false;
        QTest::newRow("pseudo mount point") << "/proc"
                                            << "/"
                                            << "/proc" << true;
        QTest::newRow("root") << "/"
                              << "/"
                              << "/" << true;
        // A relative path is not completed with the current folder; like an empty one, it lies in
        // no volume.
        QTest::newRow("relative") << "mnt/data"
                                  << ""
                                  << "" << false;
        QTest::newRow("empty") << ""
                               << ""
                               << "" << false;
    }
    void pathsLieInTheLongestMountPointByWholeComponents() {
        QFETCH(QString, path);
        QFETCH(QString, volume);
        QFETCH(QString, mountPoint);
        QFETCH(bool, isMountPoint);
        HostRoot host;
        // /mnt/d stands after /mnt/data on purpose: a search that compared bare strings and let
        // the last match win would put /mnt/data/file in /mnt/d.
        host.write(kTable, mountLine(1, "8:1", "/", "ext4", "/dev/sda1") +
                               mountLine(2, "8:17", "/mnt/data", "ext4", "/dev/sdb1") +
                               mountLine(3, "0:22", "/proc", "proc", "proc") +
                               mountLine(4, "8:33", "/mnt/d", "ext4", "/dev/sdc1"));
        const auto found = qor::files::volumeForPath(path);
        // A missing result becomes an empty string to match the empty columns; QString compares
        // null and empty as equal.
        QCOMPARE(found ? found->mountPoint : QString(), volume);
        QCOMPARE(qor::files::mountPointOfPath(path).value_or(QString()), mountPoint);
        QCOMPARE(qor::files::isMountPoint(path), isMountPoint);
    }

    // "/dev/disk/by-label" holds links to the device files, named with udev's escapes.
    void theRootVolumeIsNamedByItsLabel_data() {
        QTest::addColumn<QString>("labelTarget"); // "" for no label folder
        QTest::addColumn<QString>("name");
        // Targets count from /dev/disk/by-label, so ../../sda2 is /dev/sda2 inside the host root.
        QTest::newRow("label of the root device") << "../../sda2"
                                                  << "Main Disk";
        // The label exists but leads to the disk of the other volume, so it must not become the
        // root's name.
        QTest::newRow("label of another device") << "../../sdb1"
                                                 << "/";
        QTest::newRow("no labels") << ""
                                   << "/";
    }
    void theRootVolumeIsNamedByItsLabel() {
        QFETCH(QString, labelTarget);
        QFETCH(QString, name);
        HostRoot host;
        host.write(kTable, mountLine(1, "8:2", "/", "ext4", "/dev/sda2") +
                               mountLine(2, "8:17", "/mnt/data", "ext4", "/dev/sdb1"));
        // These are empty plain files, enough for the links to lead to something. They carry no
        // device number of their own, so a label cannot be matched by 8:2 here.
        host.write("/dev/sda2", {});
        host.write("/dev/sdb1", {});
        if (!labelTarget.isEmpty()) {
            // udev writes a space in a label as \x20, in hexadecimal, unlike the octal \040 of the
            // mount table.
            makeLink(labelTarget, host.path("/dev/disk/by-label/Main\\x20Disk"));
            makeLink("../../sdb1", host.path("/dev/disk/by-label/data"));
        }
        const auto volumes = qor::files::mountedVolumes();
        QCOMPARE(volumes.size(), size_t(2));
        QCOMPARE(volumes[0].volumeName, name);
        // The label and the last component of the mount point are both "data", so this holds in
        // each row, with or without the label folder.
        QCOMPARE(volumes[1].volumeName, QStringLiteral("data"));
    }

    // Without a table, isMountPoint compares the item's device with its parent's.
    void anUnreadableTableGivesNoVolumes_data() {
        QTest::addColumn<bool>("folderInPlace");
        QTest::newRow("missing") << false;
        // On Linux a folder can be opened for reading but its bytes cannot be read, so this row
        // can fail at a later step than a missing file does.
        QTest::newRow("a folder where the table is expected") << true;
    }
    void anUnreadableTableGivesNoVolumes() {
        QFETCH(bool, folderInPlace);
        HostRoot host;
        if (folderInPlace) {
            qor::test::makeFolder(host.path(kTable));
        }
        QTemporaryDir scratch(qor::test::session().base + "/volumes-XXXXXX");
        const QString folder = scratch.path();
        QVERIFY(qor::files::mountedVolumes().empty());
        QVERIFY(!qor::files::volumeForPath("/").has_value());
        QVERIFY(!qor::files::mountPointOfPath("/proc/self").has_value());
        // "/" is its own parent, so comparing devices alone would find no difference; it must
        // count as a mount point all the same.
        QVERIFY(qor::files::isMountPoint("/"));
        QVERIFY(qor::files::isMountPoint("/proc"));
        QVERIFY(!qor::files::isMountPoint(folder));
        QVERIFY(!qor::files::isMountPoint(folder + "/missing"));
        // Following the link would compare the device of /proc with that of the scratch folder and
        // wrongly find a mount point. The link itself lies on the same device as its folder.
        makeLink("/proc", folder + "/link-to-proc");
        QVERIFY(!qor::files::isMountPoint(folder + "/link-to-proc"));
    }

    void theRealMachineHasMountPoints() {
        QVERIFY(qor::files::isMountPoint("/"));
        QVERIFY(qor::files::isMountPoint("/proc"));
        // This lies on the proc file system, but nothing is mounted on it; compare
        // mountPointOfPath below, which answers /proc.
        QVERIFY(!qor::files::isMountPoint("/proc/self"));
        QVERIFY(!qor::files::isMountPoint(qor::test::session().base));
        QVERIFY(mountPoints(qor::files::mountedVolumes()).contains("/"));
        QCOMPARE(qor::files::mountPointOfPath("/proc/self"), QStringLiteral("/proc"));
        // Which volume holds the home folder depends on the machine, so the test asks just that
        // there is one. With "/" a volume, an absolute path has at least that.
        QVERIFY(qor::files::volumeForPath(qor::test::session().home).has_value());
    }
};

QOR_TEST_MAIN(VolumesTest)
#include "Volumes_test.moc"
