#pragma once

#include <QList>
#include <QWidget>

namespace qor::screens {

// A list row of the Utilities panels: its views stand at fixed offsets from the leading edge,
// each centred vertically, with a fixed width, their own width, or (stretching) up to 12 points
// before the trailing view; an optional view at the trailing edge; a separator along the bottom
// unless it is the last row. Main thread.
class ColumnRow : public QWidget {
public:
    static constexpr int kOwnWidth = 0;
    static constexpr int kUpToTrailing = -1;

    ColumnRow(int height, bool last);

    void place(QWidget* view, int x, int width);
    void placeTrailing(QWidget* view, int inset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, height()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QWidget* view;
        int x;
        int width;
    };
    void layoutViews();

    QList<Placed> placed_;
    QWidget* trailing_ = nullptr;
    int trailingInset_ = 0;
    QWidget* separator_ = nullptr;
};

} // namespace qor::screens
