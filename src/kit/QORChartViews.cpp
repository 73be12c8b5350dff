/*
 * Chart and panel widgets painted directly with QPainter. Setters store plain values, and each
 * paintEvent() works out its geometry from the current size, so a resize needs no extra
 * bookkeeping. Odd input is sorted out on the way to the painter: fractions at or below zero are
 * skipped, progress is limited, and series too short to form a line are passed over. The gradient
 * helper is shared by the panel, the bar, the ring and the line shading, and it blends just two
 * colours.
 */
#include "kit/QORChartViews.h"

#include "kit/DrawingCoordinates.h"
#include "kit/QORColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Thickness of the donut's track, segments and ring. The ring's edges lie half of it, 6, to either
// side of ringRadius().
constexpr double kDonutBand = 12;

// The line is laid out for the given rectangle, so callers pass the bounds of the shape they fill
// and the blend fits that shape, not the whole widget.
QLinearGradient gradientAcross(const QRectF& rect, double angle, const QColor& first, const QColor& last) {
    const QLineF line = qor::DrawingCoordinates::gradientLine(rect, angle);
    QLinearGradient gradient(line.p1(), line.p2());
    gradient.setColorAt(0, QORColors::concreteColor(first));
    gradient.setColorAt(1, QORColors::concreteColor(last));
    return gradient;
}

QRectF circleRect(const QPointF& centre, double radius) {
    return QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
}

} // namespace

// Gradient view

QORGradientView::QORGradientView(const QRect& frame, QWidget* parent) : qor::AppearanceAwareView(parent) {
    setGeometry(frame);
}

void QORGradientView::setColors(const QList<QColor>& colors) {
    colors_ = colors;
    update();
}

void QORGradientView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
}

void QORGradientView::setContentsImage(const QImage& image) {
    contentsImage_ = image;
    update();
}

// A repaint is enough here: the colours held are the owner's, who has to call setColors() to
// change them.
void QORGradientView::viewDidChangeEffectiveAppearance() {
    update();
}

void QORGradientView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    if (colors_.size() == 1) {
        painter.fillPath(shape, QORColors::concreteColor(colors_.first()));
    } else if (colors_.size() > 1) {
        // Only the ends of the list count: a list of three colours blends the first into the
        // third.
        painter.fillPath(shape, gradientAcross(shape.boundingRect(), 135, colors_.first(), colors_.last()));
    }
    if (contentsImage_.isNull() || contentsImage_.width() <= 0 || contentsImage_.height() <= 0) {
        return;
    }
    // Aspect fill: the image covers the panel and the centre part is shown.
    const QSizeF drawn = QSizeF(contentsImage_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // The overflow is split evenly, so the offset is zero or negative. A 100 by 100 image on a 200
    // by 100 panel is drawn 200 by 200 at y = -50, losing 50 at the top and at the bottom.
    const QRectF target((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The scaled image can reach past the panel and its corners are square, so the clip has to be
    // set before drawing it.
    painter.setClipPath(shape);
    painter.drawImage(target, contentsImage_);
}

// Progress bar

QORProgressBarView::QORProgressBarView(const QRect& frame, QWidget* parent)
    : qor::AppearanceAwareView(parent), fillColor_(QORColors::blue500()) {
    setGeometry(frame);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double QORProgressBarView::filledWidth() const {
    // Written as a negated comparison so that not-a-number, which compares false with everything,
    // also ends up as 0.
    if (!(progress_ > 0)) {
        return 0;
    }
    // On a bar 200 wide, 0.25 fills 50 and 1.5 fills 200.
    return std::min(progress_, 1.0) * width();
}

void QORProgressBarView::viewDidChangeEffectiveAppearance() {
    update();
}

void QORProgressBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the height as radius makes the ends half circles: 3 for a bar 6 high.
    const double r = height() * 0.5;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), r, r);
    painter.fillPath(track, qor::colorStandingOn(this, QORColors::zinc100()));
    const double w = filledWidth();
    if (w <= 0) {
        return;
    }
    QPainterPath filled;
    // Qt limits the horizontal radius to half the width, so a very short fill stays inside its
    // rectangle: 2 wide in a bar 6 high becomes an upright ellipse.
    filled.addRoundedRect(QRectF(0, 0, w, height()), r, r);
    // Two or more gradient colours take precedence over fillColor_. The blend spans the filled
    // part, so the last colour is reached at its end however small the progress is.
    if (gradientColors_.size() >= 2) {
        painter.fillPath(filled, gradientAcross(filled.boundingRect(), 0, gradientColors_.first(),
                                                gradientColors_.last()));
    } else {
        painter.fillPath(filled, QORColors::concreteColor(fillColor_));
    }
}

// Donut

QORDonutChartView::QORDonutChartView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
}

void QORDonutChartView::setSegments(const QList<QColor>& colors, const QList<double>& fractions) {
    // The last setter called decides the mode; the ring's own values stay stored but are not used
    // while this is false.
    usesGradientRing_ = false;
    segmentColors_ = colors;
    fractions_ = fractions;
    update();
}

void QORDonutChartView::setProgressRing(double progress, const QList<QColor>& gradientColors) {
    usesGradientRing_ = true;
    // Not-a-number needs its own test, since std::min and std::max would hand it through
    // unchanged.
    ringProgress_ = std::isnan(progress) ? 0.0 : std::max(std::min(progress, 1.0), 0.0);
    gradientColors_ = gradientColors;
    update();
}

double QORDonutChartView::ringRadius() const {
    // On a 100 by 100 widget this is 42, and the band's outer edge is at 48, inside the 50
    // available. The band fits from a shorter side of 75 upward.
    return 0.42 * std::min(width(), height());
}

void QORDonutChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double radius = ringRadius();
    painter.setPen(
        QPen(qor::colorStandingOn(this, QORColors::zinc100()), kDonutBand, Qt::SolidLine, Qt::RoundCap));
    // The painter has no brush set, so this strokes the track and leaves the middle empty.
    painter.drawEllipse(centre, radius, radius);
    if (usesGradientRing_ && gradientColors_.size() >= 2 && ringProgress_ > 0) {
        drawRing(painter, centre, radius);
        return;
    }
    drawSegments(painter, centre, radius);
}

void QORDonutChartView::drawRing(QPainter& painter, const QPointF& centre, double radius) const {
    // A band over the track from twelve o'clock clockwise, with square ends.
    const double sweep = -360.0 * ringProgress_;
    const QRectF outer = circleRect(centre, radius + kDonutBand / 2);
    const QRectF inner = circleRect(centre, radius - kDonutBand / 2);
    QPainterPath ring;
    ring.arcMoveTo(outer, 90);
    ring.arcTo(outer, 90, sweep);
    // Runs back along the inner edge from where the outer arc ended; arcTo() adds the straight end
    // between them and closeSubpath() the one at the top. At full progress the inner circle
    // remains a hole under the path's odd-even fill.
    ring.arcTo(inner, 90 + sweep, -sweep);
    ring.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(ring,
                     gradientAcross(ring.boundingRect(), 0, gradientColors_.first(), gradientColors_.last()));
}

void QORDonutChartView::drawSegments(QPainter& painter, const QPointF& centre, double radius) const {
    const QRectF circle = circleRect(centre, radius);
    double start = 90;
    // Colours and fractions are matched by index, and the surplus of the longer list is ignored.
    const qsizetype count = std::min(segmentColors_.size(), fractions_.size());
    for (qsizetype i = 0; i < count; ++i) {
        const double f = fractions_[i];
        // A skipped entry does not move the start angle, so the next segment follows without a
        // gap. Not-a-number is skipped too.
        if (!(f > 0)) {
            continue;
        }
        QPainterPath arc;
        arc.arcMoveTo(circle, start);
        arc.arcTo(circle, start, -360.0 * f);
        // The round caps reach half a band past each end, so a segment overlaps its neighbour and
        // the later one lies on top.
        painter.strokePath(
            arc, QPen(QORColors::concreteColor(segmentColors_[i]), kDonutBand, Qt::SolidLine, Qt::RoundCap));
        // Fractions are used as given, not scaled to a sum of 1. With 0.25 and 0.5 the arcs run
        // from 90 to 0 and from 0 to -180, and the last quarter shows the track.
        start -= 360.0 * f;
    }
}

// Line chart

QORLineChartView::QORLineChartView(const QRect& frame, QWidget* parent)
    : QWidget(parent), lineColors_{QORColors::orange500(), QORColors::emerald500(), QORColors::fuchsia500()} {
    setGeometry(frame);
}

QList<QList<float>> QORLineChartView::sampleSeries() {
    return {
        {0.00f, 0.67f, 0.56f, 0.44f, 0.33f, 0.50f, 0.39f, 0.50f},
        {0.78f, 0.72f, 0.67f, 0.50f, 0.61f, 0.56f, 0.56f, 0.58f},
        {0.89f, 0.83f, 0.86f, 0.81f, 0.89f, 0.83f, 0.89f, 0.86f},
    };
}

void QORLineChartView::drawGrid(QPainter& painter) const {
    painter.setPen(QPen(qor::colorStandingOn(this, QORColors::zinc100()), 1));
    const QRectF bounds(rect());
    for (int k = 1; k <= 5; ++k) {
        // Five lines divide the height into six equal parts, leaving out the top and bottom edges:
        // 20, 40, 60, 80 and 100 for a height of 120.
        const double y = bounds.height() * k / 6.0;
        painter.drawLine(qor::DrawingCoordinates::toQt(QPointF(0, y), bounds),
                         qor::DrawingCoordinates::toQt(QPointF(bounds.width(), y), bounds));
    }
}

void QORLineChartView::drawShading(QPainter& painter, const QPainterPath& line) const {
    const QRectF bounds(rect());
    // The line must run from the left edge to the right edge, as paintEvent() builds it; two
    // bottom corners then close the area.
    QPainterPath area = line;
    area.lineTo(qor::DrawingCoordinates::toQt(QPointF(bounds.width(), 0), bounds));
    area.lineTo(qor::DrawingCoordinates::toQt(QPointF(0, 0), bounds));
    area.closeSubpath();
    const QColor shade = fillColor_.isValid() ? fillColor_ : QORColors::orange500();
    QColor opaque = QORColors::concreteColor(shade);
    // Replaces whatever alpha the fill colour had. The second stop is the same colour at alpha 0,
    // so only the opacity fades.
    opaque.setAlphaF(0.35f);
    QColor clear = opaque;
    clear.setAlphaF(0.0f);
    painter.fillPath(area, gradientAcross(area.boundingRect(), 270, opaque, clear));
}

void QORLineChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGrid(painter);
    // With no series set, the sample data is drawn in its place.
    const QList<QList<float>> series = lineSeries_.isEmpty() ? sampleSeries() : lineSeries_;
    const QRectF bounds(rect());
    // A series without a line colour is not drawn; with the three default colours a fourth series
    // is left out.
    const qsizetype count = std::min(series.size(), lineColors_.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QList<float>& values = series[i];
        // Also keeps the step below from dividing by zero.
        if (values.size() < 2) {
            continue;
        }
        QPainterPath line;
        // Points are spread over the full width: 5 values on 200 give a step of 50, with the last
        // one on the right edge.
        const double step = bounds.width() / double(values.size() - 1);
        for (qsizetype j = 0; j < values.size(); ++j) {
            // A value that is not a number is drawn as 0.
            const double v = std::isfinite(values[j]) ? double(values[j]) : 0.0;
            const QPointF point =
                qor::DrawingCoordinates::toQt(QPointF(j * step, v * bounds.height()), bounds);
            if (j == 0) {
                line.moveTo(point);
            } else {
                line.lineTo(point);
            }
        }
        // Shaded before stroking, so the line stays on top of its own shade. The test is on the
        // index: if the first series is too short, no other is shaded instead.
        if (i == 0 && showFillForFirstLine_) {
            drawShading(painter, line);
        }
        painter.strokePath(line, QPen(QORColors::concreteColor(lineColors_[i]), 2, Qt::SolidLine,
                                      Qt::RoundCap, Qt::RoundJoin));
    }
}
