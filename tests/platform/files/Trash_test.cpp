#include "platform/environment/Environment.h"
#include "platform/files/FileErrors.h"
#include "platform/files/Removal.h"
#include "platform/files/Trash.h"
#include "platform/files/Volumes.h"
#include "platform/foundation/QORError.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor;

class TrashTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString items_, dataHome_;

    QString at(const QString& relative) const { return items_ + QLatin1Char('/') + relative; }
    QString trash(const QString& relative = QString()) const {
        return dataHome_ + QStringLiteral("/Trash") +
               (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The contents of the file at a path's bytes (a name that is not UTF-8 too).
    static QByteArray bytesAt(const QByteArray& path) {
        QFile file;
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        return fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
                   ? file.readAll()
                   : QByteArray("<missing>");
    }
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    std::optional<QString> moveToTrash(const QString& path) {
        QORError error;
        const auto moved = files::moveItemToTrash(path, &error);
        if (!moved) {
            qWarning("move failed: %s", qPrintable(error.localizedDescription));
        }
        return moved;
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/trash-XXXXXX"));
        QVERIFY(dir_->isValid());
        items_ = qor::test::makeFolder(dir_->path() + QStringLiteral("/items"));
        dataHome_ = dir_->path() + QStringLiteral("/data"); // made by the first move
        Environment::setDataHomeForTesting(dataHome_);
        Environment::setClockForTesting(
            std::make_shared<qor::test::ManualClock>(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC)));
    }
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    // The Trash is the one of the data home, never the real one.
    // Without an override the data home is $XDG_DATA_HOME when absolute, else the real
    // home's .local/share; no data home means no user Trash. Only names are asked here.
    void theTrashFolderLiesInTheDataHome() {
        QCOMPARE(files::userTrashFolder(), dataHome_ + QStringLiteral("/Trash/files"));
        qor::test::restoreSessionEnvironment();
        QVERIFY(files::userTrashFolder().startsWith(qor::test::session().base + QLatin1Char('/')));

        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        Environment::setDataHomeForTesting(std::nullopt);
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_ + QStringLiteral("/xdg/")));
        const QString fromVariable = files::userTrashFolder();
        qputenv("XDG_DATA_HOME", "relative/share");
        const QString relativeIgnored = files::userTrashFolder();
        Environment::setRealHomeForTesting(QString());
        const QString noHome = files::userTrashFolder();
        wasSet ? qputenv("XDG_DATA_HOME", saved) : qunsetenv("XDG_DATA_HOME");
        qor::test::restoreSessionEnvironment();
        QCOMPARE(fromVariable, dataHome_ + QStringLiteral("/xdg/Trash/files"));
        QCOMPARE(relativeIgnored, qor::test::session().home + QStringLiteral("/.local/share/Trash/files"));
        QCOMPARE(noHome, QString());
    }

    // The item goes to Trash/files under its name, with its info record beside it.
    void movesTheItemAndWritesItsInfoRecord_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("encodedName");
        QTest::newRow("plain") << "report.pdf" << QByteArray("report.pdf");
        QTest::newRow("space, percent, non-ASCII")
            << "Bericht 100% grün.txt" << QByteArray("Bericht%20100%25%20gr%C3%BCn.txt");
        QTest::newRow("folder") << "Projects" << QByteArray("Projects");
    }
    void movesTheItemAndWritesItsInfoRecord() {
        QFETCH(QString, name);
        QFETCH(QByteArray, encodedName);
        const QString item = name == QLatin1String("Projects") ? qor::test::makeFolder(at(name))
                                                               : qor::test::writeFile(at(name), "data");
        const auto moved = moveToTrash(item);
        QVERIFY(moved);
        QCOMPARE(*moved, trash(QStringLiteral("files/") + name));
        QVERIFY(!QFileInfo::exists(item));
        QVERIFY(QFileInfo::exists(*moved));
        const QByteArray encodedFolder = QFile::encodeName(items_).toPercentEncoding("/");
        QCOMPARE(contents(trash(QStringLiteral("info/") + name + QStringLiteral(".trashinfo"))),
                 "[Trash Info]\nPath=" + encodedFolder + '/' + encodedName +
                     "\nDeletionDate=2024-03-05T07:08:09\n");
    }

    // A second and third item of the same name get "name 2.ext" and "name 3.ext".
    void anItemOfATakenNameGetsTheNextFreeName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("with extension")
            << "report.pdf" << QStringList{"report.pdf", "report 2.pdf", "report 3.pdf"};
        QTest::newRow("without extension") << "notes" << QStringList{"notes", "notes 2", "notes 3"};
        QTest::newRow("two dots") << "a.tar.gz" << QStringList{"a.tar.gz", "a.tar 2.gz", "a.tar 3.gz"};
    }
    void anItemOfATakenNameGetsTheNextFreeName() {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QStringList got;
        for (int i = 0; i < 3; ++i) {
            const QString item =
                qor::test::writeFile(at(QString::number(i) + QLatin1Char('/') + name), QByteArray::number(i));
            const auto moved = moveToTrash(item);
            QVERIFY(moved);
            got.append(QFileInfo(*moved).fileName());
            QCOMPARE(contents(*moved), QByteArray::number(i));
        }
        QCOMPARE(got, expected);
        QStringList records;
        for (const QString& taken : expected) {
            records.append(taken + QStringLiteral(".trashinfo"));
        }
        records.sort();
        QCOMPARE(entries(trash(QStringLiteral("info"))), records);
    }

    // An item named by bytes that are not UTF-8, in a folder so named too, goes by those bytes:
    // it keeps them in the Trash ("<bytes> 2.ext" when they are taken), its record gives them
    // percent-encoded, and the twin beside it, named by the replacement characters its text
    // reads as, stays.
    void aNameThatIsNotUtf8KeepsItsBytes() {
        const QByteArray raw("\xff\xfe");
        const QByteArray twin = QFile::encodeName(QFile::decodeName(raw));
        const QByteArray folder = QFile::encodeName(items_) + '/' + raw;
        const QByteArray item = folder + '/' + raw + ".txt";
        const QByteArray twinItem = folder + '/' + twin + ".txt";
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        QCOMPARE(::close(::creat(twinItem.constData(), 0644)), 0);
        QCOMPARE(::close(::creat(item.constData(), 0644)), 0);
        const auto first = files::moveNativeItemToTrash(item);
        QCOMPARE(::close(::creat(item.constData(), 0644)), 0);
        const auto second = files::moveNativeItemToTrash(item);

        const QByteArray trashed = QFile::encodeName(trash(QStringLiteral("files")));
        QCOMPARE(first.value_or(QByteArray()), QByteArray(trashed + '/' + raw + ".txt"));
        QCOMPARE(second.value_or(QByteArray()), QByteArray(trashed + '/' + raw + " 2.txt"));
        struct stat info {};
        QCOMPARE(::lstat(item.constData(), &info), -1);
        QCOMPARE(::lstat(twinItem.constData(), &info), 0);
        const QByteArray record =
            bytesAt(QFile::encodeName(trash(QStringLiteral("info"))) + '/' + raw + ".txt.trashinfo");
        const QByteArray encodedFolder = QFile::encodeName(items_).toPercentEncoding("/");
        QVERIFY(record.contains(QByteArray("\nPath=" + encodedFolder + "/%FF%FE/%FF%FE.txt\n")));
    }

    // A name whose item is in files/ without a record (left by another program) is not
    // replaced: the item gets the next name and the claimed record of the taken one goes again.
    void aTakenNameWithoutRecordIsPassedOver() {
        qor::test::writeFile(trash(QStringLiteral("files/report.pdf")), "older");
        qor::test::makeFolder(trash(QStringLiteral("info")));
        const auto moved = moveToTrash(qor::test::writeFile(at(QStringLiteral("report.pdf")), "newer"));
        QVERIFY(moved);
        QCOMPARE(QFileInfo(*moved).fileName(), QStringLiteral("report 2.pdf"));
        QCOMPARE(contents(trash(QStringLiteral("files/report.pdf"))), QByteArray("older"));
        QCOMPARE(entries(trash(QStringLiteral("info"))), QStringList{"report 2.pdf.trashinfo"});
    }

    // An item on the user's Trash's own volume has no other Trash: when the user's Trash cannot
    // be made (a file stands where it belongs) the move fails and no volume Trash is made at
    // the top of that volume (here the machine's own root).
    void anItemBesideAnUnusableTrashStaysWhereItIs() {
        qor::test::writeFile(dataHome_ + QStringLiteral("/Trash"), "not a folder");
        const QString item = qor::test::writeFile(at(QStringLiteral("report.pdf")), "keep");
        const auto top = files::mountPointOfPath(item);
        QVERIFY(top);
        const QString volumeTrash = *top + QStringLiteral("/.Trash-") + QString::number(::getuid());
        const bool volumeTrashExisted = QFileInfo::exists(volumeTrash);
        QORError error;
        QVERIFY(!files::moveItemToTrash(item, &error));
        QCOMPARE(error.domain, QStringLiteral("NSCocoaErrorDomain"));
        QCOMPARE(contents(item), QByteArray("keep"));
        QCOMPARE(QFileInfo::exists(volumeTrash), volumeTrashExisted);
    }

    // With the item's identity given, the move goes only while the entry beneath the resolved
    // parent is still that item: a file replaced by another of its name, or its folder swapped
    // for a link to an outside folder holding an item of the same name, stays where it is.
    void movesOnlyTheExpectedItem_data() {
        QTest::addColumn<QString>("swap");
        QTest::newRow("unchanged") << "";
        QTest::newRow("file replaced") << "file";
        QTest::newRow("folder swapped for a link") << "folder";
    }
    void movesOnlyTheExpectedItem() {
        QFETCH(QString, swap);
        const QString item = qor::test::writeFile(at(QStringLiteral("Caches/app.db")), "seen");
        const QString outside =
            qor::test::writeFile(dir_->path() + QStringLiteral("/outside/Caches/app.db"), "outside");
        struct stat seen {};
        QCOMPARE(::lstat(QFile::encodeName(item).constData(), &seen), 0);
        if (swap == QLatin1String("file")) {
            QVERIFY(QFile::rename(item, at(QStringLiteral("Caches/app.old"))));
            qor::test::writeFile(item, "other");
        } else if (swap == QLatin1String("folder")) {
            QVERIFY(QDir().rename(at(QStringLiteral("Caches")), at(QStringLiteral("Caches.seen"))));
            QVERIFY(QFile::link(QFileInfo(outside).path(), at(QStringLiteral("Caches"))));
        }
        QORError error;
        const auto moved = files::moveItemToTrash(
            item, &error, files::ExpectedItem{quint64(seen.st_dev), quint64(seen.st_ino)});
        if (swap.isEmpty()) {
            QVERIFY(moved);
            QCOMPARE(contents(*moved), QByteArray("seen"));
            QCOMPARE(files::originalPathOfTrashedItem(*moved).value_or(QString()), item);
            return;
        }
        QVERIFY(!moved);
        QCOMPARE(error.domain, QStringLiteral("NSCocoaErrorDomain"));
        QCOMPARE(contents(outside), QByteArray("outside"));
        QCOMPARE(contents(item), swap == QLatin1String("file") ? QByteArray("other") : QByteArray("outside"));
        QVERIFY(entries(trash(QStringLiteral("files"))).isEmpty());
    }

    // A link goes to the Trash as the link; its target stays.
    void aLinkIsMovedAsTheLink() {
        const QString target = qor::test::writeFile(at(QStringLiteral("target/file")), "t");
        QVERIFY(::symlink(QFile::encodeName(QFileInfo(target).path()).constData(),
                          QFile::encodeName(at(QStringLiteral("link"))).constData()) == 0);
        const auto moved = moveToTrash(at(QStringLiteral("link")));
        QVERIFY(moved);
        QVERIFY(QFileInfo(*moved).isSymLink());
        QCOMPARE(contents(target), QByteArray("t"));
        QCOMPARE(entries(at(QStringLiteral("target"))), QStringList{"file"});
    }

    // Refused before anything is touched: "/", a mount point, the Trash and what is in it.
    void refusesTheRootMountPointsAndTheTrash_data() {
        QTest::addColumn<QString>("path"); // "@trash/..." lies in the test's Trash
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("description");
        const qint64 refused = files::FeatureUnsupportedError;
        QTest::newRow("root")
            << "/" << refused
            << "“/” couldn’t be moved to the Trash because it is the root of the file system.";
        QTest::newRow("mount point /proc")
            << "/proc" << refused << "“proc” couldn’t be moved to the Trash because it is a mount point.";
        QTest::newRow("mount point /dev/")
            << "/dev/" << refused << "“dev” couldn’t be moved to the Trash because it is a mount point.";
        QTest::newRow("the Trash") << "@trash" << refused
                                   << "“Trash” couldn’t be moved to the Trash because it is the Trash.";
        QTest::newRow("its files folder")
            << "@trash/files" << refused << "“files” couldn’t be moved to the Trash because it is the Trash.";
        QTest::newRow("its info folder")
            << "@trash/info" << refused << "“info” couldn’t be moved to the Trash because it is the Trash.";
        QTest::newRow("an item in it")
            << "@trash/files/old.txt" << refused
            << "“old.txt” couldn’t be moved to the Trash because it is already in the Trash.";
        QTest::newRow("deep in it")
            << "@trash/files/folder/inner" << refused
            << "“inner” couldn’t be moved to the Trash because it is already in the Trash.";
        QTest::newRow("missing") << "@items/missing.txt" << qint64(files::FileNoSuchFileError)
                                 << "“missing.txt” couldn’t be moved to the Trash because it doesn’t exist.";
    }
    void refusesTheRootMountPointsAndTheTrash() {
        QFETCH(QString, path);
        QFETCH(qint64, code);
        QFETCH(QString, description);
        const bool inTrash = path.startsWith(QLatin1String("@trash"));
        if (inTrash) {
            qor::test::writeFile(trash(QStringLiteral("files/old.txt")), "old");
            qor::test::writeFile(trash(QStringLiteral("files/folder/inner")), "inner");
            qor::test::writeFile(trash(QStringLiteral("info/old.txt.trashinfo")), "[Trash Info]\n");
            path.replace(0, 6, trash());
        }
        path.replace(QStringLiteral("@items"), items_);
        QORError error;
        QVERIFY(!files::moveItemToTrash(path, &error));
        QCOMPARE(error.domain, files::kCocoaErrorDomain);
        QCOMPARE(error.code, code);
        QCOMPARE(error.localizedDescription, description);
        if (inTrash) {
            QCOMPARE(entries(trash()), QStringList({"files", "info"}));
            QCOMPARE(entries(trash(QStringLiteral("files"))), QStringList({"folder", "old.txt"}));
            QCOMPARE(entries(trash(QStringLiteral("info"))), QStringList{"old.txt.trashinfo"});
        } else {
            QVERIFY(!QFileInfo::exists(dataHome_)); // nothing was even prepared
        }
    }

    // A mount point that the device numbers cannot tell (a bind mount within one file system)
    // is known from the mount table and refused too.
    void refusesAMountPointOfTheMountTable() {
        const QString mounted = qor::test::makeFolder(at(QStringLiteral("mounted")));
        const QString hostRoot = dir_->path() + QStringLiteral("/host");
        qor::test::writeFile(hostRoot + QStringLiteral("/proc/self/mountinfo"),
                             "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 8:1 /elsewhere " +
                                 QFile::encodeName(mounted) + " rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
        Environment::setHostRootForTesting(hostRoot);
        QORError error;
        QVERIFY(!files::moveItemToTrash(mounted, &error));
        QCOMPARE(error.localizedDescription,
                 QStringLiteral("“mounted” couldn’t be moved to the Trash because it is a mount point."));
        QVERIFY(QFileInfo(mounted).isDir());
        QVERIFY(!QFileInfo::exists(dataHome_));
    }

    // Removing an item of the Trash removes its record too; emptying a Trash that holds a
    // link to an outside folder leaves that folder whole.
    void emptyingTheTrashRemovesRecordsAndNeverFollowsLinks() {
        const QString outside = qor::test::writeFile(at(QStringLiteral("outside/keep")), "keep");
        QVERIFY(::symlink(QFile::encodeName(QFileInfo(outside).path()).constData(),
                          QFile::encodeName(at(QStringLiteral("to-outside"))).constData()) == 0);
        QVERIFY(moveToTrash(at(QStringLiteral("to-outside"))));
        QVERIFY(moveToTrash(qor::test::writeFile(at(QStringLiteral("tree/a/b")), "b")));
        QVERIFY(moveToTrash(qor::test::writeFile(at(QStringLiteral("file.txt")), "f")));
        const QString folder = files::userTrashFolder();
        for (const QString& name : entries(folder)) {
            QORError error;
            QVERIFY2(files::removeItemPermanently(folder + QLatin1Char('/') + name, &error),
                     qPrintable(error.localizedDescription));
        }
        QCOMPARE(entries(folder), QStringList());
        QCOMPARE(entries(trash(QStringLiteral("info"))), QStringList());
        QCOMPARE(contents(outside), QByteArray("keep"));
    }

    // The desktop's own Trash tool lists what was moved (where it is installed).
    void theDesktopListsTheMovedItem() {
        QVERIFY(moveToTrash(qor::test::writeFile(at(QStringLiteral("listed report.pdf")), "r")));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
        environment.insert(QStringLiteral("HOME"), qor::test::session().home);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("gio"), {QStringLiteral("trash"), QStringLiteral("--list")});
        if (!process.waitForStarted(60000)) {
            QSKIP("gio is not installed");
        }
        QVERIFY(process.waitForFinished(60000));
        if (process.exitCode() != 0 && process.readAllStandardError().contains("not supported")) {
            QSKIP("gio has no backend for the Trash here");
        }
        QCOMPARE(process.exitCode(), 0);
        const QString listed = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(listed.contains(at(QStringLiteral("listed report.pdf"))), qPrintable(listed));
    }
};

QOR_TEST_MAIN(TrashTest)
#include "Trash_test.moc"
