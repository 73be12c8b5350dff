/*
 * Drives the duplicates controller through its setup screen, a real scan of small fixture files,
 * and hand-made snapshots for the progress strip. Each test makes its fixture home before the
 * screen, because the folder options are expected as soon as the view is loaded. Beeps and open
 * panels go to a recording object that is installed before each test and withdrawn after it. The
 * strip tests push snapshots in directly, so the target progress is known exactly and the easing
 * ticks can be counted.
 */
#include "kit/QORChartViews.h"
#include "platform/environment/Environment.h"
#include "tests/screens/duplicates/DuplicatesScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <QFile>

using namespace qor::test;

namespace {

// Joins name and tick into one string per option, such as "Desktop-", so a single comparison
// covers the order, the number and the selection of the options.
QStringList optionNames(const QORDuplicatesViewController& screen) {
    QStringList names;
    for (const QORDuplicateFolderOptionPtr& option : screen.folderOptions()) {
        names << option->name + (option->selected ? QStringLiteral("+") : QStringLiteral("-"));
    }
    return names;
}

// Without a status the text stays unset rather than empty, which is how the strip test reaches the
// label's own "Scanning…" wording.
QORDuplicateSnapshot scanning(double progress, const std::optional<QString>& status = std::nullopt) {
    QORDuplicateSnapshot snapshot;
    snapshot.isScanning = true;
    snapshot.scanProgress = progress;
    snapshot.statusText = status;
    return snapshot;
}

// The row number counts the stack's child widgets, which the tests take to match the order of
// folderOptions(). The box is looked up on each call, so no test holds a checkbox pointer across a
// reset of the options. The row must exist.
QCheckBox* rowCheckbox(QORDuplicatesViewController& screen, int row) {
    return checkboxOf(stackChildren<QWidget>(screen.folderSelectionStack()).at(row));
}

} // namespace

// The setup screen's folder choices and the scan control with its progress strip.
class DuplicatesSetupTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this before each test function, so the beep count and the recorded panels start
    // fresh every time.
    void init() {
        interaction_ = std::make_shared<RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
    }
    // Runs after a failed check too, since QVERIFY and QCOMPARE merely return from the test
    // function. The shared interaction therefore doesn't leak into the next test.
    void cleanup() {
        qor::SystemInteraction::setSharedForTesting({});
        restoreSessionEnvironment();
    }

    void defaultFoldersAndVolumesInTheirOrder() {
        FixtureHome fixture;
        makeFolder(fixture.inHome("Pictures"));
        makeFolder(fixture.inHome("Desktop"));
        writeFile(fixture.inHome("Downloads"), "a file, not a folder");
        // An ordinary folder in the fixture, yet missing from the expected options below, as are
        // the hidden folder and the plain file beside it.
        makeFolder(fixture.inRoot("Volumes/Macintosh HD"));
        makeFolder(fixture.inRoot("Volumes/.hidden"));
        makeFolder(fixture.inRoot("Volumes/Backup"));
        makeFolder(fixture.inRoot("Volumes/Card"));
        writeFile(fixture.inRoot("Volumes/notes.txt"), "x");
        // The boot volume under another name is the whole disk: never a default.
        QVERIFY(QFile::link(fixture.root, fixture.inRoot("Volumes/System Disk")));

        // The whole tree has to stand before this point: the options are read right after the view
        // loads, with no refresh in between.
        QORDuplicatesViewController screen;
        screen.view();
        // Home comes first, then the folders inside it, then the volumes. Desktop is offered but
        // starts unticked, and Downloads is absent because here it is a file.
        QCOMPARE(optionNames(screen), (QStringList{"Home+", "Pictures+", "Desktop-", "Backup+", "Card+"}));
        QCOMPARE(screen.folderOptions().at(0)->displayPath, QStringLiteral("~/"));
        QCOMPARE(screen.folderOptions().at(3)->path, fixture.inRoot("Volumes/Backup"));
        // Only paths under the home folder are shortened with a tilde here; a volume shows its
        // full path.
        QCOMPARE(screen.folderOptions().at(3)->displayPath, fixture.inRoot("Volumes/Backup"));
        QVERIFY(screen.setupContainerView()->isVisibleTo(screen.view()));
        QVERIFY(!screen.resultsContainerView()->isVisibleTo(screen.view()));
        QCOMPARE(screen.scanProgressSectionHeight(), 0);
        QCOMPARE(stackChildren<QWidget>(screen.folderSelectionStack()).size(), 5);
        QVERIFY(labelTexts(screen.folderSelectionStack()).contains(QStringLiteral("~/Pictures")));
    }

    void theScanButtonFollowsTheTicksAndDefaultsComeBackOnAppear() {
        FixtureHome fixture;
        QORDuplicatesViewController screen;
        screen.view();
        // The fixture home has no Pictures or Desktop and there are no volumes, so Home is the
        // sole option and one click empties the selection.
        QCOMPARE(optionNames(screen), QStringList{"Home+"});
        QVERIFY(screen.scanForDuplicatesButton()->isEnabled());
        rowCheckbox(screen, 0)->click();
        QVERIFY(!screen.scanForDuplicatesButton()->isEnabled());
        screen.viewDidAppear(); // back from another section: the defaults again
        QCOMPARE(optionNames(screen), QStringList{"Home+"});
        QVERIFY(screen.scanForDuplicatesButton()->isEnabled());

        rowCheckbox(screen, 0)->click();
        // Called directly because the button is disabled now, and click() on a disabled Qt button
        // does nothing.
        screen.beginScanFromSetup(); // nothing chosen: a beep, no scan
        QCOMPARE(interaction_->beeps, 1);
        QVERIFY(!screen.showingResults());
        QVERIFY(screen.scanPaths().isEmpty());
    }

    void customFoldersAreAddedOnceAndKeepTheirTicks() {
        FixtureHome fixture;
        makeFolder(fixture.inHome("Pictures"));
        QORDuplicatesViewController screen;
        screen.view();
        const QString outside = fixture.beside("Elsewhere");
        // One panel answer with four entries: a folder already listed, a new one in the home, an
        // empty path that must add nothing, and one outside the home. Only two options are new, so
        // the list grows from two to four.
        interaction_->openPanelAnswers.enqueue(
            {fixture.inHome("Pictures"), fixture.inHome("Work"), QString(), outside});
        rowCheckbox(screen, 1)->click(); // untick Pictures, which the panel then ticks again
        screen.addCustomFolderButton()->click();
        QCOMPARE(interaction_->openPanels.size(), 1);
        QCOMPARE(interaction_->openPanels.first().message,
                 QStringLiteral("Choose folders to include in duplicate scan"));
        QVERIFY(interaction_->openPanels.first().allowsMultipleSelection);
        QVERIFY(!interaction_->openPanels.first().canChooseFiles);
        QCOMPARE(interaction_->openPanels.first().directory, fixture.home);
        QCOMPARE(optionNames(screen), (QStringList{"Home+", "Pictures+", "Work+", "Elsewhere+"}));
        QCOMPARE(screen.folderOptions().at(2)->displayPath, QStringLiteral("~/Work"));
        QCOMPARE(screen.folderOptions().at(3)->displayPath, outside);

        rowCheckbox(screen, 3)->click();
        screen.viewDidAppear(); // defaults reset, custom options keep their own ticks
        QCOMPARE(optionNames(screen), (QStringList{"Home+", "Pictures+", "Work+", "Elsewhere-"}));

        // A second press must not list the custom folders twice; the count stays at four.
        screen.addCustomFolderButton()->click();
        QCOMPARE(screen.folderOptions().size(), 4);
    }

    void aScanShowsItsProgressAndEndsWithEveryGroupChecked() {
        FixtureHome fixture;
        makeFolder(fixture.inHome("Pictures"));
        // The pictures hold 12 bytes each and the notes 9, so the sizes expected further down can
        // be worked out by hand. The two pictures differ in date, the two notes do not.
        writeDatedFile(fixture.inHome("Pictures/a.jpg"), "same picture", 1700000000);
        writeDatedFile(fixture.inHome("Pictures/b.jpg"), "same picture", 1700100000);
        writeDatedFile(fixture.inHome("Pictures/notes.txt"), "same text", 1700000000);
        writeDatedFile(fixture.inHome("Pictures/notes copy.txt"), "same text", 1700000000);

        QORDuplicatesViewController screen;
        screen.view();
        rowCheckbox(screen, 0)->click(); // Pictures only: Home would hold the same files again
        screen.scanForDuplicatesButton()->click();
        QVERIFY(screen.showingResults());
        QVERIFY(screen.scanInFlight());
        QCOMPARE(screen.scanPaths(), QStringList{fixture.inHome("Pictures")});
        QCOMPARE(screen.pathLabel()->text(), QStringLiteral("~/Pictures"));
        QVERIFY(waitUntil([&] { return !screen.scanInFlight(); }, "the scan's result"));
        // Lets work still waiting on the main queue run before the idle state of the strip and
        // buttons is examined.
        drainMainQueue();

        QVERIFY(!screen.snapshot()->isScanning);
        QCOMPARE(screen.scanProgressSectionHeight(), 0);
        QVERIFY(!screen.scanProgressTimerRunning());
        QCOMPARE(screen.displayedScanProgress(), 0.0);
        QVERIFY(screen.rescanButton()->isEnabled());
        QCOMPARE(screen.selectedGroupKeys().size(), 2);
        QCOMPARE(*screen.selectedCategoryType(), QStringLiteral("photos"));
        // The copy with the later date, by 100000 seconds, stands first in its group.
        QCOMPARE(screen.selectedGroup()->files.first().path, fixture.inHome("Pictures/b.jpg"));
        QCOMPARE(stackChildren<QWidget>(screen.typeFiltersStack()).size(), 6);
        // Both groups are selected, but the list shows just the photos category, hence one row and
        // 12 bytes recoverable.
        QCOMPARE(rowsNamed(screen.listStack(), "duplicateRow").size(), 1);
        QCOMPARE(screen.listSummaryLabel()->text(),
                 QStringLiteral("1 duplicate groups · 12.0 B recoverable"));
        // The button counts the selected groups of all categories: one spare picture of 12 bytes
        // plus one spare note of 9 makes 21.
        QCOMPARE(screen.deleteButton()->text(), QStringLiteral("Remove 21.0 B of duplicates"));

        // After "Change" the setup screen ticks exactly the folders of that scan.
        screen.changeButton()->click();
        QVERIFY(!screen.showingResults());
        QCOMPARE(optionNames(screen), (QStringList{"Home-", "Pictures+"}));
    }

    void theStripShowsTheScanAndEasesTowardsItsProgress() {
        FixtureHome fixture;
        QORDuplicatesViewController screen;
        showResult(screen, makeResult({}));
        screen.applySnapshot(scanning(0.01, QStringLiteral("Preparing scan…")));
        drainMainQueue();
        QCOMPARE(screen.scanProgressSectionHeight(), 38);
        QVERIFY(screen.scanProgressTimerRunning());
        QVERIFY(!screen.rescanButton()->isEnabled());
        QVERIFY(!screen.changeButton()->isEnabled());
        QVERIFY(!screen.deleteButton()->isEnabled());
        QCOMPARE(screen.listSummaryLabel()->text(), QStringLiteral("Scanning…"));
        QCOMPARE(screen.scanStatusLabel()->text(), QStringLiteral("Preparing scan…"));
        QCOMPARE(screen.previewTitleLabel()->text(), QStringLiteral("Scanning…"));
        // Brings the bar to a known start of 0.01 before ticks are counted. From 0 the gap shrinks
        // to 0.0065 and then to 0.0042, which is small enough to snap.
        while (screen.displayedScanProgress() < 0.01) {
            screen.tickScanProgressAnimation();
        }

        // Each tick leaves 0.65 of the gap; the eleventh brings it under 0.005 and snaps.
        screen.applySnapshot(scanning(0.42));
        // The gap starts at 0.41. Ten ticks leave about 0.0055, still short of the target, and the
        // eleventh would leave about 0.0036, so it lands exactly. The main queue is not drained
        // during the loop, so the timer can't slip in extra ticks.
        for (int tick = 1; tick <= 10; ++tick) {
            screen.tickScanProgressAnimation();
            QVERIFY2(screen.displayedScanProgress() < 0.42, qPrintable(QString::number(tick)));
        }
        screen.tickScanProgressAnimation();
        QCOMPARE(screen.displayedScanProgress(), 0.42);
        // This snapshot carried no status, so the earlier "Preparing scan…" must not linger.
        QCOMPARE(screen.scanStatusLabel()->text(), QStringLiteral("Scanning…"));
        QCOMPARE(screen.scanProgressBar()->progress(), 0.42);

        screen.applySnapshot(scanning(0.05)); // a new scan starts low: the bar drops at once
        // Easing down from 0.42 would show about 0.29 after one tick; the expected 0.05 tells a
        // drop from a slow slide.
        screen.tickScanProgressAnimation();
        QCOMPARE(screen.displayedScanProgress(), 0.05);
    }

    void theTimerTicksOnTheMainQueueWhileTheScanRuns() {
        FixtureHome fixture;
        QORDuplicatesViewController screen;
        showResult(screen, makeResult({}));
        screen.applySnapshot(scanning(0.5));
        drainMainQueue();
        const double first = screen.displayedScanProgress();
        // The test calls no tick itself, so a rise can come only from the timer, which needs the
        // event loop that this wait keeps running.
        QVERIFY(
            waitUntil([&] { return screen.displayedScanProgress() > first; }, "a tick of the easing timer"));
        // A snapshot that is no longer scanning has to stop the timer as well as fold the strip
        // away.
        screen.applySnapshot(makeResult({}));
        drainMainQueue();
        QVERIFY(!screen.scanProgressTimerRunning());
        QCOMPARE(screen.scanProgressSectionHeight(), 0);
    }

private:
    // Shared with the installed interaction, so tests can queue panel answers and read the
    // recordings while the screen uses the same object.
    std::shared_ptr<RecordingInteraction> interaction_;
};

QOR_TEST_GUI_MAIN(DuplicatesSetupTest)
#include "DuplicatesSetup_test.moc"
