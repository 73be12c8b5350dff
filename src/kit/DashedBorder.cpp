/*
 * Strokes dashed rounded outlines, both through a free function for any painter and through a view
 * that draws one around its own bounds on top of the LayerView painting.
 */
#include "kit/DashedBorder.h"

#include <QPainter>

namespace qor {

void paintDashedRoundedBorder(QPainter& painter, const QRectF& outline, double cornerRadius,
                              const QColor& color, double lineWidth, double dash, double gap) {
    // Also keeps the divisions below from dividing by zero.
    if (lineWidth <= 0) {
        return;
    }
    QPainterPath path;
    path.addRoundedRect(outline, cornerRadius, cornerRadius);
    QPen pen(color, lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    // A dash of 5 and a gap of 4 with a 1.5-point line become about 3.33 and 2.67.
    pen.setDashPattern({dash / lineWidth, gap / lineWidth}); // Qt counts dashes in pen widths
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    painter.drawPath(path);
    painter.restore();
}

DashedBorderView::DashedBorderView(QWidget* parent) : LayerView(parent) {}

void DashedBorderView::setDashedBorder(const QColor& color, double cornerRadius) {
    dashedBorderColor_ = color;
    dashedBorderRadius_ = cornerRadius;
    update();
}

QPainterPath DashedBorderView::dashedBorderPath() const {
    // Half the line width, 0.75, keeps the whole stroke inside the widget. paintEvent works out
    // the same outline by itself, so change both together.
    const double inset = kLineWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), dashedBorderRadius_,
                        dashedBorderRadius_);
    return path;
}

void DashedBorderView::paintEvent(QPaintEvent* event) {
    // The base paints first, or its background would cover the border.
    LayerView::paintEvent(event);
    if (!hasDashedBorder()) {
        return;
    }
    QPainter painter(this);
    const double inset = kLineWidth / 2;
    paintDashedRoundedBorder(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                             dashedBorderRadius_, dashedBorderColor_, kLineWidth, kDash, kGap);
}

} // namespace qor
