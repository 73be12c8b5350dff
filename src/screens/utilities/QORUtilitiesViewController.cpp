#include "screens/utilities/QORUtilitiesViewController.h"

#include "screens/SectionPlaceholder.h"

QORUtilitiesViewController::QORUtilitiesViewController(QObject* parent) : QORViewController(parent) {}

void QORUtilitiesViewController::loadView() {
    setView(qor::screens::makeSectionPlaceholderView(QORSectionUtilities));
}
