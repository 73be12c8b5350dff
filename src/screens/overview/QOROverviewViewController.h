#pragma once

#include "kit/QORSection.h"
#include "kit/QORViewController.h"

// Told when the Overview asks for another section (its link to all applications asks for App
// Manage). The main window marks the section's sidebar row and shows the section.
class QOROverviewNavigationDelegate {
public:
    virtual ~QOROverviewNavigationDelegate() = default;
    virtual void overviewDidRequestSection(QORSection section) = 0;
};

// The Mac Overview screen (section 0): made with plain creation; besides its navigation delegate
// the window sends it nothing but the appear and disappear hooks of every switch. Main thread.
class QOROverviewViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QOROverviewViewController(QObject* parent = nullptr);

    // Not owned; set once by the main window, which outlives the screen.
    QOROverviewNavigationDelegate* navigationDelegate() const { return navigationDelegate_; }
    void setNavigationDelegate(QOROverviewNavigationDelegate* delegate) { navigationDelegate_ = delegate; }

    void viewDidAppear() override {}
    void viewWillDisappear() override {}

    // The link to all applications: asks the delegate for App Manage; nothing without one.
    void seeAllAppsClicked();

protected:
    void loadView() override;

private:
    QOROverviewNavigationDelegate* navigationDelegate_ = nullptr;
};
