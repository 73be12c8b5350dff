#pragma once

#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/QORAppUsageInfo.h"
#include "engine/sysinfo/QORStorageCategory.h"
#include "kit/QORSection.h"
#include "kit/QORViewController.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QStringList>

#include <memory>

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;
class QORDonutChartView;
class QORLineChartView;
class QORProgressBarView;

namespace qor {
class FilledButton;
class Label;
class TimerSource;
} // namespace qor

// Told when the Overview asks for another section (its link to all applications asks for App
// Manage). The main window marks the section's sidebar row and shows the section.
class QOROverviewNavigationDelegate {
public:
    virtual ~QOROverviewNavigationDelegate() = default;
    virtual void overviewDidRequestSection(QORSection section) = 0;
};

// The Mac Overview screen (section 0): a picture of the machine from the engine's overview
// snapshot (hero banner, stat cards, storage breakdown, largest applications) and three live
// figures (CPU, memory, network) sampled every 2 seconds while the screen is shown and plotted in
// the performance chart. Made with plain creation; besides its navigation delegate the window
// sends it nothing but the appear and disappear hooks of every switch. Every member runs on the
// main thread; the engine's callbacks hold the screen weakly.
class QOROverviewViewController : public QORViewController {
    Q_OBJECT
public:
    // The number of values each history keeps.
    static constexpr int kHistoryCapacity = 30;
    // Seconds between two live samples while the screen is shown.
    static constexpr double kLiveSampleInterval = 2.0;

    explicit QOROverviewViewController(QObject* parent = nullptr);
    ~QOROverviewViewController() override;

    // Not owned; set once by the main window, which outlives the screen.
    QOROverviewNavigationDelegate* navigationDelegate() const { return navigationDelegate_; }
    void setNavigationDelegate(QOROverviewNavigationDelegate* delegate) { navigationDelegate_ = delegate; }

    // Applies the cached snapshot or fetches one, and starts the live timer with one sample at once.
    void viewDidAppear() override;
    // Stops the live timer and cancels a snapshot fetch still in flight.
    void viewWillDisappear() override;

    // The link to all applications: asks the delegate for App Manage; nothing without one.
    void seeAllAppsClicked();

    // Asks the engine for an overview snapshot and applies it when it arrives.
    void refreshSnapshot();
    // The timer's action: asks the engine for one live sample and applies it when it arrives.
    void refreshLiveMetrics();
    // Writes a snapshot into the views (hero, stat cards, storage breakdown, applications, link).
    void applySnapshot(const QORSystemSnapshot& snapshot);
    // Writes one live sample into the histories, the chart and the Memory, CPU and Network cards.
    void applyLiveSample(double cpu, double memory, double download, double upload, double activity);
    // Appends the value clamped to 0...1 (not a number: 0), keeping the last 30 values.
    static void appendHistoryValue(double value, QList<double>& series);
    // At least two values for the chart: 0.1 twice for none, v twice for one, else the history.
    static QList<double> normalizedHistory(const QList<double>& history);
    // Fills the donut and rebuilds the legend from the categories.
    void updateStorageBreakdown(const QList<QORStorageCategory>& categories, quint64 totalBytes);
    static QColor colorForStorageKey(const QString& key);
    // Rebuilds the applications row: a card per application, or five placeholder cards.
    void populateAppsGridWithApps(const QList<QORAppUsageInfo>& apps);

    // Builders of the rows that are rebuilt from data; each returns a new view without a parent.
    // Legend row: swatch, name (elided at its tail) and value (never cut).
    QWidget* storageLegendRowWithColor(const QColor& color, const QString& name, const QString& value);
    // Application card: the icon on the tile, or the symbol in the icon colour for a null icon.
    QWidget* appMiniCard(const QString& symbolName, const QString& name, const QString& meta, double progress,
                         const QColor& iconColor, const QColor& bgColor, const QImage& appIcon);

    // The views the screen updates (loaded on first use of view()).
    qor::Label* machineLabel() const { return machineLabel_; }
    qor::Label* specsLabel() const { return specsLabel_; }
    QWidget* updatePill() const { return updatePill_; }
    qor::Label* updatePillLabel() const { return updatePillLabel_; }
    QWidget* uptimePill() const { return uptimePill_; }
    qor::Label* uptimePillLabel() const { return uptimePillLabel_; }
    QWidget* batteryPill() const { return batteryPill_; }
    qor::Label* batteryPillLabel() const { return batteryPillLabel_; }
    // In card order: 0 Storage, 1 Memory, 2 CPU, 3 Network.
    QList<qor::Label*> statBadgeLabels() const { return statBadgeLabels_; }
    QList<qor::Label*> statValueLabels() const { return statValueLabels_; }
    QList<QORProgressBarView*> statBars() const { return statBars_; }
    QORLineChartView* performanceChart() const { return performanceChart_; }
    QORDonutChartView* storageDonut() const { return storageDonut_; }
    QWidget* storageLegendStack() const { return storageLegendStack_; }
    QWidget* appsGrid() const { return appsGrid_; }
    qor::FilledButton* seeAllAppsButton() const { return seeAllAppsButton_; }
    QList<double> cpuHistory() const { return cpuHistory_; }
    QList<double> memoryHistory() const { return memoryHistory_; }
    QList<double> networkHistory() const { return networkHistory_; }
    bool isLiveTimerRunning() const { return liveTimer_ != nullptr; }

protected:
    void loadView() override;

private:
    struct AppCardStyle {
        QString symbol;
        QColor iconColor;
        QColor tileColor;
    };
    static QList<AppCardStyle> appCardStyles();

    QWidget* heroBanner();
    QWidget* heroPill(const QString& symbolName, const QString& text, qor::Label** label);
    QWidget* statCardsRow();
    QWidget* statIconWell(const QStringList& symbolNames, const QColor& color);
    QWidget* chartAndStorageRow();
    QWidget* performanceCard();
    QWidget* chartLegend();
    QWidget* legendItem(const QColor& color, const QString& label);
    QWidget* storageCard();
    QWidget* emptyStorageLegend();
    void addStorageLegendRow(QWidget* row);
    QWidget* appsCard();

    void setStatCard(int index, const QString& badge, const QString& value, double progress);
    void invalidateLiveTimer();

    QOROverviewNavigationDelegate* navigationDelegate_ = nullptr;
    qor::Label* machineLabel_ = nullptr;
    qor::Label* specsLabel_ = nullptr;
    QWidget* updatePill_ = nullptr;
    qor::Label* updatePillLabel_ = nullptr;
    QWidget* uptimePill_ = nullptr;
    qor::Label* uptimePillLabel_ = nullptr;
    QWidget* batteryPill_ = nullptr;
    qor::Label* batteryPillLabel_ = nullptr;
    QList<qor::Label*> statBadgeLabels_;
    QList<qor::Label*> statValueLabels_;
    QList<QORProgressBarView*> statBars_;
    QORLineChartView* performanceChart_ = nullptr;
    QORDonutChartView* storageDonut_ = nullptr;
    QWidget* storageLegendStack_ = nullptr;
    QVBoxLayout* storageLegendLayout_ = nullptr;
    QWidget* appsGrid_ = nullptr;
    QHBoxLayout* appsGridLayout_ = nullptr;
    qor::FilledButton* seeAllAppsButton_ = nullptr;
    QList<double> cpuHistory_;
    QList<double> memoryHistory_;
    QList<double> networkHistory_;
    std::shared_ptr<qor::TimerSource> liveTimer_;
};
