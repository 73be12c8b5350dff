#pragma once

#include "kit/QORViewController.h"

// The Auto Clean screen (section 4): starts with no rule switches; viewWillAppear runs on every switch to the
// section. Main thread.
class QORAutoCleanViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORAutoCleanViewController(QObject* parent = nullptr);

    void viewWillAppear() override {}

protected:
    void loadView() override;
};
