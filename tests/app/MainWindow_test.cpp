/*
 * Drives the main window through its public calls and its sidebar rows, and compares the screen in
 * the current shell with the one built for a section. A factory handed to the window makes
 * RecordingScreens and lists them in screens_; one test leaves the factory empty to get the
 * window's own screens. The contents are built in a later turn of the main queue, so a test shows
 * the window, drains the queue and then looks at screens. Whether a section opens or gives way to
 * the Full Disk Access screen depends on a probe file in the fixture home and on the remind-later
 * flag. That state outlives a window, so init and cleanup reset it around each test.
 */
#include "app/QORFullDiskAccessViewController.h"
#include "app/QORMainWindowController.h"
#include "app/QORNavRowView.h"
#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORContentShellViewController.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Workspace.h"
#include "screens/apps/QORAppManageViewController.h"
#include "screens/overview/QOROverviewViewController.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QUrl>

#include <memory>

using qor::Environment;

namespace {

// A screen that counts its loads and hooks.
class RecordingScreen : public QORViewController {
public:
    explicit RecordingScreen(QORSection section) : section(section) {}

    // The section the factory was asked for, which the tests compare with the screen's place in
    // the list.
    QORSection section;
    // Raised by viewDidLoad, so it stays at 1 however often the screen is shown again.
    int loads = 0;
    // Hook names in the order they ran. Nothing clears the list, so a test compares it whole or
    // works with differences between counts.
    QStringList hooks;

    void viewWillAppear() override { hooks << "willAppear"; }
    void viewDidAppear() override { hooks << "didAppear"; }
    void viewWillDisappear() override { hooks << "willDisappear"; }
    void viewDidDisappear() override { hooks << "didDisappear"; }

protected:
    void viewDidLoad() override { ++loads; }
};

// Null as long as there is no shell, which is the state between showWindow() and the drained
// queue.
QORViewController* shownScreen(QORMainWindowController& window) {
    return window.currentShell() != nullptr ? window.currentShell()->childController() : nullptr;
}

// qobject_cast gives null for a null pointer, so this is false before the contents exist as well
// as when an ordinary screen is shown.
bool onboardingShown(QORMainWindowController& window) {
    return qobject_cast<QORFullDiskAccessViewController*>(shownScreen(window)) != nullptr;
}

// Full Disk Access for the fixture home: the probe file that the checker reads.
void grantAccess(const qor::test::FixtureHome& home) {
    // The checker keeps its last answer. A file written after the first question counts once the
    // checker looks again, for example through refreshFolderAccessStatus() or the window's
    // applicationDidBecomeActive().
    qor::test::writeFile(home.inHome("Library/Safari/Bookmarks.plist"), "bookmarks");
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qor::test::FixtureHome> home_;
    // Borrowed pointers in the order the factory made the screens. makeWindow() empties the list
    // first, so index and section agree for the newest window.
    QList<RecordingScreen*> screens_;
    // What the program asked to open, caught by the opener that init() installs.
    QList<QUrl> openedURLs_;

    // With recording off the factory stays an empty function and the window falls back on its own
    // screens. The factory captures this object, so a window must not outlive the test class; each
    // test keeps its window in a local variable.
    std::unique_ptr<QORMainWindowController> makeWindow(bool recording = true) {
        screens_.clear();
        QORMainWindowController::ScreenFactory factory;
        if (recording) {
            factory = [this](QORSection section) {
                auto* screen = new RecordingScreen(section);
                screens_.append(screen);
                return screen;
            };
        }
        auto window = std::make_unique<QORMainWindowController>(factory);
        // The window is visible when this returns but has no screens yet. The caller drains the
        // main queue before it touches screens_.
        window->showWindow();
        return window;
    }

private slots:
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        // Access is missing until a test writes the probe file.
        Environment::setEnforcesPrivacyProtectionForTesting(true);
        // A remind-later flag or a cached grant left by an earlier test would open sections that
        // this test expects to be gated.
        qor::UserDefaults::resetForTesting();
        QORPermissionChecker::resetForTesting();
        QORSystemInfo::shared().resetForTesting();
        openedURLs_.clear();
        // Returning true reports the URL as opened. The function captures this object, which is
        // why cleanup() puts an empty opener in its place.
        qor::Workspace::setURLOpenerForTesting([this](const QUrl& url) {
            openedURLs_ << url;
            return true;
        });
    }

    void cleanup() {
        // Work still queued by the test runs while the fixture home and the overrides are in
        // place. Deferred deletions are then sent by hand, so that objects given to deleteLater()
        // do not live on into the next test.
        qor::test::drainMainQueue();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qor::Workspace::setURLOpenerForTesting({});
        qor::test::restoreSessionEnvironment();
        QORPermissionChecker::resetForTesting();
        qor::UserDefaults::resetForTesting();
        // The home goes last, after the queued work and the resets above that may still refer to
        // it.
        home_.reset();
    }

    void theContentsAreBuiltOneTurnAfterTheWindowIsShown() {
        auto window = makeWindow();
        QVERIFY(window->window()->isVisible());
        QVERIFY(window->didSetupUI());
        QVERIFY(window->currentShell() == nullptr);
        QVERIFY(screens_.isEmpty());
        window->showWindow(); // a second call builds nothing more
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(screens_.size(), 7);
        for (int section = 0; section < 7; ++section) {
            QCOMPARE(screens_.at(section)->section, section);
            QCOMPARE(window->screenControllers().at(section), screens_.at(section));
        }
        QCOMPARE(shownScreen(*window), screens_.at(0));
        QCOMPARE(window->currentShell()->toolbarTitle(), QStringLiteral("Mac Overview"));
        QCOMPARE(window->sidebar()->view()->width(), 224);
        // The host's rectangle in the central widget's coordinates. It begins 12 pixels after the
        // 224 pixel sidebar, so at 236.
        const QRect host(window->contentHost()->mapTo(window->window()->centralWidget(), QPoint(0, 0)),
                         window->contentHost()->size());
        QCOMPARE(host.left(), 224 + 12);
        // QRect::right() is left + width - 1: a host that reaches the edge of contents 960 wide
        // has 959 here, hence the minus one.
        QCOMPARE(host.right(), window->window()->centralWidget()->width() - 1);
        QCOMPARE(window->lastGoodContentSize(), window->window()->centralWidget()->size());
        QVERIFY(window->lastGoodContentSize().width() >= 960 &&
                window->lastGoodContentSize().height() >= 600);
    }

    void everySwitchRunsTheHooksAgainAndLoadsEachViewOnce() {
        // With access granted no section is gated, so each switch below lands on a recording
        // screen.
        grantAccess(*home_);
        auto window = makeWindow();
        QVERIFY(qor::test::drainMainQueue());
        RecordingScreen* overview = screens_.at(0);
        RecordingScreen* duplicates = screens_.at(3);
        QCOMPARE(overview->hooks, (QStringList{"willAppear", "didAppear"}));

        // Through the sidebar's rows, the same row twice.
        QORNavRowView* duplicatesRow = window->sidebar()->navRows().at(3);
        QTest::mousePress(duplicatesRow, Qt::LeftButton);
        QTest::mousePress(duplicatesRow, Qt::LeftButton);
        // The second press on the marked row is a full switch too: the duplicates screen goes and
        // comes back, which gives it six hooks, while the overview left once and stays at four.
        QCOMPARE(overview->hooks, (QStringList{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
        QCOMPARE(duplicates->hooks, (QStringList{"willAppear", "didAppear", "willDisappear", "didDisappear",
                                                 "willAppear", "didAppear"}));
        QCOMPARE(window->currentShell()->toolbarTitle(), QStringLiteral("Duplicate Files Finder"));
        QCOMPARE(window->sidebar()->selectedSection(), 3);

        for (int section = 0; section < 7; ++section) {
            // Shown twice in a row, so that a repeated choice is covered for each section and not
            // just for the one pressed above.
            window->showSection(section);
            window->showSection(section);
            QCOMPARE(shownScreen(*window), screens_.at(section));
            QCOMPARE(window->currentShell()->toolbarTitle(), QORSectionContentTitle(section));
        }
        for (RecordingScreen* screen : screens_) {
            QCOMPARE(screen->loads, 1);
            // The loop ends on section 6, whose screen has one appearance more than it has
            // disappearances. The six others must balance: a hook skipped or run twice on one side
            // shows up here.
            const int shown = screen == shownScreen(*window) ? 1 : 0;
            QCOMPARE(screen->hooks.count("willAppear"), screen->hooks.count("willDisappear") + shown);
            QCOMPARE(screen->hooks.count("didAppear"), screen->hooks.count("didDisappear") + shown);
        }
        // The screen keeps its view while another is shown.
        QWidget* overviewView = overview->view();
        // Section 6 is still on screen, so the view above was taken from a hidden screen. The same
        // pointer after the switch shows that it was kept and not rebuilt.
        window->showSection(0);
        QCOMPARE(overview->view(), overviewView);
        QVERIFY(window->contentHost()->isAncestorOf(overviewView));
    }

    void theGateWithAccessMissingAndGranted_data() {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("remindLater");
        // The sections that show the onboarding screen. Remind later takes 1 and 4 off the list
        // but leaves 2, and with access granted the flag makes no difference.
        QTest::addColumn<QList<int>>("gated");
        QTest::newRow("missing") << false << false << QList<int>{1, 2, 4};
        QTest::newRow("missing, remind later") << false << true << QList<int>{2};
        QTest::newRow("granted") << true << false << QList<int>{};
        QTest::newRow("granted, remind later") << true << true << QList<int>{};
    }

    void theGateWithAccessMissingAndGranted() {
        QFETCH(bool, granted);
        QFETCH(bool, remindLater);
        QFETCH(QList<int>, gated);
        if (granted) {
            grantAccess(*home_);
        }
        // The flag and the probe file are both in place before the window exists, so no answer
        // from before them can be cached.
        QORPermissionChecker::setRemindLater(remindLater);
        auto window = makeWindow();
        QVERIFY(qor::test::drainMainQueue());
        for (int section = 0; section < 7; ++section) {
            window->showSection(section);
            const bool expected = gated.contains(section);
            QCOMPARE(window->shouldShowFolderAccessGateForSection(section), expected);
            QCOMPARE(onboardingShown(*window), expected);
            QCOMPARE(window->currentShell()->toolbarTitle(),
                     expected ? QStringLiteral("Full Disk Access") : QORSectionContentTitle(section));
            if (expected) {
                auto* onboarding = qobject_cast<QORFullDiskAccessViewController*>(shownScreen(*window));
                QCOMPARE(onboarding->targetSection(), section);
                QCOMPARE(onboarding->remindLaterButton()->text(), QStringLiteral("Remind Me Later"));
            } else {
                QCOMPARE(shownScreen(*window), screens_.at(section));
            }
        }
        // Indexes just outside 0 to 6 are not gated, even in the rows where access is missing.
        QCOMPARE(window->shouldShowFolderAccessGateForSection(7), false);
        QCOMPARE(window->shouldShowFolderAccessGateForSection(-1), false);
    }

    void remindMeLaterRecordsTheFlagAndShowsTheSectionAgain() {
        auto window = makeWindow();
        QVERIFY(qor::test::drainMainQueue());
        // selectSection() marks the row without calling the delegate, so the section has to be
        // shown by a call of its own.
        window->sidebar()->selectSection(1);
        window->showSection(1);
        auto* first = qobject_cast<QORFullDiskAccessViewController*>(shownScreen(*window));
        QVERIFY(first != nullptr);
        // A QPointer turns null when its object is destroyed, which lets the test find the moment
        // of deletion without touching freed memory.
        QPointer<QORFullDiskAccessViewController> gone(first);

        // The answer replaces the shell that holds the button being clicked.
        QTest::mouseClick(first->remindLaterButton(), Qt::LeftButton);
        QVERIFY(qor::UserDefaults::standard().boolForKey(QORFolderAccessRemindLaterKey));
        QVERIFY(!window->waitingForFullDiskAccessGrant());
        QCOMPARE(shownScreen(*window), screens_.at(1));
        QCOMPARE(window->sidebar()->selectedSection(), 1);
        QVERIFY(gone != nullptr); // not while its own click is handled
        // Runs the deletions that deleteLater() posted. The click has returned by now, so the
        // button and its screen may go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone == nullptr);

        // Clean Up stays gated: its answer brings a new onboarding screen.
        window->showSection(2);
        auto* cleanUpGate = qobject_cast<QORFullDiskAccessViewController*>(shownScreen(*window));
        QVERIFY(cleanUpGate != nullptr);
        cleanUpGate->remindLaterClicked();
        auto* again = qobject_cast<QORFullDiskAccessViewController*>(shownScreen(*window));
        QVERIFY(again != nullptr);
        // Comparing addresses tells the two screens apart because the old one is not deleted at
        // once; a freed address could be used again for the new screen.
        QVERIFY(again != cleanUpGate);
        QCOMPARE(again->targetSection(), 2);
        QCOMPARE(window->sidebar()->selectedSection(), 2);
        // Auto Clean opens without the gate now.
        window->showSection(4);
        QCOMPARE(shownScreen(*window), screens_.at(4));
    }

    void aGrantAfterOpenSettingsShowsThePendingSection() {
        auto window = makeWindow();
        QVERIFY(qor::test::drainMainQueue());
        window->showSection(1);
        auto* gate = qobject_cast<QORFullDiskAccessViewController*>(shownScreen(*window));
        QVERIFY(gate != nullptr);
        QTest::mouseClick(gate->openSettingsButton(), Qt::LeftButton);
        QCOMPARE(openedURLs_.size(), 1);
        QVERIFY(openedURLs_.first().scheme() == QStringLiteral("x-apple.systempreferences"));
        // The click makes the window wait and remember section 1. Both outlast the switch to
        // section 3 below.
        QVERIFY(window->waitingForFullDiskAccessGrant());
        QCOMPARE(window->pendingPermissionSection(), 1);
        QCOMPARE(shownScreen(*window), gate); // the onboarding screen stays

        // Back in the program on another section, with access granted meanwhile.
        window->sidebar()->selectSection(3);
        window->showSection(3);
        // Set so that the end of the test can show that a grant removes the flag again.
        QORPermissionChecker::setRemindLater(true);
        window->applicationDidBecomeActive(); // nothing granted yet
        QCOMPARE(shownScreen(*window), screens_.at(3));
        QVERIFY(window->waitingForFullDiskAccessGrant());

        grantAccess(*home_);
        // Counted right before the grant, so that only the appearance caused by the grant is
        // measured.
        const int reporterAppearances = screens_.at(1)->hooks.count("willAppear");
        window->applicationDidBecomeActive();
        QCOMPARE(shownScreen(*window), screens_.at(1));
        QCOMPARE(screens_.at(1)->hooks.count("willAppear"), reporterAppearances + 1); // once, not twice
        QCOMPARE(window->sidebar()->selectedSection(), 1);
        QVERIFY(!window->waitingForFullDiskAccessGrant());
        // An invalid value means that the key is gone; boolForKey() could not tell that from a
        // stored false.
        QVERIFY(!qor::UserDefaults::standard().value(QORFolderAccessRemindLaterKey).isValid());
        // Zero is also the overview's index, so it is the waiting flag that tells whether a
        // section is pending.
        QCOMPARE(window->pendingPermissionSection(), 0);

        // A later grant notice finds nothing to do.
        window->handleFolderAccessGrantedIfNeeded();
        QCOMPARE(screens_.at(1)->hooks.count("willAppear"), reporterAppearances + 1);
    }

    void aGrantWhileAnOnboardingScreenIsShownDropsTheCaches() {
        auto window = makeWindow();
        QVERIFY(qor::test::drainMainQueue());
        window->showSection(2);
        QVERIFY(onboardingShown(*window));
        QORSystemInfo& info = QORSystemInfo::shared();
        QORAppInventorySnapshot cached;
        cached.isComplete = true;
        // An empty snapshot marked complete is enough for the cache to hand it back, so finding
        // none after the grant means that it was dropped.
        info.storeCachedAppInventorySnapshot(cached);
        QVERIFY(info.cachedAppInventorySnapshotIfComplete().has_value());

        grantAccess(*home_);
        QORPermissionChecker::refreshFolderAccessStatus(); // posts the access notification
        // Open Settings was not clicked in this test, so the notification by itself replaces the
        // onboarding screen. It does so before the refresh returns, as no queue is drained in
        // between.
        QCOMPARE(shownScreen(*window), screens_.at(2));
        QVERIFY(!info.cachedAppInventorySnapshotIfComplete().has_value());
        QVERIFY(!QORPermissionChecker::shouldShowFolderAccessPrompt());
    }

    void theOverviewAsksForAppManage() {
        grantAccess(*home_);
        // The cast below needs the window's own overview screen, which a RecordingScreen is not.
        auto window = makeWindow(false);
        QVERIFY(qor::test::drainMainQueue());
        auto* overview = qobject_cast<QOROverviewViewController*>(window->screenControllers().at(0));
        QVERIFY(overview != nullptr);
        // QCOMPARE wants one type on both sides, and the cast also adjusts the pointer to the
        // delegate part of the window object.
        QCOMPARE(overview->navigationDelegate(), static_cast<QOROverviewNavigationDelegate*>(window.get()));
        overview->seeAllAppsClicked();
        QCOMPARE(window->currentSection(), 5);
        QCOMPARE(window->sidebar()->selectedSection(), 5);
        QVERIFY(qobject_cast<QORAppManageViewController*>(shownScreen(*window)) != nullptr);
        QCOMPARE(window->currentShell()->toolbarTitle(), QStringLiteral("App Manage"));
    }

    void aSwitchThatLeavesTheContentTooSmallRestoresTheWindow() {
        grantAccess(*home_);
        auto window = makeWindow();
        QVERIFY(qor::test::drainMainQueue());
        QWidget* content = window->window()->centralWidget();
        // Taken after the drain, once the built contents have given the window a good size to
        // remember.
        const QSize good = window->lastGoodContentSize();
        // Below the minimum only by force: the guard puts the last good size back.
        content->setMinimumSize(0, 0);
        // The content and the window each have a minimum, and either one could hold back the
        // resize to 700 by 500.
        window->window()->setMinimumSize(0, 0);
        window->window()->resize(700, 500);
        // A resize may take effect only after events are handled. Switching sooner could find
        // contents that are still large enough, with nothing to restore.
        QVERIFY(qor::test::waitUntil([&] { return content->width() < 960; }, "the smaller window"));
        window->showSection(3);
        QVERIFY(qor::test::waitUntil([&] { return content->size() == good; }, "the last good size"));
    }
};

QOR_TEST_GUI_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
