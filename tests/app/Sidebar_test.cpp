/*
 * Tests the sidebar on its own, without the main window: the order and marks of its rows, the
 * calls to its delegate, colours and the Auto Clean badge. A press on a row both marks it and
 * tells the delegate, while selectSection() just moves the mark, and RecordingDelegate makes that
 * difference visible. Appearance, user defaults and the Auto Clean manager are shared by the whole
 * process, so cleanup puts them back after each test.
 */
#include "app/AppDelegate.h"
#include "app/QORNavRowView.h"
#include "app/QORSidebarViewController.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "kit/Appearance.h"
#include "kit/QORColors.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QEnterEvent>

#include <memory>

namespace {

class RecordingDelegate : public QORSidebarDelegate {
public:
    // Keeps repeats, so two presses on one row leave two entries.
    QList<QORSection> chosen;
    void sidebarDidSelectSection(QORSection section) override { chosen << section; }
};

QStringList rowTitles(const QORSidebarViewController& sidebar) {
    QStringList titles;
    for (QORNavRowView* row : sidebar.navRows()) {
        titles << row->titleLabel()->text();
    }
    return titles;
}

// One flag per row in row order. Comparing the whole list also catches a second row that stayed
// marked.
QList<bool> marks(const QORSidebarViewController& sidebar) {
    QList<bool> out;
    for (QORNavRowView* row : sidebar.navRows()) {
        out << row->isSelected();
    }
    return out;
}

} // namespace

class SidebarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qor::test::FixtureHome> home_;

private slots:
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        qor::UserDefaults::resetForTesting();
        QORAutoCleanManager::shared().resetForTesting();
    }

    void cleanup() {
        // A dark appearance left behind would change the colours that a later test expects.
        qor::Appearance::shared().resetForTesting();
        QORAutoCleanManager::shared().resetForTesting();
        qor::test::drainMainQueue();
        qor::test::restoreSessionEnvironment();
        qor::UserDefaults::resetForTesting();
        home_.reset();
    }

    void theRowsFollowTheGroupsInOrder() {
        QORSidebarViewController sidebar;
        QCOMPARE(sidebar.view()->width(), 224);
        QCOMPARE(rowTitles(sidebar),
                 (QStringList{"Mac Overview", "Mac Reporter", "Clean Up", "Duplicate Files", "Auto Clean",
                              "App Manage", "Utilities"}));
        for (int i = 0; i < 7; ++i) {
            QORNavRowView* row = sidebar.navRows().at(i);
            QCOMPARE(row->sectionIndex(), i);
            QCOMPARE(row->symbolName(), QORSectionSymbolName(i));
            QCOMPARE(row->height(), 30);
        }
        // The same row object as in the list and not a second one, so the badge test works on what
        // the sidebar shows.
        QCOMPARE(sidebar.autoCleanRow(), sidebar.navRows().at(4));
        // A new sidebar starts with section 0 marked, before any press or call.
        QCOMPARE(marks(sidebar), (QList<bool>{true, false, false, false, false, false, false}));
        QCOMPARE(sidebar.selectedSection(), 0);
        // The health card reads the same whatever the machine's state.
        QStringList texts;
        for (auto* label : sidebar.healthCard()->findChildren<qor::Label*>()) {
            texts << label->text();
        }
        QCOMPARE(texts, (QStringList{"System Healthy", "Last scan · 12 min ago"}));
    }

    // One version, kept in the main bundle's Info list: the brand header and the About box say
    // the same.
    void theBrandHeaderShowsTheVersionOfTheAboutBox() {
        QORSidebarViewController sidebar;
        // Found by object name and type; a change to either in the sidebar gives null here.
        auto* version = sidebar.view()->findChild<qor::Label*>(QStringLiteral("versionLabel"));
        QVERIFY(version != nullptr);
        QCOMPARE(version->text(), QStringLiteral("v3.5.2"));
        // The open bracket ends the comparison, so whatever follows it in the About text may vary.
        QVERIFY(AppDelegate::aboutInformativeText().startsWith(QStringLiteral("Version 3.5.2 (")));
    }

    void aPressMarksTheRowAndTellsTheDelegateEvenWhenMarked() {
        QORSidebarViewController sidebar;
        RecordingDelegate delegate;
        sidebar.setDelegate(&delegate);
        // Called for its effect, with the result dropped: the tests here ask for view() before
        // they use the rows.
        sidebar.view();
        QTest::mousePress(sidebar.navRows().at(2), Qt::LeftButton);
        QTest::mousePress(sidebar.navRows().at(2), Qt::LeftButton);
        QCOMPARE(delegate.chosen, (QList<QORSection>{2, 2}));
        QCOMPARE(marks(sidebar), (QList<bool>{false, false, true, false, false, false, false}));
        QCOMPARE(sidebar.navRows().at(2)->backgroundColor(), QORColors::blue500());
        QCOMPARE(sidebar.navRows().at(2)->titleLabel()->textColor(), QColor(Qt::white));

        // The window marks a row by itself without a delegate call.
        sidebar.selectSection(5);
        QCOMPARE(marks(sidebar), (QList<bool>{false, false, false, false, false, true, false}));
        // No row has index 9, so the mark on row 5 goes out and none replaces it. The delegate
        // still has just the two presses.
        sidebar.selectSection(9);
        QCOMPARE(marks(sidebar), (QList<bool>(7, false)));
        QCOMPARE(delegate.chosen.size(), 2);
    }

    void hoverTintsOnlyUnselectedRows() {
        QORSidebarViewController sidebar;
        QWidget* view = sidebar.view();
        view->resize(224, 740);
        view->show();
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        QORNavRowView* plain = sidebar.navRows().at(1);
        QORNavRowView* selected = sidebar.navRows().at(0);
        // The events are sent straight to the rows, so the real pointer's place does not matter.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(plain, &enter);
        QCOMPARE(plain->backgroundColor(), QORColors::hoverOverlay());
        QCoreApplication::sendEvent(plain, &leave);
        // Only the alpha is compared, as a fully transparent colour looks the same whatever its
        // other parts are.
        QCOMPARE(plain->backgroundColor().alpha(), 0);
        // Entering and leaving the marked row must not leave it with the hover tint or without its
        // fill.
        QCoreApplication::sendEvent(selected, &enter);
        QCoreApplication::sendEvent(selected, &leave);
        QCOMPARE(selected->backgroundColor(), QORColors::blue500());
    }

    void rowsRecolourWithTheAppearanceAndUnknownSymbolsShowACircle() {
        QORSidebarViewController sidebar;
        sidebar.view();
        QORNavRowView* row = sidebar.navRows().at(3);
        QCOMPARE(row->titleLabel()->textColor(), QColor(0x3f3f46));
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        // No events are handled in between, so the row has its new colours by the time
        // setAppearance() returns.
        QCOMPARE(row->titleLabel()->textColor(), QColor(0xd4d4d8));
        QCOMPARE(row->iconView()->tint(), QColor(0xa1a1aa));

        // The row keeps the name it was given, and just the icon falls back on the circle, with
        // the dark tint it already had.
        row->setSymbolName("no.such.symbol");
        QCOMPARE(row->symbolName(), QStringLiteral("no.such.symbol"));
        QCOMPARE(row->iconView()->symbolName(), QStringLiteral("circle"));
        QCOMPARE(row->iconView()->tint(), QColor(0xa1a1aa));
    }

    void theAutoCleanBadgeFollowsAutomation() {
        QORSidebarViewController sidebar;
        sidebar.view();
        QORNavRowView* row = sidebar.autoCleanRow();
        // isHidden() and not isVisible(): the sidebar is never shown in this test, so isVisible()
        // would be false for the badge even when it is switched on.
        QVERIFY(row->badgeView()->isHidden());
        QCOMPARE(row->badgeLabel()->text(), QStringLiteral("ON"));

        QORAutoCleanManager& manager = QORAutoCleanManager::shared();
        // Leaves rule 1 as the one enabled rule among 0 to 5, so that turning it off later leaves
        // none of them on.
        for (quint64 rule = 0; rule < 6; ++rule) {
            manager.setRuleEnabled(rule == 1, rule);
        }
        manager.setAutomationEnabled(true);
        QVERIFY(qor::test::waitUntil([&] { return !row->badgeView()->isHidden(); }, "the badge shows"));
        // Automation itself stays on here. The badge needs an enabled rule as well, so it goes
        // with the last one.
        manager.setRuleEnabled(false, 1);
        QVERIFY(qor::test::waitUntil([&] { return row->badgeView()->isHidden(); }, "the badge hides"));
    }
};

QOR_TEST_GUI_MAIN(SidebarTest)
#include "Sidebar_test.moc"
