#pragma once

#include "kit/QORViewController.h"

// The Utilities screen (section 6): made with plain creation; viewWillAppear runs on every switch to the
// section. Main thread.
class QORUtilitiesViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORUtilitiesViewController(QObject* parent = nullptr);

    void viewWillAppear() override {}

protected:
    void loadView() override;
};
