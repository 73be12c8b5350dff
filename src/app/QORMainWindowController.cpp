/*
 * Builds the main window and decides what fills the area beside the sidebar. The constructor only
 * makes a window with a blank placeholder; showWindow() puts it on screen and queues setupUI(),
 * which builds the sidebar and screens and shows section 0. Sidebar presses, overview requests and
 * the Remind Me Later answer all lead to showSection(), which wraps either the section's
 * long-lived screen or a fresh onboarding screen in a new shell. News of folder access comes in by
 * application activation or by notification and meets in handleFolderAccessGrantedIfNeeded(),
 * where the pending section and the waiting flag decide which section to show again.
 */
#include "app/QORMainWindowController.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORContentShellViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/apps/QORAppManageViewController.h"
#include "screens/autoclean/QORAutoCleanViewController.h"
#include "screens/cleanup/QORCleanUpViewController.h"
#include "screens/duplicates/QORDuplicatesViewController.h"
#include "screens/reporter/QORReporterViewController.h"
#include "screens/utilities/QORUtilitiesViewController.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr QSize kDefaultContentSize(1180, 740);
constexpr QSize kMinimumContentSize(960, 600);
constexpr int kSidebarWidth = 224;
constexpr int kContentGap = 12;

// Both sides must pass: 1180 x 599 fails on height alone.
bool isAtLeastMinimum(const QSize& size) {
    return size.width() >= kMinimumContentSize.width() && size.height() >= kMinimumContentSize.height();
}

} // namespace

QORMainWindowController::QORMainWindowController(ScreenFactory screenFactory, QObject* parent)
    : QObject(parent), screenFactory_(std::move(screenFactory)) {
    // Has no parent, so the destructor has to delete it.
    window_ = new QMainWindow;
    window_->setWindowTitle(QStringLiteral("Rir Edivazuze 3"));
    window_->setObjectName(QStringLiteral("mainWindow"));
    // The content view carries the minimum, so a menu bar above it never eats into it.
    auto* placeholder = new QWidget;
    placeholder->setMinimumSize(kMinimumContentSize);
    window_->setCentralWidget(placeholder);
    window_->resize(kDefaultContentSize);
    currentSection_ = 0;
    pendingPermissionSection_ = 0;
    registerForPermissionUpdates();
}

// The observer goes first, so no notification reaches a half-destroyed controller. The shell is
// deleted before the screens it may be showing, and the window last. A screen whose view was never
// loaded is not asked for one.
QORMainWindowController::~QORMainWindowController() {
    qor::NotificationCenter::defaultCenter().removeObserver(this);
    delete currentShell_;
    for (QORViewController* screen : screenControllers_) {
        if (screen->isViewLoaded()) {
            delete screen->view();
        }
        delete screen;
    }
    screenControllers_.clear();
    delete sidebar_;
    delete window_;
}

void QORMainWindowController::registerForPermissionUpdates() {
    // Without a QGuiApplication the cast gives null and activation is not watched; the
    // notification below still is.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                applicationDidBecomeActive();
            }
        });
    }
    qor::NotificationCenter::defaultCenter().addObserver(
        QORFolderAccessStatusDidChangeNotification, this,
        [this](const qor::Notification&) { folderAccessStatusDidChange(); });
}

void QORMainWindowController::showWindow() {
    window_->show();
    if (QScreen* screen = window_->screen()) {
        // The frame includes the title bar, so the window is centred as the user sees it. This
        // comes after show() because the frame's real size is not known before.
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->raise();
    window_->activateWindow();
    if (didSetupUI_) {
        return;
    }
    // Set before the work is queued, so a second showWindow() in the same turn cannot queue a
    // second set-up.
    didSetupUI_ = true;
    // If the controller is destroyed before the queued turn runs, the pointer reads null and
    // nothing is set up.
    QPointer<QORMainWindowController> weakSelf(this);
    qor::mainQueue()->async([weakSelf] {
        if (weakSelf != nullptr) {
            weakSelf->setupUI();
        }
    });
}

QORViewController* QORMainWindowController::makeScreen(QORSection section) {
    // A given factory replaces the switch for all sections, not just some of them.
    if (screenFactory_) {
        return screenFactory_(section);
    }
    switch (section) {
    case QORSectionOverview:
        return new QOROverviewViewController;
    case QORSectionReporter:
        return new QORReporterViewController;
    case QORSectionCleanUp:
        return new QORCleanUpViewController;
    case QORSectionDuplicates:
        return new QORDuplicatesViewController;
    case QORSectionAutoClean:
        return new QORAutoCleanViewController;
    case QORSectionAppManage:
        return new QORAppManageViewController;
    // Takes Utilities and any number without a case of its own.
    default:
        return new QORUtilitiesViewController;
    }
}

void QORMainWindowController::setupUI() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("rootView"));
    root->setMinimumSize(kMinimumContentSize);
    // Replacing the central widget gives up the old one, so its size is taken over first. The new
    // root then has a real size when showSection() measures it further down, in the same turn.
    if (QWidget* old = window_->centralWidget()) {
        root->resize(old->size());
    }
    window_->setCentralWidget(root);

    sidebar_ = new QORSidebarViewController;
    sidebar_->setDelegate(this);
    contentHost_ = new QWidget;
    contentHost_->setObjectName(QStringLiteral("contentHost"));
    auto* contentLayout = new QVBoxLayout(contentHost_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    // Appended in section order, so a screen's list index is its section number;
    // viewControllerForSection() looks screens up that way.
    for (QORSection section = 0; section <= QORSectionUtilities; ++section) {
        QORViewController* screen = makeScreen(section);
        screenControllers_.append(screen);
    }
    // A factory may supply another type for section 0; the cast then gives null and no delegate is
    // set.
    if (auto* overview = qobject_cast<QOROverviewViewController*>(screenControllers_.value(0))) {
        overview->setNavigationDelegate(this);
    }

    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kContentGap);
    QWidget* sidebarView = sidebar_->view();
    sidebarView->setFixedWidth(kSidebarWidth);
    layout->addWidget(sidebarView);
    // The host takes all the width left over: 1180 - 224 - 12 = 944 at the default size, 724 at
    // the minimum of 960.
    layout->addWidget(contentHost_, 1);
    sidebar_->viewWillAppear();

    // Must follow the creation of contentHost_, without which showSection() returns at once.
    showSection(0);
    lastGoodContentSize_ = root->size();
}

bool QORMainWindowController::sectionRequiresFolderAccess(QORSection section) {
    return section == QORSectionReporter || section == QORSectionCleanUp || section == QORSectionAutoClean;
}

bool QORMainWindowController::shouldShowFolderAccessGateForSection(QORSection section) const {
    if (!sectionRequiresFolderAccess(section)) {
        return false;
    }
    // Remind Me Later never lifts the Clean Up gate.
    if (section == QORSectionCleanUp && !QORPermissionChecker::hasFullDiskAccess()) {
        return true;
    }
    // Reached by Reporter and Auto Clean, and by Clean Up once full disk access is there.
    return QORPermissionChecker::shouldShowFolderAccessPrompt();
}

// While the gate is due, each call makes another onboarding screen, so call it only to show the
// result; removeCurrentShell() disposes of that screen later.
QORViewController* QORMainWindowController::viewControllerForSection(QORSection section) {
    if (shouldShowFolderAccessGateForSection(section)) {
        auto* onboarding = new QORFullDiskAccessViewController(section, this);
        onboarding->setDelegate(this);
        return onboarding;
    }
    return screenControllers_.value(int(section));
}

// Goes by the type of the screen already made instead of asking the gate again, so title and
// screen agree even if access changes in between.
QString QORMainWindowController::contentTitleForSection(QORSection section, QORViewController* screen) {
    if (qobject_cast<QORFullDiskAccessViewController*>(screen) != nullptr) {
        return QStringLiteral("Full Disk Access");
    }
    return QORSectionContentTitle(section);
}

void QORMainWindowController::removeCurrentShell() {
    if (currentShell_ == nullptr) {
        return;
    }
    QORContentShellViewController* shell = currentShell_;
    currentShell_ = nullptr;
    // Fetched before releaseChild(), for the cast at the end. Only an onboarding screen is deleted
    // there; a section's screen stays in screenControllers_ for its next showing.
    QORViewController* child = shell->childController();
    qor::detachViewController(shell);
    shell->releaseChild();
    shell->removeFromParentViewController();
    // A switch may come from a button inside the shell (an onboarding answer): the shell and an
    // onboarding screen go once that handler has returned.
    shell->deleteLater();
    if (auto* onboarding = qobject_cast<QORFullDiskAccessViewController*>(child)) {
        onboarding->deleteLater();
    }
}

// Showing the current section again is not a no-op: the gate is asked afresh, which is how an
// onboarding screen gives way to the real one.
void QORMainWindowController::showSection(QORSection section) {
    if (contentHost_ == nullptr) {
        return;
    }
    currentSection_ = section;
    // The old shell lets go of its child first, since the new shell may be given the very same
    // screen.
    removeCurrentShell();

    QORViewController* screen = viewControllerForSection(section);
    auto* shell = new QORContentShellViewController(screen, contentTitleForSection(section, screen), this);
    currentShell_ = shell;
    qor::embedViewController(shell, contentHost_);
    // Applies pending layout now, so that the guard measures the settled size.
    if (QLayout* layout = window_->centralWidget()->layout()) {
        layout->activate();
    }
    guardContentSize();
}

// Undoes a section switch that left the content below the minimum. The window grows by the
// shortfall, keeping whatever surrounds the content: a 900 x 628 window with 900 x 600 content and
// a last good size of 1180 x 740 becomes 1180 x 768. Before any good size is recorded,
// lastGoodContentSize_ is invalid and the default is used.
void QORMainWindowController::guardContentSize() {
    const QSize size = window_->centralWidget()->size();
    if (isAtLeastMinimum(size)) {
        lastGoodContentSize_ = size;
        return;
    }
    const QSize restored =
        isAtLeastMinimum(lastGoodContentSize_) ? lastGoodContentSize_ : kDefaultContentSize;
    window_->resize(window_->size() - size + restored);
}

void QORMainWindowController::applicationDidBecomeActive() {
    // Access may have changed while the user was in another program, so the status is refreshed
    // before the handler reads it.
    QORPermissionChecker::refreshFolderAccessStatus();
    handleFolderAccessGrantedIfNeeded();
}

void QORMainWindowController::folderAccessStatusDidChange() {
    handleFolderAccessGrantedIfNeeded();
}

void QORMainWindowController::handleFolderAccessGrantedIfNeeded() {
    if (!QORPermissionChecker::hasRequiredFolderAccess()) {
        return;
    }
    const bool onboardingShown = currentShell_ != nullptr && qobject_cast<QORFullDiskAccessViewController*>(
                                                                 currentShell_->childController()) != nullptr;
    // The waiting flag covers a user who opened the settings and then moved to another section.
    // Once a grant is handled and the real screen is up, further calls stop here.
    if (!onboardingShown && !waitingForFullDiskAccessGrant_) {
        return;
    }
    QORPermissionChecker::clearRemindLater();
    waitingForFullDiskAccessGrant_ = false;
    QORSystemInfo& info = QORSystemInfo::shared();
    // Dropped before the section is shown again, so its screen cannot pick up results gathered
    // without access.
    info.invalidateOverviewCache();
    info.invalidateAppInventoryCache();
    info.invalidateCleanUpCache();

    // A pending section is set only while its request is outstanding (Remind Me Later and a
    // handled grant give it up), so an old request never redirects a later grant.
    const QORSection target =
        sectionRequiresFolderAccess(pendingPermissionSection_) ? pendingPermissionSection_ : currentSection_;
    pendingPermissionSection_ = 0;
    if (!sectionRequiresFolderAccess(target)) {
        return;
    }
    // selectSection() does not tell the delegate, so the section has to be shown separately below.
    if (sidebar_ != nullptr) {
        sidebar_->selectSection(target);
    }
    showSection(target);
}

void QORMainWindowController::sidebarDidSelectSection(QORSection section) {
    showSection(section);
}

// The request comes from the content side, so the sidebar's mark is moved here; a sidebar press
// has already moved it.
void QORMainWindowController::overviewDidRequestSection(QORSection section) {
    if (sidebar_ != nullptr) {
        sidebar_->selectSection(section);
    }
    showSection(section);
}

void QORMainWindowController::fullDiskAccessViewControllerDidChooseOpenSettings(
    QORFullDiskAccessViewController* screen) {
    // Recorded before the settings open, so both values are in place when the application becomes
    // active again.
    pendingPermissionSection_ = screen->targetSection();
    waitingForFullDiskAccessGrant_ = true;
    QORPermissionChecker::openFullDiskAccessSettings();
}

void QORMainWindowController::fullDiskAccessViewControllerDidChooseRemindLater(
    QORFullDiskAccessViewController* screen) {
    // Set before showSection() asks the gate, which can then let Reporter and Auto Clean through.
    // Clean Up gets a new onboarding screen while full disk access is missing.
    QORPermissionChecker::setRemindLater(true);
    waitingForFullDiskAccessGrant_ = false;
    pendingPermissionSection_ = 0;
    // The screen that called is replaced by showSection() below but deleted only later, so its
    // handler can still return into it.
    const QORSection target = screen->targetSection();
    if (sidebar_ != nullptr) {
        sidebar_->selectSection(target);
    }
    showSection(target);
}
