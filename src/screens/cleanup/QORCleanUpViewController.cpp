#include "screens/cleanup/QORCleanUpViewController.h"

#include "engine/access/QORPermissionChecker.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/SectionPlaceholder.h"

QORCleanUpViewController::QORCleanUpViewController(QObject* parent) : QORViewController(parent) {
    qor::NotificationCenter::defaultCenter().addObserver(
        QORFolderAccessStatusDidChangeNotification, this,
        [this](const qor::Notification&) { folderAccessStatusDidChange(); });
}

QORCleanUpViewController::~QORCleanUpViewController() {
    qor::NotificationCenter::defaultCenter().removeObserver(this);
}

void QORCleanUpViewController::loadView() {
    setView(qor::screens::makeSectionPlaceholderView(QORSectionCleanUp));
}
