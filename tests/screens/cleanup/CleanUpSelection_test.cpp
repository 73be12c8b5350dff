#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/files/Trash.h"
#include "tests/screens/cleanup/CleanUpScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

using namespace qor::test;

namespace {

// One row of a selection case: the category it is in, its name, path, bytes, kind and the bytes
// of its path when the scan listed them.
struct Row {
    QString type;
    QString name;
    QString path;
    quint64 bytes;
    Kind kind = Kind::Plain;
    QByteArray rawPath = QByteArray();
};

// Every row selected, in the categories of the rows in order of first mention.
QORCleanUpSnapshot snapshotOfRows(const QList<Row>& rows) {
    QStringList types;
    QHash<QString, QList<QORCleanUpItem>> byType;
    for (const Row& row : rows) {
        if (!types.contains(row.type)) {
            types << row.type;
        }
        byType[row.type] << cleanUpItem(row.name, row.path, row.bytes, row.kind);
        byType[row.type].last().rawPath = row.rawPath;
    }
    QList<QORCleanUpCategory> categories;
    for (const QString& type : types) {
        categories << cleanUpCategory(type, byType.value(type));
    }
    return cleanUpSnapshot(categories);
}

} // namespace

Q_DECLARE_METATYPE(QList<Row>)

// The selection of the Clean Up screen, the items a clean hands to the engine, the Clean button
// and the alerts of a clean.
class CleanUpSelectionTest : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingInteraction> interaction_;

private slots:
    void init() {
        interaction_ = std::make_shared<RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
        QORSystemInfo::shared().resetForTesting();
    }
    void cleanup() {
        drainMainQueue();
        processDeletions();
        QORSystemInfo::shared().resetForTesting();
        qor::SystemInteraction::setSharedForTesting({});
        restoreSessionEnvironment();
    }

    // What a clean of everything selected takes: a row that moves its whole path covers every
    // row inside or at that path; the Trash row, the installer packages and the preview cover
    // nothing, told by their kind whatever their names; rows come shortest path first.
    void theItemsToCleanLeaveOutWhatASelectedFolderTakesAlong_data() {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QStringList>("cleaned");
        QTest::addColumn<quint64>("bytes");
        QTest::newRow("a folder and a file inside it")
            << QList<Row>{{"largeFiles", "big.iso", "/h/Downloads/big.iso", 70},
                          {"removable", "Downloads folder", "/h/Downloads", 100}}
            << QStringList{"/h/Downloads"} << quint64(100);
        QTest::newRow("two rows of one path, the covering one listed last")
            << QList<Row>{{"removable", "Installer Packages", "/h/Downloads", 30, Kind::InstallerPackages},
                          {"removable", "Downloads folder", "/h/Downloads", 100}}
            << QStringList{"/h/Downloads"} << quint64(100);
        QTest::newRow("installer packages take no large file of their folder")
            << QList<Row>{{"largeFiles", "big.iso", "/h/Downloads/big.iso", 70},
                          {"removable", "Installer Packages", "/h/Downloads", 30, Kind::InstallerPackages}}
            << QStringList{"/h/Downloads", "/h/Downloads/big.iso"} << quint64(100);
        QTest::newRow("by kind, not by name")
            << QList<Row>{{"largeFiles", "big.iso", "/h/Downloads/big.iso", 70},
                          {"removable", "Installer Packages", "/h/Downloads", 30},
                          {"largeFiles", "film.mov", "/h/Movies/film.mov", 60},
                          {"removable", "Movies", "/h/Movies", 5, Kind::InstallerPackages}}
            << QStringList{"/h/Movies", "/h/Downloads", "/h/Movies/film.mov"} << quint64(95);
        QTest::newRow("the Trash row takes nothing inside it")
            << QList<Row>{{"trashes", "Mac Trash", "/h/.local/share/Trash/files", 50, Kind::TrashContents},
                          {"largeFiles", "old.iso", "/h/.local/share/Trash/files/old.iso", 60},
                          {"systemJunk", "Logs", "/h/Library/Logs", 7}}
            << QStringList{"/h/Library/Logs", "/h/.local/share/Trash/files",
                           "/h/.local/share/Trash/files/old.iso"}
            << quint64(117);
        QTest::newRow("a name that only begins like a folder is not inside it")
            << QList<Row>{{"removable", "Down", "/h/Down", 1},
                          {"removable", "Downloads", "/h/Downloads", 2},
                          {"largeFiles", "x", "/h/Down/x", 4}}
            << QStringList{"/h/Down", "/h/Downloads"} << quint64(3);
        QTest::newRow("the volume root covers no path below it")
            << QList<Row>{{"systemJunk", "Time Machine Snapshots", "/", 9},
                          {"systemJunk", "Logs", "/h/Logs", 1}}
            << QStringList{"/", "/h/Logs"} << quint64(10);
        QTest::newRow("nested folders: the outermost only")
            << QList<Row>{{"systemJunk", "c", "/h/a/b/c", 1},
                          {"systemJunk", "b", "/h/a/b", 2},
                          {"largeFiles", "a", "/h/a", 4},
                          {"largeFiles", "d", "/h/a/b/c/d", 8}}
            << QStringList{"/h/a"} << quint64(4);
        // Names that are not UTF-8 read as their replacement characters: the bytes tell them
        // from the names those characters spell.
        QTest::newRow("two names that read alike are two items")
            << QList<Row>{{"largeFiles", "\uFFFD.iso", "/h/\uFFFD.iso", 70, Kind::Plain, "/h/\xff.iso"},
                          {"largeFiles", "\uFFFD.iso", "/h/\uFFFD.iso", 60}}
            << QStringList{"/h/\uFFFD.iso", "/h/\uFFFD.iso"} << quint64(130);
        QTest::newRow("a folder holds nothing of a folder whose name reads alike")
            << QList<Row>{{"systemJunk", "Caches. \uFFFD", "/h/\uFFFD", 5, Kind::Plain, "/h/\xff"},
                          {"largeFiles", "x", "/h/\uFFFD/x", 70}}
            << QStringList{"/h/\uFFFD", "/h/\uFFFD/x"} << quint64(75);
        QTest::newRow("rows without a path or bytes")
            << QList<Row>{{"systemJunk", "Scanning in background…", "", 0},
                          {"systemJunk", "nothing", "/h/n", 0},
                          {"systemJunk", "placeholder with bytes", "", 5},
                          {"systemJunk", "Logs", "/h/Logs", 3}}
            << QStringList{"/h/Logs"} << quint64(3);
    }
    void theItemsToCleanLeaveOutWhatASelectedFolderTakesAlong() {
        QFETCH(QList<Row>, rows);
        QFETCH(QStringList, cleaned);
        QFETCH(quint64, bytes);
        QORCleanUpViewController screen;
        screen.applySnapshot(snapshotOfRows(rows));
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()), cleaned);
        QCOMPARE(screen.selectedReclaimableBytes(), bytes);
        QCOMPARE(screen.cleanButton()->text(),
                 QStringLiteral("Clean %1").arg(QORSystemInfo::formatBytesShort(bytes)));
    }

    // Changing the selection keeps the items to clean in step: a deselected folder gives its
    // contents back, a row deselected under a selected folder changes nothing, and rows of one
    // path in one category are selected and deselected together by their key.
    void theItemsToCleanFollowEveryChangeOfTheSelection() {
        const QORCleanUpItem downloads = cleanUpItem("Downloads folder", "/h/Downloads", 100);
        const QORCleanUpItem installers =
            cleanUpItem("Installer Packages", "/h/Downloads", 30, Kind::InstallerPackages);
        const QORCleanUpItem big = cleanUpItem("big.iso", "/h/Downloads/big.iso", 70);
        const QORCleanUpItem logs = cleanUpItem("Logs", "/h/Library/Logs", 5);
        QORCleanUpViewController screen;
        screen.applySnapshot(
            cleanUpSnapshot({cleanUpCategory("systemJunk", {logs}),
                             cleanUpCategory("largeFiles", {big}, QList<QORCleanUpItem>{big}),
                             cleanUpCategory("removable", {downloads, installers})}));
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(105));

        screen.setItemSelected(big, false, "largeFiles");
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(105));
        screen.setItemSelected(installers, false, "removable"); // the Downloads folder's key as well
        QVERIFY(!screen.isItemSelected(downloads, "removable"));
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()), QStringList{"/h/Library/Logs"});
        screen.setItemSelected(big, true, "largeFiles");
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()),
                 (QStringList{"/h/Library/Logs", "/h/Downloads/big.iso"}));
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(75));
        screen.setItemSelected(logs, false, "systemJunk");
        screen.setItemSelected(big, false, "largeFiles");
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(0));
        QCOMPARE(screen.cleanButton()->text(), QStringLiteral("Clean —"));
        QVERIFY(!screen.cleanButton()->isEnabled());
        screen.cleanSelectedItems(); // nothing selected: nothing asked
        QVERIFY(interaction_->alerts.isEmpty());
        screen.setItemSelected(logs, true, ""); // no type: nothing changes
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(0));

        // A new snapshot selects everything selectable again.
        screen.applySnapshot(cleanUpSnapshot({cleanUpCategory("systemJunk", {logs})}));
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(5));
        QVERIFY(screen.cleanButton()->isEnabled());
    }

    // The "Failed downloads" card row stands for every failed download: on exactly when all of
    // them are, and it turns all of them on or off. The Trash row is never a failed download.
    void theFailedDownloadsRowSelectsEveryFailedDownload() {
        const QORCleanUpItem trash =
            cleanUpItem("Mac Trash", "/h/.local/share/Trash/files", 40, Kind::TrashContents);
        const QORCleanUpItem first = cleanUpItem("a.download", "/h/Downloads/a.download", 10);
        const QORCleanUpItem second = cleanUpItem("b.DOWNLOAD", "/h/Downloads/b.DOWNLOAD", 20);
        QORCleanUpItem preview = cleanUpItem("Failed downloads", "/h/Downloads/.qor-failed-downloads-preview",
                                             30, Kind::FailedDownloadsPreview);
        preview.nameOnlyInList = true;
        preview.displayPath = QStringLiteral("~/Downloads");
        QORCleanUpViewController screen;
        screen.applySnapshot(cleanUpSnapshot(
            {cleanUpCategory("trashes", {trash, preview}, QList<QORCleanUpItem>{trash, first, second})}));
        const QORCleanUpCategory& category = *screen.categoryForType("trashes");
        QCOMPARE(filePathsOf(QORCleanUpViewController::failedDownloadItemsInCategory(category)),
                 (QStringList{first.filePath, second.filePath}));

        QWidget* row = checkRowNamed(screen, "trashes", "Failed downloads");
        QCOMPARE(rowText(row), QStringLiteral("Failed downloads")); // its name alone
        QVERIFY(rowCheckbox(row)->isChecked());
        rowCheckbox(row)->click();
        QVERIFY(!screen.isItemSelected(first, "trashes"));
        QVERIFY(!screen.isItemSelected(second, "trashes"));
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()), QStringList{trash.filePath});
        screen.setItemSelected(first, true, "trashes");
        QVERIFY(!screen.isItemSelected(preview, "trashes")); // one of two
        screen.setItemSelected(preview, true, "trashes");
        QVERIFY(screen.isItemSelected(second, "trashes"));
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(70));
        QVERIFY(!filePathsOf(screen.allSelectedCleanUpItems()).contains(preview.filePath));
    }

    // A preview among the review items themselves stands for the failed downloads beside it:
    // they are cleaned once, and only while every one of them is selected does the preview add
    // them.
    void aPreviewAmongTheReviewItemsAddsItsFailedDownloadsOnce() {
        const QORCleanUpItem first = cleanUpItem("a.download", "/h/Downloads/a.download", 10);
        const QORCleanUpItem second = cleanUpItem("b.download", "/h/Downloads/b.download", 20);
        const QORCleanUpItem preview =
            cleanUpItem("Failed downloads", "/h/Downloads/.qor-failed-downloads-preview", 30,
                        Kind::FailedDownloadsPreview);
        QORCleanUpViewController screen;
        screen.applySnapshot(cleanUpSnapshot({cleanUpCategory("removable", {preview, first, second})}));
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()),
                 (QStringList{first.filePath, second.filePath}));
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(30));
        screen.setItemSelected(first, false, "removable");
        QVERIFY(!screen.isItemSelected(preview, "removable"));
        QCOMPARE(filePathsOf(screen.allSelectedCleanUpItems()), QStringList{second.filePath});
        screen.setItemSelected(preview, false, "removable");
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(0));
        screen.setItemSelected(preview, true, "removable");
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(30));
    }

    // The confirmation counts the items the clean hands over; "Cancel" changes nothing; a clean
    // while a scan runs is ignored.
    void theConfirmationCountsTheItemsAndCancelChangesNothing() {
        FixtureHome fixture;
        QORCleanUpViewController screen;
        screen.applySnapshot(
            snapshotOfRows({{"largeFiles", "x.iso", fixture.inHome("Downloads/x.iso"), 70},
                            {"removable", "Downloads folder", fixture.inHome("Downloads"), 3 << 20},
                            {"systemJunk", "Logs", fixture.inHome("Library/Logs"), 5}}));
        interaction_->alertAnswers.enqueue(1);
        screen.cleanButton()->click();
        QCOMPARE(interaction_->alerts.size(), 1);
        const qor::AlertRequest& asked = interaction_->alerts.first();
        QCOMPARE(asked.style, qor::AlertRequest::Style::Warning);
        QCOMPARE(asked.messageText, QStringLiteral("Clean 3 MB?"));
        QCOMPARE(
            asked.informativeText,
            QStringLiteral(
                "2 selected item(s) will be moved to the Trash or permanently removed from the Mac Trash."));
        QCOMPARE(asked.buttonTitles, (QStringList{"Clean", "Cancel"}));
        QVERIFY(!screen.cleanInFlight());
        QVERIFY(screen.cleanButton()->isEnabled());

        // A scan asked for by the screen holds every clean back.
        screen.refreshCleanUp();
        QVERIFY(screen.cleanUpRefreshInFlight());
        screen.cleanSelectedItems();
        QCOMPARE(interaction_->alerts.size(), 1);
        drainMainQueue(); // the scan's placeholder
        QVERIFY(!screen.cleanButton()->isEnabled());
    }

    // What a clean reports: nothing when everything went; the count and the last error when some
    // failed; "Clean failed" when nothing went. The flags clear and a new scan starts either way.
    void theResultAlertSaysWhatWentAndWhatFailed() {
        FixtureHome fixture;
        const QString kept = writeFile(fixture.inHome("Documents/a.bin"), QByteArray(4096, 'a'));
        const QString other = writeFile(fixture.inHome("Documents/b.bin"), QByteArray(4096, 'b'));
        QORCleanUpViewController screen;
        auto cleanRows = [&](const QList<Row>& rows) {
            screen.applySnapshot(snapshotOfRows(rows));
            interaction_->alerts.clear();
            screen.cleanButton()->click();
            QVERIFY(screen.cleanInFlight());
            QVERIFY(!screen.cleanButton()->isEnabled());
            QVERIFY(waitUntil([&] { return !screen.cleanInFlight(); }, "the removal"));
            // The new scan of the whole home replaces the rows.
            QVERIFY(waitUntil(
                [&] { return !screen.cleanUpRefreshInFlight() && screen.currentCategories()->size() == 4; },
                "the new scan"));
        };

        cleanRows({{"largeFiles", "a.bin", kept, 4096}});
        QCOMPARE(interaction_->alerts.size(), 1); // only the confirmation
        QVERIFY(!QFileInfo::exists(kept));

        cleanRows({{"largeFiles", "gone.bin", fixture.inHome("gone.bin"), 9},
                   {"largeFiles", "b.bin", other, 4096}});
        QCOMPARE(interaction_->alerts.size(), 2);
        QCOMPARE(interaction_->alerts.last().style, qor::AlertRequest::Style::Informational);
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Cleaned 1 item(s)"));
        QVERIFY(!interaction_->alerts.last().informativeText.isEmpty());

        cleanRows({{"largeFiles", "gone.bin", fixture.inHome("gone.bin"), 9}});
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Clean failed"));
        QVERIFY(!interaction_->alerts.last().informativeText.isEmpty());

        // The Trash emptied before the clean: nothing went and no error came.
        QVERIFY(QDir(qor::files::userTrashFolder()).removeRecursively());
        cleanRows(
            {{"trashes", "Mac Trash", fixture.inHome(".local/share/Trash/files"), 9, Kind::TrashContents}});
        QCOMPARE(interaction_->alerts.last().messageText, QStringLiteral("Clean failed"));
        QCOMPARE(interaction_->alerts.last().informativeText,
                 QStringLiteral("Could not remove the selected items."));
    }

    // A clean that ends after the user left the section still clears the flags, drops the cache,
    // starts the new scan and shows its alert; coming back shows that scan.
    void aCleanThatEndsAfterLeavingStillFinishes() {
        FixtureHome fixture;
        writeFile(fixture.inHome("Library/Logs/app.log"), QByteArray(8192, 'l'));
        QORCleanUpViewController screen;
        QVERIFY(appearAndWaitForScan(screen));
        interaction_->alertAnswers.enqueue(0);
        screen.cleanButton()->click();
        screen.viewWillDisappear();
        QVERIFY(waitUntil([&] { return !screen.cleanInFlight(); }, "the removal"));
        QVERIFY(!QFileInfo::exists(fixture.inHome("Library/Logs")));
        QVERIFY(
            waitUntil([&] { return QORSystemInfo::shared().cachedCleanUpSnapshotIfComplete().has_value(); },
                      "the new scan"));
        screen.viewDidAppear();
        QVERIFY(screen.categoryForType("systemJunk")->items.isEmpty());
        QCOMPARE(screen.categoryForType("trashes")->items.first().name, QStringLiteral("Mac Trash"));
        QCOMPARE(interaction_->alerts.size(), 1); // everything went: no result alert
    }
};

QOR_TEST_GUI_MAIN(CleanUpSelectionTest)
#include "CleanUpSelection_test.moc"
