/*
 * Checks how temporary files are named, recognised and swept up when left behind. Each test opens
 * a folder of its own and hands its descriptor to the calls, which work on names relative to it. A
 * name made by createTemporaryFile is then given to isTemporaryName, or its file is aged and
 * offered to removeStaleTemporaryFiles.
 */
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileStatus.h"
#include "platform/files/TemporaryFiles.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using qor::files::TemporaryKind;

class TemporaryFilesTest : public QObject {
    Q_OBJECT

private slots:
    // However long the target's name, its temporaries have names a folder can hold, and they are
    // told apart by kind and by target.
    void namesFitAndAreRecognised_data() {
        QTest::addColumn<int>("targetLength");
        QTest::newRow("short") << 12;
        // A target of 255 bytes already fills the limit for a name, so a temporary name cannot be
        // the whole target with something added.
        QTest::newRow("longest a name may be") << 255;
    }
    void namesFitAndAreRecognised() {
        QFETCH(int, targetLength);
        QTemporaryDir dir;
        // Declared after the temporary folder, so it is closed before that folder is deleted.
        const qor::FileDescriptor folder(
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY));
        const QByteArray target(targetLength, 't');
        for (const TemporaryKind kind : {TemporaryKind::AtomicWrite, TemporaryKind::Archive}) {
            const TemporaryKind other =
                kind == TemporaryKind::AtomicWrite ? TemporaryKind::Archive : TemporaryKind::AtomicWrite;
            QByteArray name;
            const qor::FileDescriptor file =
                qor::files::createTemporaryFile(folder.get(), target, kind, &name);
            QVERIFY2(file.isValid(), name.constData());
            QVERIFY(name.size() <= 255);
            QVERIFY(qor::files::isTemporaryName(name, kind, QByteArrayView(target)));
            // Without a target the kind alone decides; with one, both have to match, as the
            // "another" check below shows.
            QVERIFY(qor::files::isTemporaryName(name, kind));
            QVERIFY(!qor::files::isTemporaryName(name, other));
            QVERIFY(!qor::files::isTemporaryName(name, kind, QByteArrayView("another")));
        }
    }

    // An atomic-write temporary is left over once a day old. An archive temporary is left over
    // once the lock its creator takes is free, whatever its age: held, even for days, it stays.
    void leftoversAreToldByKind_data() {
        QTest::addColumn<bool>("archive");
        QTest::addColumn<bool>("creatorOpen");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("cleared");
        // The ages lie on either side of one day: 60 seconds, and 2 * 86400 = 172800 seconds,
        // which is two days. The last row is cleared at 60 seconds, so age plays no part for
        // archives.
        QTest::newRow("atomic write, young") << false << false << qint64(60) << false;
        QTest::newRow("atomic write, old") << false << false << qint64(2 * 86400) << true;
        QTest::newRow("archive, held") << true << true << qint64(60) << false;
        QTest::newRow("archive, held for days") << true << true << qint64(2 * 86400) << false;
        QTest::newRow("archive, let go") << true << false << qint64(60) << true;
    }
    void leftoversAreToldByKind() {
        QFETCH(bool, archive);
        QFETCH(bool, creatorOpen);
        QFETCH(qint64, age);
        QFETCH(bool, cleared);
        QTemporaryDir dir;
        const qor::FileDescriptor folder(
            ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY));
        const TemporaryKind kind = archive ? TemporaryKind::Archive : TemporaryKind::AtomicWrite;
        QByteArray name;
        // Not const, because the descriptor may have to be let go before the sweep. While it is
        // open, an archive's lock stays held.
        qor::FileDescriptor creator = qor::files::createTemporaryFile(folder.get(), "target", kind, &name);
        QVERIFY(creator.isValid());
        // Sets access and modification time back by the row's age, in that order. This has to
        // follow the creation, which stamps the file with the present time, and precede the sweep.
        const struct timespec when[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
        QCOMPARE(::utimensat(folder.get(), name.constData(), when, 0), 0);
        if (!creatorOpen) {
            // Closing the descriptor stands for a creator that has finished or died, and frees its
            // lock.
            creator.reset();
        }
        qor::files::removeStaleTemporaryFiles(folder.get(), kind, QByteArrayView("target"));
        struct stat info {};
        // A non-zero result means that the name can no longer be found, which is what a cleared
        // temporary looks like.
        QCOMPARE(::fstatat(folder.get(), name.constData(), &info, 0) != 0, cleared);
    }
};

QOR_TEST_MAIN(TemporaryFilesTest)
#include "TemporaryFiles_test.moc"
