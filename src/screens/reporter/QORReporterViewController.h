#pragma once

#include "kit/QORViewController.h"

// The Mac Reporter screen (section 1): made with plain creation; the window sends it nothing but the appear
// and disappear hooks of every switch to and from the section. Main thread.
class QORReporterViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORReporterViewController(QObject* parent = nullptr);

    void viewWillAppear() override {}
    void viewWillDisappear() override {}

protected:
    void loadView() override;
};
