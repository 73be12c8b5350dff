#pragma once

#include "kit/QORViewController.h"

// The Clean Up screen (section 2). From its creation on it follows changes of folder access, also
// while another section is shown; the appear and disappear hooks run on every switch to and from
// the section. Main thread.
class QORCleanUpViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORCleanUpViewController(QObject* parent = nullptr);
    ~QORCleanUpViewController() override;

    void viewDidAppear() override {}
    void viewWillDisappear() override {}

protected:
    void loadView() override;
    // Runs on every QORFolderAccessStatusDidChangeNotification.
    virtual void folderAccessStatusDidChange() {}
};
