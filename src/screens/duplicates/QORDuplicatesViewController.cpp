/*
 * Builds the widgets of the setup and results modes once, in loadView, and afterwards switches
 * modes by showing one container and hiding the other. The builders nest: buildResultsScreen calls
 * the path bar, list card and preview card builders, and the list card builds the progress strip,
 * each storing the widgets that later code updates in members. Button clicks are wired here to the
 * scan, selection and removal methods. showingResults_ records the current mode and decides
 * whether folder choices are refreshed when the screen appears or folder access changes.
 */
#include "screens/duplicates/QORDuplicatesViewController.h"

#include "engine/access/QORPermissionChecker.h"
#include "kit/QORChartViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/dispatch/TimerSource.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

// The frame of the screen: the view tree of both modes, the switch between them, the toolbar
// buttons and the lifecycle hooks.

namespace {

QVBoxLayout* stackLayout(QWidget* stack, int spacing) {
    // Passing the stack to the constructor installs the layout on it and makes the stack its
    // owner. The zero margins replace the style's default ones; callers that need insets set them
    // afterwards.
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

QORDuplicatesViewController::QORDuplicatesViewController(QObject* parent) : QORViewController(parent) {}

// The observer added in viewDidLoad captures this, so it has to be removed before the object goes
// away. Stopping the timer ends its ticks as well; its handler holds a QPointer and would find
// null in any case.
QORDuplicatesViewController::~QORDuplicatesViewController() {
    qor::NotificationCenter::defaultCenter().removeObserver(this);
    stopScanProgressTimer();
}

// The order matters: buildResultsScreen creates the progress strip and the toolbar buttons, and
// the lines after it use those pointers without a null check on the strip. viewDidLoad in turn
// relies on the containers and the root view made here.
void QORDuplicatesViewController::loadView() {
    scrollView_ = new QScrollArea;
    scrollView_->resize(956, 696);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    rootView_ = new QWidget;
    rootView_->resize(920, 480);
    auto* rootLayout = stackLayout(rootView_, 0);
    setupContainerView_ = new QWidget;
    buildSetupScreenInContainer(setupContainerView_);
    rootLayout->addWidget(setupContainerView_);
    resultsContainerView_ = buildResultsScreen();
    // Hidden from the start, in agreement with showingResults_ being false until showResultsScreen
    // runs.
    resultsContainerView_->hide();
    rootLayout->addWidget(resultsContainerView_);
    QORInstallScrollContent(scrollView_, rootView_, QMargins(20, 0, 20, 16));

    // The strip starts collapsed, the same height updateInlineScanProgress gives it when no scan
    // is running, so the list begins directly under the separator.
    scanProgressSectionHeight_ = 0;
    scanProgressSection_->setFixedHeight(0);
    updateTopToolbarButtonWidths();
    setView(scrollView_);
}

QWidget* QORDuplicatesViewController::buildResultsScreen() {
    auto* container = new QWidget;
    auto* layout = stackLayout(container, 4);
    layout->addWidget(buildPathBarRow());

    typeFiltersStack_ = new QWidget;
    typeFiltersStack_->setFixedHeight(48);
    auto* chips = new QHBoxLayout(typeFiltersStack_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    layout->addWidget(typeFiltersStack_);

    // The list takes 0.58 of the width less 8, the preview the rest after a 12-point gap.
    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);
    // Top alignment lets each card keep its own height; without it the shorter card would be
    // stretched to match the taller one.
    cards->addWidget(buildListCard(), 58, Qt::AlignTop);
    cards->addWidget(buildPreviewCard(), 42, Qt::AlignTop);
    layout->addLayout(cards);
    return container;
}

QWidget* QORDuplicatesViewController::buildPathBarRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new qor::LayerView;
    bar->setCornerRadius(8);
    QORSetLayerBackgroundColor(bar, QORColors::zinc100());
    bar->setFixedHeight(32);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 0, 8, 0);
    barLayout->setSpacing(8);
    barLayout->addWidget(
        QORMakeFirstAvailableSymbolImageView({QStringLiteral("folder"), QStringLiteral("folder.fill")},
                                             QORColors::zinc500(), 12),
        0, Qt::AlignVCenter);
    pathLabel_ = QORMakeLabel(QString(), QORColors::zinc700(), 11.5, qor::FontWeight::Regular);
    // The label takes the stretch inside the bar, which keeps the Change button at the bar's right
    // end whatever the length of the path text.
    barLayout->addWidget(pathLabel_, 1, Qt::AlignVCenter);
    changeButton_ = QORMakeFilledButton(QStringLiteral("Change"), Qt::transparent, QORColors::blue600(), 11);
    changeButton_->setFont(QORSystemFont(11, qor::FontWeight::Semibold));
    connect(changeButton_, &QPushButton::clicked, this, [this] { changeScanPaths(); });
    barLayout->addWidget(changeButton_, 0, Qt::AlignVCenter);
    layout->addWidget(bar, 0, Qt::AlignVCenter);
    // This stretch absorbs the spare width of the row, so the two action buttons stay at the right
    // edge while the bar remains on the left.
    layout->addStretch(1);
    layout->addSpacing(16);

    deleteButton_ = deleteActionButton(QStringLiteral("Remove duplicates"));
    connect(deleteButton_, &QPushButton::clicked, this, [this] { removeAllSelectedDuplicates(); });
    layout->addWidget(deleteButton_, 0, Qt::AlignVCenter);
    layout->addSpacing(8);
    rescanButton_ = rescanActionButton(QStringLiteral("Rescan"));
    connect(rescanButton_, &QPushButton::clicked, this, [this] { rescanDuplicates(); });
    layout->addWidget(rescanButton_, 0, Qt::AlignVCenter);
    return row;
}

QWidget* QORDuplicatesViewController::buildListCard() {
    auto* card = QORMakeCard();
    listCard_ = card;
    auto* layout = stackLayout(card, 0);
    // Replaces the zero margins from stackLayout to leave 8 points under the last row.
    layout->setContentsMargins(0, 0, 0, 8);

    auto* header = new QWidget;
    header->setFixedHeight(32);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->setSpacing(8);
    headerCheckbox_ = new QCheckBox;
    // Tristate allows a partly checked mark, for a list in which some groups are selected and
    // others are not.
    headerCheckbox_->setTristate(true);
    // The signal is clicked, which Qt does not emit when code sets the check state. The box can
    // therefore be updated to mirror the selection without toggling the groups again.
    connect(headerCheckbox_, &QCheckBox::clicked, this, [this] { toggleAllGroups(); });
    headerLayout->addWidget(headerCheckbox_, 0, Qt::AlignVCenter);
    listSummaryLabel_ =
        QORMakeLabel(QStringLiteral("Scanning…"), QORColors::zinc500(), 11, qor::FontWeight::Medium);
    headerLayout->addWidget(listSummaryLabel_, 1, Qt::AlignVCenter);
    headerLayout->addWidget(QORMakeLabel(QStringLiteral("Auto-select: keep newest"), QORColors::zinc500(), 11,
                                         qor::FontWeight::Regular),
                            0, Qt::AlignVCenter);
    layout->addWidget(header);
    layout->addWidget(QORMakeSeparator());
    // The strip sits between the separator and the rows, so changing its fixed height from 0 to 38
    // pushes the rows down and back without rebuilding them.
    layout->addWidget(buildProgressStrip());

    listStack_ = new QWidget;
    stackLayout(listStack_, 0);
    layout->addWidget(listStack_);
    return card;
}

QWidget* QORDuplicatesViewController::buildProgressStrip() {
    scanProgressSection_ = new QWidget;
    auto* layout = stackLayout(scanProgressSection_, 8);
    // With the strip at 38 points, the top margin of 10, the bar of 6 and the spacing of 8 use 24
    // and leave 14 for the status line. A change to any of these needs a matching change to
    // kStripHeight in the scan control code.
    layout->setContentsMargins(16, 10, 16, 0);
    scanProgressBar_ = new QORProgressBarView(QRect(0, 0, 100, 6));
    scanProgressBar_->setGradientColors({QORColors::orange500(), QORColors::blue500()});
    scanProgressBar_->setProgress(0);
    scanProgressBar_->setFixedHeight(6);
    layout->addWidget(scanProgressBar_);
    scanStatusLabel_ = QORMakeLabel(QStringLiteral("Scanning folders for files…"), QORColors::zinc500(), 12,
                                    qor::FontWeight::Regular);
    layout->addWidget(scanStatusLabel_);
    layout->addStretch(1);
    return scanProgressSection_;
}

QWidget* QORDuplicatesViewController::buildPreviewCard() {
    auto* card = QORMakeCard();
    previewCard_ = card;
    auto* layout = stackLayout(card, 0);
    layout->setContentsMargins(0, 8, 0, 12);

    previewTitleLabel_ =
        QORMakeLabel(QStringLiteral("Preview"), QORColors::zinc800(), 12, qor::FontWeight::Semibold);
    previewTitleLabel_->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(previewTitleLabel_);
    layout->addSpacing(6);

    previewImageView_ = QORMakeGradientView(QORColors::previewPlaceholderGradient(), 8);
    previewImageView_->setFixedHeight(200);
    // The layout belongs to the gradient view itself, so the icon is its child and stays centred
    // over the gradient when the card changes width.
    auto* wellLayout = new QVBoxLayout(previewImageView_);
    previewIconView_ = QORMakeFirstAvailableSymbolImageView({QStringLiteral("photo"), QStringLiteral("doc")},
                                                            QORColors::zinc500(), 36);
    wellLayout->addWidget(previewIconView_, 0, Qt::AlignCenter);
    // The extra row layout exists to inset the well by 12 points on both sides, since the card's
    // own layout has no side margins.
    auto* wellRow = new QHBoxLayout;
    wellRow->setContentsMargins(12, 0, 12, 0);
    wellRow->addWidget(previewImageView_);
    layout->addLayout(wellRow);
    layout->addSpacing(8);

    previewPathStack_ = new QWidget;
    // The stack gets an empty layout now, so rows can be added later without creating one.
    stackLayout(previewPathStack_, 4)->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(previewPathStack_);
    layout->addSpacing(10);

    removeButton_ = removeActionButton(QStringLiteral("Remove current duplicates"));
    // The height is set here because removeActionButton, unlike the two toolbar builders, does not
    // go through styleToolbarButton.
    removeButton_->setFixedHeight(36);
    connect(removeButton_, &QPushButton::clicked, this, [this] { removeCurrentGroupDuplicates(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(12, 0, 12, 0);
    buttonRow->addWidget(removeButton_);
    layout->addLayout(buttonRow);
    return card;
}

// Options are built before the rows that display them, and showSetupScreen then puts the flags and
// both containers into a consistent first state.
void QORDuplicatesViewController::viewDidLoad() {
    qor::NotificationCenter::defaultCenter().addObserver(
        QORFolderAccessStatusDidChangeNotification, this,
        [this](const qor::Notification&) { folderAccessStatusDidChange(); });
    buildDefaultFolderOptions();
    rebuildFolderSelectionUI();
    showSetupScreen();
}

void QORDuplicatesViewController::viewDidAppear() {
    // Before loading, the widget pointers are still null, and in results mode the folder rows are
    // hidden, so neither case has anything to refresh.
    if (!isViewLoaded() || showingResults_) {
        return;
    }
    buildDefaultFolderOptions();
    // The ticks are restored from scanPaths_ after the options are rebuilt and before the rows are
    // drawn, so the rows show the folders of the last scan. An empty list leaves the default ticks
    // alone.
    if (!scanPaths_.isEmpty()) {
        syncFolderSelectionsFromScanPaths();
    }
    rebuildFolderSelectionUI();
}

void QORDuplicatesViewController::folderAccessStatusDidChange() {
    // A change ignored here is still picked up later, as viewDidAppear rebuilds the options
    // whenever it runs in setup mode.
    if (showingResults_) {
        return;
    }
    buildDefaultFolderOptions();
    rebuildFolderSelectionUI();
}

// Does not cancel a scan or clear snapshot_; it changes the mode and re-ticks the folders in
// scanPaths_, so the user edits the previous choice instead of starting over.
void QORDuplicatesViewController::showSetupScreen() {
    showingResults_ = false;
    setupContainerView_->show();
    resultsContainerView_->hide();
    if (!scanPaths_.isEmpty()) {
        syncFolderSelectionsFromScanPaths();
    }
    rebuildFolderSelectionUI();
    updateScanButtonState();
    // The root view was sized for the other container, and the scrollable height has to follow the
    // one now visible.
    rootView_->adjustSize();
}

void QORDuplicatesViewController::showResultsScreen() {
    // Has to be set before startScan is called, which checks this flag first.
    showingResults_ = true;
    setupContainerView_->hide();
    resultsContainerView_->show();
    rootView_->adjustSize();
}

// Toolbar and action buttons

void QORDuplicatesViewController::styleToolbarButton(qor::FilledButton* button) {
    button->setCornerRadius(6);
    button->setFixedHeight(30);
}

qor::FilledButton* QORDuplicatesViewController::deleteActionButton(const QString& title) {
    auto* button = new qor::FilledButton(title);
    styleToolbarButton(button);
    button->setFillColor(Qt::black);
    button->setContentTintColor(Qt::white);
    button->setFont(QORSystemFont(11, qor::FontWeight::Semibold));
    button->setSymbolName(QStringLiteral("trash"));
    return button;
}

qor::FilledButton* QORDuplicatesViewController::rescanActionButton(const QString& title) {
    auto* button = new qor::FilledButton(title);
    styleToolbarButton(button);
    button->setFillColor(QORColors::blue500());
    button->setContentTintColor(Qt::white);
    button->setFont(QORSystemFont(11, qor::FontWeight::Semibold));
    button->setSymbolName(QStringLiteral("arrow.clockwise"));
    return button;
}

qor::FilledButton* QORDuplicatesViewController::removeActionButton(const QString& title) {
    auto* button = new qor::FilledButton(title);
    button->setFillColor(QORColors::rose500());
    button->setCornerRadius(6);
    button->setContentTintColor(Qt::white);
    button->setFont(QORSystemFont(12, qor::FontWeight::Semibold));
    return button;
}

// Fixes the button's width at its size hint plus extraWidth and records the rounded result in
// storedWidth. A hint of 130 with 20 extra gives 150. A null button returns early and leaves
// storedWidth as it was.
void QORDuplicatesViewController::applyExtraWidth(double extraWidth, qor::FilledButton* button,
                                                  std::optional<int>& storedWidth) {
    if (button == nullptr) {
        return;
    }
    // The intrinsic width is the title, the symbol and the button's own insets.
    const int intrinsic = button->sizeHint().width();
    double width = intrinsic + extraWidth;
    // True when the size hint is zero or negative, as with Qt's invalid size of -1: -1 + 20 = 19,
    // which is not above 20. The minimum size hint is used in its place.
    if (width <= extraWidth) {
        width = button->minimumSizeHint().width() + extraWidth;
    }
    storedWidth = qRound(width);
    button->setFixedWidth(*storedWidth);
}

// Sizes are taken from the current title and symbol, so this has to run again after either
// changes; the fixed width does not follow by itself.
void QORDuplicatesViewController::updateTopToolbarButtonWidths() {
    applyExtraWidth(20, deleteButton_, deleteButtonWidthConstraint_);
    applyExtraWidth(20, rescanButton_, rescanButtonWidthConstraint_);
}
