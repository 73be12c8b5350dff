#include "platform/files/ExtendedAttributes.h"
#include "platform/files/OpenedRegularFile.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using qor::files::OpenedRegularFile;

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
        std::optional<OpenedRegularFile> file = OpenedRegularFile::openForOverwriting(path, &error);
        QVERIFY(file);
        QCOMPARE(file->sizeAtOpen(), qint64(6));
        const unsigned char zeros[3] = {0, 0, 0};
        QVERIFY(file->writeAllAt(zeros, 3, 2));
        QVERIFY(file->flushToDevice());
        file.reset();
        QCOMPARE(contentsOf(path), QByteArray("ab\0\0\0f", 6));
    }

    void opensNothingButARegularFileAndNeverThroughALink_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expectedError");
        QTest::newRow("link to a file") << "link" << ELOOP;
        QTest::newRow("link in the parent") << "parent link" << ELOOP;
        QTest::newRow("pipe") << "fifo" << EINVAL;
        QTest::newRow("folder") << "folder" << EISDIR;
        QTest::newRow("missing") << "missing" << ENOENT;
        QTest::newRow("parent is a file") << "parent file" << ENOTDIR;
    }
    void opensNothingButARegularFileAndNeverThroughALink() {
        QFETCH(QString, kind);
        QFETCH(int, expectedError);
        qor::test::FixtureHome layout;
        const QString target = qor::test::writeFile(layout.beside("target"), "keep");
        QString path = layout.inHome("item");
        if (kind == "link") {
            QVERIFY(QFile::link(target, path));
        } else if (kind == "parent link") {
            QVERIFY(QFile::link(layout.beside(""), layout.inHome("dir")));
            path = layout.inHome("dir/target"); // its folder is a link: refused as well
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            qor::test::makeFolder(path);
        } else if (kind == "parent file") {
            qor::test::writeFile(path, "p");
            path += "/child";
        }
        int error = 0;
        const std::optional<OpenedRegularFile> file = OpenedRegularFile::openForOverwriting(path, &error);
        QVERIFY(!file);
        QVERIFY2(error == expectedError || (kind == "parent link" && error == ENOTDIR),
                 qPrintable(QString::number(error)));
        QCOMPARE(contentsOf(target), QByteArray("keep"));
    }

    // The stretches that hold data, holes passed over; a name shared with another folder entry
    // shows in the link count.
    void tellsTheDataStretchesAndTheNamesOfAFile() {
        qor::test::FixtureHome layout;
        const QString path = layout.inHome("sparse.img");
        constexpr qint64 kMiB = 1024 * 1024;
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(out.write(QByteArray(64 * 1024, 'a')) > 0);
            QVERIFY(out.seek(8 * kMiB));
            QVERIFY(out.write(QByteArray(64 * 1024, 'b')) > 0);
            QVERIFY(out.resize(16 * kMiB));
        }
        int error = 0;
        std::optional<OpenedRegularFile> file = OpenedRegularFile::openForOverwriting(path, &error);
        QVERIFY(file);
        QCOMPARE(file->linkCountAtOpen(), quint64(1));
        const auto first = file->nextDataExtent(0);
        QVERIFY(first);
        QCOMPARE(first->start, qint64(0));
        if (first->end == 16 * kMiB) {
            QSKIP("the file system of the test folder keeps no holes");
        }
        const auto second = file->nextDataExtent(first->end);
        QVERIFY(second);
        QVERIFY(second->start <= 8 * kMiB && second->end >= 8 * kMiB + 64 * 1024 && second->end < 16 * kMiB);
        const auto none = file->nextDataExtent(second->end);
        QVERIFY(none);
        QCOMPARE(none->start, none->end);
        QCOMPARE(file->nextDataExtent(16 * kMiB)->start, 16 * kMiB);

        QVERIFY(QFile::link(path, layout.inHome("symbolic"))); // a symbolic link is no second name
        QCOMPARE(
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(layout.beside("hard")).constData()),
            0);
        QCOMPARE(OpenedRegularFile::openForOverwriting(path, &error)->linkCountAtOpen(), quint64(2));
    }

    void extendedAttributesInTheUserNamespace() {
        qor::test::FixtureHome layout;
        const QString path = qor::test::writeFile(layout.inHome("file"), "x");
        QVERIFY(!qor::files::extendedAttribute(path, "com.example.none"));
        QVERIFY(qor::files::setExtendedAttribute(path, "com.example.value", QByteArray("a\0b", 3)));
        QCOMPARE(qor::files::extendedAttribute(path, "com.example.value"),
                 std::optional(QByteArray("a\0b", 3)));
        QVERIFY(!qor::files::extendedAttribute(layout.inHome("missing"), "com.example.value"));
    }
};

QOR_TEST_MAIN(OpenedRegularFileTest)
#include "OpenedRegularFile_test.moc"
