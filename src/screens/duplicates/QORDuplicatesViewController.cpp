#include "screens/duplicates/QORDuplicatesViewController.h"

#include "screens/SectionPlaceholder.h"

QORDuplicatesViewController::QORDuplicatesViewController(QObject* parent) : QORViewController(parent) {}

void QORDuplicatesViewController::loadView() {
    setView(qor::screens::makeSectionPlaceholderView(QORSectionDuplicates));
}
