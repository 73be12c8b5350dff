/*
 * Checks what a clean-up scan reports for a home folder built on disk: which folders and files
 * become rows, how they are sized, ordered and named, and when the finished snapshot is delivered
 * or dropped. The tests write files into a fresh fixture home, often replace command-line tools by
 * recorded scripts, then scan through the shared engine and compare one category's rows. A
 * category has a short list for its card and, where set, a full list for review. The engine, the
 * permission checker and the user defaults outlive a test, so they are reset between tests. A few
 * tests call a scanner on state of its own instead.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/cleanup/CleanUpScanner.h"
#include "engine/core/Generation.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/MachineFacts.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/Trash.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QFile>

#include <semaphore>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_view_literals;
using qor::CleanUpScanner;
using qor::Environment;
using qor::test::FixtureHome;
using qor::test::installFakeTool;
using qor::test::writeFile;

namespace {

// A scanner on collaborators of its own, with a scan counter that has moved past 0 as the
// engine's has after its reset.
class OwnScanner {
public:
    OwnScanner() { generation_.cancel(); }
    // The scanner is built on this object's members, so callers keep the OwnScanner alive while
    // they use it: as a named local, or as a temporary within a single full expression.
    CleanUpScanner scanner() { return CleanUpScanner(folders_, machine_, generation_); }

private:
    // Members are constructed in the order they are declared, so the lock must stand before the
    // generation built on it, and the folder access before the machine facts that take it.
    std::recursive_mutex lock_;
    qor::LockedGeneration generation_{lock_};
    qor::FolderAccess folders_;
    qor::MachineFacts machine_{folders_};
};

// A file of the given length, written out up to 4 MiB and sparse beyond.
QString sizedFile(const QString& path, qint64 bytes) {
    // For 60 MiB this writes 4 MiB and the resize below extends the length to 62914560, so the
    // test stays quick while the file's length is real. A 5000-byte file is written whole and the
    // resize changes nothing.
    writeFile(path, QByteArray(std::min<qint64>(bytes, 4 * 1048576), 'x'));
    QFile file(path);
    // Opening with WriteOnly alone would truncate the file and lose the blocks just written, which
    // the tests of allocated size depend on.
    if (!file.open(QIODevice::ReadWrite) || !file.resize(bytes)) {
        qFatal("cannot size %s", qPrintable(path));
    }
    return path;
}

// A file named by its path's bytes (a name that is not UTF-8 too), in a folder made for it, of
// the given length, written out up to 4 MiB and sparse beyond.
QByteArray sizedFileAtBytes(const QByteArray& folder, const QByteArray& name, qint64 bytes) {
    ::mkdir(folder.constData(), 0755);
    // The mkdir above makes one level and its result is ignored: a folder that already exists is
    // fine, and a missing parent shows up as the failing open below.
    const QByteArray path = folder + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray start(std::min<qint64>(bytes, 4 * 1048576), 'x');
    // The conditions run from left to right and stop at the first failure, so nothing is written
    // to a bad descriptor. A short write counts as a failure too, since the file would then take
    // fewer blocks than the test expects.
    if (fd < 0 || ::write(fd, start.constData(), size_t(start.size())) != start.size() ||
        ::ftruncate(fd, bytes) != 0 || ::close(fd) != 0) {
        qFatal("cannot write %s", path.constData());
    }
    return path;
}

// The blocks the file at the path's bytes takes on disk.
quint64 allocatedBytesAt(const QByteArray& path) {
    struct stat info {};
    // st_blocks counts units of 512 bytes whatever the file system's own block size is, so 8
    // blocks are 4096 bytes. A link is measured itself, and a path that cannot be read gives 0.
    return ::lstat(path.constData(), &info) == 0 ? static_cast<quint64>(info.st_blocks) * 512 : 0;
}

// The blocks the files take on disk, as the folder rows measure a folder.
quint64 allocatedBytes(const QStringList& paths) {
    quint64 total = 0;
    for (const QString& path : paths) {
        struct stat info {};
        // A path that is missing adds nothing to the sum. Only the paths passed in are measured,
        // so the blocks of the folder around them are not part of the expected sizes.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
            total += static_cast<quint64>(info.st_blocks) * 512;
        }
    }
    return total;
}

QByteArray bytesOf(std::string_view text) {
    // The length is passed on because the test data holds NUL bytes; building the array from the
    // pointer alone would stop at the first one.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList filePathsOf(const QList<QORCleanUpItem>& items) {
    QStringList paths;
    for (const QORCleanUpItem& item : items) {
        paths << item.filePath;
    }
    return paths;
}

QStringList namesOf(const QList<QORCleanUpItem>& items) {
    QStringList names;
    for (const QORCleanUpItem& item : items) {
        names << item.name;
    }
    return names;
}

// Returns a copy, so callers can pass the temporary snapshot of scanNow() and keep the category
// after that snapshot is gone. An unknown type ends the whole run, so a renamed category cannot
// pass as an empty one.
QORCleanUpCategory categoryOf(const QORCleanUpSnapshot& snapshot, const QString& type) {
    for (const QORCleanUpCategory& category : snapshot.categories) {
        if (category.categoryType == type) {
            return category;
        }
    }
    qFatal("no category %s", qPrintable(type));
}

QORCleanUpSnapshot scanNow() {
    // This call scans on the calling thread and reports a cancelled scan as no value. Tests that
    // scan twice rely on the second call seeing files written after the first, so it must not
    // answer from the cache.
    std::optional<QORCleanUpSnapshot> snapshot = QORSystemInfo::shared().fetchCleanUpSnapshot();
    if (!snapshot) {
        qFatal("the scan was cancelled");
    }
    return *snapshot;
}

// A fake file search that prints the bytes of a file beside the fixture and exits with a status.
void installFakeFind(const FixtureHome& fixture, const QByteArray& output, int status) {
    // The output goes through a file and cat because it can hold NUL bytes, newlines and bytes
    // that are not UTF-8, which do not survive as text inside a shell script.
    const QString printed = writeFile(fixture.beside(QStringLiteral("find-output")), output);
    installFakeTool(QStringLiteral("/usr/bin/find"),
                    "cat '" + QFile::encodeName(printed) + "'; exit " + QByteArray::number(status));
}

// Every snapshot one fetch delivered.
struct Deliveries {
    QList<QORCleanUpSnapshot> snapshots;
    // Looks at the last delivery alone: a placeholder is partial, so the wait goes on until a
    // finished snapshot follows it. With no delivery yet the answer is false.
    bool hasComplete() const { return !snapshots.isEmpty() && !snapshots.last().isPartial; }
};

} // namespace

// Qt Test runs init and cleanup around each test and around each data row, so every row starts
// with a new home. A slot whose name ends in _data fills the table for the test of the same name.
class CleanUpScanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FixtureHome> fixture_;

    QString home(const QString& relative) const { return fixture_->inHome(relative); }

private slots:
    void init() {
        fixture_ = std::make_unique<FixtureHome>();
        QORSystemInfo::shared().resetForTesting();
    }
    void cleanup() {
        // Qt Test calls this also after a test that failed half-way, so restoring belongs here and
        // not at the end of a test. The fixture goes last, since the state reset before it may
        // still refer to its folders.
        QORSystemInfo::shared().resetForTesting();
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
        // A home folder granted through a stored bookmark would otherwise carry over, and the next
        // test would scan with access to a home that is gone.
        QORPermissionChecker::resetForTesting();
        qor::UserDefaults::resetForTesting();
        fixture_.reset();
    }

    void anEmptyHomeGivesFourEmptyCategories() {
        const QORCleanUpSnapshot snapshot = scanNow();
        QStringList types, names, descriptions;
        for (const QORCleanUpCategory& category : snapshot.categories) {
            types << category.categoryType;
            names << category.name;
            descriptions << category.categoryDescription;
            QVERIFY(category.items.isEmpty());
            QCOMPARE(category.totalBytes, quint64(0));
        }
        // Comparing whole lists checks the number and the order of the categories as well as their
        // texts.
        QCOMPARE(types, (QStringList{"systemJunk", "trashes", "largeFiles", "removable"}));
        QCOMPARE(names, (QStringList{"System Junks", "Trashes", "Large Files", "Removable Data"}));
        QCOMPARE(descriptions, (QStringList{"Caches · App Support · Logs · Saved App State · Snapshots",
                                            "Mac Trash + Failed downloads", "> 50 MB (customizable)",
                                            "iOS Backups · Screenshots · Installers · Downloads"}));
        // Removable data has no separate review list, which is why the other tests read its rows
        // from items; dereferencing allItems is for the other three categories.
        QVERIFY(!categoryOf(snapshot, "removable").allItems);
        QCOMPARE(snapshot.totalReclaimableBytes, quint64(0));
        // The estimate has a floor of 1 and does not add 1: a home with only 1 MiB of logs gives 2
        // in the estimate's own test, not 3.
        QCOMPARE(snapshot.filesAnalyzed, quint64(1));
        QVERIFY(snapshot.storageTotalBytes > 0);
        QVERIFY(!snapshot.isPartial);
    }

    void systemFolderNamesAreExcluded_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cache");
        QTest::addColumn<bool>("support");
        QTest::newRow("com.apple.Safari") << "com.apple.Safari" << true << true;
        QTest::newRow("Apple Fonts") << "Apple Fonts" << true << true;
        // The match is on the start of the name and needs no dot after it, so com.applesoft is
        // excluded as well; org.example.apple below, with the word at its end, is not.
        QTest::newRow("com.applesoft") << "com.applesoft" << true << true;
        QTest::newRow("empty") << "" << true << true;
        // From here the two rules part: CloudKit and iTunes are left out as cache folders only,
        // Dock and MobileSync as support folders only. A name moved between the lists changes
        // which folders are offered for removal.
        QTest::newRow("CloudKit") << "CloudKit" << true << false;
        QTest::newRow("iTunes") << "iTunes" << true << false;
        QTest::newRow("Dock") << "Dock" << false << true;
        QTest::newRow("MobileSync") << "MobileSync" << false << true;
        QTest::newRow("Com.Example") << "Com.Example" << false << false;
        QTest::newRow("org.example.apple") << "org.example.apple" << false << false;
    }
    void systemFolderNamesAreExcluded() {
        QFETCH(QString, name);
        QFETCH(bool, cache);
        QFETCH(bool, support);
        QCOMPARE(CleanUpScanner::isExcludedAppleCacheFolder(name), cache);
        QCOMPARE(CleanUpScanner::isExcludedAppleApplicationSupportFolder(name), support);
    }

    // Folders the system owns, hidden ones, plain files and empty folders give no rows; the card
    // shows the largest cache and support folders, the review list every row.
    void systemJunkRowsAndTheirCard() {
        const QString caches = home("Library/Caches");
        // The sizes settle the expected order: net.big takes the most blocks, while org.beta and
        // Com.Example take equally many and fall back to their names, so Com.Example comes first
        // though it was written later.
        sizedFile(caches + "/net.big/blob", 614400);
        sizedFile(caches + "/org.beta/a", 5000);
        sizedFile(caches + "/Com.Example/a", 5000);
        sizedFile(caches + "/com.apple.Safari/a", 5000);
        sizedFile(caches + "/CloudKit/a", 5000);
        sizedFile(caches + "/.hidden/a", 5000);
        sizedFile(caches + "/plain-file", 5000);
        qor::test::makeFolder(caches + "/empty");
        // iTunes is excluded among the caches but gives a row here, and Dock the other way round,
        // so this pair shows that the support folder is filtered by its own rule.
        sizedFile(home("Library/Application Support/iTunes/a"), 5000);
        sizedFile(home("Library/Application Support/Dock/a"), 5000);
        sizedFile(home("Library/Logs/app.log"), 1048576);

        const QORCleanUpCategory junk = categoryOf(scanNow(), "systemJunk");
        // Sizes are compared within a group only: the caches come first, then application support,
        // then the logs. Logs holds 1 MiB and still stands behind the smaller folders.
        QCOMPARE(namesOf(*junk.allItems),
                 (QStringList{"Caches. net.big", "Caches. Com.Example", "Caches. org.beta",
                              "Application Support. iTunes", "Logs"}));
        QCOMPARE(namesOf(junk.items),
                 (QStringList{"Caches. net.big", "Application Support. iTunes", "Logs"}));
        const QORCleanUpItem& first = junk.allItems->first();
        QCOMPARE(first.filePath, caches + "/net.big");
        QCOMPARE(first.displayPath, QString());
        QVERIFY(first.nameOnlyInList);
        // A folder row is measured by the blocks its files take, not by their lengths, and the
        // folder's own blocks are left out.
        QCOMPARE(first.bytes, allocatedBytes({caches + "/net.big/blob"}));
        const QORCleanUpItem& logs = junk.allItems->last();
        QCOMPARE(logs.displayPath, QStringLiteral("~/Library/Logs"));
        QVERIFY(!logs.nameOnlyInList);
        // The total covers the full review list, so it includes Com.Example and org.beta, which
        // the card does not show.
        QCOMPARE(junk.totalBytes, QORSystemInfo::totalBytesForItems(*junk.allItems));
    }

    // The program's own Application Support folder holds its activity history and report
    // metrics, which nothing could rebuild: never a row, though the scan reaches it by another
    // path than the program does (the granted home here, the process home through a link), nor
    // through a link beside it; another folder beside it still is a row.
    void theProgramsOwnFolderIsNeverARow() {
        const QString support = home("Library/Application Support");
        sizedFile(support + "/RirEdivazuze/activity-history.json", 5000);
        sizedFile(support + "/org.example.editor/state", 5000);
        // The link has an ordinary name, so a check of names would let it through; only what it
        // points to shows that it is the program's own folder.
        QVERIFY(QFile::link(support + "/RirEdivazuze", support + "/org.example.alias"));
        const QString link = fixture_->beside("home-link");
        QVERIFY(QFile::link(fixture_->home, link));
        Environment::setProcessHomeForTesting(link);
        // The bookmark holds the direct path of the home while the process home, set just above,
        // goes through the link. The scan starts from the first, the program finds its own folder
        // from the second.
        qor::UserDefaults::standard().setValue(QORHomeFolderBookmarkDataKey,
                                               qor::Bookmarks::create(fixture_->home));
        QVERIFY(QORPermissionChecker::restoreStoredHomeFolderAccess());
        // These two checks guard the setup: the same folder is reached once through home and once
        // through home-link, so comparing the path texts would not recognise it. If both read
        // alike, the test would prove nothing about links.
        QCOMPARE(QORPermissionChecker::accessibleUserHomeDirectoryPath(), fixture_->home);
        QCOMPARE(Environment::applicationSupportFolder(), link + "/Library/Application Support/RirEdivazuze");

        const QORCleanUpCategory junk = categoryOf(scanNow(), "systemJunk");
        QCOMPARE(namesOf(*junk.allItems), QStringList{"Application Support. org.example.editor"});
        QCOMPARE(namesOf(junk.items), QStringList{"Application Support. org.example.editor"});
    }

    // On a Linux home the caches are in ~/.cache: its folders are the caches rows, and the file
    // search leaves it out as it leaves out ~/Library, so no cache is counted twice.
    void linuxCachesFolderGivesTheCachesRows() {
        // With no folder set for testing and XDG_CACHE_HOME unset, the caches fall back to .cache
        // in the home, the default of the XDG base directory rules. Both must be cleared, or the
        // fallback is not reached.
        qor::Environment::setCachesFolderForTesting(std::nullopt);
        qunsetenv("XDG_CACHE_HOME");
        const QString caches = home(".cache");
        sizedFile(caches + "/org.example.editor/blob", 614400);
        sizedFile(caches + "/com.apple.helper/a", 5000);
        // This folder must give no row: the caches come from one root only, and here that is
        // .cache.
        sizedFile(home("Library/Caches/net.mac-only/a"), 5000);
        // The search finds nothing; the test needs the fake tool only for its record of the
        // arguments.
        installFakeFind(*fixture_, "", 0);

        const QORCleanUpCategory junk = categoryOf(scanNow(), "systemJunk");
        QCOMPARE(namesOf(*junk.allItems), QStringList{"Caches. org.example.editor"});
        QCOMPARE(junk.allItems->first().filePath, caches + "/org.example.editor");
        // For each pruned folder, find stops descending and the -o skips the rest of the
        // expression, so nothing in it is printed. The record joins a call's arguments by tabs,
        // and comparing with a list of one entry also checks that the search ran just once.
        const QString real = qor::Environment::realHomeDirectory();
        // clang-format off
        const QStringList arguments{real,
                                    "-path", real + "/.cache", "-prune", "-o",
                                    "-path", qor::files::userTrashFolder(), "-prune", "-o",
                                    "-path", real + "/Library", "-prune", "-o",
                                    "-type", "f", "-size", "+50M", "-print0"};
        // clang-format on
        QCOMPARE(qor::test::fakeToolCalls("/usr/bin/find"), QStringList{arguments.join(QLatin1Char('\t'))});
    }

    // One per 512 KiB of each folder row (at least one), the Trash's entries, failed downloads
    // and large files; removable data adds nothing.
    void filesAnalyzedFollowsTheEstimate() {
        sizedFile(home("Library/Logs/app.log"), 1048576);
        QCOMPARE(scanNow().filesAnalyzed, quint64(2));
        sizedFile(home("Library/Caches/org.small/a"), 100);
        sizedFile(home("Downloads/movie.mp4.download"), 10);
        sizedFile(home("Pictures/Screenshots/shot.png"), 2000000);
        sizedFile(files_trash("one"), 1);
        sizedFile(files_trash("two"), 1);
        // Traced: 1 MiB of logs gives 2, the 100-byte cache folder its minimum of 1, the failed
        // download 1 and the two Trash entries 2, which makes 6. The 2000000-byte screenshot would
        // add 3 if removable data counted.
        QCOMPARE(scanNow().filesAnalyzed, quint64(2 + 1 + 1 + 2));
    }

    void trashRowAndFailedDownloads() {
        // A Trash with nothing but hidden entries gives no row at all. This file stays there for
        // the second scan, where the row's size must still be that of old.txt alone.
        sizedFile(files_trash(".hidden-only"), 100);
        QCOMPARE(categoryOf(scanNow(), "trashes").allItems->size(), 0);

        sizedFile(files_trash("old.txt"), 100);
        sizedFile(home("Downloads/movie.mp4.download"), 300);
        // An empty file still counts as a failed download and gets a review row. The three files
        // below do not: the suffix is matched with its case, hidden files are skipped, and folders
        // inside Downloads are not searched.
        sizedFile(home("Downloads/small.zip.download"), 0);
        sizedFile(home("Downloads/movie.DOWNLOAD"), 300);
        sizedFile(home("Downloads/.hidden.download"), 300);
        sizedFile(home("Downloads/folder/inner.download"), 300);
        const QORCleanUpCategory trashes = categoryOf(scanNow(), "trashes");
        const QString trash = qor::files::userTrashFolder();
        // Hidden entries are neither counted nor sized.
        const quint64 trashBytes = allocatedBytes({trash + "/old.txt"});
        QCOMPARE(namesOf(trashes.items), (QStringList{"Mac Trash", "Failed downloads"}));
        QCOMPARE(namesOf(*trashes.allItems),
                 (QStringList{"Mac Trash", "movie.mp4.download", "small.zip.download"}));
        const QORCleanUpItem& trashRow = trashes.items[0];
        QCOMPARE(trashRow.filePath, trash);
        QCOMPARE(trashRow.displayPath, QStringLiteral("~/.local/share/Trash/files"));
        QCOMPARE(trashRow.bytes, trashBytes);
        QCOMPARE(trashRow.kind, QORCleanUpItem::Kind::TrashContents);
        const QORCleanUpItem& aggregate = trashes.items[1];
        QCOMPARE(aggregate.kind, QORCleanUpItem::Kind::FailedDownloadsPreview);
        QCOMPARE(trashes.allItems->at(1).kind, QORCleanUpItem::Kind::Plain);
        // The summary row points to a marker path that this test does not create. It stands for
        // the single downloads in the review list, so code that acts on rows has to go by the kind
        // and not by this path.
        QCOMPARE(aggregate.filePath, home("Downloads/.qor-failed-downloads-preview"));
        QCOMPARE(aggregate.displayPath, QStringLiteral("~/Downloads"));
        QVERIFY(aggregate.nameOnlyInList);
        // Failed downloads are summed by length, 300 + 0, while the Trash row above is measured in
        // blocks.
        QCOMPARE(aggregate.bytes, quint64(300));
        QCOMPARE(trashes.allItems->at(1).displayPath, QStringLiteral("~/Downloads/movie.mp4.download"));
        // The downloads count once in the total, though the card shows them as one summary and the
        // review list as two rows.
        QCOMPARE(trashes.totalBytes, trashBytes + 300);
    }

    // The search covers the user's home but its Library and prints each path ended by a NUL: a
    // name holding a newline and a path, or starting with a blank, names only itself.
    void largeFilesComeFromTheFileSearch() {
        const QString real = Environment::realHomeDirectory();
        QStringList paths;
        const QStringList names{"a.iso", " b.iso",    "c\n" + real + "/big/a.iso",
                                "d.iso", "Mac Trash", "Installer Packages"};
        for (const QString& name : names) {
            // The third name contains slashes, so it becomes nested folders that start with one
            // named "c" and a newline. Splitting the output at newlines would cut its path in two,
            // and the second half would read as the path of a.iso.
            paths << sizedFile(real + "/big/" + name, 60 * 1048576);
        }
        // The fake search prints this 1000-byte file as well, and it must give no row: the scanner
        // checks the size of what it is handed and does not rely on the search's filter alone.
        sizedFile(real + "/big/small.iso", 1000);
        QByteArray printed;
        for (const QString& path : paths + QStringList{real + "/big/small.iso"}) {
            printed += QFile::encodeName(path) + '\0';
        }
        // The last entry has no NUL behind it, as when output breaks off, and is dropped.
        installFakeFind(*fixture_, printed + "unfinished", 0);

        const QORCleanUpCategory large = categoryOf(scanNow(), "largeFiles");
        // The review list holds all six files and the card the first four, while the total below
        // is taken over all six.
        QCOMPARE(large.allItems->size(), 6);
        QCOMPARE(large.items.size(), 4);
        QCOMPARE(large.totalBytes, quint64(6) * 60 * 1048576);
        // Equal sizes go by name, and equal names keep the search's order.
        QCOMPARE(filePathsOf(*large.allItems),
                 (QStringList{paths[1], paths[5], paths[4], paths[0], paths[2], paths[3]}));
        QCOMPARE(large.allItems->at(3).displayPath, QStringLiteral("~/big/a.iso"));
        // A file named like a special row is still a plain row.
        for (const QORCleanUpItem& item : *large.allItems) {
            QCOMPARE(item.kind, QORCleanUpItem::Kind::Plain);
        }
        // clang-format off
        const QStringList arguments{real,
                                    "-path", qor::files::userTrashFolder(), "-prune", "-o",
                                    "-path", real + "/Library", "-prune", "-o",
                                    "-type", "f", "-size", "+50M", "-print0"};
        // clang-format on
        QCOMPARE(qor::test::fakeToolCalls("/usr/bin/find"), QStringList{arguments.join(QLatin1Char('\t'))});
    }

    // A large file in the Trash is counted once, by the Trash's row; the real search finds the
    // one outside it.
    void aLargeFileInTheTrashIsNotALargeFileRow() {
        const QString real = Environment::realHomeDirectory();
        // The Trash must lie inside the searched home, otherwise the search would miss b.iso
        // anyway and the test would not show that the Trash is left out.
        QVERIFY(qor::files::userTrashFolder().startsWith(real + "/"));
        const QString outside = sizedFile(real + "/big/a.iso", 60 * 1048576);
        sizedFile(qor::files::userTrashFolder() + "/b.iso", 60 * 1048576);
        installFakeTool("/usr/bin/find", "exec /usr/bin/find \"$@\"");

        const QORCleanUpSnapshot snapshot = scanNow();
        QCOMPARE(filePathsOf(*categoryOf(snapshot, "largeFiles").allItems), QStringList{outside});
        QCOMPARE(namesOf(categoryOf(snapshot, "trashes").items), QStringList{"Mac Trash"});
    }

    void aFailedSearchOrABadPathGivesNoLargeFile_data() {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("found");
        // The sv suffix keeps the NUL at the end, which ends the path. The @ stands for the home,
        // which does not exist yet when the table is filled, since Qt Test calls the _data slot
        // before init.
        QTest::newRow("exit 0") << bytesOf("@/x.iso\0"sv) << 0 << 1;
        // The printed path is good, but a failing exit status throws away the whole output.
        QTest::newRow("exit 1") << bytesOf("@/x.iso\0"sv) << 1 << 0;
        QTest::newRow("a name of no file") << bytesOf("@/\xff.iso\0@/x.iso\0"sv) << 0 << 1;
        // Two empty entries and a name of no file are skipped, and the path of the existing x.iso
        // is dropped because no NUL follows it.
        QTest::newRow("garbage") << bytesOf("\0\0no such file\0@/x.iso"sv) << 0 << 0;
    }
    void aFailedSearchOrABadPathGivesNoLargeFile() {
        QFETCH(QByteArray, printed);
        QFETCH(int, status);
        QFETCH(int, found);
        const QString real = Environment::realHomeDirectory();
        sizedFile(real + "/x.iso", 60 * 1048576);
        printed.replace("@", QFile::encodeName(real));
        installFakeFind(*fixture_, printed, status);
        QCOMPARE(categoryOf(scanNow(), "largeFiles").allItems->size(), found);
    }

    // A name that is not UTF-8 is a row like any other: a caches folder and a large file named
    // by the bytes FF FE are listed, sized and carry those bytes, and their twins, named by the
    // replacement characters their texts show, are rows of their own.
    void namesThatAreNotUtf8AreRows() {
        const QByteArray raw("\xff\xfe");
        // Decoding turns each of the two bytes into the replacement character U+FFFD, and encoding
        // that gives EF BF BD twice. The round trip loses the original bytes, so a path kept only
        // as text would lead to the twin.
        const QByteArray twin = QFile::encodeName(QFile::decodeName(raw));
        QCOMPARE(twin, QByteArray("\xef\xbf\xbd\xef\xbf\xbd"));
        const QByteArray caches = QFile::encodeName(home("Library/Caches"));
        // The caches folder has to exist first, as sizedFileAtBytes makes only the last folder of
        // a path.
        qor::test::makeFolder(home("Library/Caches"));
        const QByteArray rawBlob = sizedFileAtBytes(caches + '/' + raw, "blob", 614400);
        const QByteArray twinBlob = sizedFileAtBytes(caches + '/' + twin, "blob", 5000);
        const QByteArray big = QFile::encodeName(Environment::realHomeDirectory() + "/big");
        // The sizes differ, 70 against 60 MiB here and 614400 against 5000 bytes above, so the
        // rows have a fixed order without relying on names that read alike.
        const QByteArray rawFile = sizedFileAtBytes(big, raw, 70 * 1048576);
        const QByteArray twinFile = sizedFileAtBytes(big, twin, 60 * 1048576);
        installFakeTool("/usr/bin/find", "exec /usr/bin/find \"$@\"");

        const QORCleanUpSnapshot snapshot = scanNow();
        const QList<QORCleanUpItem> junk = *categoryOf(snapshot, "systemJunk").allItems;
        QCOMPARE(junk.size(), 2);
        QCOMPARE(junk[0].rawPath, QByteArray(caches + '/' + raw));
        QCOMPARE(junk[0].bytes, allocatedBytesAt(rawBlob));
        // The raw path is what tells the two rows apart; their sizes are then checked against the
        // file behind each one, so a row that measured its twin would fail.
        QCOMPARE(junk[1].rawPath, QByteArray(caches + '/' + twin));
        QCOMPARE(junk[1].bytes, allocatedBytesAt(twinBlob));
        QCOMPARE(junk[0].name, QStringLiteral("Caches. \uFFFD\uFFFD"));
        QCOMPARE(junk[0].filePath, junk[1].filePath); // the texts read alike
        const QList<QORCleanUpItem> large = *categoryOf(snapshot, "largeFiles").allItems;
        QCOMPARE(large.size(), 2);
        QCOMPARE(large[0].rawPath, rawFile);
        QCOMPARE(large[0].bytes, quint64(70 * 1048576));
        QCOMPARE(large[0].displayPath, QStringLiteral("~/big/\uFFFD\uFFFD"));
        QCOMPARE(large[1].rawPath, twinFile);
        QCOMPARE(large[1].bytes, quint64(60 * 1048576));
        // Each row's identity is the item at its bytes.
        struct stat info {};
        QCOMPARE(::lstat(rawFile.constData(), &info), 0);
        QCOMPARE(large[0].inode, quint64(info.st_ino));
    }

    void theSizeArgumentIsWholeMegabytes_data() {
        QTest::addColumn<quint64>("threshold");
        QTest::addColumn<QString>("argument");
        // The threshold is divided by 1048576 and rounded down, but not below 1: 2097151 gives 1,
        // 1000 gives 0 and is raised to 1, and 3670016 gives 3. Rounding down makes the search
        // find too much rather than too little.
        QTest::newRow("below 2 MiB") << quint64(2097151) << "+1M";
        QTest::newRow("below 1 MiB") << quint64(1000) << "+1M";
        QTest::newRow("3.5 MiB") << quint64(3670016) << "+3M";
    }
    void theSizeArgumentIsWholeMegabytes() {
        QFETCH(quint64, threshold);
        QFETCH(QString, argument);
        installFakeFind(*fixture_, QByteArray(), 0);
        // The paths returned are dropped; the test looks only at the recorded call. The temporary
        // OwnScanner lives to the end of this statement, long enough for the scanner made from it.
        OwnScanner().scanner().largeFilePathsOverBytes(threshold, 0);
        const QStringList arguments =
            qor::test::fakeToolCalls("/usr/bin/find").first().split(QLatin1Char('\t'));
        // The size stands just before the closing -print0, hence the second position from the end.
        QCOMPARE(arguments.at(arguments.size() - 2), argument);
    }

    // Every line the snapshot tool lists stands for 2 GiB; without the tool no shell starts.
    void localSnapshotsFromTheCountingPipeline_data() {
        QTest::addColumn<QByteArray>("counted");
        QTest::addColumn<quint64>("bytes");
        // Three lines of 2147483648 bytes each make 6442450944, and the blanks before the number
        // are ignored. Output that is no number counts as none.
        QTest::newRow("three") << QByteArray("  3\n") << quint64(6442450944);
        QTest::newRow("none") << QByteArray("0\n") << quint64(0);
        QTest::newRow("empty") << QByteArray() << quint64(0);
        QTest::newRow("garbage") << QByteArray("x3\n") << quint64(0);
    }
    void localSnapshotsFromTheCountingPipeline() {
        QFETCH(QByteArray, counted);
        QFETCH(quint64, bytes);
        const QString out = writeFile(fixture_->beside("counted"), counted);
        // The real shell runs behind the recorder, so the pipeline is really executed and each
        // start of a shell is counted.
        installFakeTool("/bin/sh", "exec /bin/sh \"$@\"");
        installFakeTool("/usr/bin/tmutil", "echo listed; echo noise >&2");
        // The fake wc first reads its input to the end, so tmutil does not write into a closed
        // pipe, and then prints the count from the table instead of a real one.
        installFakeTool("/usr/bin/wc", "cat >/dev/null; cat '" + QFile::encodeName(out) + "'");
        OwnScanner parts;
        CleanUpScanner scanner = parts.scanner();
        QCOMPARE(scanner.localSnapshotBytes(), bytes);
        // These two checks must come before the scan below, which runs the pipeline again and
        // would add a second call to each record.
        QCOMPARE(qor::test::fakeToolCalls("/usr/bin/tmutil"), QStringList{"listlocalsnapshots\t/"});
        QCOMPARE(qor::test::fakeToolCalls("/usr/bin/wc"), QStringList{"-l"});
        if (bytes > 0) {
            const QORCleanUpItem row = categoryOf(scanNow(), "systemJunk").items.last();
            QCOMPARE(row.name, QStringLiteral("Time Machine Snapshots"));
            QCOMPARE(row.filePath, QStringLiteral("/"));
            QCOMPARE(row.displayPath, QStringLiteral("/"));
        }

        // With the tool gone the scanner has to answer 0 by itself. The shell count below stays at
        // one for the direct call, plus one for the full scan in the row with bytes, so this last
        // call started none.
        QFile::remove(qor::test::session().tools + "/usr/bin/tmutil");
        QCOMPARE(scanner.localSnapshotBytes(), quint64(0));
        QCOMPARE(qor::test::fakeToolCalls("/bin/sh").size(), bytes > 0 ? 2 : 1);
    }

    // A backup is named after its device and the date of its reference list; a list that is
    // missing, broken, not a dictionary or a FIFO counts as missing and never blocks the scan.
    void deviceBackups() {
        const QString root = home("Library/Application Support/MobileSync/Backup");
        const QString info = qor::test::writePlist(
            root + "/phone/Info.plist", QVariantMap{{"Device Name", "Work Phone"}}, qor::PlistFormat::Binary);
        QFile touched(info);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // The label expected below, 2024-03-02 09:05, comes from this modification time and not
        // from anything inside the list.
        QVERIFY(touched.setFileTime(QDateTime(QDate(2024, 3, 2), QTime(9, 5), Qt::UTC),
                                    QFileDevice::FileModificationTime));
        touched.close();
        // A readable dictionary without a device name still gives a row, called "Unknown" and
        // without a date. A manifest alone without a name, as in the next line, gives no row.
        qor::test::writePlist(root + "/nameless/Info.plist", QVariantMap{{"Product", "x"}});
        qor::test::writePlist(root + "/manifest-only/Manifest.plist", QVariantMap{{"Other", 1}});
        qor::test::writePlist(root + "/from-manifest/Manifest.plist",
                              QVariantMap{{"Lockdown", QVariantMap{{"DeviceName", "Tablet"}}}});
        // Opening a FIFO for reading normally blocks until something writes to it, so the scan has
        // to see that this is no regular file. It then falls back to the manifest for both the
        // name and the date.
        QVERIFY(::mkfifo(QFile::encodeName(root + "/from-manifest/Info.plist").constData(), 0600) == 0);
        writeFile(root + "/broken/Info.plist", "<?xml garbage");
        // A valid list whose top level is an array is treated like the broken one above: with no
        // manifest beside it, the backup gives no row.
        qor::test::writePlist(root + "/array/Info.plist", QVariantList{1, 2});
        sizedFile(root + "/.hidden/Info.plist", 100);

        QMap<QString, QString> named;
        for (const QORCleanUpItem& item : categoryOf(scanNow(), "removable").items) {
            // The rows are keyed by the folder name they display, so the comparison does not
            // depend on the order in which the folders are read.
            named.insert(item.displayPath, item.name);
            QCOMPARE(item.filePath, root + "/" + item.displayPath);
            QVERIFY(item.nameOnlyInList);
        }
        // This manifest was written just now, so its date cannot be a constant and is taken from
        // the scanner's own function. The later check that it is not empty keeps two missing dates
        // from passing as equal.
        const QString tabletDate =
            CleanUpScanner::backupDateLabelForPlistAtPath(root + "/from-manifest/Manifest.plist");
        QCOMPARE(named, (QMap<QString, QString>{{"phone", "Work Phone (2024-03-02 09:05)"},
                                                {"nameless", "Unknown"},
                                                {"from-manifest", "Tablet (" + tabletDate + ")"}}));
        QVERIFY(!tabletDate.isEmpty());
    }

    // Screenshots and the Downloads folder are rows of their own; installer packages count
    // their own sizes only.
    void removableFolderRowsAndInstallers() {
        sizedFile(home("Pictures/Screenshots/shot.png"), 5000);
        sizedFile(home("Downloads/tool.pkg"), 3 * 1048576);
        sizedFile(home("Downloads/image.dmg"), 4 * 1048576);
        // The capital suffix is not matched: only the 3 and 4 MiB files count, which gives the 7
        // MiB below instead of 8.
        sizedFile(home("Downloads/IMAGE.DMG"), 1048576);
        sizedFile(home("Downloads/notes.txt"), 100);
        const QORCleanUpCategory removable = categoryOf(scanNow(), "removable");
        QCOMPARE(namesOf(removable.items),
                 (QStringList{"Screenshots", "Downloads folder", "Installer Packages"}));
        QCOMPARE(removable.items[0].displayPath, QStringLiteral("~/Pictures/Screenshots"));
        QCOMPARE(removable.items[1].filePath, home("Downloads"));
        const QORCleanUpItem& installers = removable.items[2];
        QCOMPARE(installers.bytes, quint64(7 * 1048576));
        // The installer row has the same path as the Downloads folder row, so only its kind says
        // that it stands for the packages and not for the whole folder.
        QCOMPARE(installers.filePath, home("Downloads"));
        QCOMPARE(installers.displayPath, QStringLiteral("~/Downloads"));
        QCOMPARE(installers.kind, QORCleanUpItem::Kind::InstallerPackages);
        QCOMPARE(removable.items[0].kind, QORCleanUpItem::Kind::Plain);
        QCOMPARE(removable.items[1].kind, QORCleanUpItem::Kind::Plain);
        // With no separate review list set, the review shows the same three rows as the card.
        QCOMPARE(removable.reviewItems().size(), 3);
        QCOMPARE(CleanUpScanner::mdQueryTotalSize("kMDItemFSName == '*.iso'", home("Downloads"), 100),
                 quint64(0));
    }

    void placeholderThenCompleteThenTheCache() {
        sizedFile(home("Library/Logs/app.log"), 4096);
        // The callback shares ownership of the list, so a delivery that arrives after a failed
        // check has ended the test still has somewhere to write.
        auto first = std::make_shared<Deliveries>();
        QORSystemInfo::shared().fetchCleanUpSnapshotAsync(
            [first](const QORCleanUpSnapshot& s) { first->snapshots << s; });
        QVERIFY(qor::test::waitUntil([&] { return first->hasComplete(); }, "the complete snapshot"));
        // Exactly two deliveries are expected, the placeholder and then the result; the zeros
        // checked below belong to a snapshot that has measured nothing yet.
        QCOMPARE(first->snapshots.size(), 2);
        const QORCleanUpSnapshot& placeholder = first->snapshots[0];
        QVERIFY(placeholder.isPartial);
        QCOMPARE(placeholder.filesAnalyzed, quint64(0));
        QCOMPARE(placeholder.storageTotalBytes, quint64(0));
        for (const QORCleanUpCategory& category : placeholder.categories) {
            QCOMPARE(category.categoryDescription, QStringLiteral("Scanning…"));
            QCOMPARE(namesOf(category.items), QStringList{"Scanning in background…"});
            QVERIFY(!category.allItems);
        }
        QVERIFY(QORSystemInfo::shared().cachedCleanUpSnapshotIfComplete());

        // The cache answers at once, without a placeholder.
        auto second = std::make_shared<Deliveries>();
        QORSystemInfo::shared().fetchCleanUpSnapshotAsync(
            [second](const QORCleanUpSnapshot& s) { second->snapshots << s; });
        // One pass over the main queue is enough for a cached answer, so the test does not wait
        // for a scan here.
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(second->snapshots.size(), 1);
        // The equal scan date shows that this is the stored snapshot and not the result of a
        // second scan.
        QCOMPARE(second->snapshots[0].scanDate, first->snapshots[1].scanDate);

        QORSystemInfo::shared().invalidateCleanUpCache();
        QVERIFY(!QORSystemInfo::shared().cachedCleanUpSnapshotIfComplete());
        auto third = std::make_shared<Deliveries>();
        QORSystemInfo::shared().fetchCleanUpSnapshotAsync(
            [third](const QORCleanUpSnapshot& s) { third->snapshots << s; });
        QVERIFY(qor::test::waitUntil([&] { return third->hasComplete(); }, "a new complete snapshot"));
        // After the cache is cleared the fetch starts over with a placeholder, as on the first
        // call.
        QCOMPARE(third->snapshots.size(), 2);
    }

    // A cancel right after the fetch leaves the placeholder as the last delivery, and the
    // cancelled job caches nothing.
    void cancellingRightAfterTheFetchDeliversOnlyThePlaceholder() {
        auto deliveries = std::make_shared<Deliveries>();
        // The callback carries a token of this watch, which is released once the callback is
        // destroyed. Waiting for that shows that no further delivery can come, which a fixed delay
        // could not.
        qor::test::CallbackWatch watch;
        // The queue is held until the cancel, so the job cannot finish before it.
        auto release = std::make_shared<std::binary_semaphore>(0);
        QORSystemInfo::shared().cleanUpQueue()->async([release] { release->acquire(); });
        QORSystemInfo::shared().fetchCleanUpSnapshotAsync(
            [deliveries, token = watch.takeToken()](const QORCleanUpSnapshot& s) {
                deliveries->snapshots << s;
            });
        // The cancel must come before the semaphore is released. The other way round, the job
        // could finish first and deliver and cache a complete snapshot.
        QORSystemInfo::shared().cancelCleanUpScan();
        release->release();
        QVERIFY(watch.waitUntilReleased("the cancelled scan"));
        QCOMPARE(deliveries->snapshots.size(), 1);
        QVERIFY(deliveries->snapshots[0].isPartial);
        QVERIFY(!QORSystemInfo::shared().cachedCleanUpSnapshotIfComplete());
    }

    void aStaleGenerationStopsTheScan() {
        // This folder would give a row in a current scan, so the empty list below is due to the
        // stale generation and not to an empty home.
        sizedFile(home("Library/Caches/org.one/a"), 100);
        // Every reset moves the counter on, so no job's generation is 0 any more.
        const quint64 stale = 0;
        OwnScanner parts;
        CleanUpScanner scanner = parts.scanner();
        // A stale scan returns no snapshot at all, so it cannot be mistaken for a finished scan
        // that found nothing; the single step below returns an empty list.
        QVERIFY(!scanner.fetchCleanUpSnapshotWithGeneration(stale));
        QVERIFY(scanner.thirdPartyCacheItemsUnderCachesRoot(home("Library/Caches"), stale).isEmpty());
    }

private:
    // The Trash folder is asked for on each call because every test has a home of its own.
    QString files_trash(const QString& name) const { return qor::files::userTrashFolder() + "/" + name; }
};

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file, and its meta-object code needs to see the full class definition.
QOR_TEST_MAIN(CleanUpScanTest)
#include "CleanUpScan_test.moc"
