/*
 * Checks that creating any of the seven section screens builds no view yet, and that the
 * overview's link to all applications reaches its navigation delegate. A recording delegate stands
 * in for the main window and keeps the requested sections.
 */
#include "screens/apps/QORAppManageViewController.h"
#include "screens/autoclean/QORAutoCleanViewController.h"
#include "screens/cleanup/QORCleanUpViewController.h"
#include "screens/duplicates/QORDuplicatesViewController.h"
#include "screens/overview/QOROverviewViewController.h"
#include "screens/reporter/QORReporterViewController.h"
#include "screens/utilities/QORUtilitiesViewController.h"
#include "tests/support/TestMain.h"

#include <memory>

namespace {

std::unique_ptr<QORViewController> makeScreen(QORSection section) {
    switch (section) {
    case QORSectionOverview:
        return std::make_unique<QOROverviewViewController>();
    case QORSectionReporter:
        return std::make_unique<QORReporterViewController>();
    case QORSectionCleanUp:
        return std::make_unique<QORCleanUpViewController>();
    case QORSectionDuplicates:
        return std::make_unique<QORDuplicatesViewController>();
    case QORSectionAutoClean:
        return std::make_unique<QORAutoCleanViewController>();
    case QORSectionAppManage:
        return std::make_unique<QORAppManageViewController>();
    // Also catches values without a case of their own, so a newly added section would be tested as
    // Utilities until it gets one.
    default:
        return std::make_unique<QORUtilitiesViewController>();
    }
}

class RecordingNavigation : public QOROverviewNavigationDelegate {
public:
    // Keeps order and duplicates, so a request sent twice would show.
    QList<QORSection> requests;
    void overviewDidRequestSection(QORSection section) override { requests << section; }
};

} // namespace

class SectionScreensTest : public QObject {
    Q_OBJECT
private slots:
    // The main window makes every screen at set-up; each builds its views only when first shown.
    void plainCreationBuildsNoView() {
        // Sections are plain numbers, here 0 to 6.
        for (QORSection section = 0; section < 7; ++section) {
            std::unique_ptr<QORViewController> screen = makeScreen(section);
            QVERIFY2(!screen->isViewLoaded(), qPrintable(QORSectionContentTitle(section)));
        }
    }

    void theOverviewsLinkAsksForAppManage() {
        QOROverviewViewController overview;
        // Passes simply by not crashing.
        overview.seeAllAppsClicked(); // no delegate: nothing
        RecordingNavigation navigation;
        overview.setNavigationDelegate(&navigation);
        overview.seeAllAppsClicked();
        // Exactly one entry also shows that the click made before the delegate was set is not
        // delivered later.
        QCOMPARE(navigation.requests, QList<QORSection>{QORSectionAppManage});
    }
};

QOR_TEST_GUI_MAIN(SectionScreensTest)
#include "SectionScreens_test.moc"
