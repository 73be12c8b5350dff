/*
 * Lays out a table row by hand, without a Qt layout: place and placeTrailing record the views, and
 * layoutViews sets all positions again after each addition and each resize. Views may therefore be
 * added in any order.
 */
#include "screens/utilities/UtilitiesRows.h"

#include "kit/QORViewFactories.h"

#include <QResizeEvent>

#include <algorithm>

namespace qor::screens {

namespace {
constexpr int kGapBeforeTrailing = 12;
} // namespace

ColumnRow::ColumnRow(int height, bool last) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (!last) {
        separator_ = QORMakeSeparator();
        separator_->setParent(this);
    }
}

void ColumnRow::place(QWidget* view, int x, int width) {
    view->setParent(this);
    placed_.append({view, x, width});
    layoutViews();
}

void ColumnRow::placeTrailing(QWidget* view, int inset) {
    view->setParent(this);
    trailing_ = view;
    trailingInset_ = inset;
    layoutViews();
}

// A column at 16 with width 200 ends at 216; a trailing view 60 wide with inset 16 makes the hint
// 216 + 12 + 60 + 16 = 304.
QSize ColumnRow::sizeHint() const {
    int right = 0;
    for (const Placed& entry : placed_) {
        const int width = entry.width > 0 ? entry.width : entry.view->sizeHint().width();
        right = std::max(right, entry.x + width);
    }
    if (trailing_ != nullptr) {
        right += kGapBeforeTrailing + trailing_->sizeHint().width() + trailingInset_;
    }
    return QSize(right, height());
}

void ColumnRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutViews();
}

void ColumnRow::layoutViews() {
    int trailingLeft = width();
    if (trailing_ != nullptr) {
        const QSize size = trailing_->sizeHint().expandedTo(trailing_->minimumSize());
        const int w = std::max(size.width(), trailing_->minimumWidth());
        // A view with a height limit, such as a fixed height, gets that limit as its height;
        // QWIDGETSIZE_MAX means it has none.
        const int h =
            trailing_->maximumHeight() < QWIDGETSIZE_MAX ? trailing_->maximumHeight() : size.height();
        trailingLeft = width() - trailingInset_ - w;
        trailing_->setGeometry(trailingLeft, (height() - h) / 2, w, h);
    }
    for (const Placed& entry : placed_) {
        const QSize hint = entry.view->sizeHint();
        int w = entry.width > 0 ? entry.width : hint.width();
        if (entry.width == kUpToTrailing) {
            // In a row 600 wide, a trailing view 80 wide with inset 16 starts at 504, so a column
            // at 100 gets 504 - 12 - 100 = 392. The lower bound of 0 prevents a negative width in
            // a narrow row.
            w = std::max(0, trailingLeft - kGapBeforeTrailing - entry.x);
        }
        const int h =
            entry.view->maximumHeight() < QWIDGETSIZE_MAX ? entry.view->maximumHeight() : hint.height();
        entry.view->setGeometry(entry.x, (height() - h) / 2, w, h);
    }
    if (separator_ != nullptr) {
        separator_->setGeometry(0, height() - 1, width(), 1);
    }
}

} // namespace qor::screens
