#include "screens/autoclean/QORAutoCleanViewController.h"

#include "screens/SectionPlaceholder.h"

QORAutoCleanViewController::QORAutoCleanViewController(QObject* parent) : QORViewController(parent) {}

void QORAutoCleanViewController::loadView() {
    setView(qor::screens::makeSectionPlaceholderView(QORSectionAutoClean));
}
