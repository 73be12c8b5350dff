/*
 * Hands the duplicates screen ready-made snapshots instead of scanning and checks what it draws
 * and enables: category chips, group rows, header checkbox, buttons and preview. The tests build
 * groups with groupsOf() or makeGroup(), pass them in through showResult(), then click widgets and
 * read texts, check states and selected keys back. The recorder installed by init() can hold image
 * loads, so a test can answer them late or in its own order; one test uses real picture files and
 * the real decoder.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORChartViews.h"
#include "kit/QORColors.h"
#include "tests/screens/duplicates/DuplicatesScreenSupport.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <QBuffer>

#include <memory>

using namespace qor::test;

namespace {

// Indexes are padded to three digits because makeGroup() fills keys up with zeros: p1 and p10
// would end as the same hash key, p001 and p010 do not. Equal arguments give equal keys, so a test
// can build a group again to name the one it expects.
QList<QORDuplicateGroup> groupsOf(const QString& category, int count, const QString& prefix) {
    QList<QORDuplicateGroup> groups;
    for (int i = 0; i < count; ++i) {
        groups << makeGroup(QStringLiteral("%1%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')), category, 2);
    }
    return groups;
}

// Looks the row up on each call, because a click may rebuild the list and leave an older pointer
// dangling.
QCheckBox* rowCheckbox(QORDuplicatesViewController& screen, int row) {
    return checkboxOf(rowsNamed(screen.listStack(), "duplicateRow").at(row));
}

QByteArray pngBytes(const QSize& size, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The chips, the group list with its header, the remove buttons' state and the preview card.
class DuplicatesResultsTest : public QObject {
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

    void aFinishedScanWithoutDuplicates() {
        QORDuplicatesViewController screen;
        showResult(screen, makeResult({}));
        QCOMPARE(stackChildren<QWidget>(screen.typeFiltersStack()).size(), 6);
        QVERIFY(labelTexts(screen.typeFiltersStack())
                    .contains(QStringLiteral("0 groups · ") + QORSystemInfo::formatBytesShort(0)));
        QCOMPARE(*screen.selectedCategoryType(), QStringLiteral("photos"));
        QCOMPARE(screen.listSummaryLabel()->text(), QStringLiteral("No duplicate files found"));
        QCOMPARE(labelTexts(screen.listStack()), QStringList{"No duplicate files found in this category"});
        QVERIFY(!screen.headerCheckbox()->isEnabled());
        QVERIFY(!screen.deleteButton()->isEnabled());
        QVERIFY(!screen.removeButton()->isEnabled());
        QCOMPARE(screen.deleteButton()->text(), QStringLiteral("Remove duplicates"));
        QCOMPARE(labelTexts(screen.previewPathStack()),
                 QStringList{"Select a duplicate group to preview copies"});
    }

    // makeResult() lists images before photos, so the first check shows that photos is preferred
    // over snapshot order. Without photos the snapshot order decides: images wins over audios
    // although the audio group was passed first.
    void photosComeFirstThenTheFirstCategoryWithGroups() {
        QORDuplicatesViewController screen;
        showResult(screen, makeResult(groupsOf("images", 2, "i") + groupsOf("photos", 1, "p")));
        QCOMPARE(*screen.selectedCategoryType(), QStringLiteral("photos"));
        QORDuplicatesViewController other;
        showResult(other, makeResult(groupsOf("audios", 1, "a") + groupsOf("images", 2, "i")));
        QCOMPARE(*other.selectedCategoryType(), QStringLiteral("images"));
        QCOMPARE(other.selectedGroup()->hashKey, groupsOf("images", 1, "i").first().hashKey);
        QCOMPARE(other.selectedGroupKeys().size(), 3); // checked in every category
    }

    // 81 groups is one more than the list shows, so the last group has no row of its own but must
    // still follow the header checkbox and count in the selection.
    void aLongCategoryListsEightyRowsAndCountsEveryGroupInItsHeader() {
        QORDuplicatesViewController screen;
        showResult(screen, makeResult(groupsOf("photos", 81, "p")));
        QCOMPARE(rowsNamed(screen.listStack(), "duplicateRow").size(), 80);
        QCOMPARE(labelTexts(rowsNamed(screen.listStack(), "placeholderRow").first()),
                 QStringList{"Showing 80 of 81 groups"});
        QCOMPARE(screen.headerCheckbox()->checkState(), Qt::Checked);

        rowCheckbox(screen, 3)->click();
        QCOMPARE(screen.headerCheckbox()->checkState(), Qt::PartiallyChecked);
        screen.headerCheckbox()->click(); // mixed: checks all 81
        QCOMPARE(screen.selectedGroupKeys().size(), 81);
        QCOMPARE(screen.headerCheckbox()->checkState(), Qt::Checked);
        screen.headerCheckbox()->click(); // on: unchecks all
        QVERIFY(screen.selectedGroupKeys().isEmpty());
        QCOMPARE(screen.headerCheckbox()->checkState(), Qt::Unchecked);
        QCOMPARE(screen.deleteButton()->text(), QStringLiteral("Remove duplicates"));
        QVERIFY(!screen.deleteButton()->isEnabled());
        QVERIFY(screen.removeButton()->isEnabled()); // the highlighted group, checked or not
    }

    // Three copies of 2048 bytes take 6144 bytes, 6.0 KB; with one kept, 4096 are recoverable, 4.0
    // KB. The name holds tags and a line break, to show that labels neither interpret markup nor
    // break the row.
    void groupRowsShowPlainTextAndTheirTotals() {
        QORDuplicateGroup group = makeGroup("html", "others", 3, 2048);
        group.fileName = QStringLiteral("<b>bold</b>\nsecond line.txt");
        QORDuplicatesViewController screen;
        showResult(screen, makeResult({group}));
        QWidget* row = rowsNamed(screen.listStack(), "duplicateRow").first();
        const QStringList texts = labelTexts(row);
        QVERIFY(texts.contains(group.fileName));
        QVERIFY(texts.contains(QStringLiteral("2.0 KB each · 3 copies · keep 1 · remove 2")));
        QVERIFY(texts.contains(QStringLiteral("6.0 KB")));
        for (auto* label : row->findChildren<qor::Label*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // text() keeps the line break, as the check of the file name above shows;
            // displayedText() is what is drawn and must be one line.
            QVERIFY(!label->displayedText().contains(u'\n'));
        }
        QCOMPARE(screen.deleteButton()->text(), QStringLiteral("Remove 4.0 KB of duplicates"));
        QCOMPARE(screen.previewTitleLabel()->text(),
                 QStringLiteral("Preview · ") + group.fileName + " · 2.0 KB");
    }

    // At the window's default size (the content area less the toolbar) the six chips share the
    // row: their texts shrink a little before they would be cut.
    void chipTextsShrinkBeforeTheyAreCut() {
        QORDuplicatesViewController screen;
        // Gives the chips a short and a long total: one spare copy of 512 KB for photos, and
        // twelve of 900 MB for archives, 10800 MB together.
        QList<QORDuplicateGroup> groups = {makeGroup("half", "photos", 2, 512 * 1024)};
        for (int i = 0; i < 12; ++i) {
            groups << makeGroup(QStringLiteral("big%1").arg(i), "archives", 2, 900ULL << 20);
        }
        QORDuplicateSnapshot result = makeResult(groups);
        // Index 5 is others, the last key in makeResult(); the longer title puts more pressure on
        // the row.
        result.categories[5].name = QStringLiteral("Other Files");
        showResult(screen, result);
        std::unique_ptr<QWidget> view(screen.view());
        view->resize(956, 696);
        view->show();
        // Lets the pending resize and layout events run, as the labels fit their font to the width
        // they are given.
        QCoreApplication::processEvents();
        QStringList metas;
        for (QWidget* chip : stackChildren<QWidget>(screen.typeFiltersStack())) {
            for (const char* name : {"chipTitle", "chipMeta"}) {
                auto* label = chip->findChild<qor::Label*>(QLatin1String(name));
                QVERIFY(label != nullptr);
                // Equal texts mean nothing was cut. The font may shrink to 70 percent, with 0.01
                // point allowed for rounding: a 10 point label must show at least 6.99.
                QCOMPARE(label->displayedText(), label->text());
                QVERIFY(label->displayedFont().pointSizeF() >= 0.7 * label->font().pointSizeF() - 0.01);
            }
            metas << chip->findChild<qor::Label*>(QStringLiteral("chipMeta"))->text();
        }
        QVERIFY(metas.contains(QStringLiteral("1 groups · ") + QORSystemInfo::formatBytesShort(512 * 1024)));
        QVERIFY(metas.contains(QStringLiteral("12 groups · ") +
                               QORSystemInfo::formatBytesShort(12 * (900ULL << 20))));
    }

    void chipsAndRowsChangeWhatIsShown() {
        QORDuplicatesViewController screen;
        showResult(screen, makeResult(groupsOf("photos", 3, "p")));
        // The chips follow the order of makeResult(): images at 0, photos at 1, videos at 2.
        QWidget* videos = stackChildren<QWidget>(screen.typeFiltersStack()).at(2);
        QTest::mouseClick(videos, Qt::LeftButton);
        QCOMPARE(*screen.selectedCategoryType(), QStringLiteral("videos"));
        QVERIFY(!screen.selectedGroup());
        // The wording differs from that of an empty scan, because another category still has
        // groups.
        QCOMPARE(screen.listSummaryLabel()->text(), QStringLiteral("No duplicate groups in this category"));

        QTest::mouseClick(stackChildren<QWidget>(screen.typeFiltersStack()).at(1), Qt::LeftButton);
        QCOMPARE(screen.selectedGroup()->hashKey, groupsOf("photos", 1, "p").first().hashKey);
        // Taken after the chip clicks, so whatever they loaded does not count; each row click
        // below must add exactly one load.
        const quint64 loads = screen.previewLoadToken();
        QWidget* third = rowsNamed(screen.listStack(), "duplicateRow").at(2);
        QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(200, 26));
        QCOMPARE(screen.selectedGroup()->hashKey, groupsOf("photos", 3, "p").at(2).hashKey);
        QCOMPARE(screen.previewLoadToken(), loads + 1);
        QWidget* again = rowsNamed(screen.listStack(), "duplicateRow").at(2);
        QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(200, 26)); // the same row reloads
        QCOMPARE(screen.previewLoadToken(), loads + 2);
    }

    void previewRowsChooseTheCopiesToKeep() {
        QORDuplicateGroup group = makeGroup("keep", "photos", 3);
        group.files[2].modificationDate = QDateTime();
        QORDuplicatesViewController screen;
        showResult(screen, makeResult({group}));
        QList<QWidget*> rows = rowsNamed(screen.previewPathStack(), "copyRow");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0)->property("fullPath").toString(), group.files.at(0).path);
        QVERIFY(!checkboxOf(rows.at(0))->isChecked()); // newest kept
        QVERIFY(checkboxOf(rows.at(1))->isChecked());
        // 1700000000 seconds is 22:13 UTC on that day.
        QVERIFY(labelTexts(rows.at(0)).contains(QStringLiteral("Nov 14, 2023")));
        QVERIFY(labelTexts(rows.at(2)).contains(QStringLiteral("—")));
        QCOMPARE(static_cast<qor::LayerView*>(rows.at(0))->backgroundColor(),
                 QORColors::successHighlightBackground());
        QCOMPARE(screen.removablePathsForGroup(&group),
                 (QStringList{group.files[1].path, group.files[2].path}));

        checkboxOf(rows.at(1))->click(); // keep a second copy
        QCOMPARE(screen.removablePathsForGroup(&group), QStringList{group.files[2].path});
        QCOMPARE(screen.deleteButton()->text(), QStringLiteral("Remove 1.0 KB of duplicates"));
        // The row still describes the group as scanned, one kept and two removed, while the delete
        // button follows the choice made in the preview.
        QVERIFY(labelTexts(rowsNamed(screen.listStack(), "duplicateRow").first())
                    .contains(QStringLiteral("1.0 KB each · 3 copies · keep 1 · remove 2")));
        // Starting from two kept copies, these clicks mark both, so all three go: 3 × 1024 bytes.
        // The row pointers from above are used again, so a click on a copy's checkbox must leave
        // the copy rows in place.
        checkboxOf(rows.at(0))->click();
        checkboxOf(rows.at(1))->click(); // every copy goes now
        QCOMPARE(screen.removablePathsForGroup(&group).size(), 3);
        QCOMPARE(screen.deleteButton()->text(), QStringLiteral("Remove 3.0 KB of duplicates"));
    }

    // Both records name one file, so the marked copy is also the kept one and removing it would
    // lose the data. The buttons stay off, while the summary still shows the group's own
    // reclaimableBytes of 1024.
    void aGroupWhoseRecordsShareOnePathHasNothingToRemove() {
        QORDuplicateGroup group = makeGroup("same", "photos", 2);
        group.files[1].path = group.files[0].path;
        QORDuplicatesViewController screen;
        showResult(screen, makeResult({group}));
        QVERIFY(!screen.removeButton()->isEnabled());
        QVERIFY(!screen.deleteButton()->isEnabled());
        QCOMPARE(screen.listSummaryLabel()->text(),
                 QStringLiteral("1 duplicate groups · 1.0 KB recoverable"));
    }

    void onlyTheLatestImageLoadIsShown() {
        interaction_->holdImageLoads = true;
        QORDuplicatesViewController screen;
        showResult(screen, makeResult(groupsOf("photos", 2, "p")));
        QCOMPARE(interaction_->pendingLoads.size(), 1); // its two snapshots, one turn: one rebuild
        QTest::mouseClick(rowsNamed(screen.listStack(), "duplicateRow").at(1), Qt::LeftButton, {},
                          QPoint(200, 26));
        QCOMPARE(interaction_->pendingLoads.size(), 2);
        QCOMPARE(interaction_->pendingLoads.first().fillSize,
                 QORDuplicatesViewController::previewImageFillSize());
        QImage red(8, 8, QImage::Format_ARGB32);
        red.fill(Qt::red);
        interaction_->pendingLoads.at(0).completion(red); // the first group's: dropped
        QVERIFY(screen.previewImageView()->contentsImage().isNull());
        // isVisibleTo() is asked rather than isVisible(), which would be false here because the
        // test does not show the view itself.
        QVERIFY(screen.previewIconView()->isVisibleTo(screen.view()));
        interaction_->pendingLoads.at(1).completion(red);
        QCOMPARE(screen.previewImageView()->contentsImage(), red);
        QVERIFY(!screen.previewIconView()->isVisibleTo(screen.view()));
    }

    void theNewestCopysPictureIsDecodedOffTheMainThread() {
        FixtureHome fixture;
        QORDuplicateGroup picture = makeGroup("picture", "photos", 2);
        // Only the newest copy gets a real file; the other keeps its path under /fixture, so the
        // picture must come from the first record.
        picture.files[0].path = writeFile(fixture.inHome("big.png"), pngBytes(QSize(3000, 1000), Qt::green));
        QORDuplicateGroup broken = makeGroup("broken", "photos", 2);
        broken.files[0].path = writeFile(fixture.inHome("broken.png"), "<html>not a picture</html>");
        QORDuplicatesViewController screen;
        showResult(screen, makeResult({picture, broken}));
        QVERIFY(
            waitUntil([&] { return !screen.previewImageView()->contentsImage().isNull(); }, "the picture"));
        // 3000 × 1000 scaled by 0.4 on both sides: the picture is reduced and keeps its
        // proportions.
        QCOMPARE(screen.previewImageView()->contentsImage().size(), QSize(1200, 400));

        interaction_->holdImageLoads = true; // to learn when the real decoder has answered
        screen.selectDuplicateGroup(broken);
        // The old picture goes as soon as another group is selected, before the new load has
        // answered.
        QVERIFY(screen.previewImageView()->contentsImage().isNull());
        const RecordingInteraction::PendingLoad load = interaction_->pendingLoads.last();
        QCOMPARE(load.path, broken.files[0].path);
        bool answered = false;
        // The qualified name calls the base class's own loader, past the recorder's override.
        // answered is set after completion has run, so once the wait ends the screen has dealt
        // with the failed image.
        interaction_->qor::SystemInteraction::loadImageScaledToFill(load.path, load.fillSize,
                                                                    [&](const QImage& image) {
                                                                        load.completion(image);
                                                                        answered = true;
                                                                    });
        QVERIFY(waitUntil([&] { return answered; }, "the broken picture's load"));
        QVERIFY(screen.previewImageView()->contentsImage().isNull());
        QVERIFY(screen.previewIconView()->isVisibleTo(screen.view()));
    }

    void toolbarButtonsGrowWithTheirTitles() {
        QORDuplicatesViewController screen;
        screen.view();
        // A copy of the width, since the constraint is read again after the title has grown from
        // "Remove duplicates" to "Remove 1.0 KB of duplicates".
        const int narrow = *screen.deleteButtonWidthConstraint();
        QCOMPARE(narrow, screen.deleteButton()->sizeHint().width() + 20);
        showResult(screen, makeResult(groupsOf("photos", 1, "p")));
        QVERIFY(*screen.deleteButtonWidthConstraint() > narrow);
        QCOMPARE(screen.deleteButton()->width(), *screen.deleteButtonWidthConstraint());
    }

private:
    std::shared_ptr<RecordingInteraction> interaction_;
};

// The moc output is included at the end because the Q_OBJECT class is defined in this .cpp file
// and its generated code needs the full class.
QOR_TEST_GUI_MAIN(DuplicatesResultsTest)
#include "DuplicatesResults_test.moc"
