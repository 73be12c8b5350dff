/*
 * Exercises opening, checking and removing entries beneath an open folder, on a real tree in a
 * temporary directory. The tests get device and inode numbers from stat or lstat, as a listing
 * would record them, and hand them back with a name; a call must succeed only while name and
 * numbers still agree. Links inside the tree lead both out of it and to a file within, so a
 * followed link shows up as a wrong success. The tree is built anew before each test and each data
 * row, which lets a test change or delete parts of it.
 */
#include "platform/files/Folder.h"
#include "platform/files/OpenedRegularFile.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor;
using files::Folder;

class FolderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString at(const QString& relative) const { return dir_->path() + QLatin1Char('/') + relative; }

private slots:
    void init() {
        // Assigning a new QTemporaryDir destroys the one before, and with it the previous test's
        // tree.
        dir_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/folder-XXXXXX"));
        QVERIFY(dir_->isValid());
        qor::test::writeFile(at(QStringLiteral("a/b/file")), "inside");
        // Appended without a slash, this makes a sibling whose path begins with the whole path of
        // the temporary directory, so comparing path prefixes as text would wrongly count it as
        // inside.
        qor::test::writeFile(dir_->path() + QStringLiteral("-outside/file"), "outside");
        QVERIFY(QFile::link(dir_->path() + QStringLiteral("-outside"), at(QStringLiteral("a/out"))));
        QVERIFY(QFile::link(at(QStringLiteral("a/b/file")), at(QStringLiteral("a/b/link"))));
    }
    // The sibling lies outside what QTemporaryDir deletes by itself.
    void cleanup() { QDir(dir_->path() + QStringLiteral("-outside")).removeRecursively(); }

    // Both ways of opening beneath a folder stay inside it and never pass a link.
    void openBeneathStaysInsideAndFollowsNoLink_data() {
        QTest::addColumn<bool>("withOpenat2");
        QTest::addColumn<QByteArray>("relative");
        QTest::addColumn<bool>("opens");
        // The same seven cases run for both ways, so a difference between the two shows as one
        // failing row.
        for (const bool withOpenat2 : {true, false}) {
            const char* way = withOpenat2 ? "openat2: " : "by component: ";
            QTest::addRow("%splain", way) << withOpenat2 << QByteArray("b/file") << true;
            QTest::addRow("%srepeated slashes", way) << withOpenat2 << QByteArray("b//file") << true;
            QTest::addRow("%slink in the middle", way) << withOpenat2 << QByteArray("out/file") << false;
            // The target is inside the folder, so this row shows that a link is refused as such,
            // not just for leading out.
            QTest::addRow("%slink at the end", way) << withOpenat2 << QByteArray("b/link") << false;
            // Names the same file as b/file in the first row; only the step up can make it fail.
            QTest::addRow("%sup and out", way) << withOpenat2 << QByteArray("../a/b/file") << false;
            // A placeholder, as Qt Test calls the data function before init, when this run's
            // directory does not exist yet.
            QTest::addRow("%sabsolute", way) << withOpenat2 << QByteArray("<absolute>") << false;
            QTest::addRow("%smissing", way) << withOpenat2 << QByteArray("b/none") << false;
        }
    }
    void openBeneathStaysInsideAndFollowsNoLink() {
        QFETCH(bool, withOpenat2);
        QFETCH(QByteArray, relative);
        QFETCH(bool, opens);
        if (relative == "<absolute>") {
            relative = QFile::encodeName(at(QStringLiteral("a/b/file")));
        }
        const auto folder = Folder::open(at(QStringLiteral("a")));
        QVERIFY(folder);
        const FileDescriptor fd =
            withOpenat2 ? files::detail::openBeneath(folder->descriptor(), relative.constData(), O_RDONLY)
                        : files::detail::openBeneathOneComponentAtATime(folder->descriptor(),
                                                                        relative.constData(), O_RDONLY);
        QCOMPARE(fd.isValid(), opens);
        if (opens) {
            // The zeros left after the 6 bytes read end the string for the QByteArray made below.
            char buffer[16] = {};
            QCOMPARE(::read(fd.get(), buffer, sizeof buffer), 6);
            QCOMPARE(QByteArray(buffer), QByteArray("inside"));
        }
    }

    // A child folder and a file are opened only while they are what a listing recorded.
    void opensOnlyWhatWasRecorded() {
        const auto folder = Folder::open(at(QStringLiteral("a")));
        QVERIFY(folder);
        QVERIFY(!Folder::open(at(QStringLiteral("a/out"))));
        struct stat b {};
        QCOMPARE(::stat(QFile::encodeName(at(QStringLiteral("a/b"))).constData(), &b), 0);
        QVERIFY(folder->openChild("b", b.st_dev, b.st_ino));
        // Right name, wrong inode: stands for an entry replaced since it was listed.
        QVERIFY(!folder->openChild("b", b.st_dev, b.st_ino + 1));
        QVERIFY(!folder->openChild("out", b.st_dev, b.st_ino));
        QVERIFY(!folder->openChild("../a", b.st_dev, b.st_ino));

        struct stat file {};
        QCOMPARE(::stat(QFile::encodeName(at(QStringLiteral("a/b/file"))).constData(), &file), 0);
        const files::ExpectedFile expected{static_cast<quint64>(file.st_dev),
                                           static_cast<quint64>(file.st_ino), 6};
        auto opened = files::OpenedRegularFile::openBeneath(*folder, "b/file", expected);
        QVERIFY(opened);
        unsigned char buffer[8] = {};
        // Three bytes from offset 3 of "inside" are "ide".
        QCOMPARE(opened->readAt(buffer, 3, 3), 3);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(buffer), 3), QByteArray("ide"));
        QVERIFY(opened->isUnchangedSinceOpen());
        qor::test::writeFile(at(QStringLiteral("a/b/file")), "inside, longer");
        QVERIFY(!opened->isUnchangedSinceOpen());
        QVERIFY(!files::OpenedRegularFile::openBeneath(*folder, "b/file", expected)); // other size now
        QVERIFY(!files::OpenedRegularFile::openBeneath(*folder, "b/link", expected));

        QCOMPARE(::unlink(QFile::encodeName(at(QStringLiteral("a/b/file"))).constData()), 0);
        // Opening a pipe for reading normally waits for a writer. There is none here, so a waiting
        // open would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(at(QStringLiteral("a/b/file"))).constData(), 0600), 0);
        QVERIFY(!files::OpenedRegularFile::openBeneath(*folder, "b/file", expected)); // never blocks
    }

    // An entry goes only while it is the listed item; a folder only once empty, a link as itself.
    void removesOnlyTheListedEntryAndNoFolderContents() {
        const auto folder = Folder::open(at(QStringLiteral("a")));
        QVERIFY(folder);
        struct stat b {}, out {};
        QCOMPARE(::stat(QFile::encodeName(at(QStringLiteral("a/b"))).constData(), &b), 0);
        // lstat gives the link's own inode; stat would give that of the folder it points to.
        QCOMPARE(::lstat(QFile::encodeName(at(QStringLiteral("a/out"))).constData(), &out), 0);

        QVERIFY(!folder->removeEntry("b", b.st_dev, b.st_ino));
        QCOMPARE(errno, ENOTEMPTY);
        // An entry with another identity counts as the listed one being gone, hence ENOENT.
        QVERIFY(!folder->removeEntry("b", b.st_dev, b.st_ino + 1));
        QCOMPARE(errno, ENOENT);
        QVERIFY(!folder->removeEntry("b/file", b.st_dev, b.st_ino));
        QVERIFY(QFile::exists(at(QStringLiteral("a/b/file"))));

        QVERIFY(folder->removeEntry("out", out.st_dev, out.st_ino));
        // isSymLink looks at the name itself, while an existence check would follow the link.
        QVERIFY(!QFileInfo(at(QStringLiteral("a/out"))).isSymLink());
        QCOMPARE(QFile(dir_->path() + QStringLiteral("-outside/file")).size(), qint64(7));
    }
};

QOR_TEST_MAIN(FolderTest)
#include "Folder_test.moc"
