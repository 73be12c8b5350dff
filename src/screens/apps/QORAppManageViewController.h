#pragma once

#include "kit/QORViewController.h"

// The App Manage screen (section 5): starts with no detail values and the filter 0 (All); its view is loaded
// once, and the appear and disappear hooks run on every switch to and from the section. Main thread.
class QORAppManageViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORAppManageViewController(QObject* parent = nullptr);

    void viewWillAppear() override {}
    void viewWillDisappear() override {}

protected:
    void viewDidLoad() override {}
    void loadView() override;
};
