/*
 * Exercises opening a listed file for overwriting in place, what the open file tells about itself,
 * and extended attributes. Most openings go through a helper that takes device and inode from the
 * path and passes them on with the bare name, as a folder walk would; the refusal cases call the
 * opening function directly, to change the file or the name between listing and opening. Refusals
 * are checked by their errno value, since that tells a link, a wrong type, a replaced file and a
 * foreign mount apart. The mount cases need a mount namespace of their own.
 */
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/Folder.h"
#include "platform/files/OpenedRegularFile.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qor::files::OpenedRegularFile;
using MountedName = OpenedRegularFile::MountedName;

namespace {

// An unreadable file gives the same empty array as an empty one, so compare only with contents
// that are not empty.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The item at path opened for overwriting beneath its folder, as a walk that listed it would.
std::optional<OpenedRegularFile> openListed(const QString& path, int* error,
                                            MountedName mounted = MountedName::Refused) {
    const QFileInfo info(path);
    const auto folder = qor::files::Folder::open(info.absolutePath());
    const auto status = qor::files::status(path);
    // ENOENT is set here whichever lookup failed; other error values come from the opening call
    // below.
    if (folder == nullptr || !status) {
        *error = ENOENT;
        return std::nullopt;
    }
    // For a name with a file mounted on it, the numbers are those of the mounted file. The
    // identity therefore matches, and a refusal has to come from the mount check.
    return OpenedRegularFile::openForOverwritingBeneath(*folder, QFile::encodeName(info.fileName()),
                                                        status->device, status->inode, mounted, error);
}

} // namespace

class OpenedRegularFileTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void overwritesARegularFileInPlace() {
        qor::test::FixtureHome layout;
        const QString path = qor::test::writeFile(layout.inHome("file"), "abcdef");
        int error = 0;
        std::optional<OpenedRegularFile> file = openListed(path, &error);
        QVERIFY(file);
        QCOMPARE(file->sizeAtOpen(), qint64(6));
        const unsigned char zeros[3] = {0, 0, 0};
        // Three bytes at offset 2 turn "abcdef" into a, b, three zeros, f; the size stays 6.
        QVERIFY(file->writeAllAt(zeros, 3, 2));
        QVERIFY(file->flushToDevice());
        file.reset();
        // The length is given because the literal holds zero bytes and would otherwise end after
        // "ab".
        QCOMPARE(contentsOf(path), QByteArray("ab\0\0\0f", 6));
    }

    void opensNothingButTheListedRegularFileAndNeverThroughALink_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expectedError");
        QTest::newRow("link to a file") << "link" << ELOOP;
        QTest::newRow("pipe") << "fifo" << EINVAL;
        QTest::newRow("folder") << "folder" << EISDIR;
        QTest::newRow("another file in its place") << "swapped" << ENOENT;
        QTest::newRow("a name with a slash") << "slash" << EINVAL;
    }
    void opensNothingButTheListedRegularFileAndNeverThroughALink() {
        QFETCH(QString, kind);
        QFETCH(int, expectedError);
        qor::test::FixtureHome layout;
        const QString target = qor::test::writeFile(layout.beside("target"), "keep");
        const QString path = layout.inHome("item");
        QByteArray name = "item";
        if (kind == "link") {
            QVERIFY(QFile::link(target, path));
        } else if (kind == "fifo") {
            // Nobody holds the other end of the pipe, so an open that waited for a partner would
            // hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            qor::test::makeFolder(path);
        } else {
            qor::test::writeFile(path, "listed");
        }
        const auto folder = qor::files::Folder::open(layout.home);
        QVERIFY(folder);
        auto listed = qor::files::status(path);
        QVERIFY(listed);
        if (kind == "swapped") {
            // Were the first file deleted instead, the file system could give its freed inode
            // number to the new one, which would then pass for the listed file.
            QVERIFY(QFile::rename(path, layout.inHome("listed"))); // keeps its inode in use
            qor::test::writeFile(path, "another");
        } else if (kind == "slash") {
            // Device and inode still belong to the listed item; EINVAL shows that the name itself
            // is turned down.
            name = "../home/item";
        }
        int error = 0;
        const std::optional<OpenedRegularFile> file = OpenedRegularFile::openForOverwritingBeneath(
            *folder, name, listed->device, listed->inode, MountedName::Refused, &error);
        QVERIFY(!file);
        QCOMPARE(error, expectedError);
        QCOMPARE(contentsOf(target), QByteArray("keep"));
    }

    // A file mounted onto the name belongs to another mount: it is opened for overwriting only
    // when the name itself was chosen, and the descriptor check that backs the kernel's refusal
    // tells it apart from the folder's own files, a bind mount of the same file system included.
    void neverOpensAFileMountedOntoTheNameUnlessItWasChosen_data() {
        QTest::addColumn<bool>("sourceOnTmpfs");
        // A bind mount keeps the device number of its file system, so comparing device numbers
        // cannot reveal this case.
        QTest::newRow("a file of the same file system") << false;
        QTest::newRow("a file of a tmpfs") << true;
    }
    void neverOpensAFileMountedOntoTheNameUnlessItWasChosen() {
        QFETCH(bool, sourceOnTmpfs);
        QOR_REQUIRE_OWN_MOUNT_NAMESPACE();
        qor::test::FixtureHome layout;
        const QString elsewhere = qor::test::makeFolder(layout.beside("Elsewhere"));
        if (sourceOnTmpfs) {
            QOR_MOUNT_OR_FAIL(qor::test::mountTmpfs(elsewhere));
        }
        const auto unmountElsewhere = qScopeGuard([&] {
            if (sourceOnTmpfs) {
                qor::test::unmount(elsewhere);
            }
        });
        const QString source = qor::test::writeFile(elsewhere + "/precious.txt", "precious");
        const QString plain = qor::test::writeFile(layout.inHome("plain.txt"), "plain");
        const QString target = qor::test::writeFile(layout.inHome("target.txt"), "target");
        QOR_MOUNT_OR_FAIL(qor::test::bindMount(source, target));
        // Guards run in reverse order of declaration: the mount on target goes first, then the
        // tmpfs that holds its source.
        const auto unmount = qScopeGuard([&] { qor::test::unmount(target); });

        int error = 0;
        QVERIFY(!openListed(target, &error));
        // EXDEV, not ENOENT: the file is refused for its mount, not for its identity.
        QCOMPARE(error, EXDEV);
        std::optional<OpenedRegularFile> chosen = openListed(target, &error, MountedName::Chosen);
        QVERIFY(chosen);
        QCOMPARE(chosen->sizeAtOpen(), qint64(8)); // "precious": the mounted file
        chosen.reset();
        // A mount on one name must not keep its neighbours in the same folder from opening.
        QVERIFY(openListed(plain, &error));
        QCOMPARE(contentsOf(source), QByteArray("precious"));

        // The descriptor check is called directly here, because the refusal above does not tell
        // which check made it. Opening by plain path crosses the mount, so mounted refers to the
        // file from elsewhere.
        const qor::FileDescriptor folder(::open(QFile::encodeName(layout.home).constData(), O_RDONLY));
        const qor::FileDescriptor mounted(::open(QFile::encodeName(target).constData(), O_RDONLY));
        const qor::FileDescriptor own(::open(QFile::encodeName(plain).constData(), O_RDONLY));
        QVERIFY(folder.isValid() && mounted.isValid() && own.isValid());
        QVERIFY(!qor::files::detail::isOnSameMount(mounted.get(), folder.get()));
        QVERIFY(qor::files::detail::isOnSameMount(own.get(), folder.get()));
    }

    // The stretches that hold data, holes passed over; a name shared with another folder entry
    // shows in the link count.
    void tellsTheDataStretchesAndTheNamesOfAFile() {
        qor::test::FixtureHome layout;
        const QString path = layout.inHome("sparse.img");
        constexpr qint64 kMiB = 1024 * 1024;
        {
            // The inner scope closes the file, and so writes out its buffer, before it is
            // examined. The layout is 64 KiB of data at 0, a hole up to 8 MiB, 64 KiB of data,
            // then a hole up to 16 MiB.
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.write(QByteArray(64 * 1024, 'a')) > 0);
            QVERIFY(out.seek(8 * kMiB));
            QVERIFY(out.write(QByteArray(64 * 1024, 'b')) > 0);
            QVERIFY(out.resize(16 * kMiB));
        }
        int error = 0;
        std::optional<OpenedRegularFile> file = openListed(path, &error);
        QVERIFY(file);
        QCOMPARE(file->linkCountAtOpen(), quint64(1));
        const auto first = file->nextDataExtent(0);
        QVERIFY(first);
        QCOMPARE(first->start, qint64(0));
        // Without support for holes the whole file is one stretch of data, and the rest has
        // nothing to check.
        if (first->end == 16 * kMiB) {
            QSKIP("the file system of the test folder keeps no holes");
        }
        const auto second = file->nextDataExtent(first->end);
        QVERIFY(second);
        // Only bounds are compared, as a file system reports data in whole blocks and a stretch
        // may begin earlier or end later than what was written.
        QVERIFY(second->start <= 8 * kMiB && second->end >= 8 * kMiB + 64 * 1024 && second->end < 16 * kMiB);
        const auto none = file->nextDataExtent(second->end);
        QVERIFY(none);
        // An empty stretch, not an empty optional, means that no data follows.
        QCOMPARE(none->start, none->end);
        // Asking at the very end of the file is allowed and gives a start equal to the size.
        QCOMPARE(file->nextDataExtent(16 * kMiB)->start, 16 * kMiB);

        QVERIFY(QFile::link(path, layout.inHome("symbolic"))); // a symbolic link is no second name
        // A hard link works only within one file system, so the places beside and inside the home
        // must share one.
        QCOMPARE(
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(layout.beside("hard")).constData()),
            0);
        // Opened afresh, as file was opened when there was just one name.
        QCOMPARE(openListed(path, &error)->linkCountAtOpen(), quint64(2));
    }

    void extendedAttributesInTheUserNamespace() {
        qor::test::FixtureHome layout;
        const QString path = qor::test::writeFile(layout.inHome("file"), "x");
        QVERIFY(!qor::files::extendedAttribute(path, "com.example.none"));
        // The zero byte in the middle shows that values are handled by length and not as C
        // strings.
        QVERIFY(qor::files::setExtendedAttribute(path, "com.example.value", QByteArray("a\0b", 3)));
        QCOMPARE(qor::files::extendedAttribute(path, "com.example.value"),
                 std::optional(QByteArray("a\0b", 3)));
        // A missing file gives no value, just as a missing attribute does.
        QVERIFY(!qor::files::extendedAttribute(layout.inHome("missing"), "com.example.value"));
    }
};

// The test that mounts files asks for an own mount namespace, hence this main and not the plain
// one.
QOR_TEST_MAIN_IN_OWN_MOUNT_NAMESPACE(OpenedRegularFileTest)
#include "OpenedRegularFile_test.moc"
