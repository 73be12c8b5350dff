#include "engine/cleanup/CleanUpRemoval.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/Trash.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostileTrees.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qor::test::FixtureHome;
using qor::test::writeFile;

namespace {

struct Outcome {
    bool done = false;
    quint64 count = 0, bytes = 0;
    std::optional<QORError> error;
};

// Removes the rows and waits for the completion on the main queue.
Outcome removeRows(const QList<QORCleanUpItem>& items, int timeoutMs = 10000) {
    auto outcome = std::make_shared<Outcome>();
    QORSystemInfo::shared().removeCleanUpItems(
        items, [outcome](quint64 count, quint64 bytes, const std::optional<QORError>& error) {
            *outcome = Outcome{true, count, bytes, error};
        });
    qor::test::waitUntil([outcome] { return outcome->done; }, QStringLiteral("the removal's completion"),
                         timeoutMs);
    return *outcome;
}

using Kind = QORCleanUpItem::Kind;

QORCleanUpItem rowFor(const QString& name, const QString& path, Kind kind = Kind::Plain) {
    return QORCleanUpItem{name, QString(), path, 1, false, kind};
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

quint64 allocatedBytes(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0
               ? static_cast<quint64>(info.st_blocks) * 512
               : 0;
}

bool exists(const QString& path) {
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// The status of the item at a path's bytes (a name that is not UTF-8 too), a link not followed.
std::optional<struct stat> statusAt(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 ? std::optional(info) : std::nullopt;
}

// A file at a path's bytes of the given length: its first bytes written, the rest sparse.
QByteArray fileAtBytes(const QByteArray& path, qint64 bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const QByteArray start(std::min<qint64>(bytes, 4096), 'x');
    if (fd < 0 || ::write(fd, start.constData(), size_t(start.size())) != start.size() ||
        ::ftruncate(fd, bytes) != 0 || ::close(fd) != 0) {
        qFatal("cannot write %s", path.constData());
    }
    return path;
}

// A plain row of the item at a path's bytes, as the scan makes it: the text shows the bytes,
// the raw path and the identity name the item.
QORCleanUpItem rowAtBytes(const QString& name, const QByteArray& path) {
    QORCleanUpItem row{name, QString(), QFile::decodeName(path), 1, true};
    row.rawPath = path;
    if (const auto info = statusAt(path)) {
        row.device = info->st_dev;
        row.inode = info->st_ino;
    }
    return row;
}

} // namespace

Q_DECLARE_METATYPE(QORCleanUpItem::Kind)

class CleanUpRemovalTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FixtureHome> fixture_;
    QString trash_;

    QString home(const QString& relative) const { return fixture_->inHome(relative); }
    QString inTrash(const QString& name) const { return trash_ + QLatin1Char('/') + name; }
    QString infoRecordOf(const QString& name) const {
        return QFileInfo(trash_).path() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
    }

private slots:
    void init() {
        fixture_ = std::make_unique<FixtureHome>();
        trash_ = qor::files::userTrashFolder();
    }
    void cleanup() {
        qor::test::restoreSessionEnvironment();
        fixture_.reset();
    }

    // Rows given as name and path in the home ("" for none), and the kind of the rows.
    void nothingToRemove_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("no rows") << QStringList{} << Kind::Plain;
        QTest::newRow("failed downloads marker")
            << QStringList{"Failed downloads", "Downloads/.qor-failed-downloads-preview"}
            << Kind::FailedDownloadsPreview;
        QTest::newRow("failed downloads aggregate of any path")
            << QStringList{"Failed downloads", "Downloads"} << Kind::FailedDownloadsPreview;
        QTest::newRow("placeholder row") << QStringList{"Scanning in background…", ""} << Kind::Plain;
    }
    void nothingToRemove() {
        QFETCH(QStringList, rows);
        QFETCH(Kind, kind);
        QList<QORCleanUpItem> items;
        for (qsizetype i = 0; i + 1 < rows.size(); i += 2) {
            items << rowFor(rows[i], rows[i + 1].isEmpty() ? QString() : home(rows[i + 1]), kind);
        }
        writeFile(home("Downloads/keep.txt"), "keep");
        const Outcome outcome = removeRows(items);
        QCOMPARE(outcome.count, quint64(0));
        QCOMPARE(outcome.bytes, quint64(0));
        QVERIFY(!outcome.error);
        QVERIFY(exists(home("Downloads/keep.txt")));
        QVERIFY(!exists(trash_));
    }

    // The Trash row deletes every entry but ".DS_Store" for good, with its info record; a link
    // in the Trash goes as the link and what it points to stays. A row is the Trash by its kind,
    // whatever its name and path.
    void theTrashRowEmptiesTheTrash_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byPath");
        QTest::newRow("the scan's row") << "Mac Trash" << true;
        QTest::newRow("another name and path") << "Trash" << false;
    }
    void theTrashRowEmptiesTheTrash() {
        QFETCH(QString, name);
        QFETCH(bool, byPath);
        writeFile(inTrash("a.txt"), QByteArray(10, 'a'));
        writeFile(inTrash("b/one"), QByteArray(5, 'b'));
        writeFile(inTrash("b/two"), QByteArray(5, 'b'));
        writeFile(inTrash(".DS_Store"), "store");
        writeFile(infoRecordOf("a.txt"), "[Trash Info]\nPath=/x/a.txt\n");
        const QString outside = writeFile(fixture_->beside("outside/precious.txt"), "precious");
        QVERIFY(QFile::link(QFileInfo(outside).path(), inTrash("link-to-outside")));
        const quint64 folderBytes = allocatedBytes(inTrash("b/one")) + allocatedBytes(inTrash("b/two"));
        const QString path = byPath ? trash_ + QStringLiteral("/") : QStringLiteral("/anything");

        const Outcome outcome = removeRows({rowFor(name, path, Kind::TrashContents)});
        QCOMPARE(outcome.count, quint64(3));
        // A file by its length, a folder by the blocks its files take, a link by its own length.
        QCOMPARE(outcome.bytes, 10 + folderBytes + quint64(QFileInfo(outside).path().toUtf8().size()));
        QVERIFY(!outcome.error);
        QCOMPARE(entriesOf(trash_), QStringList{".DS_Store"});
        QVERIFY(!exists(infoRecordOf("a.txt")));
        QVERIFY(exists(outside));
    }

    // Every other row moves to the Trash as one item under a free name; a row whose item is
    // gone moves nothing and reports why, and the other rows still go.
    void otherRowsMoveToTheTrash() {
        writeFile(inTrash("Downloads"), "an older item of that name");
        writeFile(home("Downloads/movie.mp4"), QByteArray(300, 'm'));
        const QString downloads = home("Downloads");

        const Outcome outcome =
            removeRows({rowFor("gone.iso", home("gone.iso")), rowFor("Downloads folder", downloads)});
        QCOMPARE(outcome.count, quint64(1));
        QCOMPARE(outcome.bytes, allocatedBytes(inTrash("Downloads 2/movie.mp4")));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QStringLiteral("NSCocoaErrorDomain"));
        QVERIFY(!exists(downloads));
        QCOMPARE(entriesOf(trash_), (QStringList{"Downloads", "Downloads 2"}));
        QCOMPARE(QFile(inTrash("Downloads")).size(), qint64(26));
        QVERIFY(exists(inTrash("Downloads 2/movie.mp4")));
    }

    // "Select all": the Trash row comes last in the shortest-path-first order, and twice here.
    // It is emptied once, before any other row moves, so the rows moved to the Trash stay
    // there and every item counts once.
    void theTrashIsEmptiedBeforeAnyRowMoves() {
        writeFile(inTrash("old-1.txt"), QByteArray(10, 'o'));
        writeFile(inTrash("old-2.txt"), QByteArray(10, 'o'));
        writeFile(home("Library/Logs/app.log"), QByteArray(30, 'l'));
        writeFile(home("Downloads/movie.mp4"), QByteArray(40, 'm'));
        const QORCleanUpItem trashRow = rowFor("Mac Trash", trash_, Kind::TrashContents);
        const Outcome outcome = removeRows({trashRow, rowFor("Logs", home("Library/Logs")),
                                            rowFor("movie.mp4", home("Downloads/movie.mp4")), trashRow});
        QCOMPARE(outcome.count, quint64(4));
        QCOMPARE(outcome.bytes, 20 + allocatedBytes(inTrash("Logs/app.log")) + 40);
        QVERIFY(!outcome.error);
        QCOMPARE(entriesOf(trash_), (QStringList{"Logs", "movie.mp4"}));
        QVERIFY(exists(infoRecordOf("Logs")) && exists(infoRecordOf("movie.mp4")));
    }

    // A plain row is the one item it names, whatever that is called: a large file named like the
    // Trash row or the installer row moves alone, and the Trash and the packages stay. A plain
    // row of the Trash folder itself is refused, and nothing in it is deleted.
    void plainRowsAreNeverSpecialByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("moves");
        QTest::newRow("a file named Mac Trash") << "Mac Trash"
                                                << "Movies/Mac Trash" << true;
        QTest::newRow("a file named Installer Packages") << "Installer Packages"
                                                         << "Movies/Installer Packages" << true;
        QTest::newRow("the Trash folder as a plain row") << "Mac Trash"
                                                         << ".local/share/Trash/files" << false;
    }
    void plainRowsAreNeverSpecialByName() {
        QFETCH(QString, name);
        QFETCH(QString, relativePath);
        QFETCH(bool, moves);
        writeFile(inTrash("trashed.txt"), "trashed");
        writeFile(home("Downloads/tool.pkg"), "package");
        writeFile(home("Movies/Mac Trash"), QByteArray(100, 'm'));
        writeFile(home("Movies/Installer Packages"), QByteArray(100, 'i'));
        const QString path = home(relativePath);
        QCOMPARE(path == trash_, !moves);

        const Outcome outcome = removeRows({rowFor(name, path)});
        QCOMPARE(outcome.count, quint64(moves ? 1 : 0));
        QCOMPARE(outcome.error.has_value(), !moves);
        QCOMPARE(exists(path), !moves);
        QVERIFY(exists(inTrash("trashed.txt")));
        QVERIFY(exists(home("Downloads/tool.pkg")));
        if (moves) {
            QCOMPARE(entriesOf(trash_), (QStringList{name, "trashed.txt"}));
        }
    }

    // A cache row holding a mount point moves to the Trash whole; emptying the Trash then stays
    // on the Trash's file system: the mounted folder keeps all its files, and the trashed
    // folder, which cannot go whole, is not counted.
    void emptyingTheTrashLeavesAMountedFolderAlone() {
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        const QString mounted = qor::test::makeFolder(fixture_->beside("mounted"));
        for (int i = 0; i < 21; ++i) {
            writeFile(mounted + QStringLiteral("/file%1").arg(i), "mounted");
        }
        writeFile(home("Library/Caches/app/cache.db"), "cache");
        const QString mountPoint = qor::test::makeFolder(home("Library/Caches/app/mnt"));
        QOR_MOUNT_OR_FAIL(qor::test::bindMount(mounted, mountPoint));
        const auto unmount = qScopeGuard([&] {
            qor::test::unmount(mountPoint);
            qor::test::unmount(inTrash("app/mnt"));
        });
        QCOMPARE(removeRows({rowFor("Caches. app", home("Library/Caches/app"))}).count, quint64(1));
        QVERIFY(exists(inTrash("app/mnt/file0")));

        const Outcome outcome = removeRows({rowFor("Mac Trash", trash_, Kind::TrashContents)});
        QCOMPARE(outcome.count, quint64(0));
        QCOMPARE(QDir(mounted).entryList(QDir::Files).size(), 21);
        QVERIFY(!exists(inTrash("app/cache.db")));
    }

    // The Trash is emptied whatever it holds: an entry 20 000 folders deep, names that are not
    // UTF-8 beside their decoded twins (each removed by its own bytes, each counted once), and
    // all of it through a linked Trash folder.
    void theTrashIsEmptiedWhateverItHolds() {
        const QString realTrash = qor::test::makeFolder(fixture_->beside("real-trash"));
        qor::test::makeFolder(QFileInfo(trash_).path());
        QVERIFY(QFile::link(realTrash, trash_));
        qor::test::makeFolderChain(realTrash + "/deep", 20000);
        const QByteArray folder = QFile::encodeName(realTrash);
        for (const QByteArray& name : {QByteArray("a\xff"), QByteArray("a\xef\xbf\xbd")}) {
            const QByteArray path = folder + '/' + name;
            QCOMPARE(::close(::creat(path.constData(), 0644)), 0);
        }
        // A deep tree takes its time on a disk: each of its folders is a removal of its own.
        const Outcome outcome = removeRows({rowFor("Mac Trash", trash_, Kind::TrashContents)}, 240000);
        QCOMPARE(outcome.count, quint64(3));
        QCOMPARE(entriesOf(realTrash), QStringList{});
        QVERIFY(QFileInfo(trash_).isSymLink());
    }

    // A row named by bytes that are not UTF-8 is removed by those bytes, never by its text,
    // which reads like the name of a twin beside it: a caches folder and a large file go to the
    // Trash under their own bytes (the second as "<bytes> 2") and are counted by their sizes
    // there; their twins stay.
    void aNameThatIsNotUtf8IsRemovedByItsBytes() {
        const QByteArray raw("\xff\xfe");
        const QByteArray twin = QFile::encodeName(QFile::decodeName(raw));
        const QByteArray caches = QFile::encodeName(qor::test::makeFolder(home("Library/Caches")));
        const QByteArray movies = QFile::encodeName(qor::test::makeFolder(home("Movies")));
        for (const QByteArray& name : {raw, twin}) {
            QCOMPARE(::mkdir(QByteArray(caches + '/' + name).constData(), 0755), 0);
            fileAtBytes(caches + '/' + name + "/blob", 3000);
            fileAtBytes(movies + '/' + name, 60 * 1048576);
        }
        const QByteArray trash = QFile::encodeName(trash_);

        const Outcome outcome = removeRows({rowAtBytes("Caches. \uFFFD\uFFFD", caches + '/' + raw),
                                            rowAtBytes("\uFFFD\uFFFD", movies + '/' + raw)});
        QCOMPARE(outcome.count, quint64(2));
        QVERIFY(!outcome.error);
        const auto blob = statusAt(trash + '/' + raw + "/blob");
        const auto file = statusAt(trash + '/' + raw + " 2");
        QVERIFY(blob && file);
        QCOMPARE(outcome.bytes, quint64(blob->st_blocks) * 512 + quint64(file->st_size));
        QCOMPARE(quint64(file->st_size), quint64(60 * 1048576));
        QVERIFY(!statusAt(caches + '/' + raw) && !statusAt(movies + '/' + raw));
        QVERIFY(statusAt(caches + '/' + twin + "/blob"));
        QVERIFY(statusAt(movies + '/' + twin));
    }

    void theRootRowFailsSafely() {
        const Outcome outcome = removeRows({rowFor("Time Machine Snapshots", QStringLiteral("/"))});
        QCOMPARE(outcome.count, quint64(0));
        QVERIFY(outcome.error);
        QVERIFY(!exists(trash_));
    }

    // The installer row stands for the packages its query finds, never for the folder.
    void theInstallerRowMovesOnlyThePackages() {
        writeFile(home("Downloads/tool.pkg"), QByteArray(3 * 1048576, 'p'));
        writeFile(home("Downloads/image.dmg"), QByteArray(4 * 1048576, 'd'));
        writeFile(home("Downloads/notes.txt"), "notes");
        writeFile(home("Downloads/sub/old.pkg.txt"), "not a package");
        const Outcome outcome =
            removeRows({rowFor("Installer Packages", home("Downloads"), Kind::InstallerPackages)});
        QCOMPARE(outcome.count, quint64(2));
        QCOMPARE(outcome.bytes, quint64(7 * 1048576));
        QVERIFY(!outcome.error);
        QCOMPARE(entriesOf(home("Downloads")), (QStringList{"notes.txt", "sub"}));
        QCOMPARE(entriesOf(trash_), (QStringList{"image.dmg", "tool.pkg"}));
    }
};

QOR_TEST_MAIN_IN_OWN_MOUNT_NAMESPACE(CleanUpRemovalTest)
#include "CleanUpRemoval_test.moc"
