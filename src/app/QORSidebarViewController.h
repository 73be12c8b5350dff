#pragma once

#include "app/QORNavRowView.h"
#include "kit/QORSection.h"
#include "kit/QORViewController.h"

#include <QList>
#include <QPointer>

// Told which section the user chose in the sidebar (the row is already marked).
class QORSidebarDelegate {
public:
    virtual ~QORSidebarDelegate() = default;
    virtual void sidebarDidSelectSection(QORSection section) = 0;
};

// The left column of the main window, 224 points wide: the brand header, the seven navigation
// rows in three titled groups, the Auto Clean badge and the health card. Built once, lives as
// long as the window. Main thread.
class QORSidebarViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORSidebarViewController(QObject* parent = nullptr);
    ~QORSidebarViewController() override;

    QList<QORNavRowView*> navRows() const { return navRows_; }
    QORNavRowView* autoCleanRow() const { return autoCleanRow_; }
    QWidget* healthCard() const { return healthCard_; }
    // Not owned; the main window, which outlives the sidebar.
    QORSidebarDelegate* delegate() const { return delegate_; }
    void setDelegate(QORSidebarDelegate* delegate) { delegate_ = delegate; }
    QORSection selectedSection() const { return selectedSection_; }

    void viewWillAppear() override;

    // Shows "ON" on the Auto Clean row exactly while automation is active.
    void updateAutoCleanBadge();
    // A row was pressed: marks it, then tells the delegate (also for the row already marked).
    void navClicked(QORNavRowView* row);
    // Marks the row of that section (none for a number no row has); the delegate is not told.
    void selectSection(QORSection section);
    QWidget* sectionHeaderForGroup(QORSidebarGroup group);

protected:
    void loadView() override;

private:
    QWidget* brandHeader();
    QWidget* navigationStack();
    QWidget* buildHealthCard();

    QList<QORNavRowView*> navRows_;
    QPointer<QORNavRowView> autoCleanRow_;
    QPointer<QWidget> healthCard_;
    QORSidebarDelegate* delegate_ = nullptr;
    QORSection selectedSection_ = 0;
};
