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
        QTest::newRow("longest a name may be") << 255;
    }
    void namesFitAndAreRecognised() {
        QFETCH(int, targetLength);
        QTemporaryDir dir;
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
            QVERIFY(qor::files::isTemporaryName(name, kind));
            QVERIFY(!qor::files::isTemporaryName(name, other));
            QVERIFY(!qor::files::isTemporaryName(name, kind, QByteArrayView("another")));

            // Once old, it is cleared as a leftover of its target.
            const struct timespec old[2] = {{::time(nullptr) - 2 * 86400, 0},
                                            {::time(nullptr) - 2 * 86400, 0}};
            QCOMPARE(::utimensat(folder.get(), name.constData(), old, 0), 0);
            qor::files::removeStaleTemporaryFiles(folder.get(), kind, QByteArrayView(target));
            struct stat gone {};
            QCOMPARE(::fstatat(folder.get(), name.constData(), &gone, 0), -1);
        }
    }
};

QOR_TEST_MAIN(TemporaryFilesTest)
#include "TemporaryFiles_test.moc"
