// The App Manage screen on the offscreen platform:
//   - the list rebuilt whole (every row made again, laid out, the old rows deleted) for 100,
//     500 and 2 000 applications, as after every snapshot, filter change or click;
//   - a row click until its detail panel is filled, related paths found, in a list of 500
//     applications on a generated home of 2 000 containers and 500 launch agents: the first
//     click builds the engine's related-path index, later clicks search with it.
//
//   screen_app_manage [--repeat N]

#include "bundle_machine.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "platform/environment/Environment.h"
#include "screens/apps/QORAppManageRows.h"
#include "screens/apps/QORAppManageViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kContainers = 2000;
constexpr int kLaunchAgents = 500;
constexpr int kClickListSize = 500;

// Takes a copy, so the caller's list keeps its order. With an even count it gives the upper of the
// two middle values: index 2 of 4 runs. The list must not be empty.
double median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// processEvents does not carry out deferred deletes, and this program never enters exec, so they
// are sent by hand first. Without that call, widgets released with deleteLater would pile up from
// one run to the next and their cost would be missing from the timings.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Makes records that differ by index but are the same on every run. The searched flag marks the
// related paths as already loaded: true for the rebuild lists, false for the click list, whose
// clicks have to find them.
QORInstalledAppList makeApps(int count, bool searched) {
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(0x3b, 0x82, 0xf6));
    QORInstalledAppList apps;
    for (int i = 0; i < count; ++i) {
        auto app = std::make_shared<QORInstalledAppRecord>();
        app->setName(QStringLiteral("Application %1 with a longer name").arg(i));
        // generateHome builds its cache and preference names with this same formula, so the two
        // must change together or a click finds nothing. Index 100 gives com.bench3.app100.
        app->setBundleIdentifier(QStringLiteral("com.bench%1.app%2").arg(i % 97).arg(i));
        app->setVersion(QStringLiteral("%1.%2").arg(i % 9).arg(i % 13));
        app->setDeveloper(QStringLiteral("Bench Software"));
        app->setCategory(QStringLiteral("Utilities"));
        app->setArchitectureLabel(QStringLiteral("Intel & Apple Silicon"));
        app->setSource(QORInstalledAppSource(i % 3));
        // The cast comes before the shift, so the size is computed in 64 bits: index 0 is 1 MiB,
        // index 1999 is 2000 MiB.
        app->setBundleSizeBytes(quint64(i + 1) << 20);
        app->setTotalSizeBytes(quint64(i + 1) << 20);
        // Days stop at 28, so the date is valid in every month; index 13 gives 14 February 2024.
        app->setInstalledDate(QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(9, 0), Qt::UTC));
        app->setLastOpenedDate(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC));
        app->setIcon(icon);
        app->setRelatedPathsLoaded(searched);
        apps << app;
    }
    return apps;
}

QORAppInventorySnapshot snapshotOf(const QORInstalledAppList& apps) {
    const auto count = quint64(apps.size());
    return QORSystemInfo::inventorySnapshotWithApps(apps, count, count, QStringLiteral("Scan complete"),
                                                    true);
}

// The home the click searches: many containers and agents, a handful of them the clicked
// application's, and its caches and preferences.
void generateHome(const QString& home) {
    // These containers, like the agents below, carry com.vendor names while the listed
    // applications are com.bench, so no identifier matches. They are bulk that the index has to
    // take in and the search has to pass over.
    for (int i = 0; i < kContainers; ++i) {
        bench::writeFile(
            home + QStringLiteral("/Library/Containers/com.vendor%1.item%2/Data/state").arg(i % 89).arg(i),
            QByteArray(400, 'c'));
    }
    for (int i = 0; i < kLaunchAgents; ++i) {
        bench::writeFile(
            home + QStringLiteral("/Library/LaunchAgents/com.vendor%1.agent%2.plist").arg(i % 89).arg(i),
            QByteArrayLiteral("<plist version=\"1.0\"><dict><key>Label</key><string>agent</string>"
                              "</dict></plist>\n"));
    }
    // Every application in the click list gets two entries, a cache folder and a preferences file.
    // clickMilliseconds waits for at least two size labels, so removing one of these writes could
    // leave it waiting until its limit.
    for (int i = 0; i < kClickListSize; ++i) {
        const QString identifier = QStringLiteral("com.bench%1.app%2").arg(i % 97).arg(i);
        bench::writeFile(home + QStringLiteral("/Library/Caches/%1/cache.db").arg(identifier),
                         QByteArray(8192, 'd'));
        bench::writeFile(home + QStringLiteral("/Library/Preferences/%1.plist").arg(identifier),
                         QByteArray(300, 'p'));
    }
}

// The clock stops only after settle, so the figure includes the posted layout work and the
// deletion of the old rows, not just the call that makes the new ones.
double rebuildMilliseconds(QORAppManageViewController& screen) {
    QElapsedTimer timer;
    timer.start();
    screen.rebuildAppRows();
    settle();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Looks the row up by its place in the layout at each call. A row pointer must not be kept across
// clicks, because the list can be rebuilt and its widgets replaced. The result is null if the
// widget at that place is not an AppListRow.
qor::AppListRow* rowAt(QORAppManageViewController& screen, int index) {
    QLayout* layout = screen.appRowsStack()->layout();
    return qobject_cast<qor::AppListRow*>(layout->itemAt(index)->widget());
}

// Clicks the row and pumps events until the panel lists the application's related paths.
double clickMilliseconds(QORAppManageViewController& screen, int index) {
    qor::AppListRow* row = rowAt(screen, index);
    // Press and release go to the same point inside the row, as a real click would. sendEvent
    // delivers them directly, so no window focus or pointer is needed, and the time spent in the
    // handlers falls inside the measurement.
    const QPointF centre(row->width() / 2.0, row->height() / 2.0);
    QElapsedTimer timer;
    timer.start();
    QMouseEvent press(QEvent::MouseButtonPress, centre, row->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, row->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &press);
    QCoreApplication::sendEvent(row, &release);
    // The panel counts as filled once it has two size labels and the first has its text, so labels
    // added before their sizes are known do not end the wait. The count is tested first because
    // first() must not be called on an empty list.
    while (screen.relatedStack()->findChildren<qor::Label*>(QStringLiteral("relatedSize")).size() < 2 ||
           screen.relatedStack()
               ->findChildren<qor::Label*>(QStringLiteral("relatedSize"))
               .first()
               ->text()
               .isEmpty()) {
        // Events are handled in short turns, so that the condition and the 30 second limit are
        // looked at again between them.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (timer.elapsed() > 30000) {
            bench::fail(QStringLiteral("the related paths never arrived"));
        }
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            // At least one run, because the minimum and the median need a value: "--repeat 0" or a
            // word that is not a number gives 1. The increment also skips the value, so it is not
            // read as an option.
            repeat = std::max(1, std::atoi(argv[++i]));
        }
    }
    // Must be set before QApplication is made, which reads it to choose the platform. A value
    // already in the environment wins, so the screen can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString home = folder.path() + QStringLiteral("/home");
    const QString root = folder.path() + QStringLiteral("/root");
    bench::makeFolder(home);
    bench::makeFolder(root);
    // The homes, system root and data folder are redirected before the first controller exists, so
    // the code that asks Environment for them gets the temporary folders and not the user's own.
    qor::Environment::setRealHomeForTesting(home);
    qor::Environment::setProcessHomeForTesting(home);
    qor::Environment::setSystemRootForTesting(root);
    qor::Environment::setDataHomeForTesting(folder.path() + QStringLiteral("/data"));

    std::printf("list rebuild (all rows made, laid out, old rows deleted), best / median of %d:\n", repeat);
    for (int count : {100, 500, 2000}) {
        QORAppManageViewController screen;
        QWidget* view = screen.view();
        view->resize(1241, 740);
        view->show();
        screen.applyInventorySnapshot(snapshotOf(makeApps(count, true)), true);
        // Finishes the work of the first fill before timing, so the first run replaces a complete
        // list like the later ones.
        settle();
        std::vector<double> runs;
        for (int i = 0; i < repeat; ++i) {
            runs.push_back(rebuildMilliseconds(screen));
        }
        std::printf("  %5d applications: %8.1f ms / %8.1f ms\n", count,
                    *std::min_element(runs.begin(), runs.end()), median(runs));
        // The view is deleted here by hand while its controller still exists, so each list size
        // starts with a new screen and no widgets of the previous one.
        delete view;
    }

    // Has to come before the first click, which builds the index from this home. The rebuild runs
    // above did not need it, as their applications are marked as searched.
    generateHome(home);
    QORAppManageViewController screen;
    QWidget* view = screen.view();
    view->resize(1241, 740);
    view->show();
    screen.applyInventorySnapshot(snapshotOf(makeApps(kClickListSize, false)), true);
    settle();
    // Each click takes a row not clicked before, so its related paths still have to be searched:
    // row 1 for the cold click, then rows 2 to 6 with the default of 5 repeats.
    const double cold = clickMilliseconds(screen, 1);
    std::vector<double> warm;
    for (int i = 0; i < repeat; ++i) {
        warm.push_back(clickMilliseconds(screen, 2 + i));
    }
    std::printf("row click to a filled detail panel, %d applications, %d containers, %d agents:\n",
                kClickListSize, kContainers, kLaunchAgents);
    std::printf("  first click (builds the related-path index): %8.1f ms\n", cold);
    std::printf("  later clicks, best / median of %d:           %8.1f ms / %8.1f ms\n", repeat,
                *std::min_element(warm.begin(), warm.end()), median(warm));
    delete view;
    return 0;
}
