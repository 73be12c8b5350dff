#pragma once

#include "kit/KitViews.h"
#include "kit/QORBaseViews.h"
#include "kit/QORChartViews.h"

#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QMargins>
#include <QScrollArea>
#include <QStringList>

#include <functional>

// Factory functions every screen builds its controls with. Each returns a new widget without a
// parent that the caller owns from then on; none keeps a reference to what it built. Sizes are
// points (device-independent pixels); colours are resolved by the caller when it passes them.
// Main thread.

namespace qor {
enum class FontWeight { Regular, Medium, Semibold, Bold };
} // namespace qor

// The system font at a size in points, keeping its proportion to the layout at any logical DPI.
QFont QORSystemFont(double size, qor::FontWeight weight);

QWidget* QORMakeSeparator();
// A one-line plain-text label that elides at the tail; an absent (null) text shows empty.
qor::Label* QORMakeLabel(const QString& text, const QColor& color, double size, qor::FontWeight weight);
// A plain-text label that wraps over as many lines as its width needs (at most maxLines when
// given, the last one elided); an absent (null) text shows empty.
qor::WrappingLabel* QORMakeWrappingLabel(const QString& text, const QColor& color, double size,
                                         qor::FontWeight weight,
                                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
                                         int maxLines = 0);
qor::FilledButton* QORMakeFilledButton(const QString& title, const QColor& fillColor, const QColor& textColor,
                                       double fontSize);
QORCardContainerView* QORMakeCard();
// A pop-up button (a choice among fixed plain-text items, not editable) in the kit's look: the
// secondary button's fill and border, a chevron at its trailing edge, the first item chosen.
QComboBox* QORMakePopUpButton(const QStringList& titles, double fontSize);
// A password field in the kit's look: what is typed is never shown and cannot be copied out.
QLineEdit* QORMakeSecureTextField(const QString& placeholder, double fontSize);
// (point size + 4) square; a zero-sized empty view for a name the symbol catalogue lacks.
qor::SymbolImageView* QORMakeSymbolImageView(const QString& symbolName, const QColor& tint, double pointSize);
// The first name the catalogue has, else "circle.fill".
qor::SymbolImageView* QORMakeFirstAvailableSymbolImageView(const QStringList& symbolNames, const QColor& tint,
                                                           double pointSize);
// Loaded once per process and shared.
QImage QORApplicationIconImage();
qor::AppIconView* QORMakeAppIconView(double size);
qor::LayerView* QORMakeIconTile(const QString& symbolName, const QColor& fillColor, double tileSize,
                                double cornerRadius, double symbolPointSize);
QORGradientView* QORMakeGradientView(const QList<QColor>& colors, double cornerRadius);
QORProgressBarView* QORMakeProgressBar(const QColor& fillColor, double progress);
// Puts content at the top of a new document of the scroll area, inset by the margins and as wide
// as the visible area less the side insets, with a flexible spacer below it; scrolls vertically
// only. QMargins are (left, top, right, bottom).
void QORInstallScrollContent(QScrollArea* scrollView, QWidget* contentView, const QMargins& insets);
QORToolbarContainerView* QORMakeToolbar(const QString& title);
qor::LayerView* QORMakePill(const QString& text, const QColor& fillColor, const QColor& textColor);
// Paints the view's background in the colour, resolved now.
void QORSetLayerBackgroundColor(QWidget* view, const QColor& color);
QORAppearanceObservingView* QORMakeAppearanceObservingView(std::function<void()> changeHandler,
                                                           const QRect& frame);
qor::FilledButton* QORMakeNavButton(const QString& title, const QString& symbolName, bool selected);
qor::FilledButton* QORMakeSegmentButton(const QString& title, bool selected);
