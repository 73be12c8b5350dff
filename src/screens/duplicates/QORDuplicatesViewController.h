#pragma once

#include "kit/QORViewController.h"

// The Duplicate Files screen (section 3): starts with no scan paths, folder options, selected groups or
// kept-path choices; its view is loaded once, and viewDidAppear runs on every switch to the section. Main
// thread.
class QORDuplicatesViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORDuplicatesViewController(QObject* parent = nullptr);

    void viewDidAppear() override {}

protected:
    void viewDidLoad() override {}
    void loadView() override;
};
