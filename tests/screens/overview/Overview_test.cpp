/*
 * Exercises the overview screen from its placeholders to filled cards, charts and resized layouts.
 * Most tests feed the controller by hand through applySnapshot, applyLiveSample or the single
 * update methods, then compare label texts, bar values and chart data read back by small helpers.
 * The tests of appearing and disappearing use the real system information engine over a fixture
 * home, fake tools, a manual clock and made-up interface counters. That engine is shared by all
 * tests, so init resets it and cleanup cancels a running fetch before the fixture is removed.
 */
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/KitViews.h"
#include "kit/QORChartViews.h"
#include "kit/QORColors.h"
#include "platform/environment/Environment.h"
#include "platform/host/Memory.h"
#include "platform/host/NetworkInterfaces.h"
#include "screens/overview/QOROverviewViewController.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/InterfaceFixtures.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QImage>
#include <QLayout>

#include <cmath>
#include <limits>
#include <memory>

using qor::Environment;
using qor::host::InterfaceAddress;
using qor::test::waitUntil;

namespace {

// Bytes in one binary megabyte. The interface counters are given in this unit so that the expected
// rates come out as round numbers.
constexpr double kMiB = 1048576.0;

// Keeps the requests in order, so a comparison with the list shows a missing, a wrong and a
// repeated request alike.
class RecordingNavigation : public QOROverviewNavigationDelegate {
public:
    QList<QORSection> requests;
    void overviewDidRequestSection(QORSection section) override { requests << section; }
};

// Reads the full text of each label, not the shortened form it may be drawn with; the layout tests
// ask for displayedText() themselves.
QStringList texts(const QList<qor::Label*>& labels) {
    QStringList result;
    for (const qor::Label* label : labels) {
        result << label->text();
    }
    return result;
}

QList<double> progresses(const QList<QORProgressBarView*>& bars) {
    QList<double> result;
    for (const QORProgressBarView* bar : bars) {
        result << bar->progress();
    }
    return result;
}

// The rows of a stack, in order.
QList<QWidget*> rowsOf(QWidget* stack) {
    QList<QWidget*> rows;
    // The stack must already have a layout. Spacers and nested layouts give a null widget and are
    // passed over, so the result may be shorter than the item count.
    for (int i = 0; i < stack->layout()->count(); ++i) {
        if (QWidget* widget = stack->layout()->itemAt(i)->widget()) {
            rows << widget;
        }
    }
    return rows;
}

QString childText(QWidget* parent, const char* name) {
    auto* label = parent->findChild<qor::Label*>(QLatin1String(name));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

// Gives one "name=value" string per legend row, so order, wording and number of rows are compared
// together.
QStringList legendRows(QOROverviewViewController& screen) {
    QStringList rows;
    for (QWidget* row : rowsOf(screen.storageLegendStack())) {
        rows << childText(row, "legendName") + QLatin1Char('=') + childText(row, "legendValue");
    }
    return rows;
}

// A card without a bar reports -1, which no clamped progress can equal. QString::number prints the
// value in short form, so 0.8 reads "0.8" in the expected strings.
QStringList appCards(QOROverviewViewController& screen) {
    QStringList cards;
    for (QWidget* card : rowsOf(screen.appsGrid())) {
        const auto* bar = card->findChild<QORProgressBarView*>(QStringLiteral("appBar"));
        cards << childText(card, "appName") + QLatin1Char('|') + childText(card, "appMeta") +
                     QLatin1Char('|') + QString::number(bar != nullptr ? bar->progress() : -1);
    }
    return cards;
}

// A complete machine with round numbers. The fractions are fields of their own and must be set
// along with the byte counts: 125 of 500 GB and 4 of 16 GB both make 0.25. A test that changes one
// has to decide whether the other should follow.
QORSystemSnapshot fullSnapshot() {
    QORSystemSnapshot s;
    s.machineTitle = QStringLiteral("Workstation");
    s.specsLine = QStringLiteral("Debian 12 · Intel Xeon · 16 GB RAM");
    s.macOSVersionLine = QStringLiteral("Debian 12");
    s.uptimeText = QStringLiteral("Uptime 3h 12m");
    s.batteryText = QStringLiteral("Battery 81%");
    s.hasBattery = true;
    s.storageTotalBytes = 500ULL << 30;
    s.storageUsedBytes = 125ULL << 30;
    s.storageUsedFraction = 0.25;
    s.memoryTotalBytes = 16ULL << 30;
    s.memoryUsedBytes = 4ULL << 30;
    s.memoryUsedFraction = 0.25;
    // Chosen to show rounding in the text alone: the label reads 13% while the bar keeps 0.126.
    s.cpuUsageFraction = 0.126;
    s.cpuCoreCount = 8;
    s.networkInterfaceName = QStringLiteral("Wi-Fi");
    // The sizes add up to 100 GB, not to the 125 GB in use, and one category is empty on purpose.
    s.storageCategories = {{QStringLiteral("Apps"), 30ULL << 30, QStringLiteral("blue")},
                           {QStringLiteral("Media"), 10ULL << 30, QStringLiteral("purple")},
                           {QStringLiteral("Documents"), 0, QStringLiteral("emerald")},
                           {QStringLiteral("System & Other"), 60ULL << 30, QStringLiteral("zinc")}};
    s.topApps = {{QStringLiteral("Big"), QString(), 400ULL << 20},
                 {QStringLiteral("Small"), QString(), 100ULL << 20}};
    s.installedAppCount = 42;
    return s;
}

// Builds one per-core line in the /proc/stat layout: user, nice, system, idle, with nice held at
// 0. Those are running totals, so a load comes from the difference of two such lines.
QByteArray statLine(quint32 user, quint32 system, quint32 idle) {
    return "cpu0 " + QByteArray::number(user) + " 0 " + QByteArray::number(system) + ' ' +
           QByteArray::number(idle) + '\n';
}

// A solid square, so any pixel away from the edge identifies the image after it has been read back
// from the bundle.
QByteArray pngImage(int edge) {
    QImage image(edge, edge, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Lets this list type travel through QVariant as a test data column. The macro specialises a
// global template, so it stands outside the anonymous namespace and before the first use of the
// column.
Q_DECLARE_METATYPE(QList<QORStorageCategory>)

class OverviewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qor::test::FixtureHome> home_;

private slots:
    // The fixture home comes first, and the engine is reset last, so that no snapshot cached by an
    // earlier test can answer for this one.
    void init() {
        home_ = std::make_unique<qor::test::FixtureHome>();
        qor::test::removeFakeTools();
        QORSystemInfo::shared().resetForTesting();
    }

    // Goes from what may still be running to what it reads: queued work and the fetch are dealt
    // with first, then the overrides and the engine's state, and the fixture home is removed at
    // the very end.
    void cleanup() {
        qor::test::drainMainQueue();
        QORSystemInfo::shared().cancelOverviewSnapshotFetch();
        qor::host::setInterfaceAddressesForTesting(std::nullopt);
        QORSystemInfo::shared().resetForTesting();
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
        home_.reset();
    }

    void placeholdersStandUntilDataArrives() {
        QOROverviewViewController screen;
        // Constructing the controller builds no widgets; the first call of view() does.
        QVERIFY(!screen.isViewLoaded());
        // The test owns the view. Being declared after the screen, it is destroyed before the
        // controller.
        std::unique_ptr<QWidget> view(screen.view());
        QCOMPARE(screen.machineLabel()->text(), QStringLiteral("Loading…"));
        QCOMPARE(screen.specsLabel()->text(), QStringLiteral("Reading system information…"));
        QCOMPARE(screen.updatePillLabel()->text(), QStringLiteral("Checking system…"));
        QCOMPARE(screen.uptimePillLabel()->text(), QStringLiteral("Uptime —"));
        QCOMPARE(screen.batteryPillLabel()->text(), QStringLiteral("Battery —"));
        QVERIFY(!screen.batteryPill()->isHidden());
        QCOMPARE(texts(screen.statBadgeLabels()), QStringList(4, QStringLiteral("—")));
        QCOMPARE(texts(screen.statValueLabels()), (QStringList{"— / —", "— / —", "—", "↓ — ↑ —"}));
        QCOMPARE(progresses(screen.statBars()), QList<double>(4, 0.0));
        // Four placeholder rows hold the legend's place, and the donut beside them has no
        // fractions yet.
        QCOMPARE(legendRows(screen), QStringList(4, QStringLiteral("Loading…=—")));
        QVERIFY(screen.storageDonut()->fractions().isEmpty());
        // Five placeholder cards, each with a sliver of 0.05 in its bar instead of an empty one.
        QCOMPARE(appCards(screen), QStringList(5, QStringLiteral("Scanning…|Reading /Applications|0.05")));
        QCOMPARE(screen.seeAllAppsButton()->text(), QStringLiteral("See all apps →"));
        QVERIFY(screen.performanceChart()->lineSeries().isEmpty()); // the chart's own sample lines
        QVERIFY(screen.cpuHistory().isEmpty());
        // Loading the view alone must not start sampling; that waits for viewDidAppear.
        QVERIFY(!screen.isLiveTimerRunning());
    }

    void aSnapshotFillsTheViewsWithItsFallbacks() {
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        screen.applySnapshot(fullSnapshot());
        QCOMPARE(screen.machineLabel()->text(), QStringLiteral("Workstation"));
        QCOMPARE(screen.specsLabel()->text(), QStringLiteral("Debian 12 · Intel Xeon · 16 GB RAM"));
        QCOMPARE(screen.updatePillLabel()->text(), QStringLiteral("Debian 12"));
        QCOMPARE(screen.uptimePillLabel()->text(), QStringLiteral("Uptime 3h 12m"));
        QCOMPARE(screen.batteryPillLabel()->text(), QStringLiteral("Battery 81%"));
        QVERIFY(!screen.batteryPill()->isHidden());
        // The four badges follow the card order storage, memory, processor, network; the last one
        // carries the interface name.
        QCOMPARE(texts(screen.statBadgeLabels()), (QStringList{"25% used", "25% used", "8 cores", "Wi-Fi"}));
        QCOMPARE(texts(screen.statValueLabels()),
                 (QStringList{"125 GB / 500 GB", "4 GB / 16 GB", "13%", "↓ — ↑ —"}));
        // A snapshot holds no transfer rates, so the network bar stays at 0 and its text keeps the
        // dashes until a live sample arrives.
        QCOMPARE(progresses(screen.statBars()), (QList<double>{0.25, 0.25, 0.126, 0}));
        QCOMPARE(screen.seeAllAppsButton()->text(), QStringLiteral("See all 42 apps →"));

        // Absent texts fall back; a machine without a battery hides the pill, keeping its text.
        QORSystemSnapshot bare;
        // The battery flag is set here, so the empty text by itself has to be enough to hide the
        // pill.
        bare.batteryText = QStringLiteral("");
        bare.hasBattery = true;
        screen.applySnapshot(bare);
        QCOMPARE(screen.machineLabel()->text(), QStringLiteral("This Mac"));
        QCOMPARE(screen.specsLabel()->text(), QStringLiteral(""));
        QCOMPARE(screen.updatePillLabel()->text(), QStringLiteral("macOS"));
        QCOMPARE(screen.uptimePillLabel()->text(), QStringLiteral("Uptime —"));
        QVERIFY(screen.batteryPill()->isHidden());
        QCOMPARE(screen.batteryPillLabel()->text(), QStringLiteral("Battery 81%"));
        QCOMPARE(screen.statBadgeLabels()[3]->text(), QStringLiteral("Network"));
        // A total of zero must come out as plain zeros, not as a division by zero.
        QCOMPARE(texts(screen.statValueLabels()), (QStringList{"0 B / 0 B", "0 B / 0 B", "0%", "↓ — ↑ —"}));
        QCOMPARE(screen.seeAllAppsButton()->text(), QStringLiteral("See all 0 apps →"));
        // Hiding is not final: the next snapshot with a battery text brings the pill back.
        screen.applySnapshot(fullSnapshot());
        QVERIFY(!screen.batteryPill()->isHidden());
    }

    // Outside texts stay plain single lines, fractions outside 0...1 are clamped, and nothing
    // pushes the page wider than the window.
    void badSnapshotValuesStayInside() {
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        view->resize(956, 696);
        // The view is shown because the elided texts and positions below depend on a finished
        // layout, which processEvents then completes.
        view->show();
        QORSystemSnapshot s = fullSnapshot();
        // Markup and a line break at the start, then far more letters than fit, so one text covers
        // plain format, single line and shortening.
        s.machineTitle = QStringLiteral("<b>Mac</b>\nPro ") + QString(300, u'M');
        s.specsLine = QStringLiteral("<img src=x>\r\n") + QString(400, u'x');
        // One case for each kind of bad fraction: not a number becomes 0, 1.7 becomes 1 and -0.2
        // becomes 0, in the text and in the bar.
        s.storageUsedFraction = std::numeric_limits<double>::quiet_NaN();
        s.memoryUsedFraction = 1.7;
        s.cpuUsageFraction = -0.2;
        s.storageCategories = {{QString(400, u'N'), 10, QStringLiteral("blue")}};
        s.topApps = {{QString(500, u'A'), QString(), 1}};
        screen.applySnapshot(s);
        QCOMPARE(texts(screen.statBadgeLabels()).mid(0, 2), (QStringList{"0% used", "100% used"}));
        QCOMPARE(screen.statValueLabels()[2]->text(), QStringLiteral("0%"));
        QCOMPARE(progresses(screen.statBars()).mid(0, 3), (QList<double>{0, 1, 0}));
        QCoreApplication::processEvents();
        // A long text must not raise the minimum width, or the window could no longer shrink to
        // its size.
        QVERIFY(view->minimumSizeHint().width() <= 956);
        for (qor::Label* label : {screen.machineLabel(), screen.specsLabel()}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(!label->displayedText().contains(u'\n'));
            QVERIFY(label->displayedText().endsWith(u'…'));
            // The label's rectangle is mapped into the view's coordinates first, since its own
            // position is relative to its parent.
            const QRect inView(label->mapTo(view.get(), QPoint(0, 0)), label->size());
            QVERIFY(view->rect().contains(inView));
        }
        QWidget* legendRow = rowsOf(screen.storageLegendStack()).first();
        auto* name = legendRow->findChild<qor::Label*>(QStringLiteral("legendName"));
        auto* value = legendRow->findChild<qor::Label*>(QStringLiteral("legendValue"));
        QVERIFY(name->displayedText().endsWith(u'…'));
        // The name gives up its space and the size does not: 400 letters beside it still leave the
        // value whole.
        QCOMPARE(value->displayedText(), QStringLiteral("10.0 B"));
        auto* appName = rowsOf(screen.appsGrid()).first()->findChild<qor::Label*>(QStringLiteral("appName"));
        QVERIFY(appName->displayedText().endsWith(u'…'));
        QVERIFY(rowsOf(screen.appsGrid()).first()->width() < 956);
    }

    // At the window's minimum size (960 x 600 less the 224-point sidebar and the 44-point
    // toolbar) every legend value is drawn whole inside the storage card; long names give way.
    void legendValuesStayWholeAtTheMinimumSize() {
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        // Comes to 736 by 556 for the page itself.
        view->resize(960 - 224, 600 - 44);
        view->show();
        QORSystemSnapshot snapshot = fullSnapshot();
        // Large sizes make wide values, and the third name is too long for its row, so both
        // compete for the same space.
        snapshot.storageCategories = {
            {QStringLiteral("Apps"), 204ULL << 30, QStringLiteral("blue")},
            {QStringLiteral("Media"), 1536ULL << 30, QStringLiteral("purple")},
            {QStringLiteral("Documents and Desktop Folders"), 999ULL << 30, QStringLiteral("emerald")},
            {QStringLiteral("System & Other"), 88ULL << 30, QStringLiteral("zinc")}};
        snapshot.storageTotalBytes = 4096ULL << 30;
        screen.applySnapshot(snapshot);
        QCoreApplication::processEvents();
        auto* storage = view->findChild<QWidget*>(QStringLiteral("storageCard"));
        QVERIFY(storage != nullptr);
        const QRect inside = storage->rect().adjusted(0, 0, -12, 0); // less the card's trailing inset
        for (QWidget* row : rowsOf(screen.storageLegendStack())) {
            auto* value = row->findChild<qor::Label*>(QStringLiteral("legendValue"));
            // Three conditions together mean drawn whole: the text is not shortened, the label is
            // as wide as it wants to be, and its rectangle lies inside the card. A label clipped
            // by its parent could pass the first two.
            QCOMPARE(value->displayedText(), value->text());
            QVERIFY(value->width() >= value->sizeHint().width());
            const QRect drawn(value->mapTo(storage, QPoint(0, 0)), value->size());
            QVERIFY2(inside.contains(drawn), qPrintable(value->text()));
        }
        // Row 2 is the documents category with the long name; its shortening shows where the room
        // for the value came from.
        auto* longName =
            rowsOf(screen.storageLegendStack()).at(2)->findChild<qor::Label*>(QStringLiteral("legendName"));
        QVERIFY(longName->displayedText().endsWith(u'…'));
        // The performance card, narrower here, keeps its whole title.
        auto* title = view->findChild<qor::Label*>(QStringLiteral("performanceTitle"));
        QCOMPARE(title->displayedText(), title->text());
    }

    void storageFractions_data() {
        QTest::addColumn<QList<QORStorageCategory>>("categories");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<QList<double>>("fractions");
        QTest::addColumn<QStringList>("legend");
        // The sum is 8 GB, so the shares are 3/8, 1/8, 0 and 4/8. The total of 100 GB must not
        // enter the fractions, which would otherwise be far smaller.
        QTest::newRow("shares of the sum")
            << QList<QORStorageCategory>{{"Apps", 3ULL << 30, "blue"},
                                         {"Media", 1ULL << 30, "purple"},
                                         {"Documents", 0, "emerald"},
                                         {"System & Other", 4ULL << 30, "zinc"}}
            << quint64(100ULL << 30) << QList<double>{0.375, 0.125, 0, 0.5}
            << QStringList{"Apps=3 GB", "Media=1 GB", "Documents=0 B", "System & Other=4 GB"};
        // With a sum of zero the shares can't be divided out. Each category still gets an entry of
        // 0, and its legend row stays.
        QTest::newRow("all empty: nothing drawn")
            << QList<QORStorageCategory>{{"Apps", 0, "blue"}, {"Media", 0, "purple"}} << quint64(100)
            << QList<double>{0, 0} << QStringList{"Apps=0 B", "Media=0 B"};
        QTest::newRow("all empty without a total")
            << QList<QORStorageCategory>{{"Apps", 0, "blue"}} << quint64(0) << QList<double>{0}
            << QStringList{"Apps=0 B"};
        // An empty list has to clear the four placeholder rows too, leaving no legend at all.
        QTest::newRow("no categories")
            << QList<QORStorageCategory>{} << quint64(100) << QList<double>{} << QStringList{};
    }

    void storageFractions() {
        QFETCH(QList<QORStorageCategory>, categories);
        QFETCH(quint64, total);
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        // Called directly, without a snapshot, so that only the donut and the legend are involved.
        screen.updateStorageBreakdown(categories, total);
        QTEST(screen.storageDonut()->fractions(), "fractions");
        QTEST(legendRows(screen), "legend");
        // The expected colours come from the same lookup the test class checks separately, so this
        // comparison is about order and number: an empty category keeps its colour and the later
        // ones don't shift.
        QList<QColor> colors;
        for (const QORStorageCategory& category : categories) {
            colors << QOROverviewViewController::colorForStorageKey(category.colorKey);
        }
        QCOMPARE(screen.storageDonut()->segmentColors(), colors);
    }

    void storageKeysHaveTheirColours() {
        QCOMPARE(QOROverviewViewController::colorForStorageKey("blue"), QORColors::blue500());
        QCOMPARE(QOROverviewViewController::colorForStorageKey("purple"), QORColors::purple500());
        QCOMPARE(QOROverviewViewController::colorForStorageKey("emerald"), QORColors::emerald500());
        // Keys are matched with their case, so "Blue" is unknown and gets the fallback grey.
        QCOMPARE(QOROverviewViewController::colorForStorageKey("Blue"), QORColors::zinc400());
        QCOMPARE(QOROverviewViewController::colorForStorageKey(QString()), QORColors::zinc400());
    }

    void applicationCardsScaleToTheLargest() {
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        QList<QORAppUsageInfo> apps;
        for (int i = 0; i < 5; ++i) {
            // Sizes fall from 100 to 20 MB in steps of 20. The cast comes before the shift, so the
            // shift is done in 64 bits.
            apps.append({QStringLiteral("App%1").arg(i), QString(), quint64(100 - 20 * i) << 20});
        }
        screen.populateAppsGridWithApps(apps);
        // Each bar is the size divided by the largest one: 80 of 100 gives 0.8. The scale is
        // relative, so the first card is full whatever its size.
        QCOMPARE(appCards(screen),
                 (QStringList{"App0|100 MB on disk|1", "App1|80 MB on disk|0.8", "App2|60 MB on disk|0.6",
                              "App3|40 MB on disk|0.4", "App4|20 MB on disk|0.2"}));
        screen.populateAppsGridWithApps({{QStringLiteral("Only"), QString(), 5}});
        QCOMPARE(appCards(screen), QStringList{"Only|5.0 B on disk|1"});
        // The largest size is 0 here, and the bar must show 0 instead of the result of 0 divided
        // by 0.
        screen.populateAppsGridWithApps({{QStringLiteral("Unmeasured"), QString(), 0}});
        QCOMPARE(appCards(screen), QStringList{"Unmeasured|0 B on disk|0"});
        // Without applications the grid goes back to five cards, as many as before the first data.
        screen.populateAppsGridWithApps({});
        QCOMPARE(appCards(screen).size(), 5);
    }

    // An application's icon from its bundle; without an icon the card shows its symbol.
    void applicationCardsShowTheIconOrTheSymbol() {
        // The bundle's property list names the icon file, and the image is then written under that
        // name in its resources folder.
        const QString bundle = qor::test::writeAppBundle(
            home_->inRoot("Applications"), "Painter", "com.t.painter", {{"CFBundleIconFile", "Painter.png"}});
        qor::test::writeFile(bundle + "/Contents/Resources/Painter.png", pngImage(64));
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        screen.populateAppsGridWithApps({{QStringLiteral("Painter"), bundle, 10}});
        // The icon and the symbol share the object name "appImage", so the type asked for is what
        // tells them apart.
        auto* icon =
            rowsOf(screen.appsGrid()).first()->findChild<qor::AppIconView*>(QStringLiteral("appImage"));
        QVERIFY(icon != nullptr);
        QCOMPARE(icon->image().pixelColor(32, 32), QColor(Qt::red));

        // A null image asks for the symbol instead. The card belongs to no screen here, so the
        // test deletes it.
        std::unique_ptr<QWidget> card(screen.appMiniCard("hammer.fill", "Tool", "1 MB on disk", 0.5,
                                                         QORColors::blue500(), QColor(Qt::white), QImage()));
        auto* symbol = card->findChild<qor::SymbolImageView*>(QStringLiteral("appImage"));
        QVERIFY(symbol != nullptr);
        QCOMPARE(symbol->symbolName(), QStringLiteral("hammer.fill"));
        QCOMPARE(symbol->tint(), QORColors::blue500());
        QVERIFY(card->findChild<qor::AppIconView*>() == nullptr);
    }

    void historiesClampAndKeepTheLast30_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("stored");
        QTest::newRow("below 0") << -0.2 << 0.0;
        QTest::newRow("above 1") << 1.7 << 1.0;
        // Comparisons with this value are false, so it can pass through a clamp written with
        // simple comparisons; that is why it has a row of its own.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("inside") << 0.42 << 0.42;
    }

    void historiesClampAndKeepTheLast30() {
        QFETCH(double, value);
        QFETCH(double, stored);
        QList<double> history;
        QOROverviewViewController::appendHistoryValue(value, history);
        QCOMPARE(history, QList<double>{stored});
        // A line needs two points, so a single value is doubled for drawing while the history
        // itself keeps one.
        QCOMPARE(QOROverviewViewController::normalizedHistory(history), (QList<double>{stored, stored}));
        // Adds 0.01 to 0.30 after the first value, 31 in all, which is one more than the history
        // holds.
        for (int i = 1; i <= 30; ++i) {
            QOROverviewViewController::appendHistoryValue(i / 100.0, history);
        }
        QCOMPARE(history.size(), 30);
        QCOMPARE(history.first(), 0.01); // the 31st value pushed the first one out
        QCOMPARE(QOROverviewViewController::normalizedHistory(history), history);
        // An empty history is drawn as a flat line at 0.1.
        QCOMPARE(QOROverviewViewController::normalizedHistory({}), (QList<double>{0.1, 0.1}));
    }

    void aLiveSampleFillsTheChartAndTheLiveCards() {
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        screen.applySnapshot(fullSnapshot());
        // The arguments are processor, memory, download and upload in MB/s, and the network's
        // share for its bar and chart line. An upload of 0.5 is shown as 512 KB/s, so the unit
        // changes below 1 and counts in steps of 1024.
        screen.applyLiveSample(0.5, 0.25, 2.5, 0.5, 0.03);
        const QList<QList<float>> series = screen.performanceChart()->lineSeries();
        // Each series has its value twice, since one sample alone makes no line.
        QCOMPARE(series, (QList<QList<float>>{{0.5f, 0.5f}, {0.25f, 0.25f}, {0.03f, 0.03f}}));
        // The live memory text uses the real memory of the machine running the test, not the
        // snapshot's 16 GB, so the expected text is worked out from the same source.
        const quint64 physical = qor::host::physicalMemoryBytes();
        QCOMPARE(texts(screen.statBadgeLabels()), (QStringList{"25% used", "25% used", "8 cores", "Wi-Fi"}));
        // The storage text is left out because a live sample carries nothing about storage; its
        // bar keeps the snapshot's 0.25 below.
        QCOMPARE(texts(screen.statValueLabels()).mid(1),
                 (QStringList{QORSystemInfo::formatBytesShort(quint64(0.25 * double(physical))) + " / " +
                                  QORSystemInfo::formatBytesShort(physical),
                              "50%", "↓ 2.5 MB/s ↑ 512 KB/s"}));
        QCOMPARE(progresses(screen.statBars()), (QList<double>{0.25, 0.25, 0.5, 0.03}));

        // Samples out of range are clamped everywhere they are shown.
        screen.applyLiveSample(std::numeric_limits<double>::quiet_NaN(), 1.7, -3, std::nan(""), 4);
        QCOMPARE(screen.statValueLabels()[2]->text(), QStringLiteral("0%"));
        QCOMPARE(screen.statBadgeLabels()[1]->text(), QStringLiteral("100% used"));
        QCOMPARE(screen.statValueLabels()[3]->text(), QStringLiteral("↓ 0 KB/s ↑ 0 KB/s"));
        QCOMPARE(progresses(screen.statBars()), (QList<double>{0.25, 1, 0, 1}));
        // The histories hold the clamped values, so a bad sample can't distort the chart later on.
        QCOMPARE(screen.cpuHistory(), (QList<double>{0.5, 0}));
        QCOMPARE(screen.memoryHistory(), (QList<double>{0.25, 1}));
        QCOMPARE(screen.networkHistory(), (QList<double>{0.03, 1}));
    }

    // The timer runs on the manual clock from appearance to disappearance, with one sample at
    // once each time; the histories carry over visits.
    void theLiveTimerRunsWhileTheScreenIsShown() {
        qor::test::HostRoot host;
        // The first totals, 1000 ticks in all, against which the later line is measured.
        host.write("/proc/stat", statLine(100, 100, 800));
        auto clock = std::make_shared<qor::test::ManualClock>();
        Environment::setClockForTesting(clock);
        qor::host::setInterfaceAddressesForTesting(
            QList<InterfaceAddress>{qor::test::linkWithCounters("eth0", 0, 0)});
        // A cached snapshot, so that no build restarts the baselines between the samples.
        bool cached = false;
        QORSystemInfo::shared().fetchSnapshotAsync([&](const QORSystemSnapshot&) { cached = true; });
        QVERIFY(waitUntil([&] { return cached; }, "the snapshot"));
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());

        screen.viewDidAppear();
        QVERIFY(screen.isLiveTimerRunning());
        QVERIFY(waitUntil([&] { return screen.cpuHistory().size() == 1; }, "the first sample"));
        QCOMPARE(screen.performanceChart()->lineSeries().size(), 3);
        // One history value already gives two chart points, the same doubling as in the history
        // test.
        QCOMPARE(screen.performanceChart()->lineSeries().first().size(), 2);

        // User and system grow by 50 each and idle by 100, so 100 of 200 new ticks are busy and
        // the load is 0.5.
        host.write("/proc/stat", statLine(150, 150, 900));
        qor::host::setInterfaceAddressesForTesting(
            QList<InterfaceAddress>{qor::test::linkWithCounters("eth0", 4 * kMiB, 2 * kMiB)});
        // Time may move only once the timer has registered with the clock; an earlier advance
        // could find nothing to fire, and the wait for the second sample would then time out.
        QVERIFY(waitUntil([&] { return clock->scheduledCount() == 1; }, "the timer's schedule"));
        clock->advance(2);
        QVERIFY(waitUntil([&] { return screen.cpuHistory().size() == 2; }, "the timer's sample"));
        QCOMPARE(screen.cpuHistory().last(), 0.5);
        // Over the 2 seconds of manual time, 4 MB received and 2 MB sent make 2.0 and 1.0 MB/s.
        QCOMPARE(screen.statValueLabels()[3]->text(), QStringLiteral("↓ 2.0 MB/s ↑ 1.0 MB/s"));

        screen.viewWillDisappear();
        QVERIFY(!screen.isLiveTimerRunning());
        QCOMPARE(clock->scheduledCount(), std::size_t(0)); // nothing left that could fire
        // Five timer periods pass and the queue is drained, so a leftover timer would show up as a
        // longer history.
        clock->advance(10);
        QVERIFY(qor::test::drainMainQueue());
        QCOMPARE(screen.cpuHistory().size(), 2);

        screen.viewDidAppear();
        // The count goes on from 2 to 3: the screen keeps its old values and takes a sample at
        // once, before the clock moves.
        QVERIFY(waitUntil([&] { return screen.cpuHistory().size() == 3; }, "the sample on return"));
        QVERIFY(waitUntil([&] { return clock->scheduledCount() == 1; }, "the new timer's schedule"));
        clock->advance(2);
        QVERIFY(waitUntil([&] { return screen.cpuHistory().size() == 4; }, "the new timer's sample"));
        screen.viewWillDisappear();
    }

    // Against the engine on the fixture home: the first appearance fetches, later ones apply the
    // cached snapshot at once.
    void theSnapshotComesFromTheEngine() {
        const QString applications = home_->inRoot("Applications");
        // App0 gets 40000 bytes of data and App1 80000, so the larger one must lead the cards
        // although it was written second.
        for (int i = 0; i < 2; ++i) {
            const QString bundle = qor::test::writeAppBundle(applications, QStringLiteral("App%1").arg(i),
                                                             QStringLiteral("com.t.%1").arg(i));
            qor::test::writeFile(bundle + "/Contents/Resources/data", QByteArray((i + 1) * 40000, 'x'));
        }
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        screen.viewDidAppear();
        QCOMPARE(screen.machineLabel()->text(), QStringLiteral("Loading…")); // not before it arrives
        // The fetch delivers later through the event loop, so the change of the placeholder text
        // is the sign that it has arrived.
        QVERIFY(waitUntil([&] { return screen.machineLabel()->text() != QStringLiteral("Loading…"); },
                          "the snapshot"));
        const auto cached = QORSystemInfo::shared().cachedOverviewSnapshotIfAvailable();
        QVERIFY(cached.has_value());
        QCOMPARE(screen.machineLabel()->text(), cached->machineTitle);
        QCOMPARE(screen.seeAllAppsButton()->text(), QStringLiteral("See all 2 apps →"));
        QCOMPARE(appCards(screen).size(), 2);
        QVERIFY(appCards(screen).first().startsWith(QStringLiteral("App1|")));
        QCOMPARE(legendRows(screen).size(), 4);
        screen.viewWillDisappear();

        // Shown again: the cached snapshot is applied inside the hook.
        screen.machineLabel()->setText(QStringLiteral("stale"));
        screen.viewDidAppear();
        QCOMPARE(screen.machineLabel()->text(), cached->machineTitle);
        screen.viewWillDisappear();
    }

    // Leaving while the snapshot is being built cancels it; returning starts a new fetch.
    void leavingCancelsTheFetchAndReturningFetchesAgain() {
        const QString marker = home_->beside("release");
        // The fake tool loops until the marker file exists, which holds the build at a known point
        // for as long as the test needs.
        qor::test::installFakeTool("/usr/sbin/system_profiler",
                                   "while [ ! -e '" + marker.toUtf8() +
                                       "' ]; do sleep 0.01; done\necho 'Chip: Held'");
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        screen.viewDidAppear();
        // Only after the tool has been called is the build surely under way; leaving earlier might
        // cancel a fetch that had not yet reached it.
        QVERIFY(waitUntil([] { return !qor::test::fakeToolCalls("/usr/sbin/system_profiler").isEmpty(); },
                          "the held build"));
        screen.viewWillDisappear();
        // Released only after the cancellation, so the held build can't finish while the screen is
        // still shown. The marker stays, and the tool no longer waits during the second fetch.
        qor::test::writeFile(marker, {});
        QVERIFY(!QORSystemInfo::shared().cachedOverviewSnapshotIfAvailable().has_value());
        QCOMPARE(screen.machineLabel()->text(), QStringLiteral("Loading…"));

        screen.viewDidAppear();
        QVERIFY(waitUntil([&] { return screen.machineLabel()->text() != QStringLiteral("Loading…"); },
                          "the new fetch"));
        screen.viewWillDisappear();
    }

    void theLinkAsksForAppManage() {
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        // Without a delegate the click must do nothing, and the single request expected at the end
        // shows that it was not saved up either.
        QTest::mouseClick(screen.seeAllAppsButton(), Qt::LeftButton); // no delegate: nothing
        RecordingNavigation navigation;
        screen.setNavigationDelegate(&navigation);
        QTest::mouseClick(screen.seeAllAppsButton(), Qt::LeftButton);
        QCOMPARE(navigation.requests, QList<QORSection>{QORSectionAppManage});
    }

    // The performance card keeps 0.66 of the row less 8 points while the storage card still has
    // room for its donut and a 140-point legend; below that (the window's smaller sizes) the
    // performance card gives way.
    void theRowsKeepTheirProportionsWhenResized_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("proportional");
        // The storage card needs 284 points and gets 0.34 of the row less 4 after the gap of 12.
        // That suffices from a row width of about 847. A row of at most 760 leaves no more than
        // about 254, so the proportion must break.
        QTest::newRow("default") << 956 << true;
        QTest::newRow("wide") << 1400 << true;
        QTest::newRow("narrow") << 760 << false;
    }

    void theRowsKeepTheirProportionsWhenResized() {
        QFETCH(int, width);
        QFETCH(bool, proportional);
        QOROverviewViewController screen;
        std::unique_ptr<QWidget> view(screen.view());
        view->resize(width, 696);
        view->show();
        QCoreApplication::processEvents();
        auto* row = view->findChild<QWidget*>(QStringLiteral("chartAndStorageRow"));
        auto* performance = view->findChild<QWidget*>(QStringLiteral("performanceCard"));
        auto* storage = view->findChild<QWidget*>(QStringLiteral("storageCard"));
        QVERIFY(row && performance && storage);
        if (proportional) {
            // Widths are whole pixels and the proportion is not, hence the tolerance of one.
            QVERIFY(std::abs(performance->width() - (0.66 * row->width() - 8)) <= 1);
        } else {
            QVERIFY(performance->width() < 0.66 * row->width() - 8);
            // The storage card stops at its minimum and the performance card takes all that is
            // left.
            QCOMPARE(storage->width(), storage->minimumSizeHint().width());
            // The terms are the leading inset, the donut, the gap to the legend, the legend's
            // minimum and the trailing inset, 284 in all.
            QCOMPARE(storage->minimumSizeHint().width(), 16 + 100 + 16 + 140 + 12);
        }
        QCOMPARE(storage->x(), performance->width() + 12);
        // QRect::right() is the last pixel inside the rectangle, one less than x plus width, so
        // this means the card ends flush with the row.
        QCOMPARE(storage->geometry().right(), row->width() - 1);
        // The heights are the same for every width in the table; only the horizontal split
        // changes.
        QCOMPARE(row->height(), 240);
        QVERIFY(screen.storageLegendStack()->width() >= 140);
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("heroBanner"))->height(), 118);
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("statCardsRow"))->height(), 120);
        QCOMPARE(view->findChild<QWidget*>(QStringLiteral("appsCard"))->height(), 130);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// meta-object code has to be included here, after the class.
QOR_TEST_GUI_MAIN(OverviewTest)
#include "Overview_test.moc"
