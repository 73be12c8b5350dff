/*
 * Paints two small buttons from their current state at each paint, leaving clicks, keys and the
 * checked state to QAbstractButton. Both size themselves to their hint when built, and dim
 * themselves when disabled.
 */
#include "kit/KitControls.h"

#include "kit/QORColors.h"
#include "kit/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace qor {

namespace {

constexpr double kKnobInset = 2;
constexpr double kDisabledOpacity = 0.45;

} // namespace

// ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Must precede any setChecked(), which does nothing on a button that is not checkable.
    setCheckable(true);
    setChecked(false);
    setCursor(Qt::PointingHandCursor);
    // The Tab key gives focus but a click does not, so the focus ring stays away from mouse use.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

QColor ToggleSwitch::onTrackColor() {
    return QORColors::blue500();
}

QColor ToggleSwitch::offTrackColor() {
    return QORColors::secondaryButtonBorder();
}

QRectF ToggleSwitch::knobRect() const {
    // At 38 × 22 the knob is 18 wide and its left edge is at 2 when off and 18 when on. The lower
    // limit of 0 covers heights under 4.
    const double edge = qMax(0.0, height() - 2 * kKnobInset);
    const double left = isChecked() ? width() - kKnobInset - edge : kKnobInset;
    return QRectF(left, kKnobInset, edge, edge);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before any drawing, so it dims the track, the knob and its shadow alike.
        painter.setOpacity(kDisabledOpacity);
    }
    const QRectF track = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
    QColor fill = isChecked() ? onTrackColor() : offTrackColor();
    if (isDown()) {
        fill = fill.darker(110);
    }
    painter.fillPath(capsule, fill);
    if (hasFocus()) {
        painter.setPen(QPen(QORColors::colorWithHex(0x3b82f6, 0.5), 2));
        painter.drawPath(capsule);
    }

    const QRectF knob = knobRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    // The shadow goes first, 0.75 lower, so that the white knob covers all but its lower rim.
    painter.drawEllipse(knob.translated(0, 0.75));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

// SymbolButton

SymbolButton::SymbolButton(const QString& symbolName, const QColor& tint, double pointSize,
                           const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), symbolName_(symbolName), tint_(tint), pointSize_(pointSize) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName);
    resize(sizeHint());
}

void SymbolButton::setContentTintColor(const QColor& color) {
    tint_ = color;
    update();
}

QSize SymbolButton::sizeHint() const {
    // Leaves about 2 points around the symbol: a size of 14 gives an edge of 18.
    const int edge = qCeil(pointSize_) + 4;
    return QSize(edge, edge);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) {
        painter.setOpacity(kDisabledOpacity);
    }
    const QColor tint = isDown() ? tint_.darker(140) : tint_;
    // Shrinks the symbol to fit when the button is laid out smaller than its point size.
    const double edge = qMin(pointSize_, double(qMin(width(), height())));
    const QPixmap glyph = SymbolCatalogue::renderSymbol(symbolName_, tint, edge, devicePixelRatioF());
    // A symbol that cannot be rendered leaves the button blank but still clickable.
    if (glyph.isNull()) {
        return;
    }
    painter.drawPixmap(QPointF((width() - edge) / 2.0, (height() - edge) / 2.0), glyph);
}

} // namespace qor
