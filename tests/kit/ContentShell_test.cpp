/*
 * Checks how a content shell wraps a screen's controller in a toolbar and a background, and how
 * the two share their lives. A recording screen logs its appearance hooks and keeps text in a
 * field, so the tests can tell a kept view from a rebuilt one. The screen is meant to outlive its
 * shells: a shell may be detached or deleted, and the same screen then goes into the next one with
 * its view intact. The last test covers the delayed deletion of views taken out of a layout.
 */
#include "kit/QORColors.h"
#include "kit/QORContentShellViewController.h"
#include "kit/QORViewFactories.h"
#include "tests/support/TestMain.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A screen that records its hooks and keeps some state in its view.
class RecordingScreen : public QORViewController {
public:
    // The hooks append in the order they run, so comparing the whole list checks order and count
    // together.
    QStringList events;
    int loads = 0;
    // Null until loadView has run. The field is a child of the view and dies with it.
    QLineEdit* field = nullptr;

    void viewWillAppear() override { events << "willAppear"; }
    void viewDidAppear() override { events << "didAppear"; }
    void viewWillDisappear() override { events << "willDisappear"; }
    void viewDidDisappear() override { events << "didDisappear"; }

protected:
    void loadView() override {
        auto* view = new QWidget;
        field = new QLineEdit(view);
        (new QVBoxLayout(view))->addWidget(field);
        setView(view);
    }
    void viewDidLoad() override { ++loads; }
};

} // namespace

class ContentShellTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qor::Appearance::shared().resetForTesting(); }

    void theViewIsBuiltLazilyOnce() {
        RecordingScreen screen;
        // This asks without building; the first call of view() is what runs loadView and
        // viewDidLoad.
        QVERIFY(!screen.isViewLoaded());
        QWidget* view = screen.view();
        QCOMPARE(screen.view(), view);
        QCOMPARE(screen.loads, 1);
        QORContentShellViewController shell(&screen, "Mac Overview");
        QVERIFY(!shell.isViewLoaded());
        QCOMPARE(shell.childController(), &screen);
    }

    void theToolbarSpansTheTopAndTheScreenFillsTheRest() {
        // The screen is declared before the shell so that it is destroyed after it, as the shell
        // keeps a pointer to it.
        RecordingScreen screen;
        QORContentShellViewController shell(&screen, "Clean Up Storage");
        QWidget* root = shell.view();
        QCOMPARE(root->size(), QSize(956, 740));
        QCOMPARE(screen.parentViewController(), &shell);
        QWidget window;
        qor::embedViewController(&shell, &window);
        window.resize(900, 600);
        window.show();
        // The layouts are only sure to have placed everything once the window is on screen, so the
        // rectangles are read after this.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect toolbar(shell.toolbar()->mapTo(&window, QPoint(0, 0)), shell.toolbar()->size());
        QCOMPARE(toolbar, QRect(0, 0, 900, 44));
        const QRect child(screen.view()->mapTo(&window, QPoint(0, 0)), screen.view()->size());
        // The toolbar's 44 points are taken off the height: 600 - 44 = 556. The gradient below
        // keeps the full 600 and so lies behind the toolbar too.
        QCOMPARE(child, QRect(0, 44, 900, 556));
        QCOMPARE(shell.backgroundGradient()->geometry(), QRect(0, 0, 900, 600));
        QCOMPARE(shell.toolbar()->titleLabel()->text(), QStringLiteral("Clean Up Storage"));
    }

    void theBackgroundFollowsTheAppearance() {
        RecordingScreen screen;
        QORContentShellViewController shell(&screen, "Mac Overview");
        // Called for its effect: it builds the shell's view.
        shell.view();
        const auto hexes = [&shell] {
            QStringList out;
            for (const QColor& c : shell.backgroundGradient()->colors()) {
                // The mask removes the alpha byte, which would otherwise put "ff" in front of each
                // value.
                out << QString::number(c.rgb() & 0xFFFFFF, 16);
            }
            return out;
        };
        QCOMPARE(hexes(), (QStringList{"ffffff", "fafafa"}));
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QCOMPARE(hexes(), (QStringList{"1c1c1e", "111113"}));
    }

    void hooksRunOnEveryEmbedAndDetach() {
        RecordingScreen screen;
        QWidget window;
        // Created with new so that it can be deleted halfway through the test, while the screen
        // lives on.
        auto* first = new QORContentShellViewController(&screen, "Duplicate Files Finder");
        qor::embedViewController(first, &window);
        QCOMPARE(screen.events, (QStringList{"willAppear", "didAppear"}));
        qor::detachViewController(first);
        QCOMPARE(screen.events, (QStringList{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
        // A detached view is parked under a holder widget instead of being left without a parent.
        QCOMPARE(first->view()->parentWidget(), qor::detachedViewHolder());
        screen.events.clear();

        // The same screen again, in a new shell after the first is gone: its view and state stay.
        screen.field->setText("kept");
        QWidget* screenView = screen.view();
        // Here the shell gives up the screen before it is deleted; the next test covers a shell
        // that goes without this call.
        first->releaseChild();
        delete first;
        QVERIFY(screen.parentViewController() == nullptr);
        QORContentShellViewController second(&screen, "Duplicate Files Finder");
        qor::embedViewController(&second, &window);
        QCOMPARE(screen.view(), screenView);
        QCOMPARE(screen.field->text(), QStringLiteral("kept"));
        // Still 1: moving to the second shell did not build the view again.
        QCOMPARE(screen.loads, 1);
        QVERIFY(second.view()->isAncestorOf(screenView));
        QCOMPARE(screen.events, (QStringList{"willAppear", "didAppear"}));
    }

    void aShellThatGoesLeavesItsScreensViewAlive() {
        RecordingScreen screen;
        {
            // The inner block ends the shell's life while the screen is still in use.
            QORContentShellViewController shell(&screen, "Utilities Tools");
            shell.view();
        }
        QVERIFY(screen.field != nullptr);
        screen.field->setText("still here");
        QCOMPARE(screen.view()->parentWidget(), qor::detachedViewHolder());
        QVERIFY(screen.parentViewController() == nullptr);
    }

    // A rebuilt list lets its old rows go once the event that rebuilt it is over, also the row
    // whose button asked for the rebuild.
    void removingAllViewsEmptiesTheLayoutAndDeletesTheViewsLater() {
        QWidget list;
        auto* layout = new QVBoxLayout(&list);
        // A QPointer turns null when its object is deleted, which lets the test see the moment of
        // deletion.
        QPointer<QPushButton> button = new QPushButton("rebuild");
        QPointer<QWidget> row = new QWidget;
        layout->addWidget(button);
        layout->addSpacing(12);
        layout->addWidget(row);
        QObject::connect(button, &QPushButton::clicked, [layout] { qor::removeAllViews(layout); });
        // click() runs the connected lambda before it returns, so the button is removed in the
        // middle of its own signal. Deleting it at once would destroy the object whose code is
        // still running.
        button->click();
        // The spacing counts as a layout item as well, so all three entries must be gone.
        QCOMPARE(layout->count(), 0);
        QVERIFY(button && row); // still there while the click is handled
        // A widget without a parent is a window of its own, so the button has to be hidden or it
        // could appear alone on the screen.
        QVERIFY(button->parentWidget() == nullptr && button->isHidden());
        // No event loop runs here, so the pending deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!button && !row);
        // A null layout is accepted and does nothing.
        qor::removeAllViews(nullptr);
    }
};

QOR_TEST_GUI_MAIN(ContentShellTest)
#include "ContentShell_test.moc"
