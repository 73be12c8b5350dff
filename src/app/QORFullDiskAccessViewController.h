#pragma once

#include "engine/access/QORPermissionChecker.h"
#include "kit/KitViews.h"
#include "kit/QORSection.h"
#include "kit/QORViewController.h"

#include <QPointer>

class QLabel;
class QVBoxLayout;

namespace qor::host {
struct OperatingSystemVersion;
}

class QORFullDiskAccessViewController;

// The main window's side of the onboarding screen; both answers are its to act on.
class QORFullDiskAccessViewControllerDelegate {
public:
    virtual ~QORFullDiskAccessViewControllerDelegate() = default;
    virtual void
    fullDiskAccessViewControllerDidChooseOpenSettings(QORFullDiskAccessViewController* screen) = 0;
    virtual void
    fullDiskAccessViewControllerDidChooseRemindLater(QORFullDiskAccessViewController* screen) = 0;
};

// The screen the main window shows in place of a section's own while its access gate is due: what
// is missing, the steps to grant it, a button that opens the settings pane and one that puts the
// reminder off. It decides nothing and watches nothing: both buttons only tell the delegate. Its
// texts follow the Full Disk Access status each time it is about to appear. A new one is made for
// every gate; it deletes its view with itself. Main thread.
class QORFullDiskAccessViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORFullDiskAccessViewController(QORSection targetSection, QObject* parent = nullptr);
    ~QORFullDiskAccessViewController() override;

    QORSection targetSection() const { return targetSection_; }
    // Not owned; the main window, which outlives every onboarding screen.
    QORFullDiskAccessViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(QORFullDiskAccessViewControllerDelegate* delegate) { delegate_ = delegate; }

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* bodyLabel() const { return bodyLabel_; }
    qor::Label* stepsTitleLabel() const { return stepsTitleLabel_; }
    QVBoxLayout* stepsStack() const { return stepsStack_; }
    QLabel* footerLabel() const { return footerLabel_; }
    qor::FilledButton* openSettingsButton() const { return openSettingsButton_; }
    qor::FilledButton* remindLaterButton() const { return remindLaterButton_; }

    void viewWillAppear() override;

    // The step texts for the current status on the running system.
    QStringList fullDiskAccessSteps() const;
    // The same for a given status and system; the first step names the older settings application
    // only on macOS before 13.
    static QStringList fullDiskAccessStepsFor(QORFullDiskAccessStatus status,
                                              const qor::host::OperatingSystemVersion& system,
                                              const QString& displayName);
    // Every text for the current status, and the step rows anew; nothing before the view is built.
    void refreshFullDiskAccessMessaging();
    QWidget* stepRowWithIndex(qint64 number, const QString& text);

    void openSettingsClicked();
    void remindLaterClicked();

protected:
    void loadView() override;

private:
    QWidget* buildFullDiskAccessView();
    QWidget* buildStepsBox();

    QORSection targetSection_;
    QORFullDiskAccessViewControllerDelegate* delegate_ = nullptr;
    QPointer<QLabel> titleLabel_;
    QPointer<QLabel> bodyLabel_;
    QPointer<qor::Label> stepsTitleLabel_;
    QVBoxLayout* stepsStack_ = nullptr;
    QPointer<QLabel> footerLabel_;
    QPointer<qor::FilledButton> openSettingsButton_;
    QPointer<qor::FilledButton> remindLaterButton_;
};
