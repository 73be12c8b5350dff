#pragma once

#include "engine/cleanup/QORCleanUpRecords.h"
#include "kit/QORViewController.h"
#include "platform/foundation/QORError.h"
#include "screens/cleanup/CleanUpSelectionTally.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QScrollArea;
class QORCardContainerView;
class QORCleanUpReviewViewController;
class QORDonutChartView;

namespace qor {
class FilledButton;
class Label;
class WrappingLabel;
} // namespace qor

// The colours and symbols of one category's icon tile and tag.
struct QORCleanUpCategoryStyle {
    QList<QColor> grad;
    QStringList icon;
    QColor tagBG;
    QColor tagFG;
};

// The Clean Up screen (section 2): the reclaimable space of four categories from the engine's
// clean-up scan, a selection of every removable item, the Clean action that hands the selection
// to the engine's removal, and a review list of one category. From its creation on it follows
// changes of folder access, also while another section is shown; the appear and disappear hooks
// run on every switch. Every member runs on the main thread; the engine's callbacks hold the
// screen weakly.
class QORCleanUpViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORCleanUpViewController(QObject* parent = nullptr);
    ~QORCleanUpViewController() override;

    // ----- Scan flow -----
    // Closes a review list, updates the reminder and shows the cached snapshot or asks for one.
    void viewDidAppear() override;
    // Cancels a running scan.
    void viewWillDisappear() override;
    void rescanCleanUp();
    void refreshCleanUp();
    void applySnapshot(const QORCleanUpSnapshot& snapshot);
    void updateFullDiskAccessReminder();
    void openFullDiskAccessSettingsClicked();

    // ----- Selection and cleaning -----
    static QString selectionKeyForItem(const QORCleanUpItem& item) { return qor::cleanUpSelectionKey(item); }
    static bool isFailedDownloadsPreviewItem(const QORCleanUpItem& item);
    static bool isFailedDownloadItem(const QORCleanUpItem& item) {
        return qor::isCleanUpFailedDownload(item);
    }
    static QList<QORCleanUpItem> failedDownloadItemsInCategory(const QORCleanUpCategory& category);
    bool isFailedDownloadsPreviewSelectedInCategory(const QORCleanUpCategory& category) const;
    void setFailedDownloadsPreviewSelected(bool selected, const QORCleanUpCategory& category);
    void initializeSelectionForCategories(const QList<QORCleanUpCategory>& categories);
    const QORCleanUpCategory* categoryForType(const QString& categoryType) const;
    bool isItemSelected(const QORCleanUpItem& item, const QString& categoryType) const;
    void setItemSelected(const QORCleanUpItem& item, bool selected, const QString& categoryType);
    void toggleItemSelection(QCheckBox* checkbox, const QORCleanUpItem& item, const QString& categoryType);
    // The selected items without rows inside (or at) the path of a selected row that moves its
    // whole path, in cleaning order: shortest path first.
    QList<QORCleanUpItem> allSelectedCleanUpItems() const { return tally_.selectedItems(); }
    quint64 selectedReclaimableBytes() const { return tally_.selectedBytes(); }
    void updateCleanButtonState();
    void cleanSelectedItems();

    // ----- Layout and cards -----
    void populateLoadingCategories();
    void updateTags(const QList<QORCleanUpCategory>& categories);
    void updateCategories(const QList<QORCleanUpCategory>& categories);
    static QORCleanUpCategoryStyle styleForCategoryType(const QString& categoryType);
    QWidget* categoryCardForCategory(const QORCleanUpCategory& category);
    static QORCleanUpItem emptyItemForCategory(const QORCleanUpCategory& category);
    static QWidget* categoryTag(const QString& text, const QColor& background, const QColor& foreground);
    QWidget* checkRow(const QORCleanUpItem& item, const QString& categoryType);
    static qor::FilledButton* cleanActionButton(const QString& title);
    static qor::FilledButton* rescanActionButton(const QString& title);

    // ----- Review list -----
    void reviewCategory(const QString& categoryType);
    void showReviewForCategory(const QORCleanUpCategory& category);
    void hideReviewViewController();

    // ----- State (read by tests) -----
    const std::optional<QList<QORCleanUpCategory>>& currentCategories() const { return currentCategories_; }
    const QHash<QString, QSet<QString>>& selectedKeysByCategory() const { return selectedKeysByCategory_; }
    bool cleanUpRefreshInFlight() const { return cleanUpRefreshInFlight_; }
    bool cleanInFlight() const { return cleanInFlight_; }
    QORCleanUpReviewViewController* reviewViewController() const { return reviewViewController_; }

    // ----- Views (read by tests) -----
    QScrollArea* mainScrollView() const { return mainScrollView_; }
    QWidget* reviewHostView() const { return reviewHostView_; }
    QORCardContainerView* fdaReminderCard() const { return fdaReminderCard_; }
    qor::Label* fdaReminderTitleLabel() const { return fdaReminderTitleLabel_; }
    qor::WrappingLabel* fdaReminderMessageLabel() const { return fdaReminderMessageLabel_; }
    int fdaReminderHeight() const { return fdaReminderHeight_; }
    QORDonutChartView* donutView() const { return donutView_; }
    qor::Label* ringValueLabel() const { return ringValueLabel_; }
    qor::Label* titleLabel() const { return titleLabel_; }
    qor::Label* subtitleLabel() const { return subtitleLabel_; }
    QWidget* tagsStack() const { return tagsStack_; }
    qor::FilledButton* cleanButton() const { return cleanButton_; }
    qor::FilledButton* rescanButton() const { return rescanButton_; }
    QWidget* categoriesGrid() const { return categoriesGrid_; }
    QWidget* row1() const { return row1_; }
    QWidget* row2() const { return row2_; }

protected:
    void loadView() override;
    // Runs on every QORFolderAccessStatusDidChangeNotification, from any thread.
    void folderAccessStatusDidChange();

private:
    QORCardContainerView* buildFullDiskAccessReminderCard();
    QWidget* buildHeroCard();
    void setFullDiskAccessReminderHeight(int height);
    void addCardsToRows(const QList<QWidget*>& cards);
    void showCleanResult(quint64 removedCount, const std::optional<QORError>& error);
    void finishClean(quint64 removedCount, const std::optional<QORError>& error);

    std::optional<QList<QORCleanUpCategory>> currentCategories_;
    QHash<QString, QSet<QString>> selectedKeysByCategory_;
    qor::CleanUpSelectionTally tally_;
    bool cleanUpRefreshInFlight_ = false;
    bool cleanInFlight_ = false;
    QORCleanUpReviewViewController* reviewViewController_ = nullptr;

    QScrollArea* mainScrollView_ = nullptr;
    QWidget* reviewHostView_ = nullptr;
    QORCardContainerView* fdaReminderCard_ = nullptr;
    qor::Label* fdaReminderTitleLabel_ = nullptr;
    qor::WrappingLabel* fdaReminderMessageLabel_ = nullptr;
    int fdaReminderHeight_ = 0;
    QORDonutChartView* donutView_ = nullptr;
    qor::Label* ringValueLabel_ = nullptr;
    qor::Label* titleLabel_ = nullptr;
    qor::Label* subtitleLabel_ = nullptr;
    QWidget* tagsStack_ = nullptr;
    qor::FilledButton* cleanButton_ = nullptr;
    qor::FilledButton* rescanButton_ = nullptr;
    QWidget* categoriesGrid_ = nullptr;
    QWidget* row1_ = nullptr;
    QWidget* row2_ = nullptr;
};
