#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "tests/screens/cleanup/CleanUpScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>

using namespace qor::test;

namespace {

QString cell(QORCleanUpReviewViewController& list, int row, int column) {
    return list.tableView()->model()->index(row, column).data().toString();
}

bool rowChecked(QORCleanUpReviewViewController& list, int row) {
    return list.tableView()->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() ==
           Qt::Checked;
}

// Clicks the checkbox cell of the row as the user does.
void clickCheckbox(QORCleanUpReviewViewController& list, int row) {
    QTableView* table = list.tableView();
    const QRect rect = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

int reviewListsAlive() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        count += qobject_cast<QTableView*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

} // namespace

// The review list of a category: its rows, its summary, its checkboxes in step with the page,
// and opening and closing it.
class CleanUpReviewTest : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingInteraction> interaction_;

private slots:
    void init() {
        interaction_ = std::make_shared<RecordingInteraction>();
        qor::SystemInteraction::setSharedForTesting(interaction_);
    }
    void cleanup() {
        drainMainQueue();
        processDeletions();
        qor::SystemInteraction::setSharedForTesting({});
        restoreSessionEnvironment();
    }

    // The Trash list shows the Trash and each failed download as rows of their own, never the
    // preview; unchecking a row changes the summary and the Clean button at once, and "← Back"
    // shows the change on the card.
    void theTrashListShowsEachFailedDownloadInStepWithThePage() {
        FixtureHome fixture;
        const QORCleanUpItem trash =
            cleanUpItem("Mac Trash", fixture.inHome(".local/share/Trash/files"), 4096, Kind::TrashContents);
        const QORCleanUpItem first = cleanUpItem("a.download", fixture.inHome("Downloads/a.download"), 2048);
        const QORCleanUpItem second = cleanUpItem("b.download", fixture.inHome("Downloads/b.download"), 1024);
        const QORCleanUpItem empty = cleanUpItem("c.download", fixture.inHome("Downloads/c.download"), 0);
        const QORCleanUpItem preview =
            cleanUpItem("Failed downloads", fixture.inHome("Downloads/.qor-failed-downloads-preview"), 3072,
                        Kind::FailedDownloadsPreview);
        QORCleanUpViewController screen;
        screen.applySnapshot(cleanUpSnapshot({cleanUpCategory(
            "trashes", {trash, preview}, QList<QORCleanUpItem>{trash, first, second, empty})}));
        screen.view()->resize(956, 696);
        screen.view()->show();
        cardOfType(screen, "trashes")->findChild<qor::FilledButton*>(QStringLiteral("reviewButton"))->click();
        QORCleanUpReviewViewController* list = screen.reviewViewController();
        QVERIFY(list != nullptr);
        QVERIFY(screen.mainScrollView()->isHidden());
        QVERIFY(!screen.reviewHostView()->isHidden());
        QCOMPARE(list->tableView()->model()->rowCount(), 3); // no 0-byte row
        QCOMPARE(cell(*list, 0, 1), QStringLiteral("Mac Trash"));
        QCOMPARE(cell(*list, 1, 1), QStringLiteral("a.download"));
        QCOMPARE(cell(*list, 1, 2), QStringLiteral("2.0 KB"));
        QCOMPARE(cell(*list, 1, 3), QStringLiteral("~/Downloads/a.download"));
        QCOMPARE(list->summaryLabel()->text(), QStringLiteral("3 selected · 7.0 KB total"));
        QStringList headers;
        for (int column = 0; column < 4; ++column) {
            headers << list->tableView()->model()->headerData(column, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, (QStringList{"", "File Name", "Size", "Path"}));
        QCOMPARE(list->tableView()->verticalHeader()->defaultSectionSize(), 36);

        QCoreApplication::processEvents();
        clickCheckbox(*list, 1);
        QVERIFY(!rowChecked(*list, 1));
        QCOMPARE(list->summaryLabel()->text(), QStringLiteral("2 selected · 5.0 KB total"));
        QCOMPARE(screen.cleanButton()->text(), QStringLiteral("Clean 5.0 KB"));
        static_cast<QPushButton*>(list->backButton())->click();
        QVERIFY(screen.reviewViewController() == nullptr);
        QVERIFY(!screen.mainScrollView()->isHidden());
        QVERIFY(!rowCheckbox(checkRowNamed(screen, "trashes", "Failed downloads"))->isChecked());
        QVERIFY(rowCheckbox(checkRowNamed(screen, "trashes", "Mac Trash"))->isChecked());
    }

    // Rows of one path are one selection: unchecking one unchecks the other and the summary
    // counts both; a category without rows to review opens nothing.
    void rowsOfOnePathAreSelectedTogether() {
        const QORCleanUpItem downloads = cleanUpItem("Downloads folder", "/h/Downloads", 100 << 10);
        const QORCleanUpItem installers =
            cleanUpItem("Installer Packages", "/h/Downloads", 30 << 10, Kind::InstallerPackages);
        const QORCleanUpItem shots = cleanUpItem("Screenshots", "/h/Pictures/Screenshots", 10 << 10);
        QORCleanUpViewController screen;
        screen.applySnapshot(cleanUpSnapshot({cleanUpCategory("removable", {shots, downloads, installers}),
                                              cleanUpCategory("largeFiles", {})}));
        screen.reviewCategory("largeFiles");
        QVERIFY(screen.reviewViewController() == nullptr);
        QVERIFY(!screen.mainScrollView()->isHidden());

        screen.reviewCategory("removable");
        QORCleanUpReviewViewController* list = screen.reviewViewController();
        QCOMPARE(list->summaryLabel()->text(), QStringLiteral("3 selected · 140.0 KB total"));
        list->toggleRowSelection(2, false);
        QVERIFY(!rowChecked(*list, 1));
        QCOMPARE(list->summaryLabel()->text(), QStringLiteral("1 selected · 10.0 KB total"));
        list->toggleRowSelection(1, true);
        QVERIFY(rowChecked(*list, 2));
        QCOMPARE(list->summaryLabel()->text(), QStringLiteral("3 selected · 140.0 KB total"));
        QCOMPARE(screen.selectedReclaimableBytes(), quint64(110 << 10)); // the folder once

        // A new snapshot while the list is open selects everything again; the list shows it.
        list->toggleRowSelection(0, false);
        screen.applySnapshot(cleanUpSnapshot({cleanUpCategory("removable", {shots, downloads, installers})}));
        QVERIFY(rowChecked(*list, 0));
        QCOMPARE(list->summaryLabel()->text(), QStringLiteral("3 selected · 140.0 KB total"));
    }

    // Paths inside the home folder are written with "~"; others, and a sibling whose name only
    // begins like the home's, as they stand. Names are shown as plain text on one line.
    void pathsAndNamesAsTheyAreShown() {
        FixtureHome fixture;
        const QString html = QStringLiteral("<i>clip</i>\n.mov");
        QORCleanUpReviewViewController list(
            "Large Files",
            {cleanUpItem(html, fixture.inHome("Movies/clip.mov"), 10), cleanUpItem("root", "/", 1),
             cleanUpItem("sibling", fixture.home + "2/file", 1), cleanUpItem("home", fixture.home, 1)});
        list.view();
        QCOMPARE(cell(list, 0, 1), QStringLiteral("<i>clip</i> .mov"));
        QCOMPARE(cell(list, 0, 3), QStringLiteral("~/Movies/clip.mov"));
        QCOMPARE(cell(list, 1, 3), QStringLiteral("/"));
        QCOMPARE(cell(list, 2, 3), fixture.home + "2/file");
        QCOMPARE(cell(list, 3, 3), QStringLiteral("~"));
        QVERIFY(rowChecked(list, 0)); // no selection callback: everything counts as selected
        QCOMPARE(list.summaryLabel()->text(), QStringLiteral("4 selected · 13.0 B total"));
        QCOMPARE(list.summaryLabel()->textFormat(), Qt::PlainText);
    }

    // Tens of thousands of rows are one model, not a view each; every opening is deleted at
    // closing, so opening again and again keeps one list alive at most.
    void aLongListIsOneTableAndClosingLeavesNothingBehind() {
        QList<QORCleanUpItem> items;
        for (int i = 0; i < 20000; ++i) {
            items << cleanUpItem(QStringLiteral("file %1.bin").arg(i),
                                 QStringLiteral("/h/big/file %1.bin").arg(i), quint64(60) << 20);
        }
        QORCleanUpViewController screen;
        screen.applySnapshot(cleanUpSnapshot({cleanUpCategory("largeFiles", items.first(4), items)}));
        screen.view()->resize(956, 696);
        screen.view()->show();
        QCoreApplication::processEvents();
        processDeletions();
        const int widgetsBefore = QApplication::allWidgets().size();
        for (int opening = 0; opening < 5; ++opening) {
            screen.reviewCategory("largeFiles");
            QCoreApplication::processEvents();
            QCOMPARE(screen.reviewViewController()->tableView()->model()->rowCount(), 20000);
            QVERIFY(screen.reviewViewController()->view()->findChildren<QWidget*>().size() < 200);
            screen.reviewViewController()->goBack();
            processDeletions();
        }
        QCOMPARE(reviewListsAlive(), 0);
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
    }
};

QOR_TEST_GUI_MAIN(CleanUpReviewTest)
#include "CleanUpReview_test.moc"
