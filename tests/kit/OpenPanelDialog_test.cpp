/*
 * Drives OpenPanelDialog over real files in a temporary home and checks which entries it lists,
 * lets the user select and finally returns. Each test creates its files first, builds a request,
 * shows the dialog and waits for the listing before it touches the selection, as the folder is
 * read in the background. The helpers reach into the dialog's list view and its model, so they
 * work on the same rows a user would see.
 */
#include "kit/OpenPanelDialog.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>

using namespace qor::test;

namespace {

// Finds the list by its object name, which exists only in Qt's own widget dialog, not in a native
// one. The helpers below use the result at once, so the list must already have been built.
QListView* listOf(qor::OpenPanelDialog& dialog) {
    return dialog.findChild<QListView*>(QStringLiteral("listView"));
}

QStringList listedNames(qor::OpenPanelDialog& dialog) {
    QListView* list = listOf(dialog);
    QStringList names;
    // The model holds a tree of folders, so rows are counted and read below the view's root index;
    // without it the names would come from the top of the tree.
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    }
    return names;
}

// Shows the dialog and waits until it lists the expected number of entries of its folder.
bool showListing(qor::OpenPanelDialog& dialog, int entries) {
    dialog.show();
    // The count must match exactly, so a caller has to know how many entries its folder will show
    // after filtering. The result is false if that never comes about within the wait.
    return waitUntil([&] { return listedNames(dialog).size() == entries; }, "the dialog's listing");
}

// Replaces the selection with the listed entries of these names. Names that are not listed are
// passed over silently, so call it only after showListing() has succeeded.
void select(qor::OpenPanelDialog& dialog, const QStringList& names) {
    QListView* list = listOf(dialog);
    list->selectionModel()->clearSelection();
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
        if (names.contains(index.data().toString())) {
            // Select adds to what is already selected. With ClearAndSelect each match would drop
            // the one before, and only the last name would remain.
            list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
}

qor::OpenPanelRequest filesAndFolders(const QString& directory) {
    qor::OpenPanelRequest request;
    request.message = "Choose files or folders";
    request.prompt = "Add";
    request.directory = directory;
    request.canChooseFiles = true;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = true;
    return request;
}

} // namespace

class OpenPanelDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after failed tests too, since a failing QVERIFY only returns from its slot, so a
    // changed environment does not reach the next test.
    void cleanup() { restoreSessionEnvironment(); }

    void filesAndFoldersAreChosenTogether() {
        FixtureHome fixture;
        makeFolder(fixture.inHome("Box/Projects"));
        writeFile(fixture.inHome("Box/notes.txt"), "n");
        qor::OpenPanelDialog dialog(filesAndFolders(fixture.inHome("Box")), nullptr);
        QVERIFY(dialog.choosesFilesAndFolders());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose files or folders"));
        QVERIFY(showListing(dialog, 2));
        QCOMPARE(dialog.acceptButton()->text(), QStringLiteral("Add"));
        QCOMPARE(dialog.labelText(QFileDialog::FileName), QStringLiteral("Name:"));

        select(dialog, {"notes.txt"}); // a file alone
        QVERIFY(dialog.acceptButton()->isEnabled());
        select(dialog, {"notes.txt", "Projects"});
        QVERIFY(dialog.acceptButton()->isEnabled());
        dialog.acceptButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QStringList chosen = dialog.chosenPaths();
        // The order of the chosen paths is not part of the check. QStringList sorts by character
        // code, which puts the capital P of Projects before the n of notes.txt.
        chosen.sort();
        QCOMPARE(chosen, (QStringList{fixture.inHome("Box/Projects"), fixture.inHome("Box/notes.txt")}));
    }

    void anEntryGoneBeforeAcceptingKeepsTheDialogOpen() {
        FixtureHome fixture;
        writeFile(fixture.inHome("Box/a.txt"), "a");
        writeFile(fixture.inHome("Box/b.txt"), "b");
        qor::OpenPanelDialog dialog(filesAndFolders(fixture.inHome("Box")), nullptr);
        QVERIFY(showListing(dialog, 2));
        select(dialog, {"a.txt", "b.txt"});
        // The file vanishes after it was selected, so the dialog has to look at the disk again on
        // accepting and not rely on its listing.
        QVERIFY(QFile::remove(fixture.inHome("Box/b.txt")));
        dialog.accept();
        QVERIFY(dialog.isVisible());
        // One missing entry holds back the whole choice: a.txt still exists but is not returned
        // either.
        QVERIFY(dialog.chosenPaths().isEmpty());
        dialog.reject();
        QVERIFY(dialog.chosenPaths().isEmpty()); // cancelled: nothing
    }

    void foldersOnlyRequestsListNoFiles_data() {
        QTest::addColumn<bool>("several");
        QTest::newRow("one folder") << false;
        QTest::newRow("several folders") << true;
    }
    void foldersOnlyRequestsListNoFiles() {
        QFETCH(bool, several);
        FixtureHome fixture;
        makeFolder(fixture.inHome("Box/Projects"));
        writeFile(fixture.inHome("Box/notes.txt"), "n");
        qor::OpenPanelRequest request;
        request.canChooseFiles = false;
        request.canChooseDirectories = true;
        request.allowsMultipleSelection = several;
        request.directory = fixture.inHome("Box");
        qor::OpenPanelDialog dialog(request, nullptr);
        QVERIFY(!dialog.choosesFilesAndFolders());
        // The folder holds two entries but only Projects may appear, so the wait is for one.
        // Waiting for two would never end well here.
        QVERIFY(showListing(dialog, 1));
        QCOMPARE(listedNames(dialog), QStringList{"Projects"});
        // Several folders need extended selection; a request for one must limit the list itself to
        // a single row.
        QCOMPARE(listOf(dialog)->selectionMode(),
                 several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    }
};

QOR_TEST_GUI_MAIN(OpenPanelDialogTest)
#include "OpenPanelDialog_test.moc"
