/*
 * Draws scroll bars as a bare rounded handle and leaves everything else to Fusion. handleSpan
 * derives the handle's start and length from the style option alone, subControlRect turns them
 * into rectangles, and drawComplexControl asks subControlRect for the handle it paints. So the
 * handle on screen and the one that answers the mouse come from the same numbers, and no state is
 * kept between calls.
 */
#include "kit/KitStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>

namespace qor {

namespace {

constexpr int kMinimumHandleLength = 24;

// The handle's start and length along a bar of the given length.
std::pair<int, int> handleSpan(const QStyleOptionSlider& bar, int length) {
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    int handle = length;
    if (range > 0) {
        const qint64 page = std::max(bar.pageStep, 1);
        // The handle has the share of the bar that one page has of the whole content: length 200,
        // range 300 and page step 100 give 200 * 100 / 400 = 50. The 64-bit values keep the range
        // and the product from overflowing an int.
        handle = int(qint64(length) * page / (range + page));
    }
    // On a bar shorter than the minimum the lower bound drops to the bar's length, because
    // std::clamp needs its bounds in order.
    handle = std::clamp(handle, std::min(kMinimumHandleLength, length), length);
    // The start moves only over the free length: with 200 and a handle of 50, the maximum puts it
    // at 150 and the handle ends flush with the bar.
    const int start = QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition,
                                                      length - handle, bar.upsideDown);
    return {start, handle};
}

// A span along the bar as a rectangle across its whole thickness.
QRect along(const QStyleOptionSlider& bar, int start, int length) {
    const QRect r = bar.rect;
    return bar.orientation == Qt::Horizontal ? QRect(r.left() + start, r.top(), length, r.height())
                                             : QRect(r.left(), r.top() + start, r.width(), length);
}

} // namespace

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return kScrollBarExtent;
    case PM_ScrollBarSliderMin:
        return kMinimumHandleLength;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect KitStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                               SubControl subControl, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
    const int length = bar->orientation == Qt::Horizontal ? bar->rect.width() : bar->rect.height();
    const auto [start, handle] = handleSpan(*bar, length);
    QRect rect;
    switch (subControl) {
    case SC_ScrollBarGroove:
        rect = bar->rect;
        break;
    case SC_ScrollBarSlider:
        rect = along(*bar, start, handle);
        break;
    case SC_ScrollBarSubPage:
        rect = along(*bar, 0, start);
        break;
    case SC_ScrollBarAddPage:
        rect = along(*bar, start + handle, length - start - handle);
        break;
    default: // no arrow buttons
        return QRect();
    }
    // The spans above run left to right; this mirrors them within the bar for right-to-left
    // layouts.
    return visualRect(bar->direction, bar->rect, rect);
}

void KitStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum <= bar->minimum || !(bar->state & State_Enabled)) {
        return; // nothing to scroll: the bar stays empty
    }
    const bool active =
        (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    // The Active group is named so that the handle keeps its colour when the window loses focus.
    QColor handle = bar->palette.color(QPalette::Active, QPalette::WindowText);
    handle.setAlphaF(float(active ? kActiveHandleAlpha : kHandleAlpha));
    const QRectF shape = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget))
                             .adjusted(kScrollBarHandleInset, kScrollBarHandleInset, -kScrollBarHandleInset,
                                       -kScrollBarHandleInset);
    // Half the shorter side rounds the ends fully: an extent of 12 less two insets of 3 is 6
    // thick, so the radius is 3.
    const double radius = std::min(shape.width(), shape.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, handle);
    painter->restore();
}

} // namespace qor
