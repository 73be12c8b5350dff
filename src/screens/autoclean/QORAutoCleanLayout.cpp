/*
 * Builds the automation screen as a scrolling page of two columns: a banner with a switch, the
 * rule rows and the add-rule box on the left, a chart, the whitelist and a savings card on the
 * right. loadView drives the builders, which keep the labels, switches and stacks that can change
 * later in members, and it starts observing state only once the tree is complete. A rule is known
 * by its position in the manager's list, which selects its color and is stored on its switch. The
 * texts of the banner and the savings card are starting values.
 */
#include "engine/autoclean/QORAutoCleanManager.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/DashedBorder.h"
#include "kit/KitControls.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "screens/autoclean/QORAutoCleanViewController.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

// The view tree of the screen and the builders of its rule rows, whitelist rows, activity chart
// and dashed border.

namespace {

using qor::FontWeight;

// Installs a column on the view, which then owns the layout. Spacing is zero because most gaps
// here differ from one another and are added one by one with addSpacing; a stack with even gaps
// sets its own spacing on the result.
QVBoxLayout* columnLayout(QWidget* view, const QMargins& margins = QMargins()) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    return layout;
}

// A label that gives way to its neighbours (it elides instead of widening its row).
qor::Label* yieldingLabel(const QString& text, const QColor& color, double size, FontWeight weight) {
    qor::Label* label = QORMakeLabel(text, color, size, weight);
    // Ignored drops the text's width from the row's calculation, so a long text cannot push out
    // the switch or button beside it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// One bar of the chart: its height as a fraction of kActivityBarScale, and the letter below it.
struct ActivityDay {
    double value;
    const char* letter;
};

// The activity chart is a fixed picture of a week: nothing feeds it.
constexpr ActivityDay kActivityDays[] = {{0.45, "M"}, {0.62, "T"}, {0.55, "W"}, {0.78, "T"},
                                         {0.68, "F"}, {0.82, "S"}, {0.74, "S"}};
// The height of a bar of value 1. The tallest day, 0.82, gives 59.04 and so 59, which leaves 41 of
// the chart's 100 for the gap of 4 and the letter.
constexpr double kActivityBarScale = 72;

} // namespace

void QORAutoCleanViewController::loadView() {
    scrollView_ = new QScrollArea;
    scrollView_->resize(956, 696);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    contentView_ = new QWidget;
    contentView_->resize(920, 820);
    auto* columns = new QHBoxLayout(contentView_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(12);
    // At least 640 high, and taller when a column needs more (a fixed minimum would squeeze it).
    columns->addStrut(640);
    // The left column takes 0.66 of the width less 8, the right one the rest after the gap.
    columns->addWidget(buildLeftColumn(), 66);
    // The stretches share what is left after the gap of 12: 0.66 × (W − 12) is 0.66 W − 7.92,
    // hence the 8 above. For a width of 916, 904 is split into about 597 and 307. The ratio holds
    // because both columns ignore their preferred width.
    columns->addWidget(buildRightColumn(), 34);
    QORInstallScrollContent(scrollView_, contentView_, QMargins(20, 8, 20, 16));

    // buildLeftColumn has to run first, since it creates the container. The radius of 10 equals
    // the container's corner radius, so the dashes follow the edge of its background.
    updateDashedBorderForView(addRuleContainer_, 10, QORColors::colorWithHex(0xD4D4D8, 1));
    setView(scrollView_);
    // Comes last so that the labels, switches and stacks filled in by the builders exist before
    // any state change is handled.
    observeStateChanges();
}

QWidget* QORAutoCleanViewController::buildLeftColumn() {
    auto* column = new QWidget;
    // Without Ignored, a wide row would claim more than the column's share and upset the 66 to 34
    // split.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QVBoxLayout* layout = columnLayout(column);
    layout->addWidget(buildHero());
    layout->addSpacing(12);

    rulesStack_ = new QWidget;
    columnLayout(rulesStack_)->setSpacing(8);
    const QList<QORAutoCleanRuleDefinition> rules = QORAutoCleanManager::shared().rules();
    // The index does two jobs: it picks the accent color and becomes the switch's property. Rows
    // are built in list order, so entry i of ruleToggles_ belongs to rule i as long as this runs
    // once.
    for (qsizetype i = 0; i < rules.size(); ++i) {
        rulesStack_->layout()->addWidget(
            ruleRowForRule(rules.at(i), accentColorForRuleIndex(quint64(i)), quint64(i)));
    }
    layout->addWidget(rulesStack_);
    layout->addSpacing(10);
    layout->addWidget(buildAddRuleContainer());
    // Takes the spare height when the right column is the taller one, so the rows keep their
    // heights and gaps.
    layout->addStretch(1);
    return column;
}

QWidget* QORAutoCleanViewController::buildHero() {
    heroView_ = QORMakeGradientView(QORColors::emeraldTealGradient(), 16);
    heroView_->setFixedHeight(88);
    auto* layout = new QHBoxLayout(heroView_);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);

    auto* well = new qor::LayerView;
    // Alpha 51 of 255 is 20 percent white, which lets the banner's gradient show through the tile.
    well->setBackgroundColor(QColor(255, 255, 255, 51));
    well->setCornerRadius(12);
    well->setFixedSize(48, 48);
    columnLayout(well)->addWidget(
        QORMakeFirstAvailableSymbolImageView({QStringLiteral("cpu.fill"), QStringLiteral("gearshape.2.fill")},
                                             Qt::white, 22),
        0, Qt::AlignCenter);
    layout->addWidget(well, 0, Qt::AlignVCenter);
    layout->addSpacing(16);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 22, 0, 0);
    texts->setSpacing(4);
    heroTitleLabel_ =
        yieldingLabel(QStringLiteral("Automation is inactive"), Qt::white, 16, FontWeight::Bold);
    texts->addWidget(heroTitleLabel_);
    // The 6 is written out, not counted from the manager's list, so this starting text has to be
    // changed by hand if the number of rules changes.
    heroSubLabel_ =
        yieldingLabel(QStringLiteral("0 of 6 rules running · turn on automation to schedule cleanups"),
                      QColor(255, 255, 255, 217), 12, FontWeight::Regular);
    texts->addWidget(heroSubLabel_);
    texts->addStretch(1);
    // The stretch gives the texts all the width between the tile and the switch, which keeps the
    // switch at the trailing edge.
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    heroToggle_ = makeToggleSwitch();
    // clicked is emitted when the user operates the switch, not when code calls setChecked, so
    // showing a new state on it does not run the handler as if the user had asked for it.
    connect(heroToggle_, &QAbstractButton::clicked, this, [this] { heroToggleChanged(heroToggle_); });
    layout->addWidget(heroToggle_, 0, Qt::AlignVCenter);
    return heroView_;
}

// The box gets its background and corner radius here, but its dashed border only at the end of
// loadView.
QWidget* QORAutoCleanViewController::buildAddRuleContainer() {
    addRuleContainer_ = new qor::DashedBorderView;
    QORSetLayerBackgroundColor(addRuleContainer_, QORColors::cardBackground());
    addRuleContainer_->setCornerRadius(10);
    addRuleContainer_->setFixedHeight(44);
    // The manager has its six fixed rules only: the button has no action.
    qor::FilledButton* addRule =
        QORMakeFilledButton(QStringLiteral("+ Add custom rule"), Qt::transparent, QORColors::zinc500(), 12);
    addRule->setFont(QORSystemFont(12, FontWeight::Medium));
    columnLayout(addRuleContainer_)->addWidget(addRule, 0, Qt::AlignCenter);
    return addRuleContainer_;
}

QWidget* QORAutoCleanViewController::buildRightColumn() {
    auto* column = new QWidget;
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QVBoxLayout* layout = columnLayout(column);
    layout->addWidget(buildActivityCard());
    layout->addSpacing(12);
    layout->addWidget(buildWhitelistCard());
    layout->addSpacing(12);
    layout->addWidget(buildSavedCard());
    layout->addStretch(1);
    return column;
}

QWidget* QORAutoCleanViewController::buildActivityCard() {
    QORCardContainerView* card = QORMakeCard();
    QVBoxLayout* layout = columnLayout(card, QMargins(16, 16, 16, 16));
    layout->addWidget(QORMakeLabel(QStringLiteral("Auto-clean activity · 7 days"), QORColors::zinc800(), 12,
                                   FontWeight::Semibold));
    layout->addSpacing(10);
    QWidget* chart = activityBarChart();
    chart->setFixedHeight(100);
    layout->addWidget(chart);
    return card;
}

QWidget* QORAutoCleanViewController::buildWhitelistCard() {
    QORCardContainerView* card = QORMakeCard();
    QVBoxLayout* layout = columnLayout(card, QMargins(16, 16, 16, 16));
    layout->addWidget(QORMakeLabel(QStringLiteral("Whitelist · never touch"), QORColors::zinc800(), 12,
                                   FontWeight::Semibold));
    layout->addSpacing(10);
    // Starts without rows; whitelistRowForPath makes one for a path. The spacing of 6 applies
    // between rows only, so the gaps of 10 above and below the stack stay the same for any number
    // of them.
    whitelistStack_ = new QWidget;
    columnLayout(whitelistStack_)->setSpacing(6);
    layout->addWidget(whitelistStack_);
    layout->addSpacing(10);

    addPathBtn_ = QORMakeFilledButton(QStringLiteral("+ Add path"), QORColors::filterChipBackground(),
                                      QORColors::blue600(), 11);
    addPathBtn_->setCornerRadius(6);
    addPathBtn_->setBorderColor(QORColors::secondaryButtonBorder());
    addPathBtn_->setFont(QORSystemFont(11, FontWeight::Semibold));
    addPathBtn_->setFixedHeight(32);
    connect(addPathBtn_, &QPushButton::clicked, this, [this] { addWhitelistPathClicked(); });
    layout->addWidget(addPathBtn_);
    return card;
}

QWidget* QORAutoCleanViewController::buildSavedCard() {
    auto* card = new qor::LayerView;
    QORSetLayerBackgroundColor(card, QORColors::zinc900());
    card->setCornerRadius(12);
    card->setFixedHeight(118);
    // The bottom margin is 0 because the height is fixed and the final stretch takes whatever the
    // three labels leave.
    QVBoxLayout* layout = columnLayout(card, QMargins(16, 16, 16, 0));
    layout->addWidget(QORMakeLabel(QStringLiteral("Saved this month"), Qt::white, 12, FontWeight::Semibold));
    layout->addSpacing(4);
    savedValueLabel_ = yieldingLabel(QStringLiteral("0 GB"), Qt::white, 28, FontWeight::Bold);
    layout->addWidget(savedValueLabel_);
    layout->addSpacing(2);
    savedSubLabel_ = yieldingLabel(QStringLiteral("across 0 files removed"), QColor(255, 255, 255, 153), 10.5,
                                   FontWeight::Regular);
    layout->addWidget(savedSubLabel_);
    layout->addStretch(1);
    return card;
}

// ----- Builders -----

QColor QORAutoCleanViewController::accentColorForRuleIndex(quint64 index) {
    // The position in the manager's list is compared with the rule type constants, so the list
    // must keep the order of those constants for each rule to get its own color. Any index without
    // a case, such as that of a newly added rule, falls back to gray.
    switch (index) {
    case QORAutoCleanRuleTypeDownloads:
        return QORColors::sky500();
    case QORAutoCleanRuleTypeTrash:
        return QORColors::rose500();
    case QORAutoCleanRuleTypeScreenshots:
        return QORColors::amber500();
    case QORAutoCleanRuleTypeBrowserCaches:
        return QORColors::violet600();
    case QORAutoCleanRuleTypeApplicationLogs:
        return QORColors::orange500();
    case QORAutoCleanRuleTypeIOSBackups:
        return QORColors::emerald500();
    default:
        return QORColors::zinc500();
    }
}

// Lays out icon, texts, schedule and switch from left to right. Only the texts have a stretch, so
// they absorb every change in the row's width. Each call also appends a switch to ruleToggles_, so
// building a row again without clearing that list would leave the old entry in it.
QWidget* QORAutoCleanViewController::ruleRowForRule(const QORAutoCleanRuleDefinition& rule,
                                                    const QColor& color, quint64 index) {
    QORCardContainerView* row = QORMakeCard();
    row->setCornerRadius(10);
    row->setFixedHeight(64);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(0);
    layout->addWidget(QORMakeIconTile(rule.symbolName, color, 40, 12, 16), 0, Qt::AlignVCenter);
    layout->addSpacing(12);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 14, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(yieldingLabel(rule.title, QORColors::zinc800(), 13, FontWeight::Semibold));
    texts->addWidget(yieldingLabel(rule.detail, QORColors::zinc500(), 11, FontWeight::Regular));
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    layout->addSpacing(12);

    auto* schedule = new QHBoxLayout;
    schedule->setContentsMargins(0, 0, 0, 0);
    schedule->setSpacing(4);
    schedule->addWidget(
        QORMakeFirstAvailableSymbolImageView({QStringLiteral("clock"), QStringLiteral("clock.fill")},
                                             QORColors::zinc400(), 10),
        0, Qt::AlignVCenter);
    qor::Label* scheduleLabel = QORMakeLabel(rule.schedule, QORColors::zinc500(), 11, FontWeight::Regular);
    scheduleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The schedule is never cut: the title and the detail give way first.
    scheduleLabel->setMinimumWidth(scheduleLabel->sizeHint().width());
    scheduleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    schedule->addWidget(scheduleLabel, 0, Qt::AlignVCenter);
    layout->addLayout(schedule);
    layout->addSpacing(12);

    qor::ToggleSwitch* toggle = makeToggleSwitch();
    // The handler receives only the switch, so the rule's index travels with it. It is stored as a
    // quint64, the type to read it back as.
    toggle->setProperty(kRuleIndexProperty, QVariant::fromValue<quint64>(index));
    connect(toggle, &QAbstractButton::clicked, this, [this, toggle] { ruleToggleChanged(toggle); });
    ruleToggles_.append(toggle);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// Makes one whitelist entry. The label shows the path with the home folder shortened, while the
// remove button carries the full entry, so the two must not be exchanged when an entry is looked
// up.
QWidget* QORAutoCleanViewController::whitelistRowForPath(const QString& path) {
    auto* row = new qor::LayerView;
    QORSetLayerBackgroundColor(row, QORColors::zinc100());
    row->setCornerRadius(6);
    row->setFixedHeight(30);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(QORMakeFirstAvailableSymbolImageView(
                          {QStringLiteral("lock.fill"), QStringLiteral("lock")}, QORColors::zinc400(), 10),
                      0, Qt::AlignVCenter);
    layout->addSpacing(8);
    qor::Label* label = yieldingLabel(QORSystemInfo::shared().shortenHomePath(path), QORColors::zinc700(),
                                      11.5, FontWeight::Regular);
    // Cutting in the middle keeps both the start of the path and its last component readable, and
    // the last component is often what tells two entries apart.
    label->setElideMode(Qt::ElideMiddle);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    layout->addSpacing(8);

    auto* remove =
        new qor::SymbolButton(QStringLiteral("xmark"), QORColors::zinc400(), 12, QStringLiteral("Remove"));
    remove->setFixedSize(18, 18);
    // The entry as the manager lists it, not the text the row shows.
    remove->setProperty(kWhitelistEntryProperty, path);
    // The handler runs while this button is still emitting its signal, so the row that holds the
    // button may be deleted only later, with deleteLater, not during the call.
    connect(remove, &QAbstractButton::clicked, this, [this, remove] { removeWhitelistPathClicked(remove); });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

QWidget* QORAutoCleanViewController::activityBarChart() {
    auto* chart = new QWidget;
    auto* columns = new QHBoxLayout(chart);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(6);
    const QList<QColor> barColors{QORColors::emerald500(), QORColors::colorWithHex(0x14B8A6, 1)};
    for (const ActivityDay& day : kActivityDays) {
        auto* column = new QWidget;
        QVBoxLayout* layout = columnLayout(column);
        // The stretch sits above the bar and pushes it down, so all bars stand on one line just
        // above the letters and differ only at the top.
        layout->addStretch(1);
        QORGradientView* bar = QORMakeGradientView(barColors, 4);
        // Rounded to whole pixels: 0.45 × 72 is 32.4 and gives 32, 0.78 × 72 is 56.16 and gives
        // 56.
        bar->setFixedHeight(qRound(day.value * kActivityBarScale));
        auto* barRow = new QHBoxLayout;
        // The margins of 4 narrow the bar but not the letter's column. Neighbouring bars end up 4
        // + 6 + 4 = 14 apart.
        barRow->setContentsMargins(4, 0, 4, 0);
        barRow->addWidget(bar);
        layout->addLayout(barRow);
        layout->addSpacing(4);
        qor::Label* letter =
            QORMakeLabel(QString::fromLatin1(day.letter), QORColors::zinc400(), 10, FontWeight::Regular);
        layout->addWidget(letter, 0, Qt::AlignHCenter);
        // Equal stretches divide the width evenly, so the seven days line up whatever the widths
        // of their letters.
        columns->addWidget(column, 1);
    }
    return chart;
}

void QORAutoCleanViewController::updateDashedBorderForView(qor::DashedBorderView* view, double cornerRadius,
                                                           const QColor& color) {
    // A container that has not been built yet is left alone, so a call before loadView has no
    // effect and the border has to be set again afterwards.
    if (view == nullptr) {
        return;
    }
    view->setDashedBorder(color, cornerRadius);
}
