/*
 * Builds the widgets of the report screen and keeps pointers to the labels that later change.
 * loadView makes the fixed frame with two empty layouts, one for summary cards and one for section
 * cards, and then has populateLoadingUI fill them from a placeholder report. The two rebuild
 * methods empty a layout, create its cards and register their labels, by position for summary
 * cards and by key for sections and rows. Deliveries then write into the registered labels instead
 * of building the cards again, so registers and visible cards must change together.
 */
#include "screens/reporter/QORReporterViewController.h"

#include "kit/KitViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using qor::FontWeight;

constexpr int kRowHeight = 30;
constexpr int kRowGap = 12;
constexpr double kValueWidthShare = 0.55;
constexpr int kButtonHeight = 30;

// One report row: the label at the leading edge, the value at the trailing edge in at most 0.55 of
// the width, at least 12 points between them; when both do not fit, the value gives way first.
class ReportRowView : public QWidget {
public:
    // Takes both labels over as children, so Qt deletes them with the row. They must not be null.
    ReportRowView(qor::Label* label, qor::Label* value) : label_(label), value_(value) {
        label_->setParent(this);
        value_->setParent(this);
        separator_ = QORMakeSeparator();
        separator_->setParent(this);
        setFixedHeight(kRowHeight);
        // The width comes from the card, not from the texts: with an ignored horizontal hint a
        // long value is cut inside its row instead of widening the card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        return QSize(label_->sizeHint().width() + kRowGap + value_->sizeHint().width(), kRowHeight);
    }
    QSize minimumSizeHint() const override { return QSize(0, kRowHeight); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        layoutChildren();
    }

    // A new value (its label asks for a new geometry) is placed again at once.
    bool event(QEvent* event) override {
        // The row has no QLayout, so nothing else would move the children when setLabelText
        // changes a value and calls updateGeometry.
        if (event->type() == QEvent::LayoutRequest) {
            layoutChildren();
        }
        return QWidget::event(event);
    }

private:
    void layoutChildren() {
        const int width = this->width();
        const int labelWanted = label_->sizeHint().width();
        // The value gets the smaller of its 0.55 share and what the label leaves over. At width
        // 400 with a label wanting 120, that is min(220, 268) = 220; with a label wanting 250 it
        // is min(220, 138) = 138. The outer max turns a negative rest into 0, for example when the
        // label alone wants 395.
        const int valueRoom =
            std::max(0, std::min(int(std::floor(kValueWidthShare * width)), width - labelWanted - kRowGap));
        const int valueWidth = std::min(value_->sizeHint().width(), valueRoom);
        // Computed from the width the value really takes, so a short value leaves more room to the
        // label. Only when the value is already down to 0 can the label be cut: at width 400 it
        // then has 388.
        const int labelWidth = std::max(0, width - valueWidth - kRowGap);
        const int labelHeight = label_->sizeHint().height();
        const int valueHeight = value_->sizeHint().height();
        // Each label keeps its own height and is centred in the row: a height of 14 puts it at y =
        // 8.
        label_->setGeometry(0, (kRowHeight - labelHeight) / 2, std::min(labelWidth, labelWanted),
                            labelHeight);
        value_->setGeometry(width - valueWidth, (kRowHeight - valueHeight) / 2, valueWidth, valueHeight);
        // The separator takes the bottom pixel line of the row, y = 29.
        separator_->setGeometry(0, kRowHeight - 1, width, 1);
    }

    qor::Label* label_;
    qor::Label* value_;
    QWidget* separator_;
};

// A layout without margins or spacing, on the widget when one is given.
template <typename Layout> Layout* bareLayout(QWidget* widget = nullptr) {
    // Without a widget the layout has no owner yet; the caller has to hand it to a parent layout
    // with addLayout.
    auto* layout = new Layout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

void QORReporterViewController::loadView() {
    auto* scrollView = new QScrollArea;
    scrollView->resize(956, 696);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Ignoring the vertical hint lets the surrounding window decide the height, while the report
    // scrolls inside it.
    scrollView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);

    contentView_ = new QWidget;
    contentView_->resize(920, 2400);
    auto* content = bareLayout<QVBoxLayout>(contentView_);
    content->addWidget(buildHeader());
    content->addSpacing(18);

    auto* summaryRow = new QWidget;
    summaryRow->setFixedHeight(88);
    // Kept as a member because rebuildSummaryCardsWithRegistration fills this row later; the fixed
    // height of 88 holds the space even while the row is empty.
    summaryCardsRow_ = bareLayout<QHBoxLayout>(summaryRow);
    summaryCardsRow_->setSpacing(12);
    content->addWidget(summaryRow);
    content->addSpacing(16);

    auto* grid = new QWidget;
    sectionsGrid_ = bareLayout<QVBoxLayout>(grid);
    sectionsGrid_->setSpacing(12);
    content->addWidget(grid);
    content->addSpacing(16);
    content->addWidget(buildInformationNote());
    content->addSpacing(8);

    QORInstallScrollContent(scrollView, contentView_, QMargins(20, 8, 20, 24));
    setView(scrollView);
    // Has to come last: it fills summaryCardsRow_ and sectionsGrid_, which must exist by then.
    populateLoadingUI();
}

QWidget* QORReporterViewController::buildHeader() {
    auto* header = new QWidget;
    auto* row = bareLayout<QHBoxLayout>(header);

    auto* titles = bareLayout<QVBoxLayout>();
    qor::Label* title =
        QORMakeLabel(QStringLiteral("System Report"), QORColors::zinc800(), 22, FontWeight::Bold);
    titles->addWidget(title);
    titles->addSpacing(4);
    subtitleLabel_ =
        QORMakeLabel(QStringLiteral("Generating report…"), QORColors::zinc500(), 11.5, FontWeight::Regular);
    titles->addWidget(subtitleLabel_);
    row->addLayout(titles, 1);
    row->addSpacing(12);

    refreshButton_ = toolbarButton(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"), false);
    refreshButton_->setMinimumWidth(88);
    exportTXTButton_ = toolbarButton(QStringLiteral("Export TXT"), QStringLiteral("doc.text"), false);
    exportTXTButton_->setMinimumWidth(96);
    exportPDFButton_ = toolbarButton(QStringLiteral("Export PDF"), QStringLiteral("doc.richtext"), true);
    exportPDFButton_->setMinimumWidth(96);
    // The controller is the context object of these connections, so Qt drops them when it is
    // destroyed and no click reaches a dead screen.
    connect(refreshButton_, &QPushButton::clicked, this, [this] { refreshClicked(); });
    connect(exportTXTButton_, &QPushButton::clicked, this, [this] { exportTXTClicked(); });
    connect(exportPDFButton_, &QPushButton::clicked, this, [this] { exportPDFClicked(); });

    // The buttons' centre stands 4 points below the title's.
    auto* buttonColumn = bareLayout<QVBoxLayout>();
    // The spacer moves the buttons down by the difference of the two half heights plus 4. A title
    // 26 high gives 13 + 4 - 15 = 2, which puts the button centre at 17 against the title's 13.
    // The max keeps the spacer from going negative for a low title.
    buttonColumn->addSpacing(std::max(0, title->sizeHint().height() / 2 + 4 - kButtonHeight / 2));
    auto* buttons = bareLayout<QHBoxLayout>();
    buttons->setSpacing(8);
    buttons->addWidget(refreshButton_);
    buttons->addWidget(exportTXTButton_);
    buttons->addWidget(exportPDFButton_);
    buttonColumn->addLayout(buttons);
    buttonColumn->addStretch(1);
    row->addLayout(buttonColumn);
    return header;
}

QWidget* QORReporterViewController::buildInformationNote() {
    auto* note = new qor::LayerView;
    note->setBackgroundColor(QORColors::concreteColor(QORColors::zinc100()));
    note->setCornerRadius(10);
    auto* row = bareLayout<QHBoxLayout>(note);
    row->setContentsMargins(12, 10, 12, 10);

    auto* symbolColumn = bareLayout<QVBoxLayout>();
    symbolColumn->addSpacing(2); // 12 points from the note's top
    symbolColumn->addWidget(QORMakeSymbolImageView(QStringLiteral("info.circle"), QORColors::zinc500(), 13));
    symbolColumn->addStretch(1);
    row->addLayout(symbolColumn);
    row->addSpacing(8);
    // The stretch of 1 gives the text all the width beside the symbol, so it wraps there. The
    // numbers in the sentence are fixed text and don't follow the snapshot.
    row->addWidget(
        QORMakeWrappingLabel(
            QStringLiteral("Full report includes 14 sections and 180+ data points. Export as TXT for "
                           "plain text or PDF for a formatted summary you can share with support."),
            QORColors::zinc500(), 10.5, FontWeight::Regular, Qt::AlignLeft | Qt::AlignTop, 3),
        1);
    return note;
}

qor::FilledButton* QORReporterViewController::toolbarButton(const QString& title, const QString& symbol,
                                                            bool dark) {
    qor::FilledButton* button =
        dark ? QORMakeFilledButton(title, QORColors::concreteColor(QORColors::zinc900()), Qt::white, 11)
             : QORMakeFilledButton(title, QORColors::concreteColor(QORColors::secondaryButtonBackground()),
                                   QORColors::concreteColor(QORColors::zinc700()), 11);
    // Only the light buttons get a border; the dark one stands out by its fill.
    if (!dark) {
        button->setBorderColor(QORColors::concreteColor(QORColors::borderColor()));
    }
    button->setSymbolName(symbol);
    // buildHeader centres the buttons with the same constant, so the height has to stay fixed at
    // it.
    button->setFixedHeight(kButtonHeight);
    return button;
}

// ----- Summary cards -----

void QORReporterViewController::rebuildSummaryCardsWithRegistration(
    const QList<QORReportSummaryCard>& cards) {
    // The label lists are emptied along with the cards, so that no later delivery writes to a
    // label of a removed card. Registration follows card order, which lets applySnapshotUpdate
    // find card i at index i.
    qor::removeAllViews(summaryCardsRow_);
    summaryValueLabels_.clear();
    summaryDetailLabels_.clear();
    for (const QORReportSummaryCard& card : cards) {
        summaryCardsRow_->addWidget(summaryCardView(card, true), 1);
    }
}

// With registerValues false the card is built the same way but its labels stay unknown to later
// deliveries.
QWidget* QORReporterViewController::summaryCardView(const QORReportSummaryCard& card, bool registerValues) {
    QORCardContainerView* view = QORMakeCard();
    auto* row = bareLayout<QHBoxLayout>(view);
    row->setContentsMargins(12, 0, 8, 0);
    row->addWidget(QORMakeIconTile(card.symbolName, QORColors::colorNamed(card.iconColor), 28, 7, 12), 0,
                   Qt::AlignVCenter);
    row->addSpacing(10);

    auto* texts = bareLayout<QVBoxLayout>();
    texts->setContentsMargins(0, 14, 0, 0);
    texts->addWidget(QORMakeLabel(card.title, QORColors::zinc500(), 10, FontWeight::Regular));
    texts->addSpacing(2);
    // A missing value still gets a label, with empty text, so that a later delivery has something
    // to write into.
    qor::Label* value =
        QORMakeLabel(card.value.value_or(QString()), QORColors::zinc800(), 13, FontWeight::Bold);
    texts->addWidget(value);
    texts->addSpacing(1);
    qor::Label* detail =
        QORMakeLabel(card.detail.value_or(QString()), QORColors::zinc500(), 10, FontWeight::Regular);
    texts->addWidget(detail);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // Both lists grow together, which keeps one index pointing at the value and the detail of the
    // same card.
    if (registerValues) {
        summaryValueLabels_.append(value);
        summaryDetailLabels_.append(detail);
    }
    return view;
}

// ----- Section cards -----

QString QORReporterViewController::rowKey(qint64 sectionIndex, const QString& rowLabel) {
    // The section index keeps equal row labels of different sections apart: "Model" in section 2
    // becomes "2|Model". Within a section the row labels have to be unique, as nothing else tells
    // the rows apart.
    return QString::number(sectionIndex) + QLatin1Char('|') + rowLabel;
}

QString QORReporterViewController::sectionKey(qint64 sectionIndex) {
    // The key is the section's position, so deliveries must list the sections in the order the
    // grid was built from.
    return QString::number(sectionIndex);
}

void QORReporterViewController::rebuildSectionsGridWithRegistration(const QList<QORReportSection>& sections) {
    qor::removeAllViews(sectionsGrid_);
    rowValueLabels_.clear();
    sectionSubtitleLabels_.clear();
    // Sections fill the grid two to a row, from left to right: five sections give the rows 0 and
    // 1, 2 and 3, then 4 alone.
    for (qsizetype k = 0; k < sections.size(); k += 2) {
        auto* gridRow = new QWidget;
        auto* pair = bareLayout<QHBoxLayout>(gridRow);
        pair->setSpacing(12);
        pair->addWidget(sectionCardView(sections.at(k), k), 1, Qt::AlignTop);
        // An odd last section gets an empty widget as its neighbour; without it the card would
        // spread over the full width.
        pair->addWidget(k + 1 < sections.size() ? sectionCardView(sections.at(k + 1), k + 1) : new QWidget, 1,
                        Qt::AlignTop);
        sectionsGrid_->addWidget(gridRow);
    }
}

QWidget* QORReporterViewController::sectionCardView(const QORReportSection& section, qint64 sectionIndex) {
    QORCardContainerView* view = QORMakeCard();
    // Ignoring the width hint gives both cards of a pair equal halves whatever their texts, and
    // the maximum policy keeps a short card from growing to its neighbour's height.
    view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    auto* column = bareLayout<QVBoxLayout>(view);
    column->setContentsMargins(14, 14, 14, 12);

    auto* heading = bareLayout<QHBoxLayout>();
    qor::LayerView* tile =
        QORMakeIconTile(section.symbolName, QORColors::colorNamed(section.iconColor), 24, 6, 11);
    heading->addWidget(tile, 0, Qt::AlignVCenter);
    heading->addSpacing(8);
    heading->addWidget(QORMakeLabel(section.title, QORColors::zinc800(), 13, FontWeight::Semibold), 1,
                       Qt::AlignVCenter);
    column->addLayout(heading);

    // A section built without a subtitle registers no label; applySnapshotUpdate then finds null
    // under its key and skips the subtitle.
    if (section.subtitle && !section.subtitle->isEmpty()) {
        auto* subtitleRow = bareLayout<QHBoxLayout>();
        // Indents by the tile's width and the heading's gap of 8, so the subtitle starts below the
        // title.
        subtitleRow->addSpacing(tile->width() + 8);
        qor::Label* subtitle = QORMakeLabel(*section.subtitle, QORColors::zinc500(), 10, FontWeight::Regular);
        subtitleRow->addWidget(subtitle, 1);
        column->addSpacing(2);
        column->addLayout(subtitleRow);
        sectionSubtitleLabels_.insert(sectionKey(sectionIndex), subtitle);
    }
    column->addSpacing(12);
    for (const QORReportRow& row : section.rows) {
        column->addWidget(reportRowView(row, rowKey(sectionIndex, row.label)));
    }
    return view;
}

QWidget* QORReporterViewController::reportRowView(const QORReportRow& row, const QString& valueKey) {
    qor::Label* label = QORMakeLabel(row.label, QORColors::zinc500(), 11, FontWeight::Regular);
    qor::Label* value = QORMakeLabel(row.value, colorForValueStyle(row.valueStyle), 11, FontWeight::Semibold);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // An empty key builds a row that later deliveries don't reach.
    if (!valueKey.isEmpty()) {
        rowValueLabels_.insert(valueKey, value);
    }
    return new ReportRowView(label, value);
}
