#include "screens/overview/QOROverviewViewController.h"

#include "screens/SectionPlaceholder.h"

QOROverviewViewController::QOROverviewViewController(QObject* parent) : QORViewController(parent) {}

void QOROverviewViewController::loadView() {
    setView(qor::screens::makeSectionPlaceholderView(QORSectionOverview));
}

void QOROverviewViewController::seeAllAppsClicked() {
    if (navigationDelegate_ != nullptr) {
        navigationDelegate_->overviewDidRequestSection(QORSectionAppManage);
    }
}
