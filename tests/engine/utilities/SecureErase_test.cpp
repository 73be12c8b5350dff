#include "engine/utilities/QORUtilitiesManager.h"
#include "engine/utilities/SecureEraser.h"
#include "platform/files/FileErrors.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using qor::SecureEraser;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

struct EraseOutcome {
    QStringList progress;
    bool finished = false, success = false;
    std::optional<QORError> error;
};

EraseOutcome erase(const QStringList& paths, quint64 passes) {
    auto outcome = std::make_shared<EraseOutcome>();
    manager().secureErasePaths(
        paths, passes, [outcome](const QString& text) { outcome->progress << text; },
        [outcome](bool success, const std::optional<QORError>& error) {
            outcome->finished = true;
            outcome->success = success;
            outcome->error = error;
        });
    if (!qor::test::waitUntil([outcome] { return outcome->finished; }, "the erase job")) {
        return {};
    }
    return *outcome;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SecureEraseTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void protectedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("root") << "/" << true;
        QTest::newRow("root, doubled") << "//" << true;
        QTest::newRow("System/Library") << "/System/Library" << true;
        QTest::newRow("private var") << "/private/var/folders" << true;
        QTest::newRow("usr by dots") << "/tmp/../usr/lib" << true;
        QTest::newRow("etc") << "/etc/passwd" << true;
        QTest::newRow("var/run is a link to run") << "/var/run/anything" << true;
        QTest::newRow("proc") << "/proc" << true;
        QTest::newRow("a file under Users") << "/Users/someone/file.txt" << false;
        QTest::newRow("a file under Volumes") << "/Volumes/Backup/file" << false;
        QTest::newRow("a sibling of usr") << "/usrdata/file" << false;
    }
    void protectedPaths() {
        QFETCH(QString, path);
        QFETCH(bool, isProtected);
        QCOMPARE(manager().isProtectedSystemPath(path), isProtected);
    }

    void theTableHoldsUnderTheSystemRootAndThroughLinks() {
        qor::test::FixtureHome layout;
        QVERIFY(manager().isProtectedSystemPath(layout.inRoot("System/Library/Fonts")));
        QVERIFY(manager().isProtectedSystemPath(layout.root));
        QVERIFY(!manager().isProtectedSystemPath(layout.inRoot("Users/someone")));
        // A folder of the user's that is a link into a protected one is protected by its real path.
        QVERIFY(QFile::link("/etc", layout.inHome("config-link")));
        QVERIFY(manager().isProtectedSystemPath(layout.inHome("config-link/hosts")));
        QVERIFY(manager().isProtectedSystemPath("~/../../../../../../../etc"));
    }

    void aProtectedPathStopsTheJobAfterWhatCameBefore() {
        qor::test::FixtureHome layout;
        const QString a = qor::test::writeFile(layout.inHome("A.txt"), "a");
        const QString c = qor::test::writeFile(layout.inHome("C.txt"), "c");
        const EraseOutcome outcome = erase({a, "/System/Library/../Library", c}, 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QString("QORUtilitiesManager"));
        QCOMPARE(outcome.error->code, qint64(10));
        QCOMPARE(outcome.error->localizedDescription,
                 QString("Cannot erase protected system path: /System/Library"));
        QCOMPARE(outcome.progress, QStringList({QString::fromUtf8("Erasing A.txt\u2026")}));
        QVERIFY(!QFile::exists(a));
        QCOMPARE(contentsOf(c), QByteArray("c"));
    }

    void passPatterns() {
        // 0x00 and 0xFF alternate; the last pass is random.
        QVERIFY(SecureEraser::isRandomPass(0, 1));
        QVERIFY(!SecureEraser::isRandomPass(1, 3));
        QVERIFY(SecureEraser::isRandomPass(2, 3));
        QVERIFY(SecureEraser::isRandomPass(6, 7));
        QCOMPARE(int(SecureEraser::patternByteForPass(0)), 0x00);
        QCOMPARE(int(SecureEraser::patternByteForPass(1)), 0xFF);
        QCOMPARE(int(SecureEraser::patternByteForPass(4)), 0x00);
    }

    void aFileIsOverwrittenInPlaceThenRemoved_data() {
        QTest::addColumn<quint64>("passes");
        QTest::newRow("1 pass") << quint64(1);
        QTest::newRow("3 passes") << quint64(3);
        QTest::newRow("7 passes") << quint64(7);
    }
    void aFileIsOverwrittenInPlaceThenRemoved() {
        QFETCH(quint64, passes);
        qor::test::FixtureHome layout;
        // 2.5 MiB: two whole chunks and a half one. A second link keeps the data visible.
        const QByteArray original(5 * 1024 * 1024 / 2, 'x');
        const QString file = qor::test::writeFile(layout.inHome("Secret.bin"), original);
        const QString witness = layout.beside("witness");
        QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(witness).constData()), 0);

        const EraseOutcome outcome = erase({file}, passes);
        QVERIFY(outcome.success);
        QVERIFY(!outcome.error);
        QVERIFY(!QFile::exists(file));
        const QByteArray after = contentsOf(witness);
        QCOMPARE(after.size(), original.size()); // neither extended nor truncated
        // The last pass is random: no long run of x, 0x00 or 0xFF survives anywhere, the tail included.
        for (const char byte : {'x', '\0', '\xff'}) {
            QVERIFY(!after.contains(QByteArray(64, byte)));
        }
    }

    void anEmptyFileIsRemoved() {
        qor::test::FixtureHome layout;
        const QString file = qor::test::writeFile(layout.inHome("empty"), {});
        QVERIFY(erase({file}, 3).success);
        QVERIFY(!QFile::exists(file));
    }

    void aFolderIsErasedDepthFirstWithoutFollowingLinks() {
        qor::test::FixtureHome layout;
        const QString photos = layout.inHome("Photos");
        qor::test::writeFile(photos + "/a.jpg", "a");
        qor::test::writeFile(photos + "/.hidden", "h");
        qor::test::writeFile(photos + "/deep/er/b.jpg", "b");
        const QString outside = qor::test::writeFile(layout.beside("outside.txt"), "keep me");
        QVERIFY(QFile::link(outside, photos + "/link"));
        QVERIFY(QFile::link(layout.beside(""), photos + "/folder-link"));
        QCOMPARE(::mkfifo(QFile::encodeName(photos + "/pipe").constData(), 0600), 0);

        const EraseOutcome outcome = erase({photos}, 1);
        QVERIFY(outcome.success);
        QCOMPARE(outcome.progress, QStringList({QString::fromUtf8("Erasing Photos\u2026")}));
        QVERIFY(!QFileInfo::exists(photos));
        QCOMPARE(contentsOf(outside), QByteArray("keep me"));
    }

    void aChosenLinkIsRemovedAndItsTargetKept() {
        qor::test::FixtureHome layout;
        const QString target = qor::test::writeFile(layout.beside("target"), "content");
        const QString link = layout.inHome("link");
        QVERIFY(QFile::link(target, link));
        QVERIFY(erase({link}, 1).success);
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(contentsOf(target), QByteArray("content"));
    }

    void aVolumeKeepsItsRootAndItsSystemEntries() {
        qor::test::FixtureHome layout;
        const QString volume = qor::test::makeFolder(layout.beside("Backup"));
        qor::test::HostRoot host;
        host.write("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:17 / " +
                                               QFile::encodeName(volume) + " rw - ext4 /dev/sdb1 rw\n");
        for (const char* kept : {".Trashes", ".fseventsd", ".Spotlight-V100"}) {
            qor::test::writeFile(volume + "/" + kept + "/x", "kept");
        }
        qor::test::writeFile(volume + "/.DS_Store", "kept");
        qor::test::writeFile(volume + "/file", "gone");
        qor::test::writeFile(volume + "/folder/file", "gone");
        QVERIFY(manager().isVolumeMountPoint(volume));

        QVERIFY(erase({volume}, 1).success);
        QCOMPARE(QDir(volume).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({".DS_Store", ".Spotlight-V100", ".Trashes", ".fseventsd"}));
    }

    void aVanishedPathFailsWithTheMissingFileError() {
        qor::test::FixtureHome layout;
        const QString later = qor::test::writeFile(layout.inHome("later"), "l");
        const EraseOutcome outcome = erase({layout.inHome("gone"), later}, 1);
        QVERIFY(!outcome.success);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, qor::files::kCocoaErrorDomain);
        QCOMPARE(outcome.error->code, qint64(qor::files::FileNoSuchFileError));
        QVERIFY(outcome.error->localizedDescription.isEmpty());
        QVERIFY(QFile::exists(later));
    }

    void aFileThatCannotBeOpenedIsNeverCountedAsErased() {
        qor::test::FixtureHome layout;
        // A parent that is a file: nothing can be opened below it.
        const QString notAFolder = qor::test::writeFile(layout.inHome("plain"), "p");
        QORError error;
        QVERIFY(!SecureEraser::secureEraseFileAtPath(notAFolder + "/child", 1, &error));
        QVERIFY(!error.domain.isEmpty());
        QCOMPARE(contentsOf(notAFolder), QByteArray("p"));
    }
};

QOR_TEST_MAIN(SecureEraseTest)
#include "SecureErase_test.moc"
