#include "screens/reporter/QORReporterViewController.h"

#include "screens/SectionPlaceholder.h"

QORReporterViewController::QORReporterViewController(QObject* parent) : QORViewController(parent) {}

void QORReporterViewController::loadView() {
    setView(qor::screens::makeSectionPlaceholderView(QORSectionReporter));
}
