#pragma once

#include "kit/QORViewController.h"

#include <QPointer>

class QORGradientView;
class QORToolbarContainerView;

// The frame every section screen is shown in: the window background (a two-colour gradient that
// follows light and dark), the 44-point toolbar bar with the section title across the top, and
// the screen's view below it, filling the rest. The shell passes its appear and disappear hooks
// on to its child. It does not own the child controller; when the shell goes, the child's view is
// moved to the hidden holder first, so the screen keeps its state. Main thread.
class QORContentShellViewController : public QORViewController {
    Q_OBJECT
public:
    QORContentShellViewController(QORViewController* child, const QString& title, QObject* parent = nullptr);
    ~QORContentShellViewController() override;

    QORViewController* childController() const { return childController_; }
    QString toolbarTitle() const { return toolbarTitle_; }
    QORToolbarContainerView* toolbar() const { return toolbar_; }
    QORGradientView* backgroundGradient() const { return backgroundGradient_; }

    // Takes the child's view out of the shell (to the hidden holder) and the child out of the
    // shell's children; the window does so before it wraps the screen in the next shell.
    void releaseChild();

    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;

protected:
    void loadView() override;

private:
    QPointer<QORViewController> childController_;
    QString toolbarTitle_;
    QPointer<QORToolbarContainerView> toolbar_;
    QPointer<QORGradientView> backgroundGradient_;
};
