#include "engine/utilities/EncryptedArchives.h"
#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/files/EncryptedZip.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

using qor::EncryptedArchives;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

struct ArchiveOutcome {
    bool finished = false;
    quint64 count = 0;
    std::optional<QORError> error;
};

ArchiveOutcome encrypt(const QStringList& paths, const QString& password) {
    auto outcome = std::make_shared<ArchiveOutcome>();
    manager().encryptPaths(paths, password, [outcome](quint64 count, const std::optional<QORError>& error) {
        outcome->finished = true;
        outcome->count = count;
        outcome->error = error;
    });
    if (!qor::test::waitUntil([outcome] { return outcome->finished; }, "the archive job")) {
        return {};
    }
    return *outcome;
}

// Runs a desktop archive tool directly (not through the tool runner, which sees only fakes here).
int runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    if (output != nullptr) {
        *output = process.readAll();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class EncryptedArchivesTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void aFolderOpensWithTheDesktopToolsAndTheRightPasswordOnly() {
        qor::test::FixtureHome layout;
        const QString photos = layout.inHome("Photos");
        qor::test::writeFile(photos + "/a.jpg", QByteArray(300000, 'a'));
        qor::test::writeFile(photos + "/.hidden", "hidden");
        qor::test::writeFile(photos + "/sub/-b name 'q' [1].txt", "b");
        qor::test::makeFolder(photos + "/empty");
        const QString outside = qor::test::writeFile(layout.beside("outside.txt"), "outside");
        QVERIFY(QFile::link(outside, photos + "/link"));
        QCOMPARE(::mkfifo(QFile::encodeName(photos + "/pipe").constData(), 0600), 0);

        const ArchiveOutcome outcome = encrypt({photos}, QString::fromUtf8("pässword"));
        QCOMPARE(outcome.count, quint64(1));
        QVERIFY(!outcome.error);
        const QString archive = layout.inHome("Photos.zip");
        QVERIFY(QFile::exists(archive));
        QCOMPARE(entriesOf(layout.home), QStringList({"Photos", "Photos.zip"})); // no temporary left
        QCOMPARE(contentsOf(photos + "/a.jpg"), QByteArray(300000, 'a'));        // the item is unchanged

        const QString unzipped = qor::test::makeFolder(layout.beside("unzip"));
        QByteArray unzipOutput;
        const int unzipStatus = runTool(
            "unzip", {"-q", "-P", QString::fromUtf8("pässword"), archive, "-d", unzipped}, &unzipOutput);
        QVERIFY2(unzipStatus == 0, unzipOutput.constData());
        QCOMPARE(contentsOf(unzipped + "/Photos/a.jpg"), QByteArray(300000, 'a'));
        QCOMPARE(contentsOf(unzipped + "/Photos/.hidden"), QByteArray("hidden"));
        QCOMPARE(contentsOf(unzipped + "/Photos/sub/-b name 'q' [1].txt"), QByteArray("b"));
        QVERIFY(QFileInfo(unzipped + "/Photos/empty").isDir());
        QCOMPARE(QFileInfo(unzipped + "/Photos/link").symLinkTarget(), outside); // stored as a link
        QVERIFY(!QFileInfo::exists(unzipped + "/Photos/pipe"));

        const QString sevenZipped = qor::test::makeFolder(layout.beside("7z"));
        QCOMPARE(runTool("7zz", {"x", "-y", QString::fromUtf8("-ppässword"), "-o" + sevenZipped, archive}),
                 0);
        QCOMPARE(contentsOf(sevenZipped + "/Photos/a.jpg"), QByteArray(300000, 'a'));

        QByteArray listing;
        QCOMPARE(runTool("7zz", {"l", "-slt", QString::fromUtf8("-ppässword"), archive}, &listing), 0);
        QVERIFY(listing.contains("Encrypted = +"));
        QVERIFY(listing.contains("ZipCrypto"));

        const QString wrong = qor::test::makeFolder(layout.beside("wrong"));
        QVERIFY(runTool("unzip", {"-q", "-P", "wrong", archive, "-d", wrong}) != 0);
        QVERIFY(!QFile::exists(wrong + "/Photos/a.jpg") || contentsOf(wrong + "/Photos/a.jpg").isEmpty());
        QVERIFY(runTool("7zz", {"t", "-pwrong", archive}) != 0);
    }

    void namesBeyondAsciiKeepTheirBytes() {
        qor::test::FixtureHome layout;
        const QString folder = layout.inHome(QString::fromUtf8("Fotos €"));
        qor::test::writeFile(folder + QString::fromUtf8("/café.txt"), "c");
        QCOMPARE(encrypt({folder}, "pw").count, quint64(1));
        const QString archive = folder + ".zip";
        const QString sevenZipped = qor::test::makeFolder(layout.beside("7z"));
        QCOMPARE(runTool("7zz", {"x", "-y", "-ppw", "-o" + sevenZipped, archive}), 0);
        QCOMPARE(contentsOf(sevenZipped + QString::fromUtf8("/Fotos €/café.txt")), QByteArray("c"));
        // unzip warns (status 1) that it decodes the local and the central name differently, and
        // extracts under the central one, which is right.
        const QString unzipped = qor::test::makeFolder(layout.beside("unzip"));
        const int unzipStatus = runTool("unzip", {"-q", "-P", "pw", archive, "-d", unzipped});
        QVERIFY(unzipStatus == 0 || unzipStatus == 1);
        QCOMPARE(contentsOf(unzipped + QString::fromUtf8("/Fotos €/café.txt")), QByteArray("c"));
    }

    void aFileGetsTheNextFreeName() {
        qor::test::FixtureHome layout;
        const QString report = qor::test::writeFile(layout.inHome("Report.pdf"), "pdf");
        qor::test::writeFile(layout.inHome("Report.pdf.zip"), "taken");
        qor::test::writeFile(layout.inHome("Report.pdf-1.zip"), "taken too");
        QVERIFY(encrypt({report}, "secret").count == 1);
        QCOMPARE(contentsOf(layout.inHome("Report.pdf.zip")), QByteArray("taken"));
        QCOMPARE(contentsOf(layout.inHome("Report.pdf-1.zip")), QByteArray("taken too"));
        const QString unzipped = qor::test::makeFolder(layout.beside("out"));
        QCOMPARE(runTool("unzip", {"-q", "-P", "secret", layout.inHome("Report.pdf-2.zip"), "-d", unzipped}),
                 0);
        QCOMPARE(contentsOf(unzipped + "/Report.pdf"), QByteArray("pdf"));
    }

    void uniqueNames() {
        qor::test::FixtureHome layout;
        qor::test::writeFile(layout.inHome("Photos.zip"), "x");
        QCOMPARE(EncryptedArchives::uniquePathForPath(layout.inHome("Photos.zip")),
                 layout.inHome("Photos-1.zip"));
    }

    void everyPathIsTriedAndTheLastFailureReported() {
        qor::test::FixtureHome layout;
        const QString a = qor::test::writeFile(layout.inHome("a.txt"), "a");
        const QString c = qor::test::writeFile(layout.inHome("c.txt"), "c");
        const ArchiveOutcome outcome = encrypt({a, layout.inHome("missing"), c}, "pw");
        QCOMPARE(outcome.count, quint64(2));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, QString("QORUtilitiesManager"));
        QCOMPARE(outcome.error->code, qint64(20));
        QCOMPARE(outcome.error->localizedDescription, QString("File or folder not found."));
        QVERIFY(QFile::exists(layout.inHome("a.txt.zip")) && QFile::exists(layout.inHome("c.txt.zip")));
    }

    void anArchiveThatCannotStartChangesNothing() {
        qor::test::FixtureHome layout;
        const QString folder = layout.inHome("Docs");
        qor::test::writeFile(folder + "/a", "a");
        const QString unreadable = qor::test::makeFolder(layout.inHome("Box"));
        qor::test::writeFile(unreadable + "/inside", "x");
        QORError error;
        // The archive's reservation is taken by a folder of that name: the writer cannot start.
        qor::test::makeFolder(layout.inHome("Box.zip"));
        const qor::files::EncryptedZipResult taken =
            qor::files::writeEncryptedZip(unreadable, layout.inHome("Box.zip"), "pw");
        QCOMPARE(int(taken.outcome), int(qor::files::EncryptedZipResult::Outcome::NotStarted));
        QVERIFY(!taken.errorText.isEmpty());
        QVERIFY(QFileInfo(layout.inHome("Box.zip")).isDir()); // untouched

        // The archive's folder is missing: nothing is created anywhere.
        QVERIFY(
            !EncryptedArchives::createPasswordProtectedZipForPath(layout.inHome("Nowhere/x"), "pw", &error));
        QCOMPARE(error.code, qint64(20));
        const qor::files::EncryptedZipResult missingFolder =
            qor::files::writeEncryptedZip(folder, layout.inHome("Nowhere/Docs.zip"), "pw");
        QCOMPARE(int(missingFolder.outcome), int(qor::files::EncryptedZipResult::Outcome::NotStarted));
        QCOMPARE(entriesOf(layout.home), QStringList({"Box", "Box.zip", "Docs"}));
    }
};

QOR_TEST_MAIN(EncryptedArchivesTest)
#include "EncryptedArchives_test.moc"
