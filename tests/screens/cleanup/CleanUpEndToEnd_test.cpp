#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/Trash.h"
#include "tests/screens/cleanup/CleanUpScreenSupport.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace qor::test;

namespace {

// A file of the given length, sparse past its first bytes.
QString sparseFile(const QString& path, qint64 bytes) {
    writeFile(path, "start");
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(bytes)) {
        qFatal("cannot size %s", qPrintable(path));
    }
    return path;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

} // namespace

// One clean of a fixture home through the screen and the real engine, with the Trash row and
// rows of shorter paths selected together: the Trash's old contents are deleted for good, the
// other rows land in the Trash and stay there, and what was not selected stays where it was.
class CleanUpEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        drainMainQueue();
        processDeletions();
        QORSystemInfo::shared().resetForTesting();
        qor::SystemInteraction::setSharedForTesting({});
        removeFakeTools();
        restoreSessionEnvironment();
    }

    void aCleanEmptiesTheTrashFirstAndMovesTheRestIntoIt() {
        FixtureHome fixture;
        QORSystemInfo::shared().resetForTesting();
        auto interaction = std::make_shared<RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction);
        const QString trash = qor::files::userTrashFolder();
        writeFile(trash + "/old.txt", QByteArray(5000, 'o'));
        writeFile(QFileInfo(trash).path() + "/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\n");
        writeFile(fixture.inHome("Library/Logs/app.log"), QByteArray(8192, 'l'));
        writeFile(fixture.inHome("Downloads/film.mp4.download"), QByteArray(3000, 'd'));
        const QString kept = writeFile(fixture.inHome("Downloads/notes.txt"), "notes");
        const QString film = sparseFile(fixture.inHome("Movies/holiday.mov"), 60ll << 20);
        const QString printed = writeFile(fixture.beside("find-output"), QFile::encodeName(film) + '\0');
        installFakeTool("/usr/bin/find", "cat '" + QFile::encodeName(printed) + "'");

        QORCleanUpViewController screen;
        QVERIFY(appearAndWaitForScan(screen));
        QVERIFY(checkRowNamed(screen, "trashes", "Mac Trash") != nullptr);
        QVERIFY(checkRowNamed(screen, "largeFiles", "holiday.mov") != nullptr);
        // The Downloads folder stays: only its failed download goes.
        rowCheckbox(checkRowNamed(screen, "removable", "Downloads folder"))->click();
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()),
                 (QStringList{fixture.inHome("Library/Logs"), film, trash,
                              fixture.inHome("Downloads/film.mp4.download")}));

        screen.cleanButton()->click();
        QVERIFY(waitUntil([&] { return !screen.cleanInFlight(); }, "the clean"));
        QCOMPARE(interaction->alerts.size(), 1); // everything went: only the confirmation
        QCOMPARE(entriesOf(trash), (QStringList{"Logs", "film.mp4.download", "holiday.mov"}));
        QVERIFY(!QFileInfo::exists(QFileInfo(trash).path() + "/info/old.txt.trashinfo"));
        QCOMPARE(QFile(trash + "/Logs/app.log").size(), qint64(8192));
        QCOMPARE(QFileInfo(trash + "/holiday.mov").size(), qint64(60) << 20);
        QVERIFY(!QFileInfo::exists(fixture.inHome("Library/Logs")));
        QVERIFY(!QFileInfo::exists(film));
        QVERIFY(QFileInfo::exists(kept));
        QCOMPARE(entriesOf(fixture.inHome("Downloads")), QStringList{"notes.txt"});

        // The new scan finds what the clean put in the Trash.
        QVERIFY(waitUntil([&] { return !screen.cleanUpRefreshInFlight(); }, "the new scan"));
        QVERIFY(checkRowNamed(screen, "trashes", "Mac Trash") != nullptr);
        QVERIFY(checkRowNamed(screen, "systemJunk", "Logs") == nullptr);
    }

    // The caches folder swapped for a link to an outside folder of the same name after the scan:
    // the clean moves nothing from outside (the row's item is no longer the one the scan saw)
    // and tells that the row failed.
    void aCachesFolderSwappedAfterTheScanMovesNothingFromOutside() {
        FixtureHome fixture;
        QORSystemInfo::shared().resetForTesting();
        auto interaction = std::make_shared<RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction);
        const QString trash = qor::files::userTrashFolder();
        writeFile(fixture.inHome("Library/Caches/app/cache.db"), QByteArray(8192, 'c'));
        const QString precious = writeFile(fixture.beside("outside/Caches/app/precious.db"), "precious");

        QORCleanUpViewController screen;
        QVERIFY(appearAndWaitForScan(screen));
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()),
                 QStringList{fixture.inHome("Library/Caches/app")});
        QVERIFY(QDir().rename(fixture.inHome("Library/Caches"), fixture.beside("caches-seen")));
        QVERIFY(QFile::link(fixture.beside("outside/Caches"), fixture.inHome("Library/Caches")));

        screen.cleanButton()->click();
        QVERIFY(waitUntil([&] { return !screen.cleanInFlight(); }, "the clean"));
        QVERIFY(QFileInfo::exists(precious));
        QVERIFY(entriesOf(trash).isEmpty());
        QVERIFY(QFileInfo::exists(fixture.beside("caches-seen/app/cache.db")));
        QCOMPARE(interaction->alerts.size(), 2); // the confirmation, then the failure
    }
};

QOR_TEST_GUI_MAIN(CleanUpEndToEndTest)
#include "CleanUpEndToEnd_test.moc"
