#pragma once

#include <QProxyStyle>

namespace qor {

// The application's style: Fusion, with slim scroll bars of our own that follow the palette in
// both appearances: no arrow buttons, no groove, a rounded handle in the palette's text colour at
// a low alpha (a little stronger under the pointer or while dragged). Main thread.
class KitStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kScrollBarExtent = 12;
    static constexpr int kScrollBarHandleInset = 3;
    static constexpr double kHandleAlpha = 0.30;
    static constexpr double kActiveHandleAlpha = 0.48;

    KitStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace qor
