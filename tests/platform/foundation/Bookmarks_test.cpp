/*
 * Checks that a bookmark made from a path leads back to the same item, and that a replaced,
 * deleted or malformed one is told apart. The tests hand the bytes from create() to resolve() and
 * look at the path and the stale flag, in some cases after changing the file on disk in between.
 * Only the path, the flag, the error and the emptiness of the bytes are checked, so the layout of
 * a bookmark matters just to the rows with hand-written input.
 */
#include "platform/foundation/Bookmarks.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>

using qor::Bookmarks;

class BookmarksTest : public QObject {
    Q_OBJECT

private:
    QString folder_;

private slots:
    // Qt Test runs init() and cleanup() around each test function, and around each row of a
    // data-driven one, so no file survives into the next run.
    void init() { folder_ = qor::test::makeFolder(qor::test::session().base + QStringLiteral("/bookmarks")); }
    void cleanup() { QDir(folder_).removeRecursively(); }

    void roundTripsToTheStandardisedPath() {
        const QString file = qor::test::writeFile(folder_ + QStringLiteral("/chosen.txt"), "x");
        QORError error;
        // "sub" is not created here, so the path must be tidied as text: asking the file system to
        // walk through "sub/.." would fail.
        const QByteArray data = Bookmarks::create(folder_ + QStringLiteral("/./sub/../chosen.txt"), &error);
        QVERIFY(!data.isEmpty());
        const std::optional<Bookmarks::Resolved> resolved = Bookmarks::resolve(data);
        QVERIFY(resolved);
        QCOMPARE(resolved->path, file);
        QVERIFY(!resolved->isStale);
        QVERIFY(Bookmarks::startAccessingSecurityScopedResource(resolved->path));
        Bookmarks::stopAccessingSecurityScopedResource(resolved->path);

        const std::optional<Bookmarks::Resolved> folder = Bookmarks::resolve(Bookmarks::create(folder_));
        QVERIFY(folder && folder->path == folder_ && !folder->isStale);
    }

    void aReplacedItemIsStale() {
        const QString file = qor::test::writeFile(folder_ + QStringLiteral("/replaced.txt"), "old");
        const QString spare = qor::test::writeFile(folder_ + QStringLiteral("/spare.txt"), "new");
        const QByteArray data = Bookmarks::create(file);
        // Rewriting in place keeps the identity; putting another file there does not.
        qor::test::writeFile(file, "rewritten");
        // The optional is dereferenced unchecked, so this line also relies on the file still being
        // found.
        QVERIFY(!Bookmarks::resolve(data)->isStale);
        QVERIFY(QFile::remove(file));
        // QFile::rename() does not overwrite, hence the removal first. The spare was created while
        // the old file still existed, so the two cannot share an inode number; a file created
        // after the removal might be given the old one.
        QVERIFY(QFile::rename(spare, file));
        const std::optional<Bookmarks::Resolved> resolved = Bookmarks::resolve(data);
        QVERIFY(resolved);
        QCOMPARE(resolved->path, file);
        QVERIFY(resolved->isStale);
    }

    void aDeletedItemIsGone() {
        const QString file = qor::test::writeFile(folder_ + QStringLiteral("/deleted.txt"), "x");
        const QByteArray data = Bookmarks::create(file);
        QVERIFY(QFile::remove(file));
        // A missing item gives no value at all, while a replaced one gives a value marked stale.
        QVERIFY(!Bookmarks::resolve(data));
    }

    void aMissingItemGivesTheNoSuchFileError() {
        QORError error;
        const QString missing = folder_ + QStringLiteral("/missing.txt");
        QVERIFY(Bookmarks::create(missing, &error).isEmpty());
        QCOMPARE(error.domain, QStringLiteral("NSCocoaErrorDomain"));
        QCOMPARE(error.code, 260);
        // The message names just the last part of the path; the full path travels in userInfo.
        QCOMPARE(
            error.localizedDescription,
            QStringLiteral(
                "The file \u201cmissing.txt\u201d couldn\u2019t be opened because there is no such file."));
        QCOMPARE(error.userInfo.value(QStringLiteral("NSFilePath")), QVariant(missing));
        QVERIFY(Bookmarks::create(QString()).isEmpty()); // no error requested
    }

    void dataThatIsNoBookmarkResolvesToNothing_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("bplist00garbage");
        QTest::newRow("other plist") << QByteArray("<plist><dict><key>a</key><true/></dict></plist>");
        // Unlike the rows above, this one has a path, a device and an inode. Its path is relative,
        // so what it names would depend on the working directory.
        QTest::newRow("relative path")
            << QByteArray("<plist><dict><key>QORBookmarkPath</key><string>bookmarks</string>"
                          "<key>QORBookmarkDevice</key><integer>1</integer>"
                          "<key>QORBookmarkInode</key><integer>1</integer></dict></plist>");
    }
    void dataThatIsNoBookmarkResolvesToNothing() {
        QFETCH(QByteArray, data);
        QVERIFY(!Bookmarks::resolve(data));
    }
};

QOR_TEST_MAIN(BookmarksTest)
#include "Bookmarks_test.moc"
