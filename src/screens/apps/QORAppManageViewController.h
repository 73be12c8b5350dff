#pragma once

#include "engine/apps/QORAppInventoryRecords.h"
#include "kit/QORViewController.h"
#include "platform/foundation/QORError.h"

#include <QHash>
#include <QList>
#include <QString>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace qor {
class AppIconView;
class FilledButton;
class Label;
class LayerView;
} // namespace qor

// The list filters, equal to the chips' tags; any other value lists everything.
enum QORAppListFilter : qint64 {
    QORAppListFilterAll = 0,
    QORAppListFilterAppStore = 1,
    QORAppListFilterDirect = 2,
    QORAppListFilterSystem = 3,
    QORAppListFilterUnused = 4,
};

// The App Manage screen (section 5): on the left the installed applications with their summary
// line and filter chips, on the right the detail panel of the selected application with Open,
// Update and Uninstall. The inventory comes from the engine's cache or a scan of the screen's own;
// the engine's metadata and size passes fill the shared records in place and announce it, and the
// screen refreshes 1.5 s after the last announcement (on the environment's clock). Every
// callback of the engine holds the screen weakly and carries a generation of the screen's, and
// is dropped once that is no longer current. Starts with no detail values and the filter All;
// its view is loaded once, and the appear and disappear hooks run on every switch to and from
// the section. Main thread.
class QORAppManageViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORAppManageViewController(QObject* parent = nullptr);
    ~QORAppManageViewController() override;

    void viewWillAppear() override;
    void viewWillDisappear() override;

    // ----- Inventory flow -----
    void startAppScanIfNeeded();
    void applyInventorySnapshot(const QORAppInventorySnapshot& snapshot, bool selectFirst);
    void appInventoryMetadataDidUpdate(const QVariantMap& userInfo);
    void applyDebouncedMetadataRefresh();
    void refreshSummaryFromSnapshot(const std::optional<QORAppInventorySnapshot>& snapshot);
    void refreshExistingAppRows();
    void refreshDetailPanelValuesForApp(const QORInstalledAppRecordPtr& app);
    void loadBundleSizeIfNeededForApp(const QORInstalledAppRecordPtr& app);
    // The seconds between the last inventory announcement and the refresh it leads to.
    static constexpr double kMetadataRefreshDelaySeconds = 1.5;

    // ----- List and filters -----
    void filterChipClicked(qor::FilledButton* sender);
    void applyActiveFilterKeepingSelection(bool keep);
    static bool appPassesFilter(const QORInstalledAppRecord& app, qint64 filter);
    static double columnOffset(qint64 column);
    static double columnWidth(qint64 column);
    static Qt::Alignment columnAlignment(qint64 column);
    void rebuildAppRows();
    void updateAppRowsScrollHeight();
    void selectAppRecord(const QORInstalledAppRecordPtr& app);

    // ----- Detail panel and actions -----
    void updateDetailPanelWithApp(const QORInstalledAppRecordPtr& app);
    void rebuildRelatedStackForApp(const QORInstalledAppRecordPtr& app);
    void loadRelatedPathsIfNeededForApp(const QORInstalledAppRecordPtr& app);
    void rebuildRelatedStackWithPaths(const QList<QORInstalledAppRelatedPath>& paths,
                                      bool loadingRelatedPaths, bool systemApp);
    void updateLayoutForRelatedPaths(const QList<QORInstalledAppRelatedPath>& paths);
    void rebuildVersionStackForApp(const QORInstalledAppRecordPtr& app);
    void openSelectedApp();
    void updateSelectedApp();
    void uninstallSelectedApp();
    static quint64 totalBytesForApps(const QORInstalledAppList& apps);
    // The minimum width of the detail column (300 until related paths widen it).
    int detailColumnMinWidth() const { return detailColumnMinWidth_; }

    // ----- State (read by tests) -----
    const QORInstalledAppList& allApps() const { return allApps_; }
    const QORInstalledAppList& filteredApps() const { return filteredApps_; }
    const QORInstalledAppRecordPtr& selectedApp() const { return selectedApp_; }
    qint64 activeFilter() const { return activeFilter_; }
    bool isScanning() const { return isScanning_; }
    quint64 scanGeneration() const { return scanGeneration_; }
    quint64 relatedPathsGeneration() const { return relatedPathsGeneration_; }
    quint64 metadataRefreshGeneration() const { return metadataRefreshGeneration_; }
    bool pendingListReorder() const { return pendingListReorder_; }

    // ----- Views (read by tests) -----
    qor::Label* summaryLabel() const { return summaryLabel_; }
    QWidget* filtersStack() const { return filtersStack_; }
    QList<qor::FilledButton*> filterChips() const { return filterChips_; }
    // The stack of the current rows; every rebuild puts a new one in its place.
    QWidget* appRowsStack() const { return appRowsStack_; }
    QScrollArea* appListScrollView() const { return appListScrollView_; }
    QWidget* detailContent() const { return detailContent_; }
    QWidget* detailColumn() const { return detailColumn_; }
    qor::AppIconView* detailIconView() const { return detailIconView_; }
    qor::Label* detailTitleLabel() const { return detailTitleLabel_; }
    qor::Label* detailSubLabel() const { return detailSubLabel_; }
    const QHash<QString, qor::Label*>& detailInfoValues() const { return detailInfoValues_; }
    QWidget* relatedStack() const { return relatedStack_; }
    QWidget* versionStack() const { return versionStack_; }
    qor::FilledButton* openButton() const { return openButton_; }
    qor::FilledButton* updateButton() const { return updateButton_; }
    qor::FilledButton* uninstallButton() const { return uninstallButton_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    // List builders and steps.
    QWidget* buildListColumn();
    QWidget* buildDetailColumn();
    qor::FilledButton* filterChip(const QString& title, bool active);
    static void styleFilterChip(qor::FilledButton* chip, bool active);
    QWidget* tableHeaderRow();
    QWidget* appRowForRecord(const QORInstalledAppRecordPtr& app, bool selected);
    static QWidget* makeAppRowsStack();
    QWidget* placeholderRow(const QString& text);
    void appRowClicked(const QORInstalledAppRecordPtr& app);
    QORInstalledAppRecordPtr filteredAppWithIdentifier(const QString& bundleIdentifier) const;
    void selectFirstFilteredApp();

    // Detail builders and steps.
    void buildDetailPanelInView(QWidget* view);
    QWidget* detailHeader();
    qor::FilledButton* actionButton(const QString& title, qint64 style);
    QWidget* infoLine(const QString& title, const QString& key, bool mono);
    static qor::LayerView* listCard();
    static QWidget* folderRow(const QString& path, const QString& size, bool last);
    static QWidget* versionRow(const QString& version, const QString& date, bool current, bool last);
    void addRelatedRowToStack(QWidget* row);
    void setButtonsForApp(const QORInstalledAppRecordPtr& app);
    QString totalSizeText(const QORInstalledAppRecord& app) const;
    int widestDetailColumnMinWidth() const;

    // Uninstall steps.
    static QString uninstallRelatedSentence(const QORInstalledAppRecord& app);
    void uninstallDidFinish(const QORInstalledAppRecordPtr& app, bool success, quint64 removedCount,
                            const std::optional<QORError>& error);

    static void clearStack(QWidget* stack);

    QWidget* rootView_ = nullptr;
    qor::Label* summaryLabel_ = nullptr;
    QWidget* filtersStack_ = nullptr;
    QList<qor::FilledButton*> filterChips_;
    QWidget* appRowsStack_ = nullptr;
    QScrollArea* appListScrollView_ = nullptr;
    QWidget* listColumn_ = nullptr;
    QWidget* detailColumn_ = nullptr;
    QWidget* detailContent_ = nullptr;
    qor::AppIconView* detailIconView_ = nullptr;
    qor::Label* detailTitleLabel_ = nullptr;
    qor::Label* detailSubLabel_ = nullptr;
    QHash<QString, qor::Label*> detailInfoValues_;
    QWidget* relatedStack_ = nullptr;
    QWidget* versionStack_ = nullptr;
    qor::FilledButton* openButton_ = nullptr;
    qor::FilledButton* updateButton_ = nullptr;
    qor::FilledButton* uninstallButton_ = nullptr;
    int detailColumnMinWidth_ = 300;

    QORInstalledAppList allApps_;
    QORInstalledAppList filteredApps_;
    QORInstalledAppRecordPtr selectedApp_;
    qint64 activeFilter_ = QORAppListFilterAll;
    bool isScanning_ = false;
    quint64 scanGeneration_ = 0;
    quint64 relatedPathsGeneration_ = 0;
    quint64 metadataRefreshGeneration_ = 0;
    bool pendingListReorder_ = false;
};
