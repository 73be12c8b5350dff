/*
 * Builds the overview page and keeps it current: a banner, four stat cards, a performance chart
 * beside a storage breakdown, and a row of app cards. loadView creates the widgets with
 * placeholder text and keeps pointers to those that change later. Two streams then fill them: a
 * system snapshot, cached or fetched, enters through applySnapshot, and timed live samples enter
 * through applyLiveSample, which also extends the chart's histories. Both write the stat cards
 * through setStatCard. The timer lives from viewDidAppear to viewWillDisappear, and asynchronous
 * callbacks hold a QPointer, so a late result does nothing once the controller is gone.
 */
#include "screens/overview/QOROverviewViewController.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/environment/Environment.h"
#include "platform/formatting/Formatting.h"
#include "platform/host/Memory.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using qor::FontWeight;

// The values are list positions: setStatCard uses them to index the badge, value and bar lists,
// which statCardsRow fills in the order of statCardDefinitions. A card added or moved here has to
// change place there too.
enum StatCard { StorageCard = 0, MemoryCard = 1, CpuCard = 2, NetworkCard = 3 };

// What a stat card needs before data arrives. The colour serves both the icon's well and the
// progress bar, and symbols holds several candidate names for a single icon.
struct StatCardDefinition {
    QString name;
    QStringList symbols;
    QColor color;
    QString valuePlaceholder;
};

// An entry's position decides which data it receives, since setStatCard knows a card only by its
// index. Swapping just the first two entries would put memory figures under the Storage title.
QList<StatCardDefinition> statCardDefinitions() {
    const QString dashPair = QStringLiteral("— / —");
    return {
        {QStringLiteral("Storage"),
         {QStringLiteral("externaldrive.fill"), QStringLiteral("internaldrive"),
          QStringLiteral("opticaldiscdrive")},
         QORColors::blue500(),
         dashPair},
        {QStringLiteral("Memory"),
         {QStringLiteral("memorychip"), QStringLiteral("square.stack.3d.up.fill"),
          QStringLiteral("chart.bar.fill")},
         QORColors::emerald500(),
         dashPair},
        {QStringLiteral("CPU"),
         {QStringLiteral("cpu.fill"), QStringLiteral("cpu"), QStringLiteral("speedometer")},
         QORColors::orange500(),
         QStringLiteral("—")},
        {QStringLiteral("Network"),
         {QStringLiteral("wifi"), QStringLiteral("antenna.radiowaves.left.and.right")},
         QORColors::fuchsia500(),
         QStringLiteral("↓ — ↑ —")},
    };
}

// Same text as the Network entry's placeholder above. applySnapshot writes it back over the card's
// value, so the two have to stay equal for the card to look the same before and after a snapshot.
const QString kNetworkValuePlaceholder = QStringLiteral("↓ — ↑ —");

// A fraction as the screen shows it: within 0...1, and 0 for a value that is not a number.
double clampedFraction(double value) {
    // This test has to come before the clamp: comparisons with NaN are false, so std::clamp would
    // hand NaN back unchanged and it would reach the labels, the bars and the stored history.
    if (std::isnan(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

// Takes a raw fraction and clamps it itself, so callers need not: 0.42 gives "42% used", 1.3 gives
// "100% used", and NaN gives "0% used".
QString percentUsed(double fraction) {
    return qor::format::fixed(clampedFraction(fraction) * 100, 0) + QStringLiteral("% used");
}

QString usedOfTotal(quint64 used, quint64 total) {
    return QORSystemInfo::formatBytesShort(used) + QStringLiteral(" / ") +
           QORSystemInfo::formatBytesShort(total);
}

// The colour is taken by value, so the caller's colour keeps its own alpha. Callers can pass
// Qt::white directly because it converts to a QColor.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The view is created without a parent. Each caller places it in a layout, and the widget that
// carries that layout becomes its parent and so its owner.
qor::LayerView* layerView(const QColor& background, double cornerRadius) {
    auto* view = new qor::LayerView;
    view->setBackgroundColor(QORColors::concreteColor(background));
    view->setCornerRadius(cornerRadius);
    return view;
}

qor::Label* cardTitle(const QString& text) {
    return QORMakeLabel(text, QORColors::zinc800(), 13, FontWeight::Semibold);
}

// Lays its two cards side by side: the first 0.66 of the width less 8 points, the second the
// rest after a 12-point gap. Both take the full height. Where the rest is narrower than the second
// card needs for its donut and a legend of 140 points (at the window's smaller sizes), the first
// card gives way, so the legend's values are never cut.
class ChartStorageRow : public QWidget {
public:
    // The row owns both cards from here on, through setParent. They are in no QLayout, so only
    // layoutCards gives them a place and size.
    ChartStorageRow(QWidget* performance, QWidget* storage) : performance_(performance), storage_(storage) {
        performance_->setParent(this);
        storage_->setParent(this);
        setFixedHeight(240);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return QSize(600, 240); }
    // A minimum width of 0 keeps the cards' own needs from holding the page wide. The row accepts
    // whatever width it is given, and layoutCards settles which card gives way.
    QSize minimumSizeHint() const override { return QSize(0, 240); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        layoutCards();
    }

    // New legend rows may need a wider storage card.
    bool event(QEvent* event) override {
        // With no QLayout on the row, Qt reports a child's changed size needs to it as a
        // LayoutRequest event. Without this branch the split would be worked out again only when
        // the row itself is resized.
        if (event->type() == QEvent::LayoutRequest) {
            layoutCards();
        }
        return QWidget::event(event);
    }

private:
    void layoutCards() {
        const int width = this->width();
        // At a width of 920 this is 0.66 * 920 - 8 = 599.2, rounded to 599. A width under about 12
        // points would give a negative result, which becomes 0.
        const int proportional = std::max(0, static_cast<int>(std::lround(0.66 * width - 8)));
        // Read afresh on each pass, because the storage card's minimum comes from its current
        // contents. Capping it at the row's width keeps the need from exceeding what there is to
        // share.
        const int storageNeeds = std::min(width, storage_->minimumSizeHint().width());
        // Take a storage card that needs 284 points. A width of 920 gives min(599, 624) = 599, so
        // the proportion holds; a width of 700 gives min(454, 404) = 404, which leaves the storage
        // card exactly 284. When the row cannot hold the need and the gap, the first card shrinks
        // to 0 and the storage card gets the width less 12.
        const int first = std::max(0, std::min(proportional, width - 12 - storageNeeds));
        const int secondLeft = first + 12;
        performance_->setGeometry(0, 0, first, height());
        storage_->setGeometry(secondLeft, 0, std::max(0, width - secondLeft), height());
    }

    QWidget* performance_;
    QWidget* storage_;
};

} // namespace

QOROverviewViewController::QOROverviewViewController(QObject* parent) : QORViewController(parent) {}

// Cancels the timer even if the view never got a viewWillDisappear. Snapshot and sample requests
// still under way need no handling here, as their callbacks test a QPointer first.
QOROverviewViewController::~QOROverviewViewController() {
    invalidateLiveTimer();
}

// ----- Appearance and disappearance -----

void QOROverviewViewController::viewDidAppear() {
    QORViewController::viewDidAppear();
    // A cached snapshot is shown at once and no fetch is started; only without one does the page
    // keep its placeholders until the asynchronous fetch answers.
    if (auto cached = QORSystemInfo::shared().cachedOverviewSnapshotIfAvailable()) {
        applySnapshot(*cached);
    } else {
        refreshSnapshot();
    }
    // Dropping the earlier timer first means that a second appearance without a disappearance in
    // between replaces the timer instead of leaving two of them sampling.
    invalidateLiveTimer();
    liveTimer_ = qor::TimerSource::create(qor::mainQueue());
    liveTimer_->setTimer(kLiveSampleInterval, kLiveSampleInterval, 0.1);
    // The handler captures a weak pointer, not this, so a tick that is delivered after the
    // controller's destruction finds null and returns.
    liveTimer_->setEventHandler([weak = QPointer<QOROverviewViewController>(this)] {
        if (weak) {
            weak->refreshLiveMetrics();
        }
    });
    liveTimer_->resume();
    // Asks for the first sample now, so the live figures and the chart do not have to wait for the
    // timer. It follows the cached snapshot, whose values for the memory, CPU and network cards
    // the sample then overwrites.
    refreshLiveMetrics();
}

void QOROverviewViewController::viewWillDisappear() {
    QORViewController::viewWillDisappear();
    invalidateLiveTimer();
    // After a cancelled fetch nothing is lost for good: the next viewDidAppear finds no cached
    // snapshot and starts another fetch.
    QORSystemInfo::shared().cancelOverviewSnapshotFetch();
}

// May be called at any time and repeatedly, since it does nothing without a timer. Resetting the
// pointer after the cancel is what makes the second call harmless.
void QOROverviewViewController::invalidateLiveTimer() {
    if (liveTimer_) {
        liveTimer_->cancel();
        liveTimer_.reset();
    }
}

void QOROverviewViewController::seeAllAppsClicked() {
    // The delegate is optional; without one a click on the button has no effect.
    if (navigationDelegate_ != nullptr) {
        navigationDelegate_->overviewDidRequestSection(QORSectionAppManage);
    }
}

// ----- Snapshot -----

void QOROverviewViewController::refreshSnapshot() {
    QORSystemInfo::shared().fetchSnapshotAsync(
        [weak = QPointer<QOROverviewViewController>(this)](const QORSystemSnapshot& snapshot) {
            if (weak) {
                weak->applySnapshot(snapshot);
            }
        });
}

// Replaces the placeholder texts, and may run again later with newer data. Empty machine, version
// and uptime strings fall back to fixed wording, so those labels are not left blank; the specs
// line is shown as it comes, even when empty.
void QOROverviewViewController::applySnapshot(const QORSystemSnapshot& snapshot) {
    view(); // the views exist from here on
    machineLabel_->setText(snapshot.machineTitle.isEmpty() ? QStringLiteral("This Mac")
                                                           : snapshot.machineTitle);
    specsLabel_->setText(snapshot.specsLine);
    updatePillLabel_->setText(snapshot.macOSVersionLine.isEmpty() ? QStringLiteral("macOS")
                                                                  : snapshot.macOSVersionLine);
    uptimePillLabel_->setText(snapshot.uptimeText.isEmpty() ? QStringLiteral("Uptime —")
                                                            : snapshot.uptimeText);
    // The text is optional, so its presence has to be tested before it is dereferenced. A battery
    // with no text, or with an empty one, counts as nothing to show.
    const bool showsBattery = snapshot.hasBattery && snapshot.batteryText && !snapshot.batteryText->isEmpty();
    if (showsBattery) {
        batteryPillLabel_->setText(*snapshot.batteryText);
    }
    // Runs in both cases, so a pill hidden by one snapshot comes back when a later one has battery
    // text.
    batteryPill_->setVisible(showsBattery);

    setStatCard(StorageCard, percentUsed(snapshot.storageUsedFraction),
                usedOfTotal(snapshot.storageUsedBytes, snapshot.storageTotalBytes),
                snapshot.storageUsedFraction);
    setStatCard(MemoryCard, percentUsed(snapshot.memoryUsedFraction),
                usedOfTotal(snapshot.memoryUsedBytes, snapshot.memoryTotalBytes),
                snapshot.memoryUsedFraction);
    // The core count goes in the badge because live samples do not carry it. applyLiveSample later
    // renews only the percentage and the bar, leaving this badge in place.
    setStatCard(CpuCard, QString::number(snapshot.cpuCoreCount) + QStringLiteral(" cores"),
                qor::format::fixed(clampedFraction(snapshot.cpuUsageFraction) * 100, 0) + QStringLiteral("%"),
                snapshot.cpuUsageFraction);
    // The Network card shows rates from live samples only.
    setStatCard(NetworkCard,
                snapshot.networkInterfaceName.isEmpty() ? QStringLiteral("Network")
                                                        : snapshot.networkInterfaceName,
                kNetworkValuePlaceholder, 0);

    updateStorageBreakdown(snapshot.storageCategories, snapshot.storageTotalBytes);
    populateAppsGridWithApps(snapshot.topApps);
    seeAllAppsButton_->setText(QStringLiteral("See all ") + QString::number(snapshot.installedAppCount) +
                               QStringLiteral(" apps →"));
}

// A null badge leaves the badge as it is.
void QOROverviewViewController::setStatCard(int index, const QString& badge, const QString& value,
                                            double progress) {
    // Null and empty differ here: QString() keeps the current badge, while an empty but non-null
    // string would clear it. Live samples use the null form to keep the core count and the network
    // interface name set by the last snapshot.
    if (!badge.isNull()) {
        statBadgeLabels_[index]->setText(badge);
    }
    statValueLabels_[index]->setText(value);
    // Clamped here for every card, so callers can pass raw fractions, including NaN, which draws
    // an empty bar.
    statBars_[index]->setProgress(clampedFraction(progress));
    statBars_[index]->update();
}

// ----- Live samples -----

void QOROverviewViewController::refreshLiveMetrics() {
    QORSystemInfo::shared().sampleLiveMetricsWithCompletion(
        [weak = QPointer<QOROverviewViewController>(this)](double cpu, double memory, double download,
                                                           double upload, double activity) {
            if (weak) {
                weak->applyLiveSample(cpu, memory, download, upload, activity);
            }
        });
}

// Handles one sample in two steps: the three fractions join their histories and the chart is
// redrawn from them, then the memory, CPU and network cards get the same figures as text. Storage
// is not sampled, so its card changes only with a snapshot.
void QOROverviewViewController::applyLiveSample(double cpu, double memory, double download, double upload,
                                                double activity) {
    view();
    appendHistoryValue(cpu, cpuHistory_);
    appendHistoryValue(memory, memoryHistory_);
    appendHistoryValue(activity, networkHistory_);
    QList<QList<float>> series;
    // Iterating over pointers avoids copying the histories. The order CPU, memory, network is the
    // series order the chart receives, and chartLegend lists its names in that order too.
    for (const QList<double>* history : {&cpuHistory_, &memoryHistory_, &networkHistory_}) {
        const QList<double> points = normalizedHistory(*history);
        // The histories are kept as double, but the chart takes float, so the values are converted
        // while the range is copied.
        series.append(QList<float>(points.begin(), points.end()));
    }
    performanceChart_->setLineSeries(series);
    performanceChart_->update();

    const double memoryFraction = clampedFraction(memory);
    const quint64 physical = qor::host::physicalMemoryBytes();
    // The used bytes are derived from the fraction: 0.5 of 17179869184 bytes gives 8589934592.
    // Using the clamped fraction matters, because converting NaN or a negative double to an
    // unsigned integer is undefined behaviour, and it also keeps used from exceeding physical.
    const auto used = static_cast<quint64>(memoryFraction * static_cast<double>(physical));
    setStatCard(MemoryCard, percentUsed(memoryFraction), usedOfTotal(used, physical), memoryFraction);
    setStatCard(CpuCard, QString(), qor::format::fixed(clampedFraction(cpu) * 100, 0) + QStringLiteral("%"),
                cpu);
    // A rate below 0 or not a number is shown as none.
    const auto rate = [](double value) { return std::isnan(value) ? 0.0 : std::max(0.0, value); };
    setStatCard(NetworkCard, QString(),
                QStringLiteral("↓ ") + QORSystemInfo::formatThroughput(rate(download)) +
                    QStringLiteral(" ↑ ") + QORSystemInfo::formatThroughput(rate(upload)),
                activity);
}

void QOROverviewViewController::appendHistoryValue(double value, QList<double>& series) {
    // Stored values are already within 0...1, with NaN turned into 0, so the chart needs no checks
    // of its own. Once the capacity is exceeded the oldest values leave from the front, which
    // keeps the list in time order.
    series.append(clampedFraction(value));
    while (series.size() > kHistoryCapacity) {
        series.removeFirst();
    }
}

// Returns at least two points, as a line needs two ends: no history gives a flat line at 0.1, and
// a single value of 0.4 gives {0.4, 0.4}. The stored history itself is not changed.
QList<double> QOROverviewViewController::normalizedHistory(const QList<double>& history) {
    if (history.isEmpty()) {
        return {0.1, 0.1};
    }
    if (history.size() == 1) {
        return {history.first(), history.first()};
    }
    return history;
}

// ----- Storage breakdown -----

QColor QOROverviewViewController::colorForStorageKey(const QString& key) {
    if (key == QLatin1String("blue")) {
        return QORColors::blue500();
    }
    if (key == QLatin1String("purple")) {
        return QORColors::purple500();
    }
    if (key == QLatin1String("emerald")) {
        return QORColors::emerald500();
    }
    // Also the result for an empty or unknown key, so a category with a new key still gets a
    // visible segment and swatch.
    return QORColors::zinc400();
}

void QOROverviewViewController::updateStorageBreakdown(const QList<QORStorageCategory>& categories,
                                                       quint64 totalBytes) {
    view();
    double sum = 0;
    for (const QORStorageCategory& category : categories) {
        sum += static_cast<double>(category.bytes);
    }
    // Fractions are shares of the categories' own sum, so they add up to 1 whatever the disk's
    // size: 100, 60 and 40 GB give 0.5, 0.3 and 0.2 even on a 500 GB disk. The total, or 1, stands
    // in only when the sum is 0; the fractions are then 0 and there is no division by zero.
    const double divisor = sum > 0 ? sum : (totalBytes > 0 ? static_cast<double>(totalBytes) : 1.0);
    QList<QColor> colors;
    QList<double> fractions;
    for (const QORStorageCategory& category : categories) {
        colors.append(colorForStorageKey(category.colorKey));
        fractions.append(static_cast<double>(category.bytes) / divisor);
    }
    storageDonut_->setSegments(colors, fractions);

    // takeAt(0) moves the remaining items forward, so the loop ends when the layout is empty. A
    // layout item does not own its widget, so both have to be deleted. The first run removes the
    // "Loading…" rows this way.
    while (QLayoutItem* item = storageLegendLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Row i reuses colors[i], so a swatch matches the donut segment of the same category.
    for (qsizetype i = 0; i < categories.size(); ++i) {
        addStorageLegendRow(storageLegendRowWithColor(colors[i], categories[i].name,
                                                      QORSystemInfo::formatBytesShort(categories[i].bytes)));
    }
}

// ----- Applications -----

QList<QOROverviewViewController::AppCardStyle> QOROverviewViewController::appCardStyles() {
    const auto tile = [](quint32 light, quint32 dark) {
        return QORColors::dynamicColorWithLightHex(light, dark, 0.45);
    };
    return {
        {QStringLiteral("hammer.fill"), QORColors::blue500(), tile(0xDBEAFE, 0x1E3A8A)},
        {QStringLiteral("app.fill"), QORColors::purple500(), tile(0xF3E8FF, 0x581C87)},
        {QStringLiteral("photo.fill"), QORColors::sky500(), tile(0xE0F2FE, 0x0C4A6E)},
        {QStringLiteral("globe"), QORColors::amber500(), tile(0xFEF3C7, 0x78350F)},
        {QStringLiteral("message.fill"), QORColors::fuchsia500(), tile(0xFAE8FF, 0x701A75)},
    };
}

void QOROverviewViewController::populateAppsGridWithApps(const QList<QORAppUsageInfo>& apps) {
    view();
    // The old cards go first, widgets and layout items both, so neither placeholders nor an
    // earlier list remain beside the new cards.
    while (QLayoutItem* item = appsGridLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<AppCardStyle> styles = appCardStyles();
    // An empty list means the scan has nothing to show yet: there is one placeholder for each
    // style, with a bar at 0.05 so that a trace of it is visible. The null image makes appMiniCard
    // draw the symbol.
    if (apps.isEmpty()) {
        for (const AppCardStyle& style : styles) {
            appsGridLayout_->addWidget(appMiniCard(style.symbol, QStringLiteral("Scanning…"),
                                                   QStringLiteral("Reading /Applications"), 0.05,
                                                   style.iconColor, style.tileColor, QImage()),
                                       1);
        }
        return;
    }
    // The first app sets the scale for the bars, so the list is expected to start with the
    // largest. A size of 0 there is replaced by 1 to avoid dividing by zero.
    const quint64 largest = apps.first().sizeBytes;
    const double divisor = largest > 0 ? static_cast<double>(largest) : 1.0;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const QORAppUsageInfo& app = apps[i];
        // Apps past the last style share it: with five styles, the apps at index 5 and 6 both use
        // index 4. Without the limit the lookup would run past the end of the list.
        const AppCardStyle& style = styles[std::min<qsizetype>(i, styles.size() - 1)];
        QImage icon = QORPermissionChecker::workspaceIconForAccessiblePath(app.bundlePath);
        // If the app's own icon cannot be had, the one for the Applications folder is tried.
        // Should that be null as well, appMiniCard falls back to the style's symbol.
        if (icon.isNull()) {
            icon = QORPermissionChecker::workspaceIconForAccessiblePath(
                qor::Environment::systemPath(QStringLiteral("/Applications")));
        }
        // With a first app of 4 GB, one of 1 GB gets 0.25. The cap matters if a later app is
        // larger than the first: 5 GB would give 1.25 and is held at 1.
        const double progress = std::min(1.0, static_cast<double>(app.sizeBytes) / divisor);
        appsGridLayout_->addWidget(
            appMiniCard(style.symbol, app.name,
                        QORSystemInfo::formatBytesShort(app.sizeBytes) + QStringLiteral(" on disk"), progress,
                        style.iconColor, style.tileColor, icon),
            1);
    }
}

// ----- View tree -----

void QOROverviewViewController::loadView() {
    auto* scrollView = new QScrollArea;
    scrollView->resize(956, 696);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setAttribute(Qt::WA_TranslucentBackground);
    scrollView->setStyleSheet(QString());
    scrollView->setAutoFillBackground(false);
    scrollView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* content = new QWidget;
    content->resize(920, 780);
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    page->addWidget(heroBanner());
    page->addWidget(statCardsRow());
    page->addWidget(chartAndStorageRow());
    page->addWidget(appsCard());
    QORInstallScrollContent(scrollView, content, QMargins(24, 32, 20, 20));
    // QScrollArea::setWidget switches autoFillBackground on for its widget, so it has to be
    // switched off after the content is installed, or the widget would paint over the translucent
    // background.
    scrollView->widget()->setAutoFillBackground(false);

    populateAppsGridWithApps({});
    setView(scrollView);
}

QWidget* QOROverviewViewController::heroBanner() {
    QORGradientView* banner = QORMakeGradientView(QORColors::indigoVioletFuchsiaGradient(), 16);
    banner->setObjectName(QStringLiteral("heroBanner"));
    banner->setFixedHeight(118);
    banner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    // The well's centre sits 4 points above the banner's: its top is (118 - 64) / 2 - 4.
    qor::LayerView* well = layerView(withAlpha(Qt::white, 0.15), 16);
    well->setFixedSize(64, 64);
    auto* wellLayout = new QVBoxLayout(well);
    wellLayout->setContentsMargins(0, 0, 0, 0);
    wellLayout->addWidget(QORMakeSymbolImageView(QStringLiteral("apple.logo"), Qt::white, 28), 0,
                          Qt::AlignCenter);
    auto* wellColumn = new QVBoxLayout;
    wellColumn->setContentsMargins(0, 23, 0, 0);
    wellColumn->addWidget(well);
    wellColumn->addStretch(1);

    machineLabel_ = QORMakeLabel(QStringLiteral("Loading…"), Qt::white, 18, FontWeight::Bold);
    machineLabel_->setObjectName(QStringLiteral("machineLabel"));
    specsLabel_ = QORMakeLabel(QStringLiteral("Reading system information…"), withAlpha(Qt::white, 0.8), 12,
                               FontWeight::Regular);
    specsLabel_->setObjectName(QStringLiteral("specsLabel"));

    // The pills keep their labels in members because applySnapshot rewrites the texts. The battery
    // pill's own pointer is needed as well, since it is hidden as a whole.
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    updatePill_ = heroPill(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Checking system…"),
                           &updatePillLabel_);
    uptimePill_ =
        heroPill(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Uptime —"), &uptimePillLabel_);
    batteryPill_ =
        heroPill(QStringLiteral("battery.100percent"), QStringLiteral("Battery —"), &batteryPillLabel_);
    pills->addWidget(updatePill_);
    pills->addWidget(uptimePill_);
    pills->addWidget(batteryPill_);
    // Takes up the leftover width, including that of a hidden battery pill, so the remaining pills
    // stay together at the left.
    pills->addStretch(1);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 18, 0, 0);
    texts->setSpacing(0);
    texts->addWidget(machineLabel_);
    texts->addSpacing(4);
    texts->addWidget(specsLabel_);
    texts->addSpacing(10);
    texts->addLayout(pills);
    texts->addStretch(1);

    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(16);
    row->addLayout(wellColumn);
    row->addLayout(texts, 1);
    return banner;
}

// Returns the pill and passes its label back through the last argument, which may be null when the
// text is not going to change. The Maximum width policy keeps the pill from growing beyond its
// text.
QWidget* QOROverviewViewController::heroPill(const QString& symbolName, const QString& text,
                                             qor::Label** label) {
    qor::LayerView* pill = layerView(withAlpha(Qt::white, 0.15), 6);
    pill->setFixedHeight(24);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    qor::Label* pillLabel = QORMakeLabel(text, withAlpha(Qt::white, 0.95), 10.5, FontWeight::Regular);
    auto* layout = new QHBoxLayout(pill);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);
    layout->addWidget(QORMakeSymbolImageView(symbolName, withAlpha(Qt::white, 0.9), 9), 0, Qt::AlignVCenter);
    layout->addWidget(pillLabel, 1, Qt::AlignVCenter);
    if (label != nullptr) {
        *label = pillLabel;
    }
    return pill;
}

QWidget* QOROverviewViewController::statCardsRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("statCardsRow"));
    row->setFixedHeight(120);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The lists are cleared before refilling because setStatCard relies on index 0 being the first
    // card of the current row; leftovers from an earlier build would shift the indexes.
    statBadgeLabels_.clear();
    statValueLabels_.clear();
    statBars_.clear();
    for (const StatCardDefinition& definition : statCardDefinitions()) {
        QORCardContainerView* card = QORMakeCard();
        card->setFixedHeight(120);
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

        qor::Label* badge = QORMakeLabel(QStringLiteral("—"), QORColors::zinc400(), 11, FontWeight::Medium);
        badge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(statIconWell(definition.symbols, definition.color));
        top->addWidget(badge, 1, Qt::AlignVCenter);

        qor::Label* title = QORMakeLabel(definition.name, QORColors::zinc500(), 11, FontWeight::Regular);
        qor::Label* value =
            QORMakeLabel(definition.valuePlaceholder, QORColors::zinc800(), 20, FontWeight::Bold);
        // "200 GB / 252 GB" and the two rates are wider than a quarter of the row in the wider
        // fonts of some desktops: they shrink a little before they are cut.
        value->setMinimumScaleFactor(0.6);
        QORProgressBarView* bar = QORMakeProgressBar(definition.color, 0);
        bar->setFixedHeight(6);
        bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

        // The fixed card height leaves the bar a little less than its 12 points below the value
        // at the larger system fonts; it keeps its place above the bottom edge instead.
        auto* column = new QVBoxLayout(card);
        // Of the 120 points, the margins, the 32-point icon well, the two gaps and the bar use 16
        // + 32 + 10 + 4 + 6 + 12 = 80. That leaves 40 for the title and the value together, so a
        // larger font here has to fit in that.
        column->setContentsMargins(16, 16, 16, 12);
        column->setSpacing(0);
        column->addLayout(top);
        column->addSpacing(10);
        column->addWidget(title);
        column->addSpacing(4);
        column->addWidget(value);
        column->addStretch(1);
        column->addWidget(bar);

        statBadgeLabels_.append(badge);
        statValueLabels_.append(value);
        statBars_.append(bar);
        // Equal stretch with Ignored widths makes the cards equally wide whatever their text: a
        // row of 920 gives (920 - 3 * 12) / 4 = 221 points each.
        layout->addWidget(card, 1);
    }
    return row;
}

QWidget* QOROverviewViewController::statIconWell(const QStringList& symbolNames, const QColor& color) {
    qor::LayerView* well = layerView(color, 8);
    well->setFixedSize(32, 32);
    qor::SymbolImageView* symbol = QORMakeFirstAvailableSymbolImageView(symbolNames, Qt::white, 13);
    symbol->setFixedSize(16, 16);
    auto* layout = new QVBoxLayout(well);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
    return well;
}

QWidget* QOROverviewViewController::chartAndStorageRow() {
    auto* row = new ChartStorageRow(performanceCard(), storageCard());
    row->setObjectName(QStringLiteral("chartAndStorageRow"));
    return row;
}

QWidget* QOROverviewViewController::performanceCard() {
    QORCardContainerView* card = QORMakeCard();
    card->setObjectName(QStringLiteral("performanceCard"));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 0, 4, 0);
    // The card gives way to the storage card at the window's smaller sizes: its title shrinks a
    // little there before it is cut.
    qor::Label* title = cardTitle(QStringLiteral("Performance · last 60 min"));
    title->setObjectName(QStringLiteral("performanceTitle"));
    title->setMinimumScaleFactor(0.8);
    header->addWidget(title, 1);
    header->addWidget(chartLegend());

    performanceChart_ = new QORLineChartView(QRect(0, 0, 400, 160));
    // The chart's own size is ignored both ways. It fills what the header leaves and cannot stop
    // the card from becoming narrower when layoutCards takes width from it.
    performanceChart_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(8);
    column->addLayout(header);
    column->addWidget(performanceChart_, 1);
    return card;
}

// The entries follow the order of the series in applyLiveSample, and their colours are those of
// the matching stat cards. A change to either has to be repeated here.
QWidget* QOROverviewViewController::chartLegend() {
    auto* legend = new QWidget;
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(legendItem(QORColors::orange500(), QStringLiteral("CPU")));
    layout->addWidget(legendItem(QORColors::emerald500(), QStringLiteral("Memory")));
    layout->addWidget(legendItem(QORColors::fuchsia500(), QStringLiteral("Network")));
    return legend;
}

QWidget* QOROverviewViewController::legendItem(const QColor& color, const QString& label) {
    auto* item = new QWidget;
    item->setFixedHeight(14);
    qor::LayerView* dot = layerView(color, 4);
    dot->setFixedSize(8, 8);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(dot, 0, Qt::AlignVCenter);
    layout->addWidget(QORMakeLabel(label, QORColors::zinc500(), 10.5, FontWeight::Regular), 0,
                      Qt::AlignVCenter);
    return item;
}

// The card's smallest width, which layoutCards reads, follows from its parts: margins of 16 and
// 12, the donut's 100, a gap of 16 and the legend's 140 add up to 284 points, unless the title
// needs more.
QWidget* QOROverviewViewController::storageCard() {
    QORCardContainerView* card = QORMakeCard();
    card->setObjectName(QStringLiteral("storageCard"));
    storageDonut_ = new QORDonutChartView(QRect(0, 0, 110, 110));
    storageDonut_->setFixedSize(100, 100);
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(storageDonut_, 0, Qt::AlignTop);
    body->addWidget(emptyStorageLegend(), 1, Qt::AlignVCenter);

    // The legend is centred on the donut: the body is exactly as high as the donut.
    auto* bodyHolder = new QWidget;
    bodyHolder->setFixedHeight(100);
    bodyHolder->setLayout(body);
    // A layout set on a widget otherwise gets the style's default margins, which would leave less
    // than the donut's 100 points inside a holder that is exactly 100 high.
    body->setContentsMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 12, 0);
    column->setSpacing(16);
    column->addWidget(cardTitle(QStringLiteral("Storage breakdown")));
    column->addWidget(bodyHolder);
    column->addStretch(1);
    return card;
}

QWidget* QOROverviewViewController::emptyStorageLegend() {
    storageLegendStack_ = new QWidget;
    storageLegendStack_->setObjectName(QStringLiteral("storageLegendStack"));
    storageLegendStack_->setMinimumWidth(140);
    storageLegendLayout_ = new QVBoxLayout(storageLegendStack_);
    storageLegendLayout_->setContentsMargins(0, 0, 0, 0);
    storageLegendLayout_->setSpacing(6);
    // Four placeholder rows take 4 * 18 + 3 * 6 = 90 points and fit the body's 100; five rows of
    // this height would need 114. updateStorageBreakdown replaces them all with one row for each
    // category.
    for (int i = 0; i < 4; ++i) {
        addStorageLegendRow(
            storageLegendRowWithColor(QORColors::zinc400(), QStringLiteral("Loading…"), QStringLiteral("—")));
    }
    return storageLegendStack_;
}

QWidget* QOROverviewViewController::storageLegendRowWithColor(const QColor& color, const QString& name,
                                                              const QString& value) {
    auto* row = new QWidget;
    row->setFixedHeight(18);
    qor::LayerView* swatch = layerView(color, 2);
    swatch->setFixedSize(10, 10);
    qor::Label* nameLabel = QORMakeLabel(name.isNull() ? QStringLiteral("") : name, QORColors::zinc600(),
                                         11.5, FontWeight::Regular);
    nameLabel->setObjectName(QStringLiteral("legendName"));
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    qor::Label* valueLabel = QORMakeLabel(value, QORColors::zinc700(), 11.5, FontWeight::Semibold);
    valueLabel->setObjectName(QStringLiteral("legendValue"));
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    valueLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Keeps the value whole when space is short: its width has a floor while the name's is
    // Ignored, so the name gives way. In a row of 140 points, the swatch and the gaps take 10 + 8
    // + 10 = 28, leaving 112 for name and value.
    valueLabel->setMinimumWidth(valueLabel->sizeHint().width());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(swatch, 0, Qt::AlignVCenter);
    layout->addSpacing(8);
    layout->addWidget(nameLabel, 1, Qt::AlignVCenter);
    layout->addSpacing(10);
    layout->addWidget(valueLabel, 0, Qt::AlignVCenter);
    return row;
}

void QOROverviewViewController::addStorageLegendRow(QWidget* row) {
    storageLegendLayout_->addWidget(row);
}

QWidget* QOROverviewViewController::appsCard() {
    QORCardContainerView* card = QORMakeCard();
    card->setObjectName(QStringLiteral("appsCard"));
    card->setFixedHeight(130);
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    seeAllAppsButton_ =
        QORMakeFilledButton(QStringLiteral("See all apps →"), Qt::transparent, QORColors::blue600(), 11);
    seeAllAppsButton_->setObjectName(QStringLiteral("seeAllAppsButton"));
    seeAllAppsButton_->setFont(QORSystemFont(11, FontWeight::Medium));
    seeAllAppsButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Passing this as the context object ends the connection when the controller is destroyed, so
    // the captured pointer is not used after that.
    QObject::connect(seeAllAppsButton_, &QPushButton::clicked, this, [this] { seeAllAppsClicked(); });

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(cardTitle(QStringLiteral("Installed App Usage · Top 5")), 1);
    header->addWidget(seeAllAppsButton_, 0, Qt::AlignVCenter);

    appsGrid_ = new QWidget;
    appsGrid_->setObjectName(QStringLiteral("appsGrid"));
    // The grid takes the height left under the header. Its layout is kept in a member because
    // populateAppsGridWithApps empties and refills it whenever the apps change.
    appsGrid_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    appsGridLayout_ = new QHBoxLayout(appsGrid_);
    appsGridLayout_->setContentsMargins(0, 0, 0, 0);
    appsGridLayout_->setSpacing(12);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addLayout(header);
    column->addWidget(appsGrid_, 1);
    return card;
}

// Makes one card for either an app or a placeholder. The progress goes to the bar unchanged, so
// callers have to keep it within 0...1, as populateAppsGridWithApps does.
QWidget* QOROverviewViewController::appMiniCard(const QString& symbolName, const QString& name,
                                                const QString& meta, double progress, const QColor& iconColor,
                                                const QColor& bgColor, const QImage& appIcon) {
    qor::LayerView* card = layerView(Qt::transparent, 8);
    card->setBorder(QORColors::borderColor(), 1);
    // The Ignored width, with the equal stretch given by the caller, keeps the cards the same
    // size. On a page of 920 points, five cards get (920 - 32 - 4 * 12) / 5 = 168 each; fewer apps
    // make wider cards.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    qor::LayerView* tile = layerView(bgColor, 6);
    tile->setFixedSize(28, 28);
    QWidget* image = nullptr;
    if (!appIcon.isNull()) {
        image = new qor::AppIconView(appIcon, 20);
    } else {
        image = QORMakeSymbolImageView(symbolName, iconColor, 12);
    }
    image->setObjectName(QStringLiteral("appImage"));
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(image, 0, Qt::AlignCenter);

    qor::Label* nameLabel = QORMakeLabel(name, QORColors::zinc800(), 12, FontWeight::Semibold);
    nameLabel->setObjectName(QStringLiteral("appName"));
    // Long names must not widen the card, so the text's own width is left out of the layout. In a
    // card of 168 points the name has 168 - 12 - 28 - 8 - 8 = 112.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    qor::Label* metaLabel = QORMakeLabel(meta, QORColors::zinc500(), 10.5, FontWeight::Regular);
    metaLabel->setObjectName(QStringLiteral("appMeta"));
    metaLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(nameLabel);
    texts->addWidget(metaLabel);
    texts->addStretch(1);

    // The name's top is 1 point above the tile's.
    auto* tileColumn = new QVBoxLayout;
    tileColumn->setContentsMargins(0, 1, 0, 0);
    tileColumn->addWidget(tile);
    tileColumn->addStretch(1);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    top->addLayout(tileColumn);
    top->addLayout(texts, 1);

    auto* bar = new QORProgressBarView(QRect(0, 0, 100, 4));
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setProgress(progress);
    bar->setGradientColors(QORColors::indigoFuchsiaGradient());
    bar->setFixedHeight(4);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(card);
    // The right margin is only 8 to give the texts more room; the bar's row adds its own 4. The
    // top margin of 11 is where the name starts, and the tile column's extra point puts the tile
    // at 12, level with the left margin.
    column->setContentsMargins(12, 11, 8, 12);
    column->setSpacing(0);
    column->addLayout(top);
    column->addStretch(1);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 4, 0); // 12 from the trailing edge like the leading one
    barRow->addWidget(bar);
    column->addLayout(barRow);
    return card;
}
