/*
 * Declares the screen object that owns the state linking folder choice, scan, results and removal.
 * Ticked options become scanPaths_, the engine's reports become snapshot_, and the selections and
 * kept paths refer to groups by string key. The setup and results methods share these members, so
 * a new scan has to clear the choices made on the old result. Widget pointers stay null until
 * loadView has run, which must therefore precede the methods that touch views.
 */
#pragma once

#include "engine/duplicates/QORDuplicateRecords.h"
#include "kit/QORViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QScrollArea;
class QORGradientView;
class QORProgressBarView;

namespace qor {
class FilledButton;
class Label;
class LayerView;
class SymbolImageView;
// A forward declaration is enough for the shared_ptr member below, because shared_ptr takes its
// deleter when the timer is created, not where this header is included.
class TimerSource;
} // namespace qor

// One folder the user can choose on the setup screen. Its path is its identity.
struct QORDuplicateFolderOption {
    QString name;
    // An option with an empty path is skipped by beginScanFromSetup even when it is selected.
    QString path;
    QString displayPath;
    // Read at the moment the scan begins; later changes do not reach scanPaths_ until
    // beginScanFromSetup runs again.
    bool selected = false;
    bool isCustom = false;
};
using QORDuplicateFolderOptionPtr = std::shared_ptr<QORDuplicateFolderOption>;

// The Duplicate Files screen (section 3). Two modes in one scrolling view: the setup screen (the
// folder choices and the scan button) and the results screen (the path bar, the category chips,
// the list of groups with the scan's progress strip, the preview of one group). A running scan,
// its callbacks and the easing timer go on while another section is shown. Removing moves the
// copies that are not kept to the Trash, on the main thread. Everything here runs on the main
// thread.
class QORDuplicatesViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORDuplicatesViewController(QObject* parent = nullptr);
    ~QORDuplicatesViewController() override;

    // Refreshes the folder choices in setup mode and leaves the results screen untouched.
    void viewDidAppear() override;

    // ----- Frame -----
    void showSetupScreen();
    // Switches the visible container and the mode flag without starting a scan; callers follow it
    // with startScan.
    void showResultsScreen();
    void updateTopToolbarButtonWidths();
    // Static because it works on the button and storage passed in, which lets one routine serve
    // both toolbar buttons.
    static void applyExtraWidth(double extraWidth, qor::FilledButton* button,
                                std::optional<int>& storedWidth);

    // ----- Folder choice -----
    static bool folderExistsAtPath(const QString& path);
    void buildDefaultFolderOptions();
    void syncFolderSelectionsFromScanPaths();
    void rebuildFolderSelectionUI();
    void updateScanButtonState();
    void toggleFolderSelection(QCheckBox* checkbox, const QORDuplicateFolderOptionPtr& option);
    void addCustomFolder();
    void folderAccessStatusDidChange();

    // ----- Scan control and progress strip -----
    void beginScanFromSetup();
    // Needs results mode and a non-empty scanPaths_ to launch a scan. If one is in flight it is
    // cancelled first, and the selection is cleared before the placeholder is applied.
    void startScan();
    // Uses the scanPaths_ of the last scan, so ticks changed since then have no effect on a
    // rescan.
    void rescanDuplicates() { startScan(); }
    void changeScanPaths() { showSetupScreen(); }
    // Each call advances the bar by one easing step, so an extra call between ticks moves it
    // sooner. Outside a scan it hides the strip, enables the Rescan and Change buttons and returns
    // the bar to 0.
    void updateInlineScanProgress();
    void startScanProgressTimer();
    void stopScanProgressTimer();
    // The timer's handler: one more step while scanning, otherwise it stops the timer.
    void tickScanProgressAnimation();

    // ----- Results and group selection -----
    void applySnapshot(const std::optional<QORDuplicateSnapshot>& snapshot);
    void rebuildResultsUI();
    void updatePathLabel();
    static QString firstCategoryTypeWithGroupsInSnapshot(const QORDuplicateSnapshot& snapshot);
    QORDuplicateCategorySummary* categorySummaryForType(const QString& categoryType);
    const QORDuplicateGroup* groupWithHashKey(const QString& hashKey) const;
    QList<QORDuplicateGroup> groupsForSelectedCategory() const;
    QSet<QString>& keptPathsForGroup(const QORDuplicateGroup& group);
    QStringList removablePathsForGroup(const QORDuplicateGroup* group);
    quint64 removableBytesForSelectedGroups();
    void rebuildTypeFilters();
    void rebuildList();
    void updateActionButtons();
    void selectCategory(const QString& categoryType);
    void selectDuplicateGroup(const QORDuplicateGroup& group);
    void toggleGroupSelection(QCheckBox* checkbox, const QString& hashKey);
    void toggleAllGroups();

    // ----- Preview -----
    void rebuildPreview();
    void togglePreviewSelection(QCheckBox* checkbox, const QString& fullPath, qor::LayerView* row);
    static void updatePreviewRowStyle(qor::LayerView* row, bool kept);

    // ----- Removal -----
    void removeAllSelectedDuplicates();
    void removeCurrentGroupDuplicates();
    QStringList removablePathsForSelectedGroups();
    // The paths whose move to the Trash succeeded.
    QSet<QString> trashFilesAtPaths(const QStringList& paths);
    const QORDuplicateGroup* groupHoldingCopyAtPath(const QString& path) const;
    bool mayMoveCopiesOfGroup(const QORDuplicateGroup& group);
    void trashDuplicatePaths(const QStringList& paths);
    void removeDuplicateGroupFromSnapshot(const QString& hashKey);
    void recalculateDuplicateSnapshotTotals();
    void selectNextGroupAfterRemovingAtIndex(qsizetype index);

    // ----- State (read by tests) -----
    const QList<QORDuplicateFolderOptionPtr>& folderOptions() const { return folderOptions_; }
    const QStringList& scanPaths() const { return scanPaths_; }
    // Returned by reference, so a caller that compares the state before and after a step has to
    // take its own copy first.
    const std::optional<QORDuplicateSnapshot>& snapshot() const { return snapshot_; }
    const std::optional<QString>& selectedCategoryType() const { return selectedCategoryType_; }
    const std::optional<QORDuplicateGroup>& selectedGroup() const { return selectedGroup_; }
    const QSet<QString>& selectedGroupKeys() const { return selectedGroupKeys_; }
    bool showingResults() const { return showingResults_; }
    // Set just before the engine is called and cleared by the result callback. It can differ from
    // the snapshot's isScanning: beginScanFromSetup applies a scanning placeholder while this is
    // still false.
    bool scanInFlight() const { return scanInFlight_; }
    // The eased value the bar shows, which can lag behind the engine's figure in snapshot_.
    double displayedScanProgress() const { return displayedScanProgress_; }
    // Works because stopScanProgressTimer resets the pointer as well as cancelling the timer.
    bool scanProgressTimerRunning() const { return scanProgressTimer_ != nullptr; }
    quint64 previewLoadToken() const { return previewLoadToken_; }

    // ----- Views (read by tests) -----
    QWidget* setupContainerView() const { return setupContainerView_; }
    QWidget* resultsContainerView() const { return resultsContainerView_; }
    QWidget* folderSelectionStack() const { return folderSelectionStack_; }
    qor::FilledButton* scanForDuplicatesButton() const { return scanForDuplicatesButton_; }
    qor::FilledButton* addCustomFolderButton() const { return addCustomFolderButton_; }
    qor::Label* pathLabel() const { return pathLabel_; }
    qor::FilledButton* changeButton() const { return changeButton_; }
    qor::FilledButton* deleteButton() const { return deleteButton_; }
    qor::FilledButton* rescanButton() const { return rescanButton_; }
    // Empty until loadView has measured the button.
    std::optional<int> deleteButtonWidthConstraint() const { return deleteButtonWidthConstraint_; }
    QWidget* typeFiltersStack() const { return typeFiltersStack_; }
    QWidget* listStack() const { return listStack_; }
    qor::Label* listSummaryLabel() const { return listSummaryLabel_; }
    QCheckBox* headerCheckbox() const { return headerCheckbox_; }
    qor::Label* previewTitleLabel() const { return previewTitleLabel_; }
    QORGradientView* previewImageView() const { return previewImageView_; }
    qor::SymbolImageView* previewIconView() const { return previewIconView_; }
    QWidget* previewPathStack() const { return previewPathStack_; }
    qor::FilledButton* removeButton() const { return removeButton_; }
    QWidget* scanProgressSection() const { return scanProgressSection_; }
    QORProgressBarView* scanProgressBar() const { return scanProgressBar_; }
    qor::Label* scanStatusLabel() const { return scanStatusLabel_; }
    int scanProgressSectionHeight() const { return scanProgressSectionHeight_; }

    // The size the preview's image is decoded to cover.
    static QSize previewImageFillSize();

protected:
    // Creates the whole widget tree for both modes; viewDidLoad then fills in the folder choices
    // and shows the setup screen.
    void loadView() override;
    void viewDidLoad() override;

private:
    // Frame builders.
    QWidget* buildResultsScreen();
    // These builders return a widget for the caller to place in a layout, and also store the inner
    // controls in members for later updates. Calling one twice would overwrite those pointers.
    QWidget* buildPathBarRow();
    QWidget* buildListCard();
    QWidget* buildProgressStrip();
    QWidget* buildPreviewCard();
    // The four button helpers are static: they set looks and touch no screen state, and the click
    // connections are made by the builders that call them.
    static void styleToolbarButton(qor::FilledButton* button);
    static qor::FilledButton* deleteActionButton(const QString& title);
    static qor::FilledButton* rescanActionButton(const QString& title);
    static qor::FilledButton* removeActionButton(const QString& title);

    // Folder-choice builders.
    void buildSetupScreenInContainer(QWidget* container);
    QWidget* folderSelectionRowForOption(const QORDuplicateFolderOptionPtr& option);
    void addVolumeOptions();
    static bool isBootVolume(const QString& path);
    void addChosenFolders(const QStringList& paths);

    // Results builders.
    QWidget* typeChipButton(const QString& symbol, const QString& name, const QString& meta, bool selected,
                            const QString& categoryType);
    static QWidget* placeholderRow(const QString& text);
    static QWidget* thumbnailForGroup(const QORDuplicateGroup& group);
    QWidget* duplicateRowForGroup(const QORDuplicateGroup& group, bool selected, bool highlighted);
    void scheduleResultsRebuild();
    static void clearStack(QWidget* stack);
    // Gives the screen something to show before the engine's first report: the current paths,
    // scanning set, progress 0.01 and the categories passed in.
    QORDuplicateSnapshot placeholderSnapshot(const QList<QORDuplicateCategorySummary>& categories) const;

    // Preview builders.
    QWidget* previewPath(const QString& shortenedPath, const QString& fullPath, const QString& date,
                         const QString& size, bool keep);
    void startPreviewImageLoad(const QORDuplicateGroup& group);
    void showPreviewPlaceholder();

    // Removal steps.
    qsizetype positionInSelectedCategory(const QString& hashKey) const;
    bool removeGroupFromSummaries(const QString& hashKey);
    void dropMovedCopiesFromGroup(const QString& hashKey, const QSet<QString>& moved);

    // The view pointers do not own their widgets. Widgets added to a layout belong to the parent
    // widget, which deletes them with itself.
    QScrollArea* scrollView_ = nullptr;
    QWidget* rootView_ = nullptr;
    QWidget* setupContainerView_ = nullptr;
    QWidget* resultsContainerView_ = nullptr;
    QWidget* folderSelectionStack_ = nullptr;
    qor::FilledButton* scanForDuplicatesButton_ = nullptr;
    qor::FilledButton* addCustomFolderButton_ = nullptr;
    // The options are held by shared pointer, so a checkbox handler can keep the same object the
    // list holds, and a tick made through it is seen by beginScanFromSetup.
    QList<QORDuplicateFolderOptionPtr> folderOptions_;
    // The mode flag. startScan needs it true, while the folder refreshes in viewDidAppear and
    // folderAccessStatusDidChange need it false.
    bool showingResults_ = false;
    qor::Label* pathLabel_ = nullptr;
    qor::FilledButton* changeButton_ = nullptr;
    qor::FilledButton* deleteButton_ = nullptr;
    qor::FilledButton* rescanButton_ = nullptr;
    // Both widths include the 20 extra points and match the fixed width last set on their button.
    std::optional<int> deleteButtonWidthConstraint_;
    std::optional<int> rescanButtonWidthConstraint_;
    QWidget* typeFiltersStack_ = nullptr;
    QWidget* listCard_ = nullptr;
    QWidget* listStack_ = nullptr;
    qor::Label* listSummaryLabel_ = nullptr;
    QCheckBox* headerCheckbox_ = nullptr;
    QWidget* previewCard_ = nullptr;
    qor::Label* previewTitleLabel_ = nullptr;
    QORGradientView* previewImageView_ = nullptr;
    qor::SymbolImageView* previewIconView_ = nullptr;
    QWidget* previewPathStack_ = nullptr;
    qor::FilledButton* removeButton_ = nullptr;
    // Filled in the order of folderOptions_. It survives the return to setup, where it restores
    // the ticks, and is rebuilt from the ticks when the scan button starts a scan.
    QStringList scanPaths_;
    // Empty before the first scan. beginScanFromSetup resets it so that categories of other
    // folders do not carry over, whereas a rescan reuses them in its placeholder.
    std::optional<QORDuplicateSnapshot> snapshot_;
    // Cleared when a scan begins from setup; startScan itself does not touch it, unlike the group
    // selections.
    std::optional<QString> selectedCategoryType_;
    // Held by value, so it is a separate copy: changing a group inside snapshot_ does not change
    // this one, and both need updating.
    std::optional<QORDuplicateGroup> selectedGroup_;
    // Emptied along with the kept paths at the start of a scan, because those choices were made on
    // the previous result and its groups may not return.
    QSet<QString> selectedGroupKeys_;
    QHash<QString, QSet<QString>> keptPathsByGroupKey_;
    bool scanInFlight_ = false;
    quint64 previewLoadToken_ = 0;
    QWidget* scanProgressSection_ = nullptr;
    QORProgressBarView* scanProgressBar_ = nullptr;
    qor::Label* scanStatusLabel_ = nullptr;
    // Either 0 or 38, kept in step with the strip's fixed height.
    int scanProgressSectionHeight_ = 0;
    // Stays within 0 to 1, because its target is clamped to that range, and goes back to 0 when
    // scanning ends so that the next bar starts from the left.
    double displayedScanProgress_ = 0;
    // Null whenever no timer is running; startScanProgressTimer stops any earlier timer first, so
    // two do not tick at once.
    std::shared_ptr<qor::TimerSource> scanProgressTimer_;
    // The number of the pending coalesced rebuild; a posted rebuild runs only while it is current.
    quint64 pendingRebuild_ = 0;
};
