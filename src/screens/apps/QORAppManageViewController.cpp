#include "screens/apps/QORAppManageViewController.h"

#include "screens/SectionPlaceholder.h"

QORAppManageViewController::QORAppManageViewController(QObject* parent) : QORViewController(parent) {}

void QORAppManageViewController::loadView() {
    setView(qor::screens::makeSectionPlaceholderView(QORSectionAppManage));
}
