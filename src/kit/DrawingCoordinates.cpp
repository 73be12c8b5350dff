/*
 * Converts bottom-up points and gradient angles into Qt's top-down coordinates.
 */
#include "kit/DrawingCoordinates.h"

#include <QtMath>

namespace qor {

QPointF DrawingCoordinates::toQt(const QPointF& bottomUp, const QRectF& bounds) {
    // In bounds from y = 0 to 100, a bottom-up y of 30 becomes 70.
    return QPointF(bounds.left() + bottomUp.x(), bounds.bottom() - bottomUp.y());
}

QLineF DrawingCoordinates::gradientLine(const QRectF& rect, double angleDegrees) {
    const double radians = qDegreesToRadians(angleDegrees);
    // The direction bottom-up, then flipped for Qt.
    const double dx = std::cos(radians);
    const double dy = -std::sin(radians);
    // For a 100 × 50 rect this is 50 at angle 0 and 25 at angle 90.
    const double halfLength = (std::abs(dx) * rect.width() + std::abs(dy) * rect.height()) / 2;
    const QPointF centre = rect.center();
    const QPointF offset(dx * halfLength, dy * halfLength);
    return QLineF(centre - offset, centre + offset);
}

} // namespace qor
