/*
 * These tests drive the application list of QORAppManageViewController: filter chips, column
 * header, rows, selection, and the detail panel that follows the selection. Most tests build the
 * view first, hand the screen ready-made records through applyInventorySnapshot(), then act
 * through chips, rows or selectAppRecord() and read the widgets back. Rebuilding the list replaces
 * its row widgets while an in-place refresh keeps them, so rows are fetched again after a click or
 * rebuild. Work queued on the engine or the main queue has to be drained before sizes or geometry
 * are checked.
 */
#include "tests/screens/apps/AppManageScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestMain.h"

#include "platform/environment/Environment.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace qor::test;

namespace {

// Two of each source, in the engine's order; the second System application is unused.
QORInstalledAppList mixedApps() {
    // Sizes fall from 5 MB to 512 KB, so this order is also largest first. The expected names and
    // row indexes in the tests rely on it: index 2 is Clock, index 4 is Edit.
    QORInstalledAppList apps{
        appRecord("Atlas", "com.example.atlas", QORInstalledAppSourceAppStore, 5 << 20),
        appRecord("Brush", "com.example.brush", QORInstalledAppSourceDirect, 4 << 20),
        appRecord("Clock", "com.apple.clock", QORInstalledAppSourceSystem, 3 << 20),
        appRecord("Draw", "com.example.draw", QORInstalledAppSourceAppStore, 2 << 20),
        appRecord("Edit", "com.example.edit", QORInstalledAppSourceDirect, 1 << 20),
        appRecord("Files", "com.apple.files", QORInstalledAppSourceSystem, 1 << 19),
    };
    // The time comes from the environment's clock, so a test that installs a ManualClock must do
    // so before calling this function. Otherwise the dates would be relative to a different "now"
    // than the one the filter uses.
    const QDateTime now = qor::Environment::now();
    for (const auto& app : apps) {
        app->setLastOpenedDate(now.addDays(-2));
    }
    // An empty date counts as unused, so Files is expected under both the System and the Unused
    // filter.
    apps[5]->setLastOpenedDate(std::nullopt);
    return apps;
}

QStringList chipTitles(const QORAppManageViewController& screen) {
    QStringList titles;
    for (qor::FilledButton* chip : screen.filterChips()) {
        titles << chip->text();
    }
    return titles;
}

} // namespace

// The left half: chips, the column header, rows built from the filtered list, the selection.
class AppManageListTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so the filter
    // test gets a fresh start for each of its five rows.
    void init() { interaction_ = startScreenTest(); }
    void cleanup() { finishScreenTest(); }

    void theViewTreeHasTheColumnsChipsAndEmptyState() {
        QORAppManageViewController screen;
        QCOMPARE(screen.activeFilter(), 0);
        // The value labels don't exist until view() is called, which is why the other tests call
        // view() before they apply a snapshot.
        QVERIFY(screen.detailInfoValues().isEmpty()); // made with the view
        QWidget* view = screen.view();
        view->resize(1200, 700);
        view->show();
        // Label positions are only meaningful once the window has been shown and laid out, so the
        // test waits for exposure before it reads them.
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(screen.summaryLabel()->text(), QStringLiteral("Scanning applications…"));
        QCOMPARE(chipTitles(screen), (QStringList{"All", "App Store", "Direct", "System", "Unused"}));
        QCOMPARE(screen.filterChips().first()->fillColor(), QORColors::zinc900());
        QCOMPARE(screen.filterChips().at(1)->fillColor(), QORColors::zinc100());
        QCOMPARE(screen.detailInfoValues().keys().size(), 6);
        QCOMPARE(infoValue(screen, "bundleId"), QStringLiteral("—"));
        QCOMPARE(screen.detailColumnMinWidth(), 300);
        QVERIFY(rowsOf(screen).isEmpty());

        // The header's labels stand at their columns' offsets, upper case.
        auto* header = view->findChild<qor::AppListRow*>(QStringLiteral("tableHeaderRow"));
        QVERIFY(header != nullptr);
        const QList<int> offsets{16, 174, 252, 350, 410, 498};
        const QStringList titles{"NAME", "SOURCE", "TYPE", "SIZE", "INSTALLED", "LAST OPENED"};
        for (int column = 0; column < 6; ++column) {
            qor::Label* label = header->cellInColumn(column);
            QCOMPARE(label->text(), titles.at(column));
            QCOMPARE(label->x(), offsets.at(column));
        }
        // The size column starts at 350 and is 48 wide, so it ends at 398, 12 px before the next
        // column at 410. The alignment is tested with a mask because the value may also carry a
        // vertical flag.
        QCOMPARE(header->cellInColumn(3)->width(), 48);
        QVERIFY(header->cellInColumn(3)->alignment() & Qt::AlignRight);
        QCOMPARE(QORAppManageViewController::columnWidth(0), 72.0);
        // Index 9 lies beyond the six columns; the call still returns 16, the same offset as the
        // first column's.
        QCOMPARE(QORAppManageViewController::columnOffset(9), 16.0);
    }

    void filtersListTheirSourcesAndTheUnused_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("All") << 0 << QStringList{"Atlas", "Brush", "Clock", "Draw", "Edit", "Files"};
        QTest::newRow("App Store") << 1 << QStringList{"Atlas", "Draw"};
        QTest::newRow("Direct") << 2 << QStringList{"Brush", "Edit"};
        QTest::newRow("System") << 3 << QStringList{"Clock", "Files"};
        // Brush was opened 31 days ago, Edit has its date cleared by the test, and Files already
        // has none from mixedApps(). Draw, at 29 days, stays out, so the two dates enclose the
        // 30-day limit.
        QTest::newRow("Unused") << 4 << QStringList{"Brush", "Edit", "Files"};
    }
    void filtersListTheirSourcesAndTheUnused() {
        QFETCH(int, filter);
        QFETCH(QStringList, names);
        auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
        // Installed before mixedApps() runs, so the records' dates and the filter's cutoff are
        // measured from the same fixed noon.
        qor::Environment::setClockForTesting(clock);
        QORInstalledAppList apps = mixedApps();
        apps[1]->setLastOpenedDate(clock->now().addDays(-31)); // Brush: more than 30 days
        apps[3]->setLastOpenedDate(clock->now().addDays(-29)); // Draw: still in use
        apps[4]->setLastOpenedDate(std::nullopt);              // Edit: never ("Never")
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf(apps), true);
        // The filter number is also the chip's position, which the loop below uses to check that
        // exactly one chip is active.
        clickChip(screen, filter);
        QCOMPARE(screen.activeFilter(), filter);
        QCOMPARE(listedNames(screen), names);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(screen.filterChips().at(i)->property("active").toBool(), i == filter);
        }
        // The first name is right in each row for one of two reasons. Atlas, selected when the
        // snapshot arrives, is still listed under All and App Store; under Direct, System and
        // Unused it is gone, so the first listed record takes over.
        QCOMPARE(screen.selectedApp()->name(), names.first());
        QCOMPARE(screen.detailTitleLabel()->text(), names.first());
    }

    // The selection follows the identifier across filters; the first listed one takes over.
    void theSelectionIsCarriedByIdentifier() {
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf(mixedApps()), true);
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.example.atlas"));
        // Edit is not a System application, so the next filter drops it and Clock, the first one
        // listed, becomes the selection. Going back to All keeps Clock: the earlier choice of Edit
        // is not remembered.
        screen.selectAppRecord(screen.filteredApps().at(4)); // Edit, Direct
        clickChip(screen, QORAppListFilterSystem);
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.apple.clock"));
        clickChip(screen, QORAppListFilterAll);
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.apple.clock"));

        // New records with the same identifiers: the new record of the selected one is selected.
        const QORInstalledAppList again = mixedApps();
        screen.applyInventorySnapshot(snapshotOf(again), false);
        // This compares record pointers, not names, so it fails if the screen still holds the old
        // Clock record after the new snapshot.
        QCOMPARE(screen.selectedApp(), again.at(2));
        const QList<qor::AppListRow*> rows = rowsOf(screen);
        QCOMPARE(rows.size(), 6);
        for (qor::AppListRow* row : rows) {
            const bool selected = row->record == again.at(2);
            QCOMPARE(row->backgroundColor(),
                     selected ? QORColors::selectionHighlightBackground() : QColor(Qt::transparent));
        }

        // Clicking the selected row again rebuilds the list and loads the panel again.
        const quint64 generation = screen.relatedPathsGeneration();
        QTest::mouseClick(rowsOf(screen).at(2), Qt::LeftButton);
        QCOMPARE(screen.relatedPathsGeneration(), generation + 1);
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.apple.clock"));
        QVERIFY(rowsOf(screen).at(2) != rows.at(2)); // a new row
        // The rows are fetched again because the previous click rebuilt the list, so the earlier
        // pointers no longer stand for what is shown.
        QTest::mouseClick(rowsOf(screen).at(5), Qt::LeftButton);
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.apple.files"));
        QCOMPARE(screen.detailTitleLabel()->text(), QStringLiteral("Files"));
    }

    // A filter that lists nothing shows its placeholder and the panel's empty state.
    void anEmptyListShowsItsPlaceholder() {
        QORAppManageViewController screen;
        screen.view();
        QORInstalledAppList apps{appRecord("Brush", "com.example.brush")};
        screen.applyInventorySnapshot(snapshotOf(apps), true);
        // The only record is not from the App Store, so the list becomes empty although the
        // inventory is not.
        clickChip(screen, QORAppListFilterAppStore);
        QCOMPARE(placeholderText(screen), QStringLiteral("No apps match this filter"));
        QVERIFY(!screen.selectedApp());
        QCOMPARE(screen.detailTitleLabel()->text(), QStringLiteral("No app selected"));
        QCOMPARE(screen.detailSubLabel()->text(), QStringLiteral("Scanning installed applications…"));
        QCOMPARE(infoValue(screen, "version"), QStringLiteral("—"));
        QCOMPARE(relatedTexts(screen), QStringList{"No related support files found"});
        QVERIFY(!screen.openButton()->isEnabled());
        QVERIFY(!screen.uninstallButton()->isEnabled());
        QVERIFY(screen.detailIconView()->image().isNull());

        // While the screen waits for its scan the placeholder says so; the filter stays.
        FixtureHome fixture;
        // The fixture holds no bundles, so the scan ends with an empty inventory. Since Brush was
        // there before, an empty allApps() shows that the scan's result replaced the old records.
        screen.startAppScanIfNeeded();
        QVERIFY(screen.isScanning());
        QVERIFY(waitUntil([&] { return placeholderText(screen) == QStringLiteral("Scanning applications…"); },
                          "the scanning placeholder"));
        QVERIFY(
            waitUntil([&] { return screen.allApps().isEmpty() && !screen.isScanning(); }, "the empty scan"));
        QCOMPARE(screen.activeFilter(), QORAppListFilterAppStore);
    }

    // Cells: source, architecture (asked of the engine once), size, dates; an unknown size
    // shows "—" until the in-place refresh writes it into the same cell.
    void rowsShowTheirRecordsCells() {
        FixtureHome fixture;
        const QString bundle = writeFixtureBundle(fixture.inRoot("Applications"), "Tool", "com.example.tool");
        auto app = appRecord("Tool", "com.example.tool", QORInstalledAppSourceDirect, 0);
        app->setBundlePath(bundle);
        // With no label stored, building the row makes the screen ask the engine, and the answer
        // is written back into the record. That is why the record itself is checked after the
        // snapshot.
        app->setArchitectureLabel(QString());
        app->setVersion("3.1");
        QORAppManageViewController screen;
        screen.view();
        screen.applyInventorySnapshot(snapshotOf({app}), true);
        QCOMPARE(app->architectureLabel(), QStringLiteral("—")); // an empty executable tells nothing
        qor::AppListRow* row = rowsOf(screen).first();
        QCOMPARE(row->versionLabel->text(), QStringLiteral("v3.1"));
        QCOMPARE(row->cellInColumn(1)->text(), QStringLiteral("Direct"));
        QCOMPARE(row->cellInColumn(2)->text(), QStringLiteral("—"));
        QCOMPARE(row->sizeCell->text(), QStringLiteral("—"));
        QCOMPARE(row->cellInColumn(4)->text(), QStringLiteral("Mar 04, 2023"));
        QCOMPARE(row->lastOpenedCell->text(), QStringLiteral("Never"));
        // Later rows use the stored label.
        app->setArchitectureLabel(QStringLiteral("Apple Silicon"));
        screen.rebuildAppRows();
        QCOMPARE(rowsOf(screen).first()->cellInColumn(2)->text(), QStringLiteral("Apple Silicon"));

        settleEngine(); // the panel's own size request has come and gone before the size is set
        // rebuildAppRows() made a new row, so the earlier pointer is replaced before the in-place
        // refresh is tested against it.
        row = rowsOf(screen).first();
        app->setBundleSizeBytes(3 << 20);
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::green);
        app->setIcon(icon);
        screen.refreshExistingAppRows();
        QCOMPARE(rowsOf(screen).first(), row);
        QCOMPARE(row->sizeCell->text(), QStringLiteral("3 MB"));
        // Copies of a QImage share a cache key until one is modified, so equal keys show that the
        // row holds this very icon.
        QCOMPARE(row->iconView->image().cacheKey(), icon.cacheKey());
    }

    // Hundreds of long and odd names stay one plain line inside their column.
    void manyOddNamesStayInTheirColumns() {
        QORInstalledAppList apps;
        for (int i = 0; i < 300; ++i) {
            // The markup must appear as literal text, the line break must not reach the displayed
            // text, and 200 wide letters must not push the column wider.
            auto app = appRecord(QStringLiteral("<b>App %1</b>\n%2").arg(i).arg(QString(200, QChar(u'W'))),
                                 QStringLiteral("com.example.app%1").arg(i));
            app->setVersion(QString(80, u'9'));
            apps << app;
        }
        QORAppManageViewController screen;
        QWidget* view = screen.view();
        view->resize(1241, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        screen.applyInventorySnapshot(snapshotOf(apps), true);
        drainMainQueue(); // the rows are laid out
        QCOMPARE(rowsOf(screen).size(), 300);
        QCOMPARE(view->width(), 1241);
        qor::AppListRow* row = rowsOf(screen).at(7);
        // The Source column starts at 174, so a right edge below 170 keeps both labels inside the
        // name column with a small gap.
        QVERIFY(row->nameLabel->geometry().right() < 170);
        QVERIFY(row->versionLabel->geometry().right() < 170);
        QCOMPARE(row->nameLabel->textFormat(), Qt::PlainText);
        QVERIFY(!row->nameLabel->displayedText().contains(u'\n'));
        QVERIFY(row->width() <= 626);
        // 300 rows of at least 48 px need 14,400 px, so the rows keep their height and the list
        // scrolls instead of squeezing them.
        QVERIFY(screen.appListScrollView()->widget()->height() >= 300 * 48);

        // A click far down the list rebuilds it where it was scrolled to.
        screen.appListScrollView()->verticalScrollBar()->setValue(5000);
        QTest::mouseClick(rowsOf(screen).at(110), Qt::LeftButton);
        // The rebuilt rows are laid out through the main queue, so the scroll position is only
        // checked after it has been drained.
        drainMainQueue();
        QCOMPARE(selectedIdentifier(screen), QStringLiteral("com.example.app110"));
        QCOMPARE(screen.appListScrollView()->verticalScrollBar()->value(), 5000);
    }

private:
    // Holds a share of the object from startScreenTest(), keeping it alive through the test until
    // the next init() replaces it.
    std::shared_ptr<RecordingInteraction> interaction_;
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
QOR_TEST_GUI_MAIN(AppManageListTest)
#include "AppManageList_test.moc"
