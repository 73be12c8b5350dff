/*
 * Checks the auto-clean screen's widget tree and its geometry in pixels. Each test shows a screen
 * in a fresh world, finds views through the screen's accessors or by their label text, and
 * compares their frames within a common ancestor. Colours, the dashed border and shortened texts
 * are checked on the same live widgets, after a resize or a change of appearance where that
 * matters. The appearance is shared by the whole process, so cleanup sets it back after each test.
 */
#include "kit/DashedBorder.h"
#include "kit/QORChartViews.h"
#include "kit/QORColors.h"
#include "tests/screens/autoclean/AutoCleanScreenSupport.h"
#include "tests/support/TestMain.h"

using namespace qor::test;

namespace {

// The geometry of a view in the coordinates of another.
QRect frameIn(QWidget* view, QWidget* ancestor) {
    // mapTo needs the ancestor to be a parent of the view, directly or further up. In a QRect,
    // right() and bottom() name the last pixel inside, so the checks below add or subtract 1 to
    // get the real edge.
    return QRect(view->mapTo(ancestor, QPoint(0, 0)), view->size());
}

// Compares the full text and not the shortened one on display, so a label is found even when it is
// cut off with an ellipsis.
qor::Label* labelWithText(QWidget* view, const QString& text) {
    for (auto* label : view->findChildren<qor::Label*>()) {
        if (label->text() == text) {
            return label;
        }
    }
    // A text that matches no label gives null.
    return nullptr;
}

} // namespace

// The view tree: the banner, the rule rows and their accents, the dashed container, the right
// column's cards, the static activity chart and the whitelist rows.
class AutoCleanLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutoCleanScreenWorld> world_;

private slots:
    void init() { world_ = std::make_unique<AutoCleanScreenWorld>(); }
    // The world goes first; then the light appearance returns, because a test that switches to
    // dark would otherwise change the colours of the next one.
    void cleanup() {
        world_.reset();
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Light);
    }

    // Ties each row to the manager's rule at the same index: its texts in order, its accent, and
    // the switch that lies inside it.
    void theRuleRowsFollowTheManagersRules() {
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        const QList<QWidget*> rows = arrangedViews(screen.rulesStack());
        const QList<QORAutoCleanRuleDefinition> rules = AutoCleanScreenWorld::manager().rules();
        QCOMPARE(rows.size(), rules.size());
        const QList<QColor> accents{QORColors::sky500(),    QORColors::rose500(),   QORColors::amber500(),
                                    QORColors::violet600(), QORColors::orange500(), QORColors::emerald500()};
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(labelTexts(rows.at(i)),
                     (QStringList{rules.at(i).title, rules.at(i).detail, rules.at(i).schedule}));
            QCOMPARE(rows.at(i)->height(), 64);
            // findChild returns the first match, so the accent tile has to come before any other
            // LayerView in the row.
            auto* tile = rows.at(i)->findChild<qor::LayerView*>();
            QCOMPARE(tile->backgroundColor(), accents.at(i));
            QCOMPARE(QORAutoCleanViewController::accentColorForRuleIndex(quint64(i)), accents.at(i));
            QVERIFY(rows.at(i)->isAncestorOf(screen.ruleToggles().at(i)));
            QCOMPARE(screen.ruleToggles().at(i)->size(), QSize(38, 22));
        }
        // The six rules use indices 0 to 5, so 6 is the first one without an accent. It and
        // anything beyond fall back to grey instead of reading past the end.
        QCOMPARE(QORAutoCleanViewController::accentColorForRuleIndex(6), QORColors::zinc500());
        QCOMPARE(QORAutoCleanViewController::accentColorForRuleIndex(1000), QORColors::zinc500());
    }

    // Walks down the left column and then the right one, deriving each position from the view
    // above it, so a wrong gap shows up where it occurs.
    void theColumnsAndCardsSitWhereTheyShould() {
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        QWidget* content = screen.contentView();
        // The content is 916 wide: the screen's 956 less 40 for the margins.
        QCOMPARE(content->width(), 956 - 40);
        QVERIFY(content->height() >= 640);
        const QRect hero = frameIn(screen.heroView(), content);
        QCOMPARE(hero.topLeft(), QPoint(0, 0));
        QCOMPARE(hero.height(), 88);
        // 0.66 × 916 − 8 is 596.56, which is no whole pixel, so a difference of 1 is allowed for
        // rounding.
        QVERIFY(qAbs(hero.width() - (0.66 * content->width() - 8)) <= 1);
        // The switch ends 20 before the banner's edge; the 21 includes the one pixel by which
        // right() falls short of the width.
        QCOMPARE(frameIn(screen.heroToggle(), screen.heroView()).right(), hero.width() - 21);
        QCOMPARE(frameIn(screen.heroTitleLabel(), screen.heroView()).top(), 22);

        const QRect rules = frameIn(screen.rulesStack(), content);
        QCOMPARE(rules.top(), 88 + 12);
        // Six rows of 64 with five gaps of 8 make 424, so the stack covers 100 to 524 and the
        // container below it starts at 534.
        QCOMPARE(rules.height(), 6 * 64 + 5 * 8);
        const QRect addRule = frameIn(screen.addRuleContainer(), content);
        QCOMPARE(addRule.top(), rules.bottom() + 1 + 10);
        QCOMPARE(addRule.size(), QSize(hero.width(), 44));
        // With a height of 44 the container ends at 578, so the whole left column fits in the
        // minimum height without scrolling.
        QVERIFY(addRule.bottom() < 640);

        // The right column: activity, whitelist and saved cards, 12 after the left column.
        auto* activityTitle = labelWithText(content, QStringLiteral("Auto-clean activity · 7 days"));
        QVERIFY(activityTitle != nullptr);
        QWidget* activityCard = activityTitle->parentWidget();
        const QRect activity = frameIn(activityCard, content);
        QCOMPARE(activity.left(), hero.width() + 12);
        QCOMPARE(activity.top(), 0);
        QCOMPARE(activity.right(), content->width() - 1);
        QCOMPARE(frameIn(activityTitle, activityCard).topLeft(), QPoint(16, 16));

        // An empty whitelist: the title, 10, an empty stack, 10, the button.
        auto* whitelistTitle = labelWithText(content, QStringLiteral("Whitelist · never touch"));
        QWidget* whitelistCard = whitelistTitle->parentWidget();
        // One pixel takes bottom() to the card's real edge, and 12 is the gap between cards.
        QCOMPARE(frameIn(whitelistCard, content).top(), activity.bottom() + 1 + 12);
        QCOMPARE(screen.whitelistStack()->height(), 0);
        const QRect button = frameIn(screen.addPathBtn(), whitelistCard);
        // The 20 is the two gaps of 10 around the stack, which has no height of its own while the
        // whitelist is empty.
        QCOMPARE(button.top(), frameIn(whitelistTitle, whitelistCard).bottom() + 1 + 20);
        QCOMPARE(button.height(), 32);
        // 16 of padding below the button, plus the pixel bottom() leaves out.
        QCOMPARE(button.bottom(), whitelistCard->height() - 17);

        QWidget* savedCard = screen.savedValueLabel()->parentWidget();
        QCOMPARE(frameIn(savedCard, content).top(), frameIn(whitelistCard, content).bottom() + 1 + 12);
        QCOMPARE(savedCard->height(), 118);
        QCOMPARE(labelTexts(savedCard).first(), QStringLiteral("Saved this month"));
    }

    // The chart is built without a screen or a manager, so its bars are fixed values and do not
    // follow real runs.
    void theActivityChartIsAFixedWeek() {
        QWidget* chart = QORAutoCleanViewController::activityBarChart();
        chart->resize(260, 100);
        chart->show();
        QApplication::processEvents();
        QStringList letters;
        for (auto* label : chart->findChildren<qor::Label*>()) {
            letters << label->text();
        }
        // The letters are joined in child order, which also fixes the order of the columns from
        // Monday to Sunday.
        QCOMPARE(letters.join(QString()), QStringLiteral("MTWTFSS"));
        QList<int> heights;
        for (auto* bar : chart->findChildren<QORGradientView*>()) {
            heights << bar->height();
            QCOMPARE(bar->colors(), (QList<QColor>{QORColors::emerald500(), QColor(0x14, 0xb8, 0xa6)}));
            // 4 above the letter of its column, 4 in from the column's sides.
            auto* letter = bar->parentWidget()->findChild<qor::Label*>();
            QCOMPARE(bar->geometry().bottom() + 1 + 4, letter->geometry().top());
            QCOMPARE(bar->geometry().left(), 4);
            QCOMPARE(letter->geometry().bottom(), bar->parentWidget()->height() - 1);
        }
        // These heights belong to the 100 pixels the chart was resized to above.
        QCOMPARE(heights, (QList<int>{32, 45, 40, 56, 49, 59, 53}));
        // The chart stands alone with no parent to delete it, so the test does.
        delete chart;
    }

    void theAddRuleContainerPaintsOneDashedBorderAtItsSize() {
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        qor::DashedBorderView* container = screen.addRuleContainer();
        QVERIFY(container->hasDashedBorder());
        QCOMPARE(container->dashedBorderColor(), QColor(0xd4, 0xd4, 0xd8));
        QCOMPARE(container->dashedBorderRadius(), 10.0);
        QCOMPARE(container->backgroundColor(), QORColors::cardBackground());
        // The path lies 0.75 inside each edge, so it is 1.5 narrower and lower than the view,
        // which keeps the stroke from being cut off at the border.
        QCOMPARE(container->dashedBorderPath().boundingRect(),
                 QRectF(container->rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        // Widening the screen shows that the path is computed again for the new size and not kept
        // from the first layout.
        screen.view()->resize(1200, 696);
        QApplication::processEvents();
        QCOMPARE(container->dashedBorderPath().boundingRect(),
                 QRectF(container->rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        // With the same margins the column is now about 0.66 × 1160 − 8, or 757, against 597
        // before, so passing 700 proves the container really grew.
        QVERIFY(container->width() > 700);
        auto* button = container->findChild<qor::FilledButton*>();
        QCOMPARE(button->text(), QStringLiteral("+ Add custom rule"));
        QVERIFY(qAbs(frameIn(button, container).center().x() - container->width() / 2) <= 1);
        button->click(); // no action: nothing happens
        QVERIFY(world_->interaction->openPanels.isEmpty());
    }

    // When space runs short the detail text must shrink and the schedule must not, since a
    // shortened time would be useless.
    void longRuleTextsGiveWayAndTheScheduleStaysWhole() {
        QORAutoCleanViewController screen;
        // A width of 560 leaves the left column too narrow for both texts in full.
        AutoCleanScreenWorld::show(screen, 560);
        QWidget* row = arrangedViews(screen.rulesStack()).first();
        qor::Label* schedule = labelWithText(row, QStringLiteral("Daily · 03:00"));
        qor::Label* detail = labelWithText(row, QStringLiteral("Remove files older than 30 days"));
        // Having exactly the width it asks for, and showing its full text, means the schedule gave
        // up nothing.
        QCOMPARE(schedule->width(), schedule->sizeHint().width());
        QCOMPARE(schedule->displayedText(), schedule->text());
        QVERIFY2(detail->displayedText().endsWith(QStringLiteral("…")), qPrintable(detail->displayedText()));
        // The schedule must start at least 26 beyond the detail's last pixel, so the two texts
        // never touch.
        QVERIFY(frameIn(detail, row).right() + 12 <= frameIn(schedule, row).left() - 14);
    }

    void whitelistRowsShowTheShortPathAndARemoveButton() {
        AutoCleanFixture& f = world_->fixture;
        makeFolder(f.home.inHome("Documents/Taxes"));
        QVERIFY(AutoCleanScreenWorld::manager().addWhitelistPath(f.home.inHome("Documents/Taxes")));
        QORAutoCleanViewController screen;
        AutoCleanScreenWorld::show(screen);
        QWidget* row = arrangedViews(screen.whitelistStack()).first();
        QCOMPARE(row->height(), 30);
        QCOMPARE(labelTexts(row), QStringList{"~/Documents/Taxes"});
        auto* remove = qobject_cast<qor::SymbolButton*>(removeButtonOf(row));
        QCOMPARE(remove->symbolName(), QStringLiteral("xmark"));
        QCOMPARE(remove->accessibleName(), QStringLiteral("Remove"));
        QCOMPARE(remove->size(), QSize(18, 18));
        // The button ends 8 before the row's edge, with one more pixel for the way right() counts.
        QCOMPARE(frameIn(remove, row).right(), row->width() - 9);
        QCOMPARE(static_cast<qor::LayerView*>(row)->backgroundColor(), QORColors::zinc100());

        // Rows are rebuilt in the appearance of the moment.
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        // The whitelist has not changed here, yet the sync must still give the row its new colour.
        // The row is then fetched again, since the old pointer may belong to a replaced widget.
        screen.syncUIFromManager();
        row = arrangedViews(screen.whitelistStack()).first();
        QCOMPARE(static_cast<qor::LayerView*>(row)->backgroundColor(), QORColors::zinc100());
        // zinc100() depends on the current appearance, so the comparison above would also pass if
        // the switch to dark had no effect. The fixed dark value rules that out.
        QCOMPARE(QORColors::zinc100(), QColor(0x27, 0x27, 0x2a));
    }
};

// As the test class is defined in this source file, its generated meta-object code has to be
// included after it.
QOR_TEST_GUI_MAIN(AutoCleanLayoutTest)
#include "AutoCleanLayout_test.moc"
