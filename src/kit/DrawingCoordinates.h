#pragma once

#include <QLineF>
#include <QPointF>
#include <QRectF>

namespace qor {

// The chart views are described in bottom-up coordinates: origin at the lower-left corner of the
// bounds, y growing upward, angles in degrees counter-clockwise from the positive x axis. Qt
// paints top-down. These helpers convert, once, for every view.
class DrawingCoordinates {
public:
    // A point given bottom-up within bounds, in Qt's coordinates.
    static QPointF toQt(const QPointF& bottomUp, const QRectF& bounds);
    // The line a linear gradient at that angle runs along across rect (given in Qt's
    // coordinates): from the rect's extreme point against the direction to its extreme point
    // along it. Angle 0 runs left to right, 270 top to bottom, 135 from the lower-right corner to
    // the upper-left.
    static QLineF gradientLine(const QRectF& rect, double angleDegrees);
};

} // namespace qor
