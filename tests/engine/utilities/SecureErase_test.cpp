/*
 * Runs the secure erase on real files and checks what it refuses, what it overwrites, what it
 * removes and how it reports a failure. Tests typically build a tree in a FixtureHome, run a job
 * through erase(), which waits for the completion callback, and then compare names, contents and
 * error texts. A successful job leaves no name to read, so a HeldFile has to be opened before the
 * job to show the bytes written ahead of the removal. Some tests swap the mount table, mount for
 * real or install a hook that changes the tree during the job; a hook is set through a static
 * function, so it is cleared before its test ends.
 */
#include "engine/utilities/QORUtilitiesManager.h"
#include "engine/utilities/SecureEraser.h"
#include "platform/files/BottomUpWalk.h"
#include "platform/files/FileErrors.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/HostileTrees.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qor::SecureEraser;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

// What one job reported. The defaults describe a job that never finished: no success, but no error
// either, so tests of a refusal check the error as well as the success flag.
struct EraseOutcome {
    QStringList progress;
    bool finished = false, success = false;
    std::optional<QORError> error;
};

// Turns the callback interface into a plain call: starts the job, waits until the completion
// callback has set finished, and returns a copy of what was gathered.
EraseOutcome erase(const QStringList& paths, quint64 passes) {
    // Both callbacks share ownership of the outcome. If the wait below gives up, this function
    // returns while the job may still be running, and a late callback then writes into live memory
    // instead of a dead stack frame.
    auto outcome = std::make_shared<EraseOutcome>();
    manager().secureErasePaths(
        paths, passes, [outcome](const QString& text) { outcome->progress << text; },
        [outcome](bool success, const std::optional<QORError>& error) {
            outcome->finished = true;
            outcome->success = success;
            outcome->error = error;
        });
    // The limit is 120000 ms, two minutes. Running out of it gives the default outcome, dropping
    // any progress gathered so far.
    if (!qor::test::waitUntil([outcome] { return outcome->finished; }, "the erase job", 120000)) {
        return {};
    }
    return *outcome;
}

// A file that cannot be opened reads as empty, so comparing the result with a text that is not
// empty also proves that the file still exists.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file opened before the erase and read after it: its bytes once it was overwritten and
// removed (the open descriptor keeps the data reachable without a second name).
class HeldFile {
public:
    explicit HeldFile(const QString& path) : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY)) {}
    ~HeldFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool isOpen() const { return fd_ >= 0; }
    // Reads with pread, which leaves the file offset alone, so ranges can be asked for in any
    // order. The result is cut to what was really read: shorter at the end of the file, empty on
    // an error.
    QByteArray bytes(qint64 offset, qint64 length) const {
        QByteArray data(length, '\0');
        const ssize_t count = ::pread(fd_, data.data(), size_t(length), off_t(offset));
        data.resize(count < 0 ? 0 : count);
        return data;
    }
    // Takes the size at the time of the call, not at opening, so a file that the erase had
    // extended or truncated would show it here.
    QByteArray contents() const { return bytes(0, status().st_size); }
    struct stat status() const {
        // Zeroed first, so a failed fstat reads as size 0 and no blocks rather than as stack
        // garbage. The word struct is needed because a function named stat exists too.
        struct stat info {};
        ::fstat(fd_, &info);
        return info;
    }

private:
    int fd_;
};

// Whether overwriting left none of these bytes in a run long enough to be the old content.
bool holdsNoRunOf(const QByteArray& data, std::initializer_list<char> bytes) {
    for (const char byte : bytes) {
        if (data.contains(QByteArray(64, byte))) {
            return false;
        }
    }
    return true;
}

// A mount table with the root and one more line for the path.
QByteArray mountTableWith(const QString& mountPoint, const QByteArray& type, const QByteArray& source) {
    return "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:70 / " + QFile::encodeName(mountPoint) + " rw - " +
           type + " " + source + " rw\n";
}

QStringList entriesOf(const QString& folder) {
    // Hidden brings in dot names, and System brings in pipes and broken links; without them a
    // leftover of that kind would go unseen and an empty list would prove less. A folder that does
    // not exist gives an empty list as well.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

// Each private slot is a test, and a slot of the same name ending in _data supplies its rows.
// Every test builds its own FixtureHome, so none depends on files that another one left.
class SecureEraseTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and after every data row, also when the test
    // failed or returned early.
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void protectedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("root, doubled") << "//" << true;
        QTest::newRow("System/Library") << "/System/Library" << true;
        QTest::newRow("private var") << "/private/var/folders" << true;
        // Dots are resolved before the comparison: /tmp/../usr/lib is /usr/lib, although the text
        // starts with /tmp.
        QTest::newRow("usr by dots") << "/tmp/../usr/lib" << true;
        QTest::newRow("etc") << "/etc/passwd" << true;
        QTest::newRow("var/run is a link to run") << "/var/run/anything" << true;
        QTest::newRow("proc") << "/proc" << true;
        QTest::newRow("a file under Users") << "/Users/someone/file.txt" << false;
        QTest::newRow("a file under Volumes") << "/Volumes/Backup/file" << false;
        // The comparison has to go by whole path components: /usrdata starts with the letters of
        // /usr but lies outside it.
        QTest::newRow("a sibling of usr") << "/usrdata/file" << false;
    }
    void protectedPaths() {
        QFETCH(QString, path);
        QFETCH(bool, isProtected);
        QCOMPARE(manager().isProtectedSystemPath(path), isProtected);
    }

    void theTableHoldsUnderTheSystemRootAndThroughLinks() {
        qor::test::FixtureHome layout;
        QVERIFY(manager().isProtectedSystemPath(layout.inRoot("System/Library/Fonts")));
        // The fixture's root counts as the system root itself, so it is protected just as / is.
        QVERIFY(manager().isProtectedSystemPath(layout.root));
        QVERIFY(!manager().isProtectedSystemPath(layout.inRoot("Users/someone")));
        // A folder of the user's that is a link into a protected one is protected by its real path.
        QVERIFY(QFile::link("/etc", layout.inHome("config-link")));
        QVERIFY(manager().isProtectedSystemPath(layout.inHome("config-link/hosts")));
        // Going up from / stays at /, so with enough steps up the path ends at /etc however deep
        // the start folder lies.
        QVERIFY(manager().isProtectedSystemPath("~/../../../../../../../etc"));
    }

    void aProtectedPathStopsTheJobAfterWhatCameBefore() {
        qor::test::FixtureHome layout;
        const QString a = qor::test::writeFile(layout.inHome("A.txt"), "a");
        const QString c = qor::test::writeFile(layout.inHome("C.txt"), "c");
        // Protection is checked when an item's turn comes, not for the whole list in advance:
        // A.txt is already gone when the second path is refused, and C.txt is never reached. The
        // message names the cleaned path, /System/Library, not the text that was passed in.
        const EraseOutcome outcome = erase({a, "/System/Library/../Library", c}, 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QString("QORUtilitiesManager"));
        QCOMPARE(outcome.error->code, qint64(10));
        QCOMPARE(outcome.error->localizedDescription,
                 QString("Cannot erase protected system path: /System/Library"));
        // The refused path adds no progress text, since the job stops before announcing it.
        QCOMPARE(outcome.progress, QStringList({QString::fromUtf8("Erasing A.txt\u2026")}));
        QVERIFY(!QFile::exists(a));
        QCOMPARE(contentsOf(c), QByteArray("c"));
    }

    void passPatterns() {
        // 0x00 and 0xFF alternate; the last pass is random.
        QVERIFY(SecureEraser::isRandomPass(0, 1));
        QVERIFY(!SecureEraser::isRandomPass(1, 3));
        QVERIFY(SecureEraser::isRandomPass(2, 3));
        QVERIFY(SecureEraser::isRandomPass(6, 7));
        QCOMPARE(int(SecureEraser::patternByteForPass(0)), 0x00);
        QCOMPARE(int(SecureEraser::patternByteForPass(1)), 0xFF);
        // Even passes write 0x00 and odd ones 0xFF. Pass 4 is even, so it gives 0x00 again.
        QCOMPARE(int(SecureEraser::patternByteForPass(4)), 0x00);
    }

    void aFileIsOverwrittenInPlaceThenRemoved_data() {
        QTest::addColumn<quint64>("passes");
        QTest::newRow("1 pass") << quint64(1);
        QTest::newRow("3 passes") << quint64(3);
        QTest::newRow("7 passes") << quint64(7);
    }
    void aFileIsOverwrittenInPlaceThenRemoved() {
        QFETCH(quint64, passes);
        qor::test::FixtureHome layout;
        // 2.5 MiB: two whole chunks and a half one.
        const QByteArray original(5 * 1024 * 1024 / 2, 'x');
        const QString file = qor::test::writeFile(layout.inHome("Secret.bin"), original);
        // Has to be opened before the erase, since the name is gone afterwards. It would also miss
        // an erase that wrote a new file instead of overwriting this one: the old bytes would
        // still be here and fail the check below.
        const HeldFile held(file);
        QVERIFY(held.isOpen());

        const EraseOutcome outcome = erase({file}, passes);
        QVERIFY(outcome.success);
        QVERIFY(!outcome.error);
        QVERIFY(!QFile::exists(file));
        const QByteArray after = held.contents();
        // This also guards the run check below, which empty data would pass.
        QCOMPARE(after.size(), original.size()); // neither extended nor truncated
        // The last pass is random: no long run of x, 0x00 or 0xFF survives anywhere, the tail included.
        QVERIFY(holdsNoRunOf(after, {'x', '\0', '\xff'}));
    }

    // Overwriting a file that has other names would destroy their data too (a backup's): the
    // job stops before it writes anything, and every name keeps its content, as do the chosen
    // item before it and the file before it in walk order.
    void aFileWithOtherHardLinksStopsTheJobUntouched_data() {
        QTest::addColumn<bool>("insideAFolder");
        QTest::newRow("chosen file") << false;
        QTest::newRow("file in a chosen folder") << true;
    }
    void aFileWithOtherHardLinksStopsTheJobUntouched() {
        QFETCH(bool, insideAFolder);
        qor::test::FixtureHome layout;
        const QString folder = layout.inHome("Reports");
        const QString file = qor::test::writeFile(folder + "/Q3 Report.pdf", "quarterly");
        const QString backup = layout.beside("backup.pdf");
        // A second name for the same inode, outside what is chosen, so only the link count can
        // tell the job about it. Hard links cannot cross file systems, so both folders of the
        // fixture must lie on the same one.
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(backup).constData()), 0);
        const QString sibling = qor::test::writeFile(folder + "/A summary.txt", "summary");
        const QString earlier = qor::test::writeFile(layout.inHome("earlier.txt"), "earlier");
        const QString later = qor::test::writeFile(layout.inHome("later.txt"), "later");

        // The linked file sits in the middle of the list, or inside the folder in the middle, so
        // both the item before it and the one after it can show whether anything was touched.
        const EraseOutcome outcome = erase({earlier, insideAFolder ? folder : file, later}, 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QString("QORUtilitiesManager"));
        QCOMPARE(outcome.error->code, qint64(QORUtilitiesErrorEraseFailed));
        QCOMPARE(outcome.error->localizedDescription,
                 QString::fromUtf8("\u201cQ3 Report.pdf\u201d has other hard links and was not erased."));
        QCOMPARE(contentsOf(backup), QByteArray("quarterly"));
        QCOMPARE(contentsOf(file), QByteArray("quarterly"));
        QCOMPARE(contentsOf(sibling), QByteArray("summary"));
        QCOMPARE(contentsOf(earlier), QByteArray("earlier"));
        QCOMPARE(contentsOf(later), QByteArray("later"));
        // Not even earlier.txt was announced, so the link check covers the whole list before the
        // first item starts. A protected path behaves differently: there the items before it are
        // erased first.
        QCOMPARE(outcome.progress, QStringList());
    }

    // Only the allocated extents are overwritten: the holes stay holes, so a sparse file's erase
    // needs no more space than the file already takes.
    void aSparseFileKeepsItsHoles() {
        qor::test::FixtureHome layout;
        const QString file = layout.inHome("disk.img");
        // Two pieces of 64 KiB, one at 0 and one at 32 MiB, in a file of 64 MiB: about 128 KiB of
        // data, the rest holes. Seeking past the end makes the first hole and the resize makes the
        // second.
        constexpr qint64 kSize = 64 * 1024 * 1024, kSecond = 32 * 1024 * 1024, kData = 64 * 1024;
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.write(QByteArray(kData, 'x')) == kData);
            QVERIFY(out.seek(kSecond));
            QVERIFY(out.write(QByteArray(kData, 'y')) == kData);
            QVERIFY(out.resize(kSize));
        }
        const HeldFile held(file);
        // st_blocks counts units of 512 bytes whatever the block size of the file system. With
        // holes the product is near 128 KiB; at 32 MiB or more the holes were filled in and the
        // test has nothing to measure.
        const qint64 allocatedBefore = qint64(held.status().st_blocks) * 512;
        if (allocatedBefore >= kSize / 2) {
            QSKIP("the file system of the test folder keeps no holes");
        }

        QVERIFY(erase({file}, 3).success);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(qint64(held.status().st_size), kSize);
        // Writing into a hole would allocate blocks and raise this number, even if the bytes
        // written were zeros.
        QVERIFY2(qint64(held.status().st_blocks) * 512 <= allocatedBefore,
                 qPrintable(QString::number(qint64(held.status().st_blocks) * 512)));
        QVERIFY(holdsNoRunOf(held.bytes(0, kData), {'x', '\0', '\xff'}));
        // The second piece is checked at its own offset, so an erase that stopped at the first
        // hole would be caught.
        QVERIFY(holdsNoRunOf(held.bytes(kSecond, kData), {'y', '\0', '\xff'}));
    }

    // A chosen item whose folder lies behind a link: the path is resolved once, and the item is
    // erased beneath the real folder.
    void aChosenItemBehindALinkedFolderIsErased() {
        qor::test::FixtureHome layout;
        const QString real = qor::test::makeFolder(layout.beside("real"));
        const QString file = qor::test::writeFile(real + "/notes.txt", QByteArray(4096, 'n'));
        qor::test::writeFile(real + "/Album/photo.jpg", "p");
        QVERIFY(QFile::link(real, layout.inHome("linked")));
        const HeldFile held(file);

        const EraseOutcome outcome =
            erase({layout.inHome("linked/notes.txt"), layout.inHome("linked/Album")}, 1);
        QVERIFY2(outcome.success, outcome.error ? qPrintable(outcome.error->localizedDescription) : "");
        QCOMPARE(outcome.progress, QStringList({QString::fromUtf8("Erasing notes.txt\u2026"),
                                                QString::fromUtf8("Erasing Album\u2026")}));
        // The erase emptied the real folder, and the link that led there stays, since it was only
        // a step on the way to the chosen items.
        QCOMPARE(entriesOf(real), QStringList());
        QVERIFY(holdsNoRunOf(held.contents(), {'n'}));
        QVERIFY(QFileInfo(layout.inHome("linked")).isSymLink());
    }

    // Whatever the mount table names as a mount point, tmpfs and bind mounts included, is a
    // volume both to the screen's question and to the erase, which empties it and keeps it.
    void everyMountPointIsAVolume_data() {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("disk") << QByteArray("ext4") << QByteArray("/dev/sdb1");
        QTest::newRow("tmpfs") << QByteArray("tmpfs") << QByteArray("tmpfs");
        // The source is the root's own /dev/sda1, so this row would fail if a volume were told by
        // its source device rather than by its mount point.
        QTest::newRow("bind mount of a folder") << QByteArray("ext4") << QByteArray("/dev/sda1");
    }
    void everyMountPointIsAVolume() {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, source);
        qor::test::FixtureHome layout;
        const QString volume = qor::test::makeFolder(layout.inHome("Scratch"));
        const QString plain = qor::test::makeFolder(layout.inHome("Plain"));
        qor::test::writeFile(volume + "/file", "gone");
        qor::test::HostRoot host;
        // Only the table calls this folder a mount point; nothing is mounted on it. The kernel
        // would therefore let it be removed, so finding it afterwards shows that the erase itself
        // leaves a volume's root alone.
        host.write("/proc/self/mountinfo", mountTableWith(volume, type, source));
        QVERIFY(manager().isVolumeMountPoint(volume));
        QVERIFY(manager().isVolumeMountPoint(volume + "/"));
        QVERIFY(!manager().isVolumeMountPoint(plain));
        // A path inside a volume is not a mount point itself, so choosing it erases and removes it
        // like any other file.
        QVERIFY(!manager().isVolumeMountPoint(volume + "/file"));

        QVERIFY(erase({volume}, 1).success);
        QVERIFY(QFileInfo(volume).isDir());
        QCOMPARE(entriesOf(volume), QStringList());
    }

    // The same with a real tmpfs chosen in the test's own mount namespace.
    void aMountedTmpfsIsErasedAsAVolume() {
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        qor::test::FixtureHome layout;
        // The space matters: the kernel writes this mount point as RAM\040Disk in the mount table,
        // so the lookup has to undo the escape to find it.
        const QString volume = qor::test::makeFolder(layout.inHome("RAM Disk"));
        QOR_MOUNT_OR_FAIL(qor::test::mountTmpfs(volume));
        // Declared after the fixture, so it runs before the fixture goes away and the mount is
        // released while its folder still exists.
        const auto unmount = qScopeGuard([&] { qor::test::unmount(volume); });
        qor::test::writeFile(volume + "/a/b/file", "gone");
        qor::test::writeFile(volume + "/.fseventsd/log", "kept");
        QVERIFY(manager().isVolumeMountPoint(volume));

        QVERIFY(erase({volume}, 1).success);
        QCOMPARE(entriesOf(volume), QStringList({".fseventsd"}));
    }

    // A mount point anywhere below the chosen items (a tmpfs or a bind mount in a chosen folder, a
    // mount inside a chosen volume; a file bound onto a name, as containers do with resolv.conf, as
    // much as a folder) stops the job before a byte is written: nothing is erased, not the chosen
    // item before it, not the entry before the mount point in walk order, not what is mounted.
    void aMountPointBelowAChosenItemStopsTheJobBeforeItStarts_data() {
        QTest::addColumn<QString>("mounted");
        QTest::addColumn<bool>("chosenIsAVolume");
        QTest::newRow("tmpfs in a folder") << "tmpfs" << false;
        QTest::newRow("bind mount in a folder") << "folder" << false;
        QTest::newRow("tmpfs in a chosen volume") << "tmpfs" << true;
        QTest::newRow("file bound in a folder") << "file" << false;
        QTest::newRow("file bound in a chosen volume") << "file" << true;
        QTest::newRow("device bound onto a file in a folder") << "device" << false;
    }
    void aMountPointBelowAChosenItemStopsTheJobBeforeItStarts() {
        QFETCH(QString, mounted);
        QFETCH(bool, chosenIsAVolume);
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        qor::test::FixtureHome layout;
        const QString first = qor::test::writeFile(layout.inHome("first.txt"), "first");
        const QString chosen = qor::test::makeFolder(layout.inHome("Chosen"));
        if (chosenIsAVolume) {
            QOR_MOUNT_OR_FAIL(qor::test::mountTmpfs(chosen));
        }
        // Guards run in reverse order of declaration. The one for the inner mount comes later and
        // so runs first; the outer tmpfs would be busy as long as something is mounted inside it.
        const auto unmountChosen = qScopeGuard([&] {
            if (chosenIsAVolume) {
                qor::test::unmount(chosen);
            }
        });
        const QString before = qor::test::writeFile(chosen + "/a.txt", "before");
        const QString mountPoint = chosen + "/Mounted";
        QString inside;
        if (mounted == "tmpfs" || mounted == "folder") {
            qor::test::makeFolder(mountPoint);
            QOR_MOUNT_OR_FAIL(
                mounted == "folder"
                    ? qor::test::bindMount(qor::test::makeFolder(layout.beside("Source")), mountPoint)
                    : qor::test::mountTmpfs(mountPoint));
            inside = qor::test::writeFile(mountPoint + "/x/y.txt", "inside");
        } else {
            qor::test::writeFile(mountPoint, "covered");
            // For a bound file, inside is the source's own name, so its content can be checked
            // without going through the mount. The device row binds /dev/null, which reads as
            // empty and is left out of that check below.
            inside = mounted == "file" ? qor::test::writeFile(layout.beside("precious.txt"), "inside")
                                       : QStringLiteral("/dev/null");
            QOR_MOUNT_OR_FAIL(qor::test::bindMount(inside, mountPoint));
        }
        const auto unmount = qScopeGuard([&] { qor::test::unmount(mountPoint); });
        QCOMPARE(manager().isVolumeMountPoint(chosen), chosenIsAVolume);

        const EraseOutcome outcome = erase({first, chosen}, 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QString("QORUtilitiesManager"));
        QCOMPARE(outcome.error->code, qint64(QORUtilitiesErrorEraseFailed));
        QCOMPARE(outcome.error->localizedDescription,
                 QString::fromUtf8("\u201cMounted\u201d is on another volume and was not erased."));
        // An empty list means that the mount was found before the first item was announced, so
        // first.txt was never at risk.
        QCOMPARE(outcome.progress, QStringList());
        QCOMPARE(contentsOf(first), QByteArray("first"));
        QCOMPARE(contentsOf(before), QByteArray("before"));
        if (mounted != "device") {
            QCOMPARE(contentsOf(inside), QByteArray("inside"));
        }
        QVERIFY(QFileInfo::exists(mountPoint));
    }

    // The erase checks each entry again as it meets it: a mount made after the job started, in a
    // folder the erase has not listed yet, stops it there, and what the mount holds stays.
    void aMountMadeDuringTheEraseStopsItThere_data() {
        QTest::addColumn<bool>("file");
        QTest::newRow("a folder") << false;
        QTest::newRow("a file") << true;
    }
    void aMountMadeDuringTheEraseStopsItThere() {
        QFETCH(bool, file);
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        qor::test::FixtureHome layout;
        const QString chosen = layout.inHome("Chosen");
        qor::test::writeFile(chosen + "/a.txt", "a");
        const QString mountPoint = chosen + "/b/Mounted";
        const QString inside = file ? layout.beside("precious.txt") : mountPoint + "/inside.txt";
        if (file) {
            qor::test::writeFile(mountPoint, "covered");
            qor::test::writeFile(inside, "inside");
        } else {
            qor::test::makeFolder(mountPoint);
        }
        // Starts as a failure text and is replaced by the mount's own result, which is empty on
        // success. If the hook never meets a.txt, the text remains and the check after the erase
        // reports it.
        std::optional<QString> mountFailure = QStringLiteral("the erase never reached a.txt");
        SecureEraser::setFileErasedHookForTesting([&](const QString& path) {
            if (!path.endsWith("/a.txt")) {
                return;
            }
            if (file) {
                mountFailure = qor::test::bindMount(inside, mountPoint);
            } else {
                mountFailure = qor::test::mountTmpfs(mountPoint);
                qor::test::writeFile(inside, "inside");
            }
        });
        // The hook refers to local variables, so it must be cleared before they go out of scope,
        // also when a check returns early.
        const auto undo = qScopeGuard([&] {
            SecureEraser::setFileErasedHookForTesting({});
            qor::test::unmount(mountPoint);
        });

        const EraseOutcome outcome = erase({chosen}, 1);
        // Checked before the outcome, so a mount that did not happen is reported as such and not
        // as an erase that wrongly succeeded.
        QOR_MOUNT_OR_FAIL(mountFailure);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->code, qint64(QORUtilitiesErrorEraseFailed));
        QCOMPARE(outcome.error->localizedDescription,
                 QString::fromUtf8("\u201cMounted\u201d is on another volume and was not erased."));
        QCOMPARE(contentsOf(inside), QByteArray("inside"));
    }

    // A chosen item that is itself a file mounted onto its name is what the user chose: the file
    // mounted there is overwritten through the mount, and the name stays while the mount does.
    void aChosenMountedFileIsOverwrittenThroughItsMount() {
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        qor::test::FixtureHome layout;
        const QString source = qor::test::writeFile(layout.beside("source.txt"), QByteArray(4096, 's'));
        const QString chosen = qor::test::writeFile(layout.inHome("target.txt"), "covered");
        QOR_MOUNT_OR_FAIL(qor::test::bindMount(source, chosen));
        const auto unmount = qScopeGuard([&] { qor::test::unmount(chosen); });

        const EraseOutcome outcome = erase({chosen}, 1);
        // The overwriting works, but the kernel refuses to unlink a name that is a mount point and
        // answers EBUSY. The job therefore ends with the removal's error, in the Cocoa domain, not
        // with the manager's own error.
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, qor::files::kCocoaErrorDomain);
        QCOMPARE(
            outcome.error->localizedDescription,
            QString::fromUtf8("\u201ctarget.txt\u201d couldn\u2019t be removed: Device or resource busy."));
        // Read under the source's own name, which shows that the new bytes reached the mounted
        // file and not the text covered by the mount.
        const QByteArray after = contentsOf(source);
        QCOMPARE(after.size(), 4096);
        QVERIFY(holdsNoRunOf(after, {'s'}));
        QVERIFY(QFileInfo::exists(chosen));
    }

    // A folder below a chosen item that cannot be read (a folder of another user's, say) stops the
    // job before a byte is written, instead of the erase failing there half-way; so does a chosen
    // folder that cannot be read.
    void aFolderThatCannotBeReadStopsTheJobBeforeItStarts_data() {
        QTest::addColumn<QString>("unreadable");
        QTest::addColumn<QString>("named");
        QTest::newRow("a folder inside") << QString("Chosen/Locked") << QString("Locked");
        QTest::newRow("a folder deeper down") << QString("Chosen/z/Locked") << QString("Locked");
        QTest::newRow("the chosen folder") << QString("Chosen") << QString("Chosen");
    }
    void aFolderThatCannotBeReadStopsTheJobBeforeItStarts() {
        QFETCH(QString, unreadable);
        QFETCH(QString, named);
        qor::test::FixtureHome layout;
        const QString first = qor::test::writeFile(layout.inHome("first.txt"), "first");
        const QString chosen = layout.inHome("Chosen");
        const QString before = qor::test::writeFile(chosen + "/a.txt", "before");
        const QString locked = qor::test::writeFile(chosen + "/Locked/secret.txt", "secret");
        const QString deeper = qor::test::writeFile(chosen + "/z/Locked/deeper.txt", "deeper");
        const QByteArray refused = QFile::encodeName(layout.inHome(unreadable));
        qor::files::detail::setBottomUpOpenFailureForTesting(
            [refused](const QByteArray& folder) { return folder.endsWith(refused) ? EACCES : 0; });
        const auto restore = qScopeGuard([] { qor::files::detail::setBottomUpOpenFailureForTesting({}); });

        const EraseOutcome outcome = erase({first, chosen}, 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QString("QORUtilitiesManager"));
        QCOMPARE(outcome.error->code, qint64(QORUtilitiesErrorEraseFailed));
        QCOMPARE(outcome.error->localizedDescription,
                 QString::fromUtf8("\u201c%1\u201d could not be read and was not erased.").arg(named));
        QCOMPARE(outcome.progress, QStringList());
        QCOMPARE(contentsOf(first), QByteArray("first"));
        QCOMPARE(contentsOf(before), QByteArray("before"));
        QCOMPARE(contentsOf(locked), QByteArray("secret"));
        QCOMPARE(contentsOf(deeper), QByteArray("deeper"));
    }

    // Any depth, never a crash: 20 000 levels below a chosen folder.
    void aDeepFolderIsErasedWhole() {
        qor::test::FixtureHome layout;
        const QString deep = layout.inHome("Deep");
        // Even with names of one letter, 20,000 levels make a path of 40,000 bytes, far beyond the
        // 4096 that Linux takes in one call. The erase has to step from folder to folder, and one
        // stack frame per level could exhaust the stack.
        qor::test::makeFolderChain(deep, 20000);
        const EraseOutcome outcome = erase({deep}, 1);
        QVERIFY2(outcome.success, outcome.error ? qPrintable(outcome.error->localizedDescription) : "");
        QVERIFY(!QFileInfo::exists(deep));
    }

    void anEmptyFileIsRemoved() {
        qor::test::FixtureHome layout;
        // There is no byte to overwrite in any pass, yet the file still has to be removed and
        // counted as a success.
        const QString file = qor::test::writeFile(layout.inHome("empty"), {});
        QVERIFY(erase({file}, 3).success);
        QVERIFY(!QFile::exists(file));
    }

    void aFolderIsErasedDepthFirstWithoutFollowingLinks() {
        qor::test::FixtureHome layout;
        const QString photos = layout.inHome("Photos");
        qor::test::writeFile(photos + "/a.jpg", "a");
        qor::test::writeFile(photos + "/.hidden", "h");
        qor::test::writeFile(photos + "/deep/er/b.jpg", "b");
        const QString outside = qor::test::writeFile(layout.beside("outside.txt"), "keep me");
        QVERIFY(QFile::link(outside, photos + "/link"));
        // This link leads to the folder that holds outside.txt, so following it would destroy that
        // file as surely as following the link to the file itself.
        QVERIFY(QFile::link(layout.beside(""), photos + "/folder-link"));
        // A plain open of a pipe for writing blocks until a reader comes, and none does here. The
        // pipe has to be removed without that, or the job would hang until the wait in erase()
        // runs out.
        QCOMPARE(::mkfifo(QFile::encodeName(photos + "/pipe").constData(), 0600), 0);

        const EraseOutcome outcome = erase({photos}, 1);
        QVERIFY(outcome.success);
        // One text for each chosen item; the files and folders inside it are not announced.
        QCOMPARE(outcome.progress, QStringList({QString::fromUtf8("Erasing Photos\u2026")}));
        QVERIFY(!QFileInfo::exists(photos));
        QCOMPARE(contentsOf(outside), QByteArray("keep me"));
    }

    // The chosen folder swapped for a link to an outside folder while a file in it is being
    // overwritten: the erase goes on in the folder it opened, never into the outside one.
    void aChosenFolderSwappedForALinkLeadsNowhere() {
        qor::test::FixtureHome layout;
        const QString chosen = layout.inHome("Chosen");
        qor::test::writeFile(chosen + "/big.bin", QByteArray(3 << 20, 'b'));
        const QString inner = qor::test::writeFile(chosen + "/c-folder/inner.txt", QByteArray(4096, 'c'));
        const QString after = qor::test::writeFile(chosen + "/z-after.txt", QByteArray(4096, 'z'));
        const QString outside = layout.beside("Outside");
        // The outside folder repeats the names still to be erased, so an erase that looked them up
        // again by path would hit these files after the swap.
        qor::test::writeFile(outside + "/c-folder/inner.txt", "outside inner");
        qor::test::writeFile(outside + "/z-after.txt", "outside");
        const QString moved = layout.beside("Moved");
        const HeldFile heldInner(inner), heldAfter(after);
        SecureEraser::setFileErasedHookForTesting([&](const QString& path) {
            if (path.endsWith("/big.bin")) {
                // A descriptor follows the folder through the rename, while the path leads to the
                // outside one from the next line on. QVERIFY returns only from the hook here: a
                // failed rename is recorded and the erase carries on.
                QVERIFY(QFile::rename(chosen, moved));
                QVERIFY(QFile::link(outside, chosen));
            }
        });

        // The outcome is not compared; what counts is which files were changed. The checks show
        // that the moved folder was emptied and that the link now bearing the chosen name was left
        // in place.
        erase({chosen}, 1);
        SecureEraser::setFileErasedHookForTesting({});
        QCOMPARE(contentsOf(outside + "/c-folder/inner.txt"), QByteArray("outside inner"));
        QCOMPARE(contentsOf(outside + "/z-after.txt"), QByteArray("outside"));
        QVERIFY(QFileInfo(chosen).isSymLink());
        QVERIFY(holdsNoRunOf(heldInner.contents(), {'c'}));
        QVERIFY(holdsNoRunOf(heldAfter.contents(), {'z'}));
        QCOMPARE(entriesOf(moved), QStringList());
    }

    // A folder is removed only once it is empty: what appeared in it during the erase was not
    // overwritten, so it is not deleted either, and the job fails there.
    void aFolderIsRemovedOnlyWhenItsEntriesWereErased() {
        qor::test::FixtureHome layout;
        const QString chosen = layout.inHome("Chosen");
        qor::test::writeFile(chosen + "/a.txt", "a");
        const QString later = qor::test::writeFile(layout.inHome("later.txt"), "later");
        SecureEraser::setFileErasedHookForTesting([&](const QString& path) {
            if (path.endsWith("/a.txt")) {
                // Written after the erase had begun on the folder, as a new subfolder with a file
                // in it. Removing a folder that is not empty fails, and that failure is what ends
                // the job.
                qor::test::writeFile(chosen + "/new/late.txt", "late");
            }
        });

        const EraseOutcome outcome = erase({chosen, later}, 1);
        SecureEraser::setFileErasedHookForTesting({});
        QVERIFY(!outcome.success);
        QCOMPARE(contentsOf(chosen + "/new/late.txt"), QByteArray("late"));
        QCOMPARE(entriesOf(chosen), QStringList({"new"}));
        // The failure also stops the list, so the next chosen item is not touched.
        QCOMPARE(contentsOf(later), QByteArray("later"));
    }

    // Entries are found again by their bytes: a name that is not UTF-8 beside the name its
    // decoding gives is erased itself, and the twin once.
    void aNameThatIsNotUtf8IsErasedExactly() {
        qor::test::FixtureHome layout;
        const QString folder = qor::test::makeFolder(layout.inHome("Names"));
        // A lone 0xE9 is not valid UTF-8. Decoding turns it into the replacement character U+FFFD,
        // which encodes as EF BF BD, so the twin is a different name. An erase that passed names
        // through QString would hit the twin twice and the raw one never.
        const QByteArray raw = QFile::encodeName(folder) + "/caf\xe9";
        const QString twin = QFile::decodeName(raw);
        QVERIFY(QFile::encodeName(twin) != raw);
        {
            QFile out(twin);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(QByteArray(4096, 't')) == 4096);
        }
        // QFile takes a QString and could not express this name, so the file is made with the
        // system call. O_EXCL makes the open fail if the name already exists, which proves that it
        // is not the twin.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, QByteArray(4096, 'r').constData(), 4096), ssize_t(4096));
        ::close(fd);
        const HeldFile heldTwin(twin);
        // Opened by hand because HeldFile takes a QString and would open the twin.
        const int heldRaw = ::open(raw.constData(), O_RDONLY);
        QVERIFY(heldRaw >= 0);

        const EraseOutcome outcome = erase({folder}, 1);
        // Read and closed before the outcome is checked, since a failing check returns from the
        // test at once and would leave the descriptor open.
        QByteArray rawAfter(4096, '\0');
        QCOMPARE(::pread(heldRaw, rawAfter.data(), 4096, 0), ssize_t(4096));
        ::close(heldRaw);
        QVERIFY2(outcome.success, outcome.error ? qPrintable(outcome.error->localizedDescription) : "");
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(holdsNoRunOf(rawAfter, {'r'}));
        QVERIFY(holdsNoRunOf(heldTwin.contents(), {'t'}));
    }

    void aChosenLinkIsRemovedAndItsTargetKept() {
        qor::test::FixtureHome layout;
        const QString target = qor::test::writeFile(layout.beside("target"), "content");
        const QString link = layout.inHome("link");
        QVERIFY(QFile::link(target, link));
        QVERIFY(erase({link}, 1).success);
        // isSymLink looks at the link itself, so it would still be true for a link that was left
        // behind.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(contentsOf(target), QByteArray("content"));
    }

    void aVolumeKeepsItsRootAndItsSystemEntries() {
        qor::test::FixtureHome layout;
        const QString volume = qor::test::makeFolder(layout.beside("Backup"));
        qor::test::HostRoot host;
        host.write("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:17 / " +
                                               QFile::encodeName(volume) + " rw - ext4 /dev/sdb1 rw\n");
        for (const char* kept : {".Trashes", ".fseventsd", ".Spotlight-V100"}) {
            qor::test::writeFile(volume + "/" + kept + "/x", "kept");
        }
        // The kept names are not all folders: this one is a plain file beside the three folders
        // above.
        qor::test::writeFile(volume + "/.DS_Store", "kept");
        qor::test::writeFile(volume + "/file", "gone");
        qor::test::writeFile(volume + "/folder/file", "gone");
        QVERIFY(manager().isVolumeMountPoint(volume));

        QVERIFY(erase({volume}, 1).success);
        QCOMPARE(QDir(volume).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({".DS_Store", ".Spotlight-V100", ".Trashes", ".fseventsd"}));
    }

    void aVanishedPathFailsWithTheMissingFileError() {
        qor::test::FixtureHome layout;
        const QString later = qor::test::writeFile(layout.inHome("later"), "l");
        const EraseOutcome outcome = erase({layout.inHome("gone"), later}, 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, qor::files::kCocoaErrorDomain);
        QCOMPARE(outcome.error->code, qint64(qor::files::FileNoSuchFileError));
        // This error carries no text of its own; only the domain and the code tell what happened.
        QVERIFY(outcome.error->localizedDescription.isEmpty());
        QVERIFY(QFile::exists(later));
    }

    void aFileThatCannotBeOpenedIsNeverCountedAsErased() {
        qor::test::FixtureHome layout;
        // A parent that is a file: nothing can be opened below it.
        const QString notAFolder = qor::test::writeFile(layout.inHome("plain"), "p");
        QORError error;
        // Calls the eraser directly, without the manager and its job. Opening a path below a plain
        // file fails with ENOTDIR, and that must come back as false with the error filled in, not
        // as a file with nothing left to erase.
        QVERIFY(!SecureEraser::secureEraseFileAtPath(notAFolder + "/child", 1, &error));
        QVERIFY(!error.domain.isEmpty());
        QCOMPARE(contentsOf(notAFolder), QByteArray("p"));
    }
};

// The test process needs a mount namespace of its own because several tests really mount, and
// those mounts must not show up in the rest of the system.
QOR_TEST_MAIN_IN_OWN_MOUNT_NAMESPACE(SecureEraseTest)
#include "SecureErase_test.moc"
