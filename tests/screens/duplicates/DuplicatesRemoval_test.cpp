/*
 * Runs real scans of small fixture folders through the duplicates screen and checks what its two
 * removals do to the disk, the Trash and the results shown. The tests write files with chosen
 * dates, wait in scanFolder() for the scan to end, trigger a removal and compare. The delete
 * button works on the checked groups and starts a rescan that has to be waited for; the remove
 * button works on the highlighted group, and its effect is checked right after the click.
 */
#include "platform/files/Trash.h"
#include "tests/screens/duplicates/DuplicatesScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFileInfo>

using namespace qor::test;

namespace {

// Sorted by name, so a test can compare it with a literal list. A Trash folder that does not exist
// yet gives an empty list too.
QStringList trashedNames() {
    const QString trash = qor::files::userTrashFolder();
    return QDir(trash).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that is missing or cannot be opened gives the same empty array as an empty file, so the
// tests compare with non-empty bytes.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Scans the folder from the setup screen (its own custom option only) and waits for the result.
void scanFolder(QORDuplicatesViewController& screen, RecordingInteraction& interaction,
                const QString& folder) {
    screen.view();
    // The offered folders are switched off through their pointers, so that the group counts depend
    // on the fixture folder added below and not on the machine.
    for (const QORDuplicateFolderOptionPtr& option : screen.folderOptions()) {
        option->selected = false;
    }
    interaction.openPanelAnswers.enqueue({folder});
    screen.addCustomFolder();
    screen.beginScanFromSetup();
    QVERIFY(waitUntil([&] { return !screen.scanInFlight(); }, "the scan's result"));
    drainMainQueue();
}

QStringList hashKeys(const QList<QORDuplicateGroup>& groups) {
    QStringList keys;
    for (const QORDuplicateGroup& group : groups) {
        keys << group.hashKey;
    }
    return keys;
}

} // namespace

// Both removals: the copies that are not kept go to the Trash, and the results follow the disk.
class DuplicatesRemovalTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        interaction_ = std::make_shared<RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
    }
    void cleanup() {
        qor::SystemInteraction::setSharedForTesting({});
        restoreSessionEnvironment();
    }

    // Three groups arise, as unique.txt has no partner. The latest date in a group marks the copy
    // to keep: of 1700200000, 1700000000 and 1690000000, new.jpg stays. Two photos and one song
    // go, which makes three items in the Trash.
    void scanningAndRemovingMovesExactlyTheUnkeptCopiesToTheTrash() {
        FixtureHome fixture;
        const QString folder = makeFolder(fixture.beside("Shared"));
        const QString newestPhoto = writeDatedFile(folder + "/new.jpg", "photo bytes", 1700200000);
        const QString olderPhoto = writeDatedFile(folder + "/old.jpg", "photo bytes", 1700000000);
        const QString oldestPhoto = writeDatedFile(folder + "/sub/oldest.jpg", "photo bytes", 1690000000);
        const QString newestSong = writeDatedFile(folder + "/song.mp3", "song bytes!", 1700000000);
        const QString olderSong = writeDatedFile(folder + "/song copy.mp3", "song bytes!", 1600000000);
        const QString keptByChoice = writeDatedFile(folder + "/notes.txt", "notes", 1700000000);
        const QString unchecked = writeDatedFile(folder + "/notes 2.txt", "notes", 1600000000);
        const QString unique = writeDatedFile(folder + "/unique.txt", "only one", 1600000000);

        QORDuplicatesViewController screen;
        scanFolder(screen, *interaction_, folder);
        QCOMPARE(screen.snapshot()->totalGroupCount, quint64(3));
        QCOMPARE(screen.selectedGroupKeys().size(), 3);
        // The notes group is unchecked in the list: its copies stay.
        screen.selectCategory(QStringLiteral("others"));
        checkboxOf(rowsNamed(screen.listStack(), "duplicateRow").first())->click();
        screen.deleteButton()->click();
        // Checked before the wait: if the new scan did not start within the click, waitUntil()
        // would return at once and the old result would be compared below.
        QVERIFY(screen.snapshot()->isScanning); // the rescan has started
        QVERIFY(waitUntil([&] { return !screen.scanInFlight(); }, "the rescan's result"));
        drainMainQueue();

        for (const QString& kept : {newestPhoto, newestSong, keptByChoice, unchecked, unique}) {
            QVERIFY2(QFileInfo::exists(kept), qPrintable(kept));
        }
        QCOMPARE(contentsOf(newestPhoto), QByteArray("photo bytes"));
        QCOMPARE(contentsOf(newestSong), QByteArray("song bytes!"));
        for (const QString& gone : {olderPhoto, oldestPhoto, olderSong}) {
            QVERIFY2(!QFileInfo::exists(gone), qPrintable(gone));
        }
        // oldest.jpg lay in the sub folder but appears directly in the Trash; the next check shows
        // that its full former path is remembered.
        QCOMPARE(trashedNames(), (QStringList{"old.jpg", "oldest.jpg", "song copy.mp3"}));
        QCOMPARE(qor::files::originalPathOfTrashedItem(qor::files::userTrashFolder() + "/oldest.jpg"),
                 oldestPhoto);
        // The rescan finds only the notes left, checked again.
        QCOMPARE(screen.snapshot()->totalGroupCount, quint64(1));
        QCOMPARE(screen.selectedGroupKeys().size(), 1);
        QCOMPARE(*screen.selectedCategoryType(), QStringLiteral("others"));
    }

    // The remove button drops the highlighted group from the results without a new scan, so list,
    // totals and highlight are checked with no wait.
    void removingTheHighlightedGroupEditsTheResultsInPlace() {
        FixtureHome fixture;
        const QString folder = makeFolder(fixture.beside("Photos"));
        // The five pairs hold 100, 90, 80, 70 and 60 bytes, each pair filled with its own letter
        // so that no two pairs match. The a file has the later date and is kept.
        for (int i = 0; i < 5; ++i) {
            // Larger contents first, so the category lists the groups in this order.
            const QByteArray bytes = QByteArray(100 - i * 10, char('a' + i));
            writeDatedFile(QStringLiteral("%1/g%2-a.jpg").arg(folder).arg(i), bytes, 1700000000);
            writeDatedFile(QStringLiteral("%1/g%2-b.jpg").arg(folder).arg(i), bytes, 1600000000);
        }
        QORDuplicatesViewController screen;
        scanFolder(screen, *interaction_, folder);
        const QStringList keys = hashKeys(screen.groupsForSelectedCategory());
        QCOMPARE(keys.size(), 5);
        // 100 + 90 + 80 + 70 + 60 = 400 bytes, one copy of each pair; after the group at index 2
        // goes, 320 should be left.
        const quint64 reclaimable = screen.snapshot()->totalReclaimableBytes;

        screen.selectDuplicateGroup(screen.groupsForSelectedCategory().at(2));
        screen.removeButton()->click();
        QCOMPARE(hashKeys(screen.groupsForSelectedCategory()),
                 (QStringList{keys[0], keys[1], keys[3], keys[4]}));
        QCOMPARE(screen.selectedGroup()->hashKey, keys[3]); // the one that took its place
        QCOMPARE(screen.snapshot()->totalGroupCount, quint64(4));
        QCOMPARE(screen.snapshot()->totalReclaimableBytes, reclaimable - 80);
        QVERIFY(!screen.selectedGroupKeys().contains(keys[2]));
        QVERIFY(!QFileInfo::exists(folder + "/g2-b.jpg"));
        QVERIFY(QFileInfo::exists(folder + "/g2-a.jpg"));
        QCOMPARE(rowsNamed(screen.listStack(), "duplicateRow").size(), 4);

        // Index 3 is now keys[4], the last row. Nothing can move up into its place, so the
        // highlight goes to the row before it.
        screen.selectDuplicateGroup(screen.groupsForSelectedCategory().at(3));
        screen.removeButton()->click();
        QCOMPARE(screen.selectedGroup()->hashKey, keys[3]); // the new last one

        for (int left = 3; left > 0; --left) {
            screen.removeButton()->click();
        }
        QVERIFY(!screen.selectedGroup());
        QCOMPARE(*screen.selectedCategoryType(), QStringLiteral("photos"));
        QCOMPARE(screen.listSummaryLabel()->text(), QStringLiteral("No duplicate files found"));
        QCOMPARE(labelTexts(screen.listStack()), QStringList{"No duplicate files found in this category"});
        QCOMPARE(trashedNames().size(), 5);
    }

    // Covers both ways to leave the default of one kept copy: keeping more, and keeping none.
    void everyCopyCanGoAndKeptCopiesLetTheGroupLeave() {
        FixtureHome fixture;
        const QString folder = makeFolder(fixture.beside("Three"));
        writeDatedFile(folder + "/a.png", "three copies", 1700300000);
        writeDatedFile(folder + "/b.png", "three copies", 1700200000);
        writeDatedFile(folder + "/c.png", "three copies", 1700100000);
        writeDatedFile(folder + "/x.zip", "all of them", 1700000000);
        writeDatedFile(folder + "/y.zip", "all of them", 1600000000);
        QORDuplicatesViewController screen;
        scanFolder(screen, *interaction_, folder);

        // Keep two of three: one goes, and the group leaves the list although two remain.
        screen.selectCategory(QStringLiteral("images"));
        QList<QWidget*> rows = rowsNamed(screen.previewPathStack(), "copyRow");
        // A ticked box marks a copy to remove. The rows run from newest to oldest, so a.png starts
        // clear while b.png and c.png are ticked; this click clears b.png and leaves c.png as the
        // one to go.
        checkboxOf(rows.at(1))->click();
        screen.removeButton()->click();
        QVERIFY(QFileInfo::exists(folder + "/a.png"));
        QVERIFY(QFileInfo::exists(folder + "/b.png"));
        QVERIFY(!QFileInfo::exists(folder + "/c.png"));
        QCOMPARE(*screen.selectedCategoryType(), QStringLiteral("archives"));

        // Every copy of the archive marked: both go.
        rows = rowsNamed(screen.previewPathStack(), "copyRow");
        // The rows were read again because the preview now shows the archive pair. Its newest
        // copy, x.zip, starts clear, so one click marks both.
        checkboxOf(rows.at(0))->click();
        screen.removeButton()->click();
        QVERIFY(!QFileInfo::exists(folder + "/x.zip"));
        QVERIFY(!QFileInfo::exists(folder + "/y.zip"));
        QCOMPARE(screen.snapshot()->totalGroupCount, quint64(0));
    }

    // A copy edited after the scan may be unique now: it stays, and so does the group. With the
    // kept copy gone, the copies to remove stay too, so the last copy never goes.
    void onlyTheCopiesTheScanReadGoAndNeverTheLastOne() {
        FixtureHome fixture;
        const QString folder = makeFolder(fixture.beside("Edited"));
        writeDatedFile(folder + "/a.txt", "same bytes", 1700300000);
        writeDatedFile(folder + "/b.txt", "same bytes", 1700200000);
        writeDatedFile(folder + "/x.txt", "other bytes", 1700300000);
        writeDatedFile(folder + "/y.txt", "other bytes", 1700200000);
        QORDuplicatesViewController screen;
        scanFolder(screen, *interaction_, folder);
        QCOMPARE(screen.snapshot()->totalGroupCount, quint64(2));

        // The size falls from 10 bytes to 6 while the date stays as the scan saw it, so a check of
        // the modification date alone would let the edited file go.
        writeDatedFile(folder + "/b.txt", "edited", 1700200000); // the same date
        // x.txt has the later date and was the one to keep, so y.txt is marked for removal and is
        // now the last copy of its bytes.
        QFile::remove(folder + "/x.txt");                        // the kept copy of the other
        screen.deleteButton()->click();
        QVERIFY(waitUntil([&] { return !screen.scanInFlight(); }, "the rescan's result"));
        drainMainQueue();
        QCOMPARE(contentsOf(folder + "/b.txt"), QByteArray("edited"));
        QCOMPARE(contentsOf(folder + "/y.txt"), QByteArray("other bytes"));
        QVERIFY(trashedNames().isEmpty());
    }

    void copiesThatCouldNotBeMovedStayInTheResults() {
        FixtureHome fixture;
        const QString folder = makeFolder(fixture.beside("Stuck"));
        writeDatedFile(folder + "/a.txt", "three copies", 1700300000);
        writeDatedFile(folder + "/b.txt", "three copies", 1700200000);
        writeDatedFile(folder + "/c.txt", "three copies", 1700100000);
        QORDuplicatesViewController screen;
        scanFolder(screen, *interaction_, folder);
        const QORDuplicateGroup group = *screen.selectedGroup();

        // Both copies to remove vanished: no move succeeds, so the group stays as it was.
        const QByteArray bytes = contentsOf(folder + "/b.txt");
        // Renaming takes the very file out of the folder, with its date, so it can return later as
        // the copy the scan read.
        QVERIFY(QFile::rename(folder + "/b.txt", fixture.beside("b-away.txt")));
        QFile::remove(folder + "/c.txt");
        screen.removeButton()->click();
        QCOMPARE(screen.groupsForSelectedCategory().size(), 1);
        QCOMPARE(screen.selectedGroup()->files.size(), 3);
        QCOMPARE(screen.snapshot()->totalGroupCount, quint64(1));

        // A file of the same bytes in its place is not the copy the scan read: it stays.
        writeFile(folder + "/b.txt", bytes);
        // Path, size and bytes match the scanned copy; what differs is the file itself and its
        // date, as writeFile() is given none.
        screen.removeButton()->click();
        QVERIFY(QFileInfo::exists(folder + "/b.txt"));
        QVERIFY(trashedNames().isEmpty());
        QCOMPARE(screen.selectedGroup()->files.size(), 3);

        // The copy itself is back: it goes, the other stays in the group.
        QVERIFY(QFile::remove(folder + "/b.txt"));
        QVERIFY(QFile::rename(fixture.beside("b-away.txt"), folder + "/b.txt"));
        screen.removeButton()->click();
        QVERIFY(!QFileInfo::exists(folder + "/b.txt"));
        QCOMPARE(trashedNames(), QStringList{"b.txt"});
        QCOMPARE(screen.groupsForSelectedCategory().size(), 1);
        QCOMPARE(screen.selectedGroup()->hashKey, group.hashKey);
        QCOMPARE(screen.selectedGroup()->files.size(), 2);
        // c.txt is still missing from the disk, yet its record stays: a copy leaves the group when
        // its move succeeds, not when it cannot be found.
        QCOMPARE(screen.selectedGroup()->files.at(1).path, folder + "/c.txt");
        // Two records are left and one is kept, so one file of 12 bytes counts as reclaimable,
        // where the full group had 24.
        QCOMPARE(screen.snapshot()->totalReclaimableBytes, group.fileSize);
        QCOMPARE(rowsNamed(screen.previewPathStack(), "copyRow").size(), 2);
    }

    // Calls the two removals directly, so the result does not depend on whether the buttons are
    // enabled during a scan.
    void nothingIsRemovedWhileAScanRuns() {
        FixtureHome fixture;
        const QString folder = makeFolder(fixture.beside("Busy"));
        writeDatedFile(folder + "/a.txt", "twice", 1700000000);
        writeDatedFile(folder + "/b.txt", "twice", 1600000000);
        QORDuplicatesViewController screen;
        scanFolder(screen, *interaction_, folder);
        QORDuplicateSnapshot progress;
        progress.isScanning = true;
        // The finished categories are carried over, so there are still groups that could be
        // removed and isScanning is what holds both calls back.
        progress.categories = screen.snapshot()->categories;
        screen.applySnapshot(progress);
        screen.removeCurrentGroupDuplicates();
        screen.removeAllSelectedDuplicates();
        QVERIFY(QFileInfo::exists(folder + "/b.txt"));
        QVERIFY(trashedNames().isEmpty());
    }

private:
    std::shared_ptr<RecordingInteraction> interaction_;
};

QOR_TEST_GUI_MAIN(DuplicatesRemovalTest)
#include "DuplicatesRemoval_test.moc"
