#pragma once

#include "app/QORFullDiskAccessViewController.h"
#include "app/QORSidebarViewController.h"
#include "kit/QORContentShellViewController.h"
#include "kit/QORViewFactories.h"
#include "screens/overview/QOROverviewViewController.h"

#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

// The program's one main window: the sidebar beside a content host, the seven section screens
// made once at set-up, and section switching through a new content shell every time. Clean Up,
// and Mac Reporter and Auto Clean while the user has not chosen to be reminded later, show the
// Full Disk Access onboarding screen in place of their screen while access is missing; when
// access turns up the engine's overview, inventory and clean-up caches are dropped and the section
// is shown again. Made once by the application delegate, lives as long as the process. Main
// thread.
class QORMainWindowController : public QObject,
                                public QORSidebarDelegate,
                                public QOROverviewNavigationDelegate,
                                public QORFullDiskAccessViewControllerDelegate {
    Q_OBJECT
public:
    // Makes the screen of one section; the default makes the seven screens of the program. Tests
    // put screens of their own in.
    using ScreenFactory = std::function<QORViewController*(QORSection section)>;

    explicit QORMainWindowController(ScreenFactory screenFactory = {}, QObject* parent = nullptr);
    ~QORMainWindowController() override;

    QMainWindow* window() const { return window_; }
    QORSidebarViewController* sidebar() const { return sidebar_; }
    QWidget* contentHost() const { return contentHost_; }
    QORContentShellViewController* currentShell() const { return currentShell_; }
    QList<QORViewController*> screenControllers() const { return screenControllers_; }
    QSize lastGoodContentSize() const { return lastGoodContentSize_; }
    QORSection currentSection() const { return currentSection_; }
    QORSection pendingPermissionSection() const { return pendingPermissionSection_; }
    bool waitingForFullDiskAccessGrant() const { return waitingForFullDiskAccessGrant_; }
    bool didSetupUI() const { return didSetupUI_; }

    // Shows, centres and raises the window; the first call schedules setupUI one main-queue turn
    // later, so the window is on screen, still empty, for that turn.
    void showWindow();
    void setupUI();

    static bool sectionRequiresFolderAccess(QORSection section);
    bool shouldShowFolderAccessGateForSection(QORSection section) const;
    // A new onboarding screen when the gate is due (owned by the window controller), else the
    // section's screen.
    QORViewController* viewControllerForSection(QORSection section);
    static QString contentTitleForSection(QORSection section, QORViewController* screen);
    // Puts the section's screen (or its onboarding screen) in a new content shell in place of the
    // one shown; leaves the sidebar's marking alone. Sections 0 to 6 only.
    void showSection(QORSection section);

    void applicationDidBecomeActive();
    void folderAccessStatusDidChange();
    void handleFolderAccessGrantedIfNeeded();

    void sidebarDidSelectSection(QORSection section) override;
    void overviewDidRequestSection(QORSection section) override;
    void fullDiskAccessViewControllerDidChooseOpenSettings(QORFullDiskAccessViewController* screen) override;
    void fullDiskAccessViewControllerDidChooseRemindLater(QORFullDiskAccessViewController* screen) override;

private:
    void registerForPermissionUpdates();
    QORViewController* makeScreen(QORSection section);
    void removeCurrentShell();
    void guardContentSize();

    ScreenFactory screenFactory_;
    QPointer<QMainWindow> window_;
    QORSidebarViewController* sidebar_ = nullptr;
    QPointer<QWidget> contentHost_;
    QPointer<QORContentShellViewController> currentShell_;
    QList<QORViewController*> screenControllers_;
    QSize lastGoodContentSize_;
    QORSection currentSection_ = 0;
    QORSection pendingPermissionSection_ = 0;
    bool waitingForFullDiskAccessGrant_ = false;
    bool didSetupUI_ = false;
};
