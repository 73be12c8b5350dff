#pragma once

#include "kit/KitViews.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace qor {

// Strokes the outline of a rounded rectangle with dashes of `dash` points and gaps of `gap`
// points (butt ends, so a dash is as long as it says), the line `lineWidth` points wide and
// centred on the outline. The one painter of dashed borders in the kit.
void paintDashedRoundedBorder(QPainter& painter, const QRectF& outline, double cornerRadius,
                              const QColor& color, double lineWidth, double dash, double gap);

// A plain view (background and rounded corners as LayerView) that paints a dashed border
// itself: a 1.5-point line in dashes of 5 and gaps of 4 along its bounds inset by 0.75, at its
// current size at every paint, so every layout pass that resizes it redraws the one border.
// Without a border colour set it paints none. Main thread.
class DashedBorderView : public LayerView {
    Q_OBJECT
public:
    static constexpr double kLineWidth = 1.5;
    static constexpr double kDash = 5;
    static constexpr double kGap = 4;

    explicit DashedBorderView(QWidget* parent = nullptr);

    // Sets the border's colour and corner radius and repaints.
    void setDashedBorder(const QColor& color, double cornerRadius);
    bool hasDashedBorder() const { return dashedBorderColor_.isValid(); }
    QColor dashedBorderColor() const { return dashedBorderColor_; }
    double dashedBorderRadius() const { return dashedBorderRadius_; }
    // The outline the border follows at the current size.
    QPainterPath dashedBorderPath() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor dashedBorderColor_;
    double dashedBorderRadius_ = 0;
};

} // namespace qor
