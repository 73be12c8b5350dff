#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QLayout;

// The base of every screen and of the content shell. view() builds the view lazily through
// loadView() and then calls viewDidLoad() once. The appear and disappear hooks are fired by the
// container that embeds or detaches the controller (embedViewController, detachViewController),
// on every switch, never from Qt's show and hide events. A controller does not own its children;
// whoever created a controller keeps it. Main thread.
class QORViewController : public QObject {
    Q_OBJECT
public:
    explicit QORViewController(QObject* parent = nullptr);
    ~QORViewController() override;

    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }

    QORViewController* parentViewController() const { return parent_; }
    QList<QORViewController*> childViewControllers() const { return children_; }
    void addChildViewController(QORViewController* child);
    void removeFromParentViewController();

    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

protected:
    // Builds the view and hands it to setView(); the default makes a plain widget.
    virtual void loadView();
    virtual void viewDidLoad() {}
    void setView(QWidget* view);

private:
    QPointer<QWidget> view_;
    bool loadingView_ = false;
    QORViewController* parent_ = nullptr;
    QList<QORViewController*> children_;
};

namespace qor {

// Puts the controller's view into host, filling it (through a layout of host's own, made when it
// has none), firing viewWillAppear before and viewDidAppear after.
void embedViewController(QORViewController* controller, QWidget* host);
// Fires viewWillDisappear, moves the controller's view to the hidden holder (so that the view and
// its state outlive the container it was in), then fires viewDidDisappear.
void detachViewController(QORViewController* controller);
// The hidden widget that keeps detached views alive for the window's life.
QWidget* detachedViewHolder();
// Empties a list or grid that is rebuilt whole: every item is taken out of the layout, and each
// view in it is hidden, taken from its parent and deleted once the event being handled is over
// (a view may be the sender of that event). Does nothing without a layout.
void removeAllViews(QLayout* layout);

} // namespace qor
