#pragma once

#include "kit/QORBaseViews.h"

#include <QColor>
#include <QImage>
#include <QList>

// A rounded panel filled with a linear gradient from its first colour (lower-right) to its last
// (upper-left); one colour fills it flat, none leaves it transparent. Redraws after a change of
// appearance with the colours it holds. Main thread.
class QORGradientView : public qor::AppearanceAwareView {
    Q_OBJECT
public:
    explicit QORGradientView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    QList<QColor> colors() const { return colors_; }
    void setColors(const QList<QColor>& colors);
    double cornerRadius() const { return cornerRadius_; }
    // Rounds the drawn shape; the panel clips to it exactly when the radius is above 0. Does not
    // redraw by itself.
    void setCornerRadius(double radius);
    bool clipsToBounds() const { return cornerRadius_ > 0; }
    // A picture drawn over the gradient, filling the panel with its aspect ratio kept (cut at
    // the overflowing sides) and clipped to the rounded shape; a null image shows the gradient.
    QImage contentsImage() const { return contentsImage_; }
    void setContentsImage(const QImage& image);

protected:
    void viewDidChangeEffectiveAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QColor> colors_;
    double cornerRadius_ = 0;
    QImage contentsImage_;
};

// A capsule progress bar on a zinc100 track (resolved against the card it stands on). The setters only store;
// the owner asks for the redraw. A progress at or below 0, or not a number, fills nothing; above 1 fills the
// whole bar.
class QORProgressBarView : public qor::AppearanceAwareView {
    Q_OBJECT
public:
    explicit QORProgressBarView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double progress) { progress_ = progress; }
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color) { fillColor_ = color; }
    QList<QColor> gradientColors() const { return gradientColors_; }
    void setGradientColors(const QList<QColor>& colors) { gradientColors_ = colors; }
    // The width of the filled part at the current size.
    double filledWidth() const;

    QSize sizeHint() const override { return QSize(100, 6); }

protected:
    void viewDidChangeEffectiveAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
    QColor fillColor_;
    QList<QColor> gradientColors_;
};

// A donut: coloured segments clockwise from twelve o'clock, or one gradient ring of a progress, on
// a zinc100 track resolved against the card it stands on.
class QORDonutChartView : public QWidget {
    Q_OBJECT
public:
    explicit QORDonutChartView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    QList<QColor> segmentColors() const { return segmentColors_; }
    QList<double> fractions() const { return fractions_; }
    double ringProgress() const { return ringProgress_; }
    QList<QColor> gradientColors() const { return gradientColors_; }
    bool usesGradientRing() const { return usesGradientRing_; }

    void setSegments(const QList<QColor>& colors, const QList<double>& fractions);
    // Progress is clamped to 0...1 (not a number counts as 0).
    void setProgressRing(double progress, const QList<QColor>& gradientColors);
    // R: 0.42 of the shorter side of the bounds.
    double ringRadius() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawRing(QPainter& painter, const QPointF& centre, double radius) const;
    void drawSegments(QPainter& painter, const QPointF& centre, double radius) const;

    QList<QColor> segmentColors_;
    QList<double> fractions_;
    double ringProgress_ = 0;
    QList<QColor> gradientColors_;
    bool usesGradientRing_ = false;
};

// Lines over a five-line zinc100 grid (resolved against the card it stands on); values grow upward (0 on the
// bottom edge, 1 on the top edge) and the first series is shaded down to the bottom edge. The setters only
// store; the owner asks for the redraw. A series of fewer than two values draws nothing.
class QORLineChartView : public QWidget {
    Q_OBJECT
public:
    explicit QORLineChartView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    QList<QColor> lineColors() const { return lineColors_; }
    void setLineColors(const QList<QColor>& colors) { lineColors_ = colors; }
    QList<QList<float>> lineSeries() const { return lineSeries_; }
    void setLineSeries(const QList<QList<float>>& series) { lineSeries_ = series; }
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color) { fillColor_ = color; }
    bool showFillForFirstLine() const { return showFillForFirstLine_; }
    void setShowFillForFirstLine(bool show) { showFillForFirstLine_ = show; }

    static QList<QList<float>> sampleSeries();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawGrid(QPainter& painter) const;
    void drawShading(QPainter& painter, const QPainterPath& line) const;

    QList<QColor> lineColors_;
    QList<QList<float>> lineSeries_;
    QColor fillColor_;
    bool showFillForFirstLine_ = true;
};
