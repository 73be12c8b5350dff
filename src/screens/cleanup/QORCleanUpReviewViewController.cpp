/*
 * Shows the items of a category as a table with checkboxes and keeps a line with the count and
 * bytes of the selected ones. A click goes from the cell delegate to the model's setData and on to
 * toggleRowSelection, which passes the change to the screen through a callback, reads the affected
 * rows back through another, and has the checkbox column drawn again. The rows are fixed when the
 * list is made, so row numbers serve as keys everywhere. The callbacks should be set before the
 * view is loaded, because loading it takes the first count.
 */
#include "screens/cleanup/QORCleanUpReviewViewController.h"

#include "engine/sysinfo/QORSystemInfo.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "screens/cleanup/CleanUpSelectionTally.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

// The review list: its view tree, the table's model and cells, the row checkboxes and the
// summary of what is selected.

namespace qor {

namespace {

enum Column { SelectedColumn, NameColumn, SizeColumn, PathColumn, ColumnCount };

struct ColumnSpec {
    const char* identifier;
    const char* title;
    int width;
    int minimum;
};

// Entries stand in the order of the Column enum, because the header and the resize code index this
// array by column number; a new column needs its place in both.
constexpr ColumnSpec kColumns[ColumnCount] = {{"selected", "", 36, 36},
                                              {"name", "File Name", 200, 140},
                                              {"size", "Size", 88, 72},
                                              {"path", "Path", 380, 180}};

constexpr int kRowHeight = 36;
constexpr int kHeaderHeight = 28;
constexpr int kCellInset = 8;

} // namespace

// The rows of the list: one per item, the checkbox column asking the list for the selection
// each time a row is drawn.
class CleanUpReviewTableModel final : public QAbstractTableModel {
public:
    // Holds a plain reference to the list, so the model must not outlive it. That holds because
    // the model is a child of the root view, which the list deletes in its own destructor.
    explicit CleanUpReviewTableModel(QORCleanUpReviewViewController& list) : list_(list) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A table has no child rows, so a valid parent gets 0, as Qt expects of flat models.
        return parent.isValid() ? 0 : static_cast<int>(list_.items().size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) {
            return Qt::NoItemFlags;
        }
        // No column is selectable or editable; only the checkbox column can be acted on.
        return index.column() == SelectedColumn ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable
                                                : Qt::ItemIsEnabled;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return QString::fromUtf8(kColumns[section].title);
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const QORCleanUpItem& item = list_.items().at(index.row());
        if (index.column() == SelectedColumn) {
            if (role == Qt::CheckStateRole) {
                // Asked afresh at each drawing and not cached in the model, so a repaint is enough
                // to show a selection changed elsewhere.
                return list_.itemIsSelected(item) ? Qt::Checked : Qt::Unchecked;
            }
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            return textForColumn(item, index.column());
        case Qt::FontRole:
            return index.column() == NameColumn ? QORSystemFont(12, FontWeight::Medium)
                                                : QORSystemFont(11, FontWeight::Regular);
        case Qt::ForegroundRole:
            return index.column() == NameColumn ? QORColors::zinc700() : QORColors::zinc500();
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    // Takes only a check state for the checkbox column and refuses the rest. It emits no
    // dataChanged itself: toggleRowSelection ends by calling selectionChanged, which does so for
    // the whole column, since one click can change several rows.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid() || index.column() != SelectedColumn || role != Qt::CheckStateRole) {
            return false;
        }
        list_.toggleRowSelection(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
        return true;
    }

    // Every row's checkbox drawn again (the selection changed elsewhere).
    void selectionChanged() {
        // An empty table has no last row, and index(-1, ...) would give an invalid range, hence
        // the check. The single range over all rows makes the view ask again only for what it
        // draws.
        if (rowCount() > 0) {
            emit dataChanged(index(0, SelectedColumn), index(rowCount() - 1, SelectedColumn),
                             {Qt::CheckStateRole});
        }
    }

private:
    QString textForColumn(const QORCleanUpItem& item, int column) const {
        switch (column) {
        case NameColumn:
            return singleLineText(item.name);
        case SizeColumn:
            return item.bytes > 0 ? QORSystemInfo::formatBytesShort(item.bytes) : QStringLiteral("—");
        default:
            return singleLineText(list_.pathTextForItem(item));
        }
    }

    QORCleanUpReviewViewController& list_;
};

namespace {

// Draws the checkbox centred in its cell and turns a click anywhere in the cell into a toggle;
// insets the texts of the other cells and cuts them in the middle.
class ReviewCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // For a text cell, works on a copy of the option, since the original is const: a 200 pixel
    // name column leaves 200 - 2 * 8 = 184 for the base class to draw in. The checkbox is drawn
    // directly by the style, without the base class.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() != SelectedColumn) {
            QStyleOptionViewItem inset = option;
            inset.rect.adjust(kCellInset, 0, -kCellInset, 0);
            inset.textElideMode = Qt::ElideMiddle;
            QStyledItemDelegate::paint(painter, inset, index);
            return;
        }
        QStyleOptionButton check;
        check.rect = checkRect(option);
        check.state = QStyle::State_Enabled;
        check.state |= index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked
                           ? QStyle::State_On
                           : QStyle::State_Off;
        const QWidget* widget = option.widget;
        // The table's own style is preferred so that the checkbox matches the widget; the
        // application's style serves when the option carries no widget.
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_CheckBox, &check, painter, widget);
    }

    // Replaces the base class handling, which reacts only to the indicator itself. Presses and
    // double clicks are consumed without effect, and the toggle comes with a left button release
    // inside the cell, so dragging out of the cell before letting go changes nothing.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (index.column() != SelectedColumn) {
            return false;
        }
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                           option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            return true; // the release decides
        }
        if (!click) {
            return false;
        }
        // The new state is the opposite of what the model reports now, which comes from the
        // screen's selection, so no state has to be kept in the delegate.
        const bool checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    // Asks the style only for the indicator's size and places it around the cell's centre. A 16
    // pixel indicator in a 36 by 36 cell starts at 10 and leaves 10 pixels on the other side too.
    static QRect checkRect(const QStyleOptionViewItem& option) {
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        QStyleOptionButton probe;
        const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &probe, widget);
        QRect rect(QPoint(0, 0), indicator.size());
        rect.moveCenter(option.rect.center());
        return rect;
    }
};

} // namespace

} // namespace qor

// The model, rowsByKey_ and previewRows_ all refer to items by their position in items_, so the
// list must stay as it is filled here.
QORCleanUpReviewViewController::QORCleanUpReviewViewController(const QString& categoryName,
                                                               const QList<QORCleanUpItem>& items,
                                                               QObject* parent)
    : QORViewController(parent), categoryName_(categoryName) {
    for (const QORCleanUpItem& item : items) {
        if (item.bytes > 0) {
            items_ << item;
        }
    }
}

// The view goes first, while the members are still alive, because the table model beneath it
// refers back to this object.
QORCleanUpReviewViewController::~QORCleanUpReviewViewController() {
    if (isViewLoaded()) {
        delete view();
    }
}

// Builds the widgets from the top down, hands the root over with setView and only then counts the
// selection, so the summary label stays empty until the last step.
void QORCleanUpReviewViewController::loadView() {
    auto* root = new QWidget;
    root->resize(920, 640);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    qor::FilledButton* back =
        QORMakeFilledButton(QStringLiteral("← Back"), Qt::transparent, QORColors::blue600(), 12);
    back->setFont(QORSystemFont(12, qor::FontWeight::Semibold));
    connect(back, &QPushButton::clicked, this, [this] { goBack(); });
    backButton_ = back;
    top->addWidget(back, 0, Qt::AlignVCenter);
    const QString name = categoryName_.isEmpty() ? QStringLiteral("Clean Up") : categoryName_;
    top->addWidget(QORMakeLabel(QStringLiteral("%1 · Review").arg(qor::singleLineText(name)),
                                QORColors::zinc800(), 18, qor::FontWeight::Bold),
                   1, Qt::AlignVCenter);
    layout->addLayout(top);
    layout->addSpacing(12);
    summaryLabel_ = QORMakeLabel(QString(), QORColors::zinc500(), 12, qor::FontWeight::Regular);
    layout->addWidget(summaryLabel_);
    layout->addSpacing(16);

    QORCardContainerView* card = QORMakeCard();
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    tableView_ = new QTableView;
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setShowGrid(false);
    tableView_->setSortingEnabled(false);
    tableView_->setWordWrap(false);
    tableView_->setTextElideMode(Qt::ElideMiddle);
    tableView_->setAlternatingRowColors(true);
    QPalette palette = tableView_->palette();
    // A transparent base lets the card show through the table; the alternate rows get only a faint
    // tint over it.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::AlternateBase, QORColors::dynamicColorWithLight(QColor(0xf4, 0xf4, 0xf5, 160),
                                                                               QColor(255, 255, 255, 12)));
    palette.setColor(QPalette::Text, QORColors::zinc700());
    tableView_->setPalette(palette);
    tableView_->viewport()->setAutoFillBackground(false);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(qor::kRowHeight);
    tableView_->verticalHeader()->setMinimumSectionSize(qor::kRowHeight);
    model_ = new qor::CleanUpReviewTableModel(*this);
    // setModel does not take ownership, so the root is made the parent and the model is deleted
    // with the view. The delegate below gets the table as its parent for the same reason.
    model_->setParent(root);
    tableView_->setModel(model_);
    tableView_->setItemDelegate(new qor::ReviewCellDelegate(tableView_));
    QHeaderView* header = tableView_->horizontalHeader();
    header->setFixedHeight(qor::kHeaderHeight);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    // The path column takes the width left over. At the initial 920 pixels, margins of 24 and 16
    // on each side leave 840; the other columns use 36 + 200 + 88 = 324, so the path gets about
    // 516 instead of its 380.
    header->setStretchLastSection(true);
    // The header has one minimum for all its sections, so it is set to fit the narrow checkbox
    // column; the larger minimums are enforced by the handler below.
    header->setMinimumSectionSize(36);
    for (int column = 0; column < qor::ColumnCount; ++column) {
        header->resizeSection(column, qor::kColumns[column].width);
    }
    header->setSectionResizeMode(qor::SelectedColumn, QHeaderView::Fixed);
    // Columns keep their least widths when the user drags them narrower.
    connect(header, &QHeaderView::sectionResized, tableView_, [header](int column, int, int width) {
        // Resizing here emits sectionResized again, but the second call ends it: a name column
        // dragged to 100 is set to 140, and 140 is no longer less than its minimum. The checkbox
        // column is left out because its mode is Fixed.
        if (column > qor::SelectedColumn && column < qor::ColumnCount &&
            width < qor::kColumns[column].minimum) {
            header->resizeSection(column, qor::kColumns[column].minimum);
        }
    });
    cardLayout->addWidget(tableView_);
    layout->addWidget(card, 1);
    setView(root);

    // Fills the per-row marks, the key index and the totals that later clicks adjust step by step.
    recountSelection();
    updateSummary();
}

// Both the drawing of a row and the count come through here, so the checkmarks and the summary
// follow the same answer.
bool QORCleanUpReviewViewController::itemIsSelected(const QORCleanUpItem& item) const {
    return isItemSelected ? isItemSelected(item) : true;
}

// Only writes out the figures already kept; it counts nothing. The "total" is the bytes of the
// selected rows, not of the whole list. Before the view is loaded there is no label and the call
// does nothing.
void QORCleanUpReviewViewController::updateSummary() {
    if (summaryLabel_ == nullptr) {
        return;
    }
    summaryLabel_->setText(QStringLiteral("%1 selected · %2 total")
                               .arg(QORSystemInfo::formatCount(static_cast<quint64>(selectedCount_)),
                                    QORSystemInfo::formatBytesShort(selectedBytes_)));
}

// A real file path wins and is shortened; displayPath stands in for items that have none.
QString QORCleanUpReviewViewController::pathTextForItem(const QORCleanUpItem& item) const {
    if (!item.filePath.isEmpty()) {
        return QORSystemInfo::shared().shortenHomePath(item.filePath);
    }
    return item.displayPath;
}

void QORCleanUpReviewViewController::goBack() {
    if (onBack) {
        onBack();
    }
}

// The screen's selection is changed first and then read back, so the figures follow what the
// screen actually holds and not the requested state. Rows with the same key change together: if
// two rows share one, a click on either moves the count by 2. A row number out of range is
// ignored.
void QORCleanUpReviewViewController::toggleRowSelection(int row, bool selected) {
    if (row < 0 || row >= items_.size()) {
        return;
    }
    const QORCleanUpItem& item = items_.at(row);
    if (setItemSelected) {
        setItemSelected(item, selected);
    }
    if (item.kind == QORCleanUpItem::Kind::FailedDownloadsPreview) {
        recountSelection(); // a preview selects every failed download at once
    } else {
        for (int same : rowsByKey_.value(qor::cleanUpSelectionKey(item))) {
            rereadRow(same);
        }
        // A preview row counts as selected depending on other items, so any ordinary click may
        // change it, even though its key was not touched.
        for (int preview : previewRows_) {
            rereadRow(preview);
        }
    }
    updateSummary();
    if (model_ != nullptr) {
        model_->selectionChanged();
    }
}

void QORCleanUpReviewViewController::selectionDidReset() {
    // An unloaded view has no model to notify, and loadView makes a full count anyway.
    if (!isViewLoaded()) {
        return;
    }
    recountSelection();
    updateSummary();
    model_->selectionChanged();
}

// Starts from nothing selected and lets rereadRow add what is. With rows of 5, 7 and 9 bytes, of
// which the first and last are selected, the result is a count of 2 and 14 bytes. Marks and totals
// must be cleared together, or the differences added afterwards would be wrong.
void QORCleanUpReviewViewController::recountSelection() {
    rowSelected_.assign(static_cast<size_t>(items_.size()), 0);
    rowsByKey_.clear();
    previewRows_.clear();
    selectedCount_ = 0;
    selectedBytes_ = 0;
    for (int row = 0; row < items_.size(); ++row) {
        const QORCleanUpItem& item = items_.at(row);
        rowsByKey_[qor::cleanUpSelectionKey(item)].push_back(row);
        if (item.kind == QORCleanUpItem::Kind::FailedDownloadsPreview) {
            previewRows_.push_back(row);
        }
        rereadRow(row);
    }
}

// Keeps the totals equal to the rows marked 1 by applying only the difference. Going on from 2
// rows and 14 bytes, deselecting the 5 byte row gives 1 and 9. An unchanged row returns early, so
// reading it twice does no harm, and bytes are subtracted only after they were added, which keeps
// the unsigned sum from wrapping.
void QORCleanUpReviewViewController::rereadRow(int row) {
    const QORCleanUpItem& item = items_.at(row);
    const bool selected = itemIsSelected(item);
    if (selected == bool(rowSelected_[row])) {
        return;
    }
    rowSelected_[row] = selected ? 1 : 0;
    selectedCount_ += selected ? 1 : -1;
    selectedBytes_ = selected ? selectedBytes_ + item.bytes : selectedBytes_ - item.bytes;
}
