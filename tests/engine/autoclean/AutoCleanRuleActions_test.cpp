/*
 * Calls the manager's rule actions directly, without schedule or switches, and checks which files
 * go, which stay and what is counted. A test builds a tree in the fixture's home, sets ages
 * against the manual clock, calls one action and compares its result, the two counters and the
 * disk. The actions return true when they did something and add to the counters they are given, so
 * one Counters can gather several calls. Later tests add links, mounts, very deep trees, raw byte
 * names and a removal that fails midway. Ages are set last, because writing into a folder renews
 * its date.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "platform/files/FileContents.h"
#include "platform/files/Removal.h"
#include "platform/files/Trash.h"
#include "tests/engine/autoclean/AutoCleanFixture.h"
#include "tests/support/HostileTrees.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QScopeGuard>

using qor::test::AutoCleanFixture;
namespace files = qor::files;

namespace {

// Just the type is filled in, which is what executeRule() needs here to choose the action.
QORAutoCleanRuleDefinition ruleOfType(quint64 type) {
    QORAutoCleanRuleDefinition rule;
    rule.ruleType = type;
    return rule;
}

// Must start at zero: the actions add to these values and do not set them.
struct Counters {
    quint64 bytes = 0;
    quint64 items = 0;
};

} // namespace

class AutoCleanRuleActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutoCleanFixture> f_;
    QORAutoCleanManager& manager() { return AutoCleanFixture::manager(); }
    QString home(const QString& relative) const { return f_->home.inHome(relative); }
    void whitelist(const QStringList& entries) {
        // Goes round addWhitelistPath(), so an entry is taken exactly as spelled and needs no
        // existing target. The reload then makes the manager read it.
        f_->suite().setValue(QORAutoCleanWhitelistPathsKey, entries);
        manager().resetForTesting();
    }
    // Works with lstat through the fixture, so a link counts as present even when its target is
    // gone.
    bool exists(const QString& relative) const { return AutoCleanFixture::exists(home(relative)); }

private slots:
    void init() { f_ = std::make_unique<AutoCleanFixture>(); }
    void cleanup() { f_.reset(); }

    void downloadsOlderThanThirtyDaysGo() {
        f_->oldFile("Downloads/old.zip", 31, QByteArray(1000, 'x'));
        f_->oldFile("Downloads/recent.zip", 29);
        f_->oldFile("Downloads/.hidden", 400);
        // The files inside are brand new. The folder's own date, set below to 40 days, decides,
        // and the folder then goes whole.
        f_->oldFile("Downloads/folder/inner/a.bin", 0, QByteArray(5000, 'y'));
        f_->oldFile("Downloads/folder/b.bin", 0, QByteArray(3000, 'z'));
        f_->setAge(home("Downloads/folder"), 40);
        // Measured before the removal, since the rule must report this same size and nothing is
        // left to measure afterwards.
        const quint64 folderSize = QORPermissionChecker::fileSizeAtAccessiblePath(home("Downloads/folder"));
        QVERIFY(folderSize >= 8000);

        Counters c;
        QVERIFY(manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        QVERIFY(!exists("Downloads/old.zip"));
        QVERIFY(!exists("Downloads/folder"));
        QVERIFY(exists("Downloads/recent.zip"));
        QVERIFY(exists("Downloads/.hidden"));
        // The old file and the old folder; the folder counts as one item although it held two
        // files.
        QCOMPARE(c.items, quint64(2));
        QCOMPARE(c.bytes, 1000 + folderSize);
        // Only adds, and takes null counters.
        f_->oldFile("Downloads/old2.zip", 31, QByteArray(10, 'x'));
        // The item count goes on from 2 to 3, while the null byte counter is skipped.
        QVERIFY(manager().cleanDownloadsOlderThanDays(30, nullptr, &c.items));
        QCOMPARE(c.items, quint64(3));
        // What is left is too recent or hidden, so the action reports that it did nothing.
        QVERIFY(!manager().cleanDownloadsOlderThanDays(30, nullptr, nullptr));
    }

    void applicationLogsOlderThanSevenDaysGo() {
        f_->oldFile("Library/Logs/old.log", 8);
        f_->oldFile("Library/Logs/new.log", 6);
        Counters c;
        // Goes through executeRule() and not the action itself, so this also checks that the rule
        // type carries the limit of 7 days: 8 goes, 6 stays.
        QVERIFY(manager().executeRule(ruleOfType(QORAutoCleanRuleTypeApplicationLogs), &c.bytes, &c.items));
        QVERIFY(!exists("Library/Logs/old.log"));
        QVERIFY(exists("Library/Logs/new.log"));
    }

    void missingOrWrongFoldersDoNothing() {
        Counters c;
        // Types 0 to 5 are the real rules, run in a home without their folders; 6 is the first
        // unknown type. All of them must report that nothing was done.
        for (quint64 type = 0; type <= 6; ++type) {
            QVERIFY(!manager().executeRule(ruleOfType(type), &c.bytes, &c.items));
        }
        QVERIFY(!manager().executeRule(ruleOfType(99), &c.bytes, &c.items));
        // A plain file under the folder's name must neither be listed as a folder nor be removed.
        qor::test::writeFile(home("Library/Logs"), "a file where the folder should be");
        QVERIFY(!manager().cleanApplicationLogsOlderThanDays(7, &c.bytes, &c.items));
        QVERIFY(!manager().removeFilesInDirectory(home("Downloads"), ~quint64(0), &c.bytes, &c.items));
        QCOMPARE(c.items, quint64(0));
        QVERIFY(exists("Pictures/Screenshots Archive")); // made on every run of the rule
    }

    // Nothing that is whitelisted, lies in a whitelisted folder or holds a whitelisted path is
    // removed by any rule; a rule whose only candidates are whitelisted does nothing.
    void theWhitelistHoldsForEveryRule() {
        f_->oldFile("Downloads/Keep/a.zip", 40);
        f_->setAge(home("Downloads/Keep"), 40);
        // Just keep.txt is whitelisted here, yet the folder and other.txt must stay too: a
        // candidate is removed whole or not at all.
        f_->oldFile("Downloads/Project/keep.txt", 40);
        f_->oldFile("Downloads/Project/other.txt", 40);
        f_->setAge(home("Downloads/Project"), 40);
        f_->oldFile("Library/Caches/Google/Chrome/Default/keep.db", 0);
        // b1 is the newest and b3 the oldest. Keeping two leaves b3 as the sole candidate, and b3
        // is whitelisted below, so the rule has nothing to do.
        for (int day = 1; day <= 3; ++day) {
            f_->oldFile(
                QStringLiteral("Library/Application Support/MobileSync/Backup/b%1/Info.plist").arg(day), 0);
            // Set after Info.plist was written, because creating the file renewed the backup
            // folder's date.
            f_->setAge(home(QStringLiteral("Library/Application Support/MobileSync/Backup/b%1").arg(day)),
                       day);
        }
        f_->oldFile("Desktop/Screenshot kept.png", 0);
        whitelist({"~/Downloads/Keep", "~/Downloads/Project/keep.txt",
                   "~/Library/Caches/Google/Chrome/Default/keep.db",
                   "~/Library/Application Support/MobileSync/Backup/b3", "~/Desktop/Screenshot kept.png"});

        // One pair of counters runs through all four rules, so a single wrong removal in any of
        // them shows in the zeros below.
        Counters c;
        QVERIFY(!manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        QVERIFY(!manager().cleanBrowserCachesBytesRemoved(&c.bytes, &c.items));
        QVERIFY(!manager().trimIOSBackupsKeeping(2, &c.bytes, &c.items));
        QVERIFY(!manager().archiveScreenshotsBytesRemoved(&c.bytes, &c.items));
        QCOMPARE(c.items, quint64(0));
        QCOMPARE(c.bytes, quint64(0));
        for (const char* kept :
             {"Downloads/Keep/a.zip", "Downloads/Project/keep.txt", "Downloads/Project/other.txt",
              "Library/Caches/Google/Chrome/Default/keep.db",
              "Library/Application Support/MobileSync/Backup/b3", "Desktop/Screenshot kept.png"}) {
            QVERIFY2(exists(QString::fromUtf8(kept)), kept);
        }
    }

    // A whitelist entry holds by identity too: the real path of a log under a linked Library, or
    // of a file inside an old download under a linked Downloads, keeps it (and the download
    // holding it) although the rules spell the paths through the links; an entry spelled through
    // the link holds by its string rule.
    void theWhitelistHoldsThroughLinks() {
        const QString library = qor::test::makeFolder(f_->home.beside("real-library"));
        // Made before anything is written below Library, because QFile::link() fails when the name
        // is taken. The suite's own file then lands behind this link too.
        QVERIFY(QFile::link(library, home("Library")));
        const QString kept = qor::test::writeFile(library + "/Logs/kept.log", "kept");
        f_->setAge(kept, 30);
        f_->oldFile("Library/Logs/other.log", 30);
        const QString downloads = qor::test::makeFolder(f_->home.beside("real-downloads"));
        QVERIFY(QFile::link(downloads, home("Downloads")));
        qor::test::writeFile(downloads + "/Project/keep.txt", "keep");
        f_->setAge(downloads + "/Project", 40);
        f_->oldFile("Downloads/by-name.zip", 40);
        // The first two entries name real paths while the rules arrive through the links, so
        // comparing strings alone would miss them. The third is spelled as the rule spells it.
        whitelist({kept, downloads + "/Project/keep.txt", "~/Downloads/by-name.zip"});

        Counters c;
        QVERIFY(manager().cleanApplicationLogsOlderThanDays(7, &c.bytes, &c.items));
        QVERIFY(!manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        // That is other.log. Both old downloads stay: Project for the file it holds, by-name.zip
        // for its own entry.
        QCOMPARE(c.items, quint64(1));
        QVERIFY(AutoCleanFixture::exists(kept));
        QVERIFY(!exists("Library/Logs/other.log"));
        QVERIFY(AutoCleanFixture::exists(downloads + "/Project/keep.txt"));
        QVERIFY(exists("Downloads/by-name.zip"));
    }

    void theTrashIsEmptiedWithItsInfoRecords() {
        Counters c;
        QVERIFY(!manager().emptyTrashBytesRemoved(&c.bytes, &c.items)); // no Trash yet
        const auto file = files::moveItemToTrash(qor::test::writeFile(home("a.txt"), QByteArray(300, 'a')));
        const auto folder = files::moveItemToTrash(f_->oldFolder("dir", 0));
        qor::test::writeFile(files::userTrashFolder() + QStringLiteral("/.hidden"), "h");
        QVERIFY(file && folder);
        // Looked up while the item is still in the Trash, so that the record's disappearance can
        // be checked afterwards.
        const auto info = files::detail::infoRecordPathOf(*file);
        QVERIFY(info && AutoCleanFixture::exists(*info));

        QVERIFY(manager().emptyTrashBytesRemoved(&c.bytes, &c.items));
        // The file and the folder. Info records go along with their items but are not counted, and
        // the empty folder adds no bytes.
        QCOMPARE(c.items, quint64(2));
        QCOMPARE(c.bytes, quint64(300));
        QVERIFY(!AutoCleanFixture::exists(*file) && !AutoCleanFixture::exists(*folder));
        QVERIFY(!AutoCleanFixture::exists(*info));
        QVERIFY(AutoCleanFixture::exists(files::userTrashFolder() + QStringLiteral("/.hidden")));
        QVERIFY(!manager().emptyTrashBytesRemoved(&c.bytes, &c.items)); // only the hidden file is left
    }

    void screenshotsMoveIntoTheArchive() {
        const QString name = QStringLiteral("Screenshot 2024-05-01 at 10.00.00.PNG");
        // The 500 bytes mark the Desktop copy. The file of the same name in Downloads has the
        // fixture's 4 bytes, so its size later tells which one kept the name.
        f_->oldFile("Desktop/" + name, 0, QByteArray(500, 's'));
        f_->oldFile("Downloads/" + name, 0);
        f_->oldFile("Pictures/Screen Shot old.jpeg", 0);
        f_->oldFile("Desktop/screenshot.gif", 0);
        f_->oldFile("Desktop/holiday.png", 0);
        f_->oldFile("Desktop/.Screenshot hidden.png", 0);
        Counters c;
        QVERIFY(manager().archiveScreenshotsBytesRemoved(&c.bytes, &c.items));
        QCOMPARE(c.items, quint64(3));
        // Moving a file into the archive frees no space, so the byte counter stays untouched.
        QCOMPARE(c.bytes, quint64(0));
        const QDir archive(home("Pictures/Screenshots Archive"));
        // The second file of the same name gets its number before the extension. It is listed
        // first because a space sorts before a dot.
        QCOMPARE(archive.entryList(QDir::Files, QDir::Name),
                 QStringList({"Screen Shot old.jpeg", "Screenshot 2024-05-01 at 10.00.00 1.PNG", name}));
        QCOMPARE(QFileInfo(archive.filePath(name)).size(), 500); // the Desktop one came first
        QVERIFY(exists("Desktop/screenshot.gif") && exists("Desktop/holiday.png"));
        QVERIFY(exists("Desktop/.Screenshot hidden.png"));
        // The archive lies inside Pictures, one of the searched folders, but its contents are not
        // picked up again.
        QVERIFY(!manager().archiveScreenshotsBytesRemoved(&c.bytes, &c.items));
    }

    void aScreenshotStaysWhenEveryFreeNameIsTaken() {
        const QString archive = qor::test::makeFolder(home("Pictures/Screenshots Archive"));
        qor::test::writeFile(archive + "/Screenshot.png", "taken");
        // Takes the plain name and the numbers 1 to 999, which is every name uniquePathForPath()
        // tries.
        for (int n = 1; n <= 999; ++n) {
            qor::test::writeFile(archive + QStringLiteral("/Screenshot %1.png").arg(n), "taken");
        }
        // With no free name the wanted path comes back unchanged, so a caller has to check that
        // the result is free before moving anything onto it.
        QCOMPARE(QORAutoCleanManager::uniquePathForPath(archive + "/Screenshot.png"),
                 archive + "/Screenshot.png");
        // A link to nothing still occupies its name. A check that followed links would call it
        // free, so the next line expects " 1" to be added.
        QVERIFY(QFile::link(archive + "/nowhere", archive + "/dangling"));
        QCOMPARE(QORAutoCleanManager::uniquePathForPath(archive + "/dangling"), archive + "/dangling 1");
        f_->oldFile("Desktop/Screenshot.png", 0, "mine");
        Counters c;
        QVERIFY(!manager().archiveScreenshotsBytesRemoved(&c.bytes, &c.items));
        QVERIFY(exists("Desktop/Screenshot.png"));
        // The archived file must keep its old contents; a move onto the returned path would have
        // replaced them.
        QCOMPARE(qor::files::readFile(archive + "/Screenshot.png").value_or(""), QByteArray("taken"));
    }

    void browserCachesGoWholeAndLinksGoAsLinks() {
        f_->oldFile("Library/Caches/com.apple.Safari/a", 0, QByteArray(100, 'a'));
        f_->oldFile("Library/Caches/Firefox/Profiles/b", 0, QByteArray(100, 'b'));
        const QString outside = qor::test::writeFile(f_->home.beside("elsewhere/data.db"), "precious");
        qor::test::makeFolder(home("Library/Caches/Google"));
        // Puts a link where the browser's cache folder would be. Removing through it would delete
        // data.db outside the home.
        QVERIFY(QFile::link(f_->home.beside("elsewhere"), home("Library/Caches/Google/Chrome")));
        Counters c;
        QVERIFY(manager().cleanBrowserCachesBytesRemoved(&c.bytes, &c.items));
        // Two folders and one link, each counted once whatever it holds. The new files go as well,
        // since this rule does not look at age.
        QCOMPARE(c.items, quint64(3));
        QVERIFY(!exists("Library/Caches/com.apple.Safari") && !exists("Library/Caches/Firefox"));
        QVERIFY(!exists("Library/Caches/Google/Chrome"));
        QVERIFY(AutoCleanFixture::exists(outside));
    }

    void anOldLinkInDownloadsIsRemovedItselfNotItsTarget() {
        const QString outside = qor::test::writeFile(f_->home.beside("target/file"), "keep");
        qor::test::makeFolder(home("Downloads"));
        QVERIFY(QFile::link(f_->home.beside("target"), home("Downloads/link")));
        QVERIFY(QFile::link(f_->home.beside("missing"), home("Downloads/dangling")));
        // setAge() does not follow links, so the link itself becomes old while its target keeps
        // its date.
        f_->setAge(home("Downloads/link"), 40);
        f_->setAge(home("Downloads/dangling"), 40);
        Counters c;
        QVERIFY(manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        QVERIFY(!exists("Downloads/link"));
        QVERIFY(exists("Downloads/dangling")); // nothing exists there, so nothing is removed
        QVERIFY(AutoCleanFixture::exists(outside));
    }

    void deviceBackupsBeyondTheNewestTwoGo_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("left");
        // The number in a name is the backup's age in days, so b1 and b2 are the newest two. With
        // four backups b3 and b4 go.
        QTest::newRow("four") << 4 << QStringList({"b1", "b2", "notes.txt"});
        QTest::newRow("two") << 2 << QStringList({"b1", "b2", "notes.txt"});
        QTest::newRow("one") << 1 << QStringList({"b1", "notes.txt"});
    }

    void deviceBackupsBeyondTheNewestTwoGo() {
        QFETCH(int, count);
        QFETCH(QStringList, left);
        const QString folder = home("Library/Application Support/MobileSync/Backup");
        for (int day = 1; day <= count; ++day) {
            const QString backup =
                QStringLiteral("Library/Application Support/MobileSync/Backup/b%1").arg(day);
            f_->oldFile(backup + "/Manifest.db", 0, QByteArray(64, 'm'));
            f_->setAge(home(backup), day);
        }
        // Older than every backup, yet a plain file is neither counted among them nor removed.
        f_->oldFile("Library/Application Support/MobileSync/Backup/notes.txt", 100);
        Counters c;
        QCOMPARE(manager().trimIOSBackupsKeeping(2, &c.bytes, &c.items), count > 2);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), left);
        // Four backups give 2, two give 0. One would give -1, which is clamped before the
        // conversion because it would otherwise become a huge unsigned number.
        QCOMPARE(c.items, quint64(std::max(0, count - 2)));
    }

    // An old download holding a mount point loses everything but the mount: the mounted
    // folder's files stay, and the download, which cannot go whole, is not counted.
    void anOldDownloadHoldingAMountKeepsTheMountedFiles() {
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        const QString mounted = qor::test::makeFolder(f_->home.beside("mounted"));
        for (int i = 0; i < 21; ++i) {
            qor::test::writeFile(mounted + QStringLiteral("/file%1").arg(i), "mounted");
        }
        f_->oldFile("Downloads/old/mine.bin", 40);
        const QString mountPoint = qor::test::makeFolder(home("Downloads/old/mnt"));
        QOR_MOUNT_OR_FAIL(qor::test::bindMount(mounted, mountPoint));
        // Runs when the test function is left, also after a failed check, so the mount is gone
        // before cleanup() destroys the fixture and its home.
        const auto unmount = qScopeGuard([&] { qor::test::unmount(mountPoint); });
        f_->setAge(home("Downloads/old"), 40);
        Counters c;
        // False although mine.bin was removed: a candidate counts when it has gone whole, and this
        // folder still holds the mount point.
        QVERIFY(!manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        QCOMPARE(c.items, quint64(0));
        // Listed at the source folder, which shows the same files as the mount; a removal that
        // went through the mount would have emptied it.
        QCOMPARE(QDir(mounted).entryList(QDir::Files).size(), 21);
        QVERIFY(!exists("Downloads/old/mine.bin"));
        QVERIFY(exists("Downloads/old/mnt"));
    }

    // A download 20 000 folders deep is measured and removed like any other, never a crash.
    void aVeryDeepOldDownloadIsRemoved() {
        qor::test::makeFolder(home("Downloads"));
        // The full path of the innermost folder is far longer than a single system call accepts,
        // and one nested call per level could exhaust the stack. Measuring and removing must cope
        // with both.
        qor::test::makeFolderChain(home("Downloads/deep"), 20000);
        f_->setAge(home("Downloads/deep"), 40);
        Counters c;
        QVERIFY(manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        // The whole chain is one entry in Downloads and so one item.
        QCOMPARE(c.items, quint64(1));
        QVERIFY(!exists("Downloads/deep"));
    }

    // The rules' fixed folders are resolved once: a linked Downloads is cleaned by its rule and
    // a linked Trash emptied through its link; the links and the folders they name stay.
    void linkedFixedFoldersAreWorkedThroughTheirLinks() {
        const QString downloads = qor::test::makeFolder(f_->home.beside("real-downloads"));
        QVERIFY(QFile::link(downloads, home("Downloads")));
        const QString old = qor::test::writeFile(downloads + "/old.zip", QByteArray(10, 'o'));
        f_->setAge(old, 40);
        const QString trash = files::userTrashFolder();
        // The Trash's parent folder must exist before the link can be made in it, and the Trash
        // itself must not exist yet.
        qor::test::makeFolder(QFileInfo(trash).path());
        const QString realTrash = qor::test::makeFolder(f_->home.beside("real-trash"));
        QVERIFY(QFile::link(realTrash, trash));
        qor::test::writeFile(realTrash + "/trashed.txt", QByteArray(20, 't'));
        Counters c;
        QVERIFY(manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        QVERIFY(manager().emptyTrashBytesRemoved(&c.bytes, &c.items));
        QCOMPARE(c.items, quint64(2));
        // 10 bytes from the download and 20 from the trashed file.
        QCOMPARE(c.bytes, quint64(30));
        QVERIFY(!AutoCleanFixture::exists(old));
        QVERIFY(!AutoCleanFixture::exists(realTrash + "/trashed.txt"));
        QVERIFY(QFileInfo(home("Downloads")).isSymLink() && QFileInfo(trash).isSymLink());
    }

    // Entries are acted on by their raw names: an old download whose name is not UTF-8 goes and
    // its recent decoded twin stays; the Trash loses both.
    void namesThatAreNotUtf8AreActedOnExactly() {
        const QByteArray downloads = QFile::encodeName(qor::test::makeFolder(home("Downloads")));
        const QByteArray trash = QFile::encodeName(qor::test::makeFolder(files::userTrashFolder()));
        // The byte ff is not valid in UTF-8 and decodes to the replacement character. The twin's
        // name is that very character in UTF-8, so both names look the same once decoded.
        const QByteArray invalid = "old\xff.zip", twin = "old\xef\xbf\xbd.zip";
        for (const QByteArray& folder : {downloads, trash}) {
            for (const QByteArray& name : {invalid, twin}) {
                const QByteArray path = folder + '/' + name;
                // A failed creat() returns -1 and close() then fails too, so one comparison covers
                // both calls.
                QCOMPARE(::close(::creat(path.constData(), 0644)), 0);
            }
        }
        // Aged by its bytes: its decoded name would name the twin.
        const qint64 old = f_->clock->now().toSecsSinceEpoch() - 40 * 86400;
        const struct timespec times[2] = {{old, 0}, {old, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QByteArray(downloads + '/' + invalid).constData(), times, 0), 0);
        Counters c;
        // The twin was not aged and counts as recent. Acting on decoded names would hit the twin
        // instead and leave the old file behind.
        QVERIFY(manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        QVERIFY(manager().emptyTrashBytesRemoved(&c.bytes, &c.items));
        // One from Downloads and both from the Trash.
        QCOMPARE(c.items, quint64(3));
        struct stat info {};
        // Asked with raw bytes, because a QString could not tell the two names apart.
        QVERIFY(::lstat(QByteArray(downloads + '/' + invalid).constData(), &info) != 0);
        QCOMPARE(::lstat(QByteArray(downloads + '/' + twin).constData(), &info), 0);
        QCOMPARE(
            QDir(QFile::decodeName(trash)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{});
    }

    // A link in the backups folder is no backup: it neither counts as the newest nor goes.
    void aLinkInTheBackupsFolderIsNoBackup() {
        const QString folder = home("Library/Application Support/MobileSync/Backup");
        for (int day = 1; day <= 3; ++day) {
            f_->oldFile(
                QStringLiteral("Library/Application Support/MobileSync/Backup/b%1/Manifest.db").arg(day), 0);
            f_->setAge(folder + QStringLiteral("/b%1").arg(day), day);
        }
        const QString elsewhere = qor::test::makeFolder(f_->home.beside("elsewhere"));
        QVERIFY(QFile::link(elsewhere, folder + "/b0"));
        // Makes the link the newest entry. If it counted as a backup, b0 and b1 would be the two
        // to keep, and b2 would go along with b3.
        f_->setAge(folder + "/b0", 0);
        Counters c;
        QVERIFY(manager().trimIOSBackupsKeeping(2, &c.bytes, &c.items));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
                 (QStringList{"b0", "b1", "b2"}));
        QCOMPARE(c.items, quint64(1));
        QVERIFY(QFileInfo(elsewhere).isDir());
    }

    // A screenshot on another file system than the archive is copied there and then removed.
    void aScreenshotMovesAcrossFileSystems() {
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        const QString desktop = qor::test::makeFolder(home("Desktop"));
        // Mounted before the screenshot is written, so the file lies on the temporary file system.
        // A plain rename to the archive cannot cross that border.
        QOR_MOUNT_OR_FAIL(qor::test::mountTmpfs(desktop));
        const auto unmount = qScopeGuard([&] { qor::test::unmount(desktop); });
        const QString name = QStringLiteral("Screenshot 2024-05-01 at 10.00.00.png");
        // Three days old, so the date check at the end can tell a preserved date from the time of
        // the copy.
        f_->oldFile("Desktop/" + name, 3, QByteArray(5000, 's'));
        // Read before the move, since the source is gone afterwards.
        const QDateTime date = QFileInfo(home("Desktop/" + name)).lastModified();
        Counters c;
        QVERIFY(manager().archiveScreenshotsBytesRemoved(&c.bytes, &c.items));
        QCOMPARE(c.items, quint64(1));
        QVERIFY(!exists("Desktop/" + name));
        const QString archived = home("Pictures/Screenshots Archive/" + name);
        QCOMPARE(qor::files::readFile(archived).value_or(QByteArray()), QByteArray(5000, 's'));
        QCOMPARE(QFileInfo(archived).lastModified(), date);
    }

    // A folder that cannot be removed whole (something lands in it while it is removed) is left
    // uncounted, and the rule goes on with the next candidate.
    void aRemovalThatFailsIsNotCounted() {
        f_->oldFile("Downloads/a-busy/file", 0);
        f_->setAge(home("Downloads/a-busy"), 40);
        f_->oldFile("Downloads/b-old.zip", 40, QByteArray(7, 'x'));
        const QByteArray busy = QFile::encodeName(home("Downloads/a-busy"));
        // The hook is called with folder paths while a removal is going on. The file it writes
        // leaves the folder not empty, so the folder itself cannot be removed.
        files::detail::setRemovalListingHookForTesting([busy](const QByteArray& folderPath) {
            // Accepts the path with or without a trailing slash, so the test does not depend on
            // how the removal spells it.
            if (folderPath == busy || folderPath == busy + '/') {
                qor::test::writeFile(QFile::decodeName(busy) + "/late arrival", "x");
            }
        });
        // The hook is global. It is cleared on every way out of the test, so later removals, such
        // as those in other tests, do not call it.
        const auto restore = qScopeGuard([] { files::detail::setRemovalListingHookForTesting({}); });
        Counters c;
        // True because b-old.zip went: one failed candidate neither stops the rule nor turns its
        // result to false.
        QVERIFY(manager().cleanDownloadsOlderThanDays(30, &c.bytes, &c.items));
        QVERIFY(exists("Downloads/a-busy/late arrival"));
        QVERIFY(!exists("Downloads/b-old.zip"));
        QCOMPARE(c.items, quint64(1));
        QCOMPARE(c.bytes, quint64(7));
    }
};

// Starts the tests in a mount namespace of their own, which the two mounting tests require, so
// their mounts do not appear in the rest of the system.
QOR_TEST_MAIN_IN_OWN_MOUNT_NAMESPACE(AutoCleanRuleActionsTest)
#include "AutoCleanRuleActions_test.moc"
