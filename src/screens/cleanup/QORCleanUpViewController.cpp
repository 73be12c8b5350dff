/*
 * Builds the widgets of the clean-up screen once, in loadView, and later swaps the contents of
 * three containers: the tag strip and the two card rows. Cards are made from a category record
 * plus a style picked by its type string, and the same card code serves the loading records and
 * the scanned ones. Check marks are read through isItemSelected while a row is built; clicks leave
 * through lambdas to toggleItemSelection, reviewCategory, cleanSelectedItems and rescanCleanUp.
 * The widget pointers are null until loadView has run, so updateTags and updateCategories need a
 * loaded view.
 */
#include "screens/cleanup/QORCleanUpViewController.h"

#include "engine/access/QORPermissionChecker.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "platform/foundation/NotificationCenter.h"
#include "screens/cleanup/QORCleanUpReviewViewController.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

// The view tree of the screen: the scrolling page with the reminder card, the hero card with the
// ring, the texts, the tags and the two buttons, and the two rows of category cards; the cards,
// their rows and the tags, rebuilt from every applied snapshot.

namespace {

using qor::FontWeight;

// Serves both as a card's own minimum in categoryCardForCategory and as the starting height in
// updateCategories, so the two places must keep using the same value.
constexpr int kCardMinimumHeight = 280;

// Passing the view to the constructor installs the layout on it and makes the view its owner, so
// the view must not have a layout yet. Margins and spacing are always set, because Qt would
// otherwise take them from the widget style.
QVBoxLayout* columnLayout(QWidget* view, const QMargins& margins, int spacing) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Works like columnLayout, but the result is a QHBoxLayout. addCardsToRows depends on that when it
// casts the layouts of row1_ and row2_.
QHBoxLayout* rowLayout(QWidget* view, const QMargins& margins, int spacing) {
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// A gradient tile with a white symbol centred in it.
QORGradientView* symbolTile(const QList<QColor>& colors, double cornerRadius, int size,
                            const QStringList& symbols, double symbolSize) {
    QORGradientView* tile = QORMakeGradientView(colors, cornerRadius);
    tile->setFixedSize(size, size);
    auto* layout = columnLayout(tile, QMargins(), 0);
    layout->addWidget(QORMakeFirstAvailableSymbolImageView(symbols, Qt::white, symbolSize), 0,
                      Qt::AlignCenter);
    return tile;
}

// The loading cards shown before the first snapshot.
QList<QORCleanUpCategory> loadingCategories() {
    // The first three type strings are the ones styleForCategoryType compares with; "removable"
    // gets its style from the last return there. A misspelt type would silently get that style
    // too.
    const std::pair<const char*, const char*> texts[] = {{"systemJunk", "System Junks"},
                                                         {"trashes", "Trashes"},
                                                         {"largeFiles", "Large Files"},
                                                         {"removable", "Removable Data"}};
    QList<QORCleanUpCategory> categories;
    for (const auto& [type, name] : texts) {
        QORCleanUpCategory category;
        category.categoryType = QString::fromUtf8(type);
        category.name = QString::fromUtf8(name);
        category.categoryDescription = QStringLiteral("Scanning…");
        // One row is added so that the items list is not empty. With an empty list the card would
        // show the message for a category without finds while the scan is still running.
        QORCleanUpItem row;
        row.name = QStringLiteral("Scanning in background…");
        category.items << row;
        categories << category;
    }
    return categories;
}

} // namespace

// The observer is registered before any view exists, so folderAccessStatusDidChange can be called
// while the widget pointers are still null.
QORCleanUpViewController::QORCleanUpViewController(QObject* parent) : QORViewController(parent) {
    qor::NotificationCenter::defaultCenter().addObserver(
        QORFolderAccessStatusDidChangeNotification, this,
        [this](const qor::Notification&) { folderAccessStatusDidChange(); });
}

// The observer goes first, because its lambda captures this and must not run on a half-destroyed
// object. Deleting a null reviewViewController_ does nothing. The root widget was created without
// a parent, so it is deleted here, but only if a view was loaded.
QORCleanUpViewController::~QORCleanUpViewController() {
    qor::NotificationCenter::defaultCenter().removeObserver(this);
    delete reviewViewController_;
    if (isViewLoaded()) {
        delete view();
    }
}

// Creates the containers before anything fills them: row1_ and row2_ must have their layouts when
// populateLoadingCategories runs, and the reminder card must exist before
// updateFullDiskAccessReminder.
void QORCleanUpViewController::loadView() {
    auto* root = new QWidget;
    root->resize(956, 696);
    auto* rootLayout = columnLayout(root, QMargins(), 0);

    mainScrollView_ = new QScrollArea;
    mainScrollView_->setFrameShape(QFrame::NoFrame);
    mainScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mainScrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rootLayout->addWidget(mainScrollView_);

    auto* content = new QWidget;
    content->resize(920, 1100);
    content->setMinimumHeight(900);
    auto* page = columnLayout(content, QMargins(), 0);
    fdaReminderCard_ = buildFullDiskAccessReminderCard();
    page->addWidget(fdaReminderCard_);
    // This gap is a layout item of its own, so it remains even while the reminder card above it is
    // hidden.
    page->addSpacing(16);
    page->addWidget(buildHeroCard());
    page->addSpacing(16);

    categoriesGrid_ = new QWidget;
    auto* grid = columnLayout(categoriesGrid_, QMargins(), 12);
    row1_ = new QWidget;
    rowLayout(row1_, QMargins(), 12);
    row2_ = new QWidget;
    rowLayout(row2_, QMargins(), 12);
    grid->addWidget(row1_);
    grid->addWidget(row2_);
    grid->addStretch(1);
    // The stretch of 1 gives the grid the height left over in the page. The stretch at the end of
    // the grid's own layout then absorbs it, so the card rows stay at the top and are not pulled
    // apart.
    page->addWidget(categoriesGrid_, 1);
    page->addSpacing(20);
    QORInstallScrollContent(mainScrollView_, content, QMargins(24, 32, 20, 20));

    // The host is a sibling of the scroll area in the root layout. While it is hidden the layout
    // gives it no room, and the scrolling page fills the screen.
    reviewHostView_ = new QWidget;
    reviewHostView_->hide();
    rootLayout->addWidget(reviewHostView_);
    setView(root);

    populateLoadingCategories();
    updateFullDiskAccessReminder();
}

// The contents and the outline share cell (0, 0) of the grid, so they lie on top of each other at
// the card's size. Both labels are created empty; their text has to be set before the card is of
// use.
QORCardContainerView* QORCleanUpViewController::buildFullDiskAccessReminderCard() {
    QORCardContainerView* card = QORMakeCard();
    auto* stack = new QGridLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);

    auto* contents = new QWidget;
    auto* row = rowLayout(contents, QMargins(16, 16, 16, 16), 12);
    row->addWidget(symbolTile(QORColors::orangeRedGradient(), 10, 36,
                              {QStringLiteral("exclamationmark.triangle.fill")}, 18),
                   0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    fdaReminderTitleLabel_ = QORMakeLabel(QString(), QORColors::zinc800(), 14, FontWeight::Bold);
    texts->addWidget(fdaReminderTitleLabel_);
    texts->addSpacing(6);
    fdaReminderMessageLabel_ = QORMakeWrappingLabel(QString(), QORColors::zinc600(), 12, FontWeight::Regular);
    texts->addWidget(fdaReminderMessageLabel_);
    texts->addSpacing(12);
    qor::FilledButton* settings =
        QORMakeFilledButton(QStringLiteral("Open System Settings"), QORColors::indigo600(), Qt::white, 12);
    settings->setSymbolName(QStringLiteral("gearshape.fill"));
    settings->setFixedHeight(34);
    connect(settings, &QPushButton::clicked, this, [this] { openFullDiskAccessSettingsClicked(); });
    texts->addWidget(settings, 0, Qt::AlignLeft);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    stack->addWidget(contents, 0, 0);

    // The orange outline over the card's own border.
    auto* outline = new qor::LayerView;
    outline->setCornerRadius(12);
    outline->setBorder(QORColors::orange500(), 1);
    // The outline covers the whole card. Without this attribute it would receive the clicks meant
    // for the settings button underneath.
    outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(outline, 0, 0);
    outline->raise();

    // Hiding alone already takes the card out of the layout. The zero height also keeps it
    // collapsed if it is shown before a real height has been set.
    card->setFixedHeight(0);
    card->hide();
    return card;
}

// Lays out three columns: the ring, the texts, which take all the spare width through their
// stretch of 1, and the buttons. The dash, the titles and the tag set here are what the user sees
// until they are replaced.
QWidget* QORCleanUpViewController::buildHeroCard() {
    QORCardContainerView* card = QORMakeCard();
    card->setFixedHeight(148);
    auto* row = rowLayout(card, QMargins(20, 0, 20, 0), 0);

    auto* ring = new QWidget;
    ring->setFixedSize(112, 112);
    auto* ringStack = new QGridLayout(ring);
    ringStack->setContentsMargins(0, 0, 0, 0);
    donutView_ = new QORDonutChartView(QRect(0, 0, 112, 112));
    donutView_->setProgressRing(0, QORColors::indigoFuchsiaGradient());
    ringStack->addWidget(donutView_, 0, 0);
    auto* ringTexts = new QWidget;
    // The two stretches centre the value and its caption in the area above the bottom margin. That
    // area is 112 - 12 = 100 high, so the pair is centred at 50 instead of 56, which is 6 above
    // the middle of the ring.
    auto* ringColumn = columnLayout(ringTexts, QMargins(0, 0, 0, 12), 0);
    ringColumn->addStretch(1);
    ringValueLabel_ = QORMakeLabel(QStringLiteral("—"), QORColors::zinc800(), 18, FontWeight::Bold);
    ringValueLabel_->setAlignment(Qt::AlignCenter);
    ringColumn->addWidget(ringValueLabel_, 0, Qt::AlignHCenter);
    qor::Label* caption =
        QORMakeLabel(QStringLiteral("reclaimable"), QORColors::zinc500(), 10, FontWeight::Regular);
    ringColumn->addWidget(caption, 0, Qt::AlignHCenter);
    ringColumn->addStretch(1);
    ringStack->addWidget(ringTexts, 0, 0);
    row->addWidget(ring, 0, Qt::AlignVCenter);
    row->addSpacing(20);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 24, 0, 0);
    texts->setSpacing(0);
    titleLabel_ =
        QORMakeLabel(QStringLiteral("Scanning your Mac…"), QORColors::zinc800(), 16, FontWeight::Bold);
    texts->addWidget(titleLabel_);
    texts->addSpacing(4);
    subtitleLabel_ = QORMakeLabel(QStringLiteral("Analyzing caches, trash, large files, and removable data"),
                                  QORColors::zinc500(), 12, FontWeight::Regular);
    texts->addWidget(subtitleLabel_);
    texts->addSpacing(10);
    tagsStack_ = new QWidget;
    // updateTags empties this same layout, so the first real tags replace the "Scanning…" tag
    // without special handling.
    rowLayout(tagsStack_, QMargins(), 8);
    tagsStack_->layout()->addWidget(
        categoryTag(QStringLiteral("Scanning…"), QORColors::zinc100(), QORColors::zinc500()));
    texts->addWidget(tagsStack_, 0, Qt::AlignLeft);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(16);

    // The Clean button's centre 12 above the card's middle, the Rescan button 8 below it.
    auto* buttons = new QVBoxLayout;
    // The margin works out at 74 - 12 - 18 = 44. The 36 high Clean button then spans 44 to 80 with
    // its centre at 62, and the Rescan button starts at 88. A change of the card's height or of
    // the button's height has to be repeated in this sum.
    buttons->setContentsMargins(0, 148 / 2 - 12 - 36 / 2, 0, 0);
    buttons->setSpacing(8);
    cleanButton_ = cleanActionButton(QStringLiteral("Clean —"));
    cleanButton_->setFixedWidth(120);
    cleanButton_->setEnabled(false); // nothing is selected yet
    connect(cleanButton_, &QPushButton::clicked, this, [this] { cleanSelectedItems(); });
    buttons->addWidget(cleanButton_);
    rescanButton_ = rescanActionButton(QStringLiteral("Rescan"));
    rescanButton_->setFixedWidth(120);
    connect(rescanButton_, &QPushButton::clicked, this, [this] { rescanCleanUp(); });
    buttons->addWidget(rescanButton_);
    buttons->addStretch(1);
    row->addLayout(buttons);
    return card;
}

// Sets the look and the height only. The width and the click handler are added by buildHeroCard.
qor::FilledButton* QORCleanUpViewController::cleanActionButton(const QString& title) {
    auto* button = new qor::FilledButton(title);
    button->setFillColor(QORColors::zinc900());
    // In the dark the fill is the card's own colour: the faint border gives the button its edge.
    button->setBorderColor(QORColors::borderColor());
    button->setCornerRadius(8);
    button->setContentTintColor(Qt::white);
    button->setFont(QORSystemFont(12, FontWeight::Semibold));
    button->setFixedHeight(36);
    auto* shadow = new QGraphicsDropShadowEffect(button);
    // QColor takes a whole-number alpha from 0 to 255, so the 14 percent opacity becomes 0.14 *
    // 255 = 35.7, rounded to 36.
    shadow->setColor(QColor(0, 0, 0, qRound(0.14 * 255)));
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(3);
    button->setGraphicsEffect(shadow);
    return button;
}

qor::FilledButton* QORCleanUpViewController::rescanActionButton(const QString& title) {
    auto* button = new qor::FilledButton(title);
    button->setFillColor(QORColors::secondaryButtonBackground());
    button->setCornerRadius(8);
    button->setBorderColor(QORColors::secondaryButtonBorder());
    button->setContentTintColor(QORColors::zinc600());
    button->setFont(QORSystemFont(11, FontWeight::Regular));
    button->setFixedHeight(32);
    return button;
}

// ----- Tags -----

QWidget* QORCleanUpViewController::categoryTag(const QString& text, const QColor& background,
                                               const QColor& foreground) {
    // The tag is created without a parent. It gets one, and with it an owner, when the caller adds
    // it to the layout of tagsStack_.
    auto* tag = new qor::LayerView;
    tag->setObjectName(QStringLiteral("categoryTag"));
    tag->setBackgroundColor(background);
    tag->setCornerRadius(4);
    auto* layout = rowLayout(tag, QMargins(8, 4, 8, 4), 0);
    layout->addWidget(QORMakeLabel(text, foreground, 11, FontWeight::Medium));
    return tag;
}

// Empties the strip and adds one tag per category in list order, including categories whose total
// is 0. An empty list leaves the strip empty.
void QORCleanUpViewController::updateTags(const QList<QORCleanUpCategory>& categories) {
    qor::removeAllViews(tagsStack_->layout());
    for (const QORCleanUpCategory& category : categories) {
        const QORCleanUpCategoryStyle style = styleForCategoryType(category.categoryType);
        // The form of arg() with two strings fills both places in one pass. With two chained
        // calls, a category name that contains "%2" would have the size inserted into it.
        tagsStack_->layout()->addWidget(categoryTag(
            QStringLiteral("%1 %2").arg(category.name, QORSystemInfo::formatBytesShort(category.totalBytes)),
            style.tagBG, style.tagFG));
    }
}

// ----- Cards -----

QORCleanUpCategoryStyle QORCleanUpViewController::styleForCategoryType(const QString& categoryType) {
    if (categoryType == QLatin1String("systemJunk")) {
        return {QORColors::orangeRedGradient(),
                {QStringLiteral("sparkles"), QStringLiteral("trash.slash.fill")},
                QORColors::iconWellOrangeBackground(),
                QORColors::colorWithHex(0xC2410C, 1)};
    }
    if (categoryType == QLatin1String("trashes")) {
        return {{QORColors::colorWithHex(0xFB7185, 1), QORColors::rose500()},
                {QStringLiteral("trash.fill"), QStringLiteral("trash")},
                QORColors::dynamicColorWithLightHex(0xFFE4E6, 0x881337, 0.45),
                QORColors::colorWithHex(0xBE123C, 1)};
    }
    if (categoryType == QLatin1String("largeFiles")) {
        return {{QORColors::violet600(), QORColors::fuchsia500()},
                {QStringLiteral("doc.zipper"), QStringLiteral("doc.fill")},
                QORColors::dynamicColorWithLightHex(0xEDE9FE, 0x4C1D95, 0.45),
                QORColors::colorWithHex(0x6D28D9, 1)};
    }
    // Takes "removable" and any type not matched above, so a category with an unknown type still
    // gets a complete style instead of empty colours.
    return {{QORColors::sky500(), QORColors::blue600()},
            {QStringLiteral("archivebox.fill"), QStringLiteral("externaldrive.fill")},
            QORColors::filterChipBackground(),
            QORColors::colorWithHex(0x0369A1, 1)};
}

// Fills in the name and leaves the other fields at their defaults. The record goes into the card's
// local list and is not added to the category, so it does not enter the scan data.
QORCleanUpItem QORCleanUpViewController::emptyItemForCategory(const QORCleanUpCategory& category) {
    QORCleanUpItem item;
    item.name = category.categoryType == QLatin1String("largeFiles")
                    ? QStringLiteral("No files over 50 MB found")
                    : QStringLiteral("Nothing to clean in this category");
    return item;
}

// Does not clear the rows first, so it relies on the empty rows that loadView has just created. A
// second call would put four more cards beside the existing ones.
void QORCleanUpViewController::populateLoadingCategories() {
    QList<QWidget*> cards;
    for (const QORCleanUpCategory& category : loadingCategories()) {
        cards << categoryCardForCategory(category);
    }
    addCardsToRows(cards);
}

// Replaces all cards instead of updating them. The check marks are read while the new rows are
// built, so the selection must be up to date before this call.
void QORCleanUpViewController::updateCategories(const QList<QORCleanUpCategory>& categories) {
    qor::removeAllViews(row1_->layout());
    qor::removeAllViews(row2_->layout());
    QList<QWidget*> cards;
    for (const QORCleanUpCategory& category : categories) {
        cards << categoryCardForCategory(category);
    }
    // Four cards are equally high: as high as the tallest, and never below a card's own minimum.
    if (cards.size() == 4) {
        // For example, size hints of 250, 310, 290 and 270 raise the height from 280 to 310, and
        // all four cards get 310 as their minimum. With any other number of cards, each one keeps
        // the 280 it was built with.
        int height = kCardMinimumHeight;
        for (QWidget* card : std::as_const(cards)) {
            height = std::max(height, card->sizeHint().height());
        }
        for (QWidget* card : std::as_const(cards)) {
            card->setMinimumHeight(height);
        }
    }
    addCardsToRows(cards);
}

// The first two cards go to the upper row, every later one to the lower.
void QORCleanUpViewController::addCardsToRows(const QList<QWidget*>& cards) {
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // The cast is valid because loadView gave both rows their layout through rowLayout. It is
        // needed because addWidget of the base class QLayout takes no stretch or alignment.
        auto* row = static_cast<QHBoxLayout*>((i < 2 ? row1_ : row2_)->layout());
        // Equal stretch lets the cards of a row share its width evenly. The top alignment keeps a
        // shorter card at its own height instead of stretching it to that of its neighbour.
        row->addWidget(cards.at(i), 1, Qt::AlignTop);
    }
}

// The card shows the record as it is at the time of the call. No pointer to its labels is kept in
// a member, so new figures are shown by building a new card.
QWidget* QORCleanUpViewController::categoryCardForCategory(const QORCleanUpCategory& category) {
    const QORCleanUpCategoryStyle style = styleForCategoryType(category.categoryType);
    QORCardContainerView* card = QORMakeCard();
    card->setObjectName(QStringLiteral("categoryCard"));
    card->setProperty("categoryType", category.categoryType);
    card->setMinimumHeight(kCardMinimumHeight);
    auto* layout = columnLayout(card, QMargins(0, 0, 0, 12), 0);

    auto* header = new QWidget;
    header->setFixedHeight(72);
    auto* headerRow = rowLayout(header, QMargins(16, 0, 16, 0), 12);
    headerRow->addWidget(symbolTile(style.grad, 12, 40, style.icon, 16), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 16, 0, 0);
    names->setSpacing(2);
    names->addWidget(QORMakeLabel(category.name, QORColors::zinc800(), 13, FontWeight::Semibold));
    names->addWidget(
        QORMakeLabel(category.categoryDescription, QORColors::zinc500(), 11, FontWeight::Regular));
    names->addStretch(1);
    headerRow->addLayout(names, 1);
    auto* totals = new QVBoxLayout;
    totals->setContentsMargins(0, 16, 0, 0);
    totals->setSpacing(2);
    totals->addWidget(QORMakeLabel(QORSystemInfo::formatBytesShort(category.totalBytes), QORColors::zinc800(),
                                   14, FontWeight::Bold),
                      0, Qt::AlignRight);
    totals->addWidget(QORMakeLabel(QStringLiteral("selected"), QORColors::zinc500(), 10, FontWeight::Regular),
                      0, Qt::AlignRight);
    totals->addStretch(1);
    headerRow->addLayout(totals);
    layout->addWidget(header);
    layout->addWidget(QORMakeSeparator());

    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("categoryRows"));
    auto* rowsLayout = columnLayout(rows, QMargins(16, 10, 16, 10), 6);
    // An empty category is given a list with one message record, so the loop below runs at least
    // once and the card has at least one row.
    const QList<QORCleanUpItem> items =
        category.items.isEmpty() ? QList<QORCleanUpItem>{emptyItemForCategory(category)} : category.items;
    for (const QORCleanUpItem& item : items) {
        rowsLayout->addWidget(checkRow(item, category.categoryType));
    }
    layout->addWidget(rows);
    // When updateCategories raises the card's minimum height, this stretch takes the extra space.
    // The rows stay below the header and the footer stays at the bottom edge.
    layout->addStretch(1);
    layout->addWidget(QORMakeSeparator());
    layout->addSpacing(8);

    auto* footer = new QWidget;
    footer->setFixedHeight(24);
    auto* footerRow = rowLayout(footer, QMargins(16, 0, 16, 0), 8);
    // The text depends on totalBytes and not on the number of rows: a category with items whose
    // total is 0 also reads "Nothing found".
    footerRow->addWidget(QORMakeLabel(category.totalBytes == 0 ? QStringLiteral("Nothing found")
                                                               : QStringLiteral("All items selected"),
                                      QORColors::zinc500(), 11, FontWeight::Regular),
                         1, Qt::AlignVCenter);
    qor::FilledButton* review =
        QORMakeFilledButton(QStringLiteral("Review →"), Qt::transparent, QORColors::blue600(), 11);
    review->setObjectName(QStringLiteral("reviewButton"));
    review->setFont(QORSystemFont(11, FontWeight::Semibold));
    // The click handler needs its own copy of the type. The category is only a reference here, and
    // the loading records, for one, are gone as soon as populateLoadingCategories has finished.
    const QString type = category.categoryType;
    review->setProperty("identifier", type);
    connect(review, &QPushButton::clicked, this, [this, type] { reviewCategory(type); });
    footerRow->addWidget(review, 0, Qt::AlignVCenter);
    layout->addWidget(footer);
    return card;
}

QWidget* QORCleanUpViewController::checkRow(const QORCleanUpItem& item, const QString& categoryType) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("checkRow"));
    row->setFixedHeight(24);
    auto* layout = rowLayout(row, QMargins(), 0);

    auto* checkbox = new QCheckBox;
    // The handler below listens to clicked, which Qt emits for a user's click but not for
    // setChecked. Setting the initial mark therefore never runs toggleItemSelection.
    checkbox->setChecked(isItemSelected(item, categoryType));
    // A row without bytes cannot be ticked or unticked, and its size label further down shows a
    // dash instead of a number.
    checkbox->setEnabled(item.bytes > 0);
    // The item and the type are copied, since the record may be gone by the time of the click. The
    // checkbox pointer can be captured because the checkbox is itself the sender: the connection
    // ends when it is destroyed.
    connect(checkbox, &QCheckBox::clicked, this,
            [this, checkbox, item, categoryType] { toggleItemSelection(checkbox, item, categoryType); });
    layout->addWidget(checkbox, 0, Qt::AlignVCenter);
    layout->addSpacing(6);
    layout->addWidget(QORMakeFirstAvailableSymbolImageView({QStringLiteral("folder"), QStringLiteral("doc")},
                                                           QORColors::zinc400(), 12),
                      0, Qt::AlignVCenter);
    layout->addSpacing(6);
    // The || belongs to the condition as a whole: the name stands alone if the item asks for it or
    // has no path to show. Otherwise "Logs" with "~/Library/Logs" becomes "Logs · ~/Library/Logs".
    const QString text = item.nameOnlyInList || item.displayPath.isEmpty()
                             ? item.name
                             : QStringLiteral("%1 · %2").arg(item.name, item.displayPath);
    // The row has a fixed height of 24, so a name with a line break in it must not spread over
    // several lines.
    qor::Label* label =
        QORMakeLabel(qor::singleLineText(text), QORColors::zinc700(), 12, FontWeight::Regular);
    label->setObjectName(QStringLiteral("rowText"));
    // This label alone has a stretch, so it takes the spare width and pushes the size to the right
    // edge of the row.
    layout->addWidget(label, 1, Qt::AlignVCenter);
    layout->addSpacing(8);
    qor::Label* size =
        QORMakeLabel(item.bytes > 0 ? QORSystemInfo::formatBytesShort(item.bytes) : QStringLiteral("—"),
                     QORColors::zinc500(), 11, FontWeight::Regular);
    size->setObjectName(QStringLiteral("rowSize"));
    layout->addWidget(size, 0, Qt::AlignVCenter);
    return row;
}
