#include "platform/files/FileStatus.h"
#include "platform/files/Folder.h"
#include "platform/files/OpenedRegularFile.h"
#include "platform/files/Walker.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor::files;

namespace {

constexpr qint64 kFortyFiveDays = 45 * 86400;

// Sets the access time of the path, leaving its modification time.
bool setAccessTime(const QString& path, qint64 seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {0, UTIME_OMIT}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

qint64 accessTime(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_atim.tv_sec : -1;
}

// Walks the folder as the sizing and hashing walks do: every entry listed, every folder entered
// beneath the one above it, every regular file read to its end. The number of bytes read.
qint64 walkAndReadEverything(const Folder& folder) {
    qint64 bytes = 0;
    const qsizetype prefix = folder.nativePath().size() + 1;
    WalkOptions options;
    options.skipHidden = false;
    walk(folder, options, [&](const WalkEntry& entry) {
        if (entry.type != qor::FileType::Regular) {
            return WalkAction::Continue;
        }
        std::optional<OpenedRegularFile> file = OpenedRegularFile::openBeneath(
            folder, entry.nativePath.mid(prefix), ExpectedFile{entry.device, entry.inode, entry.size});
        unsigned char buffer[4096];
        for (qint64 n = file ? file->read(buffer, sizeof buffer) : 0; n > 0;
             n = file->read(buffer, sizeof buffer)) {
            bytes += n;
        }
        return WalkAction::Continue;
    });
    return bytes;
}

// Becomes another user for this thread's file access while it lives: that user owns nothing
// here and may not change other users' file times.
class OtherFileUser {
public:
    OtherFileUser() { ::setfsuid(65534); }
    ~OtherFileUser() { ::setfsuid(0); }
    OtherFileUser(const OtherFileUser&) = delete;
    OtherFileUser& operator=(const OtherFileUser&) = delete;
};

} // namespace

// Walks that size, list or hash change no access time where the system lets the process avoid
// it, so an application's last-opened date (its bundle's access time) survives the inventory.
class AccessTimesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    // A bundle last opened 45 days ago, walked and read twice, is still last opened 45 days ago.
    void walksAndReadsKeepAccessTimes() {
        const qor::test::FixtureHome layout;
        const QString bundle = layout.inHome("Applications/Old.app");
        qor::test::writeFile(bundle + "/Contents/Info.plist", "<plist/>");
        qor::test::writeFile(bundle + "/Contents/MacOS/Old", QByteArray(10000, 'x'));
        qor::test::writeFile(bundle + "/Contents/Resources/Old.icns", "icon");
        const QString control = qor::test::makeFolder(layout.beside("control/inside"));
        const QStringList paths = {bundle,
                                   bundle + "/Contents",
                                   bundle + "/Contents/MacOS",
                                   bundle + "/Contents/Resources",
                                   bundle + "/Contents/MacOS/Old",
                                   bundle + "/Contents/Info.plist"};
        const qint64 old = QDateTime::currentSecsSinceEpoch() - kFortyFiveDays;
        for (const QString& path : paths + QStringList{control}) {
            QVERIFY(setAccessTime(path, old));
        }
        // A plain listing of a folder as old shows whether this file system keeps access times
        // at all (relatime updates one older than a day; noatime never does).
        QDir(control).entryList();
        if (accessTime(control) == old) {
            QSKIP("this file system keeps no access times (mounted noatime): nothing to keep");
        }
        for (int round = 0; round < 2; ++round) {
            const std::shared_ptr<const Folder> folder = Folder::open(bundle);
            QVERIFY(folder);
            QCOMPARE(walkAndReadEverything(*folder), qint64(10000 + 8 + 4));
            const auto contents = status(bundle + "/Contents", false);
            QVERIFY(contents && folder->openChild("Contents", contents->device, contents->inode));
        }
        for (const QString& path : paths) {
            QVERIFY2(accessTime(path) == old, qPrintable(path + QStringLiteral(" was accessed")));
        }
    }

    // Where the system refuses to keep the access time (a file the process does not own), the
    // folders and files still open and read as before.
    void refusedAccessTimeStillOpens() {
        const qor::test::FixtureHome layout;
        const QString bundle = layout.inHome("Applications/Shared.app");
        qor::test::writeFile(bundle + "/Contents/MacOS/Shared", "12345");
        const std::shared_ptr<const Folder> folder = Folder::open(bundle);
        QVERIFY(folder);
        const auto contents = status(bundle + "/Contents", false);
        QVERIFY(contents);
        const OtherFileUser other;
        const int probe = ::openat(folder->descriptor(), "Contents", O_RDONLY | O_DIRECTORY | O_NOATIME);
        if (probe >= 0) {
            ::close(probe);
            QSKIP("this process may keep any file's access time: there is no refusal to see");
        }
        QCOMPARE(errno, EPERM);
        QVERIFY(folder->openChild("Contents", contents->device, contents->inode));
        QCOMPARE(walkAndReadEverything(*folder), qint64(5));
    }
};

QOR_TEST_MAIN(AccessTimesTest)
#include "AccessTimes_test.moc"
