#pragma once

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QPainter;

namespace qor {

// Outside text made safe for one line: line breaks and tabs become spaces. Shown as plain text.
QString singleLineText(const QString& text);
// Sets a tool tip that shows the text as it stands (never as rich text), cut to a few hundred
// characters.
void setPlainToolTip(QWidget* widget, const QString& text);

// A view that paints a background of its own (a card, a layer view): the views standing on it
// resolve their track, grid, tile and fill colours against it.
class PaintedSurface {
public:
    virtual ~PaintedSurface() = default;
    // The colour its background is drawn in; clear when it draws none.
    virtual QColor surfaceColor() const = 0;
};

// The colour of the nearest view behind this one that paints a background: a painted surface
// whose colour is not clear, or a widget that fills its background; invalid when none does.
QColor surfaceColorBehind(const QWidget* view);
// The colour a view draws a track, a grid line, a tile or a fill in, resolved against the surface
// it stands on (QORColors::colorAgainstCard).
QColor colorStandingOn(const QWidget* view, const QColor& color);

// A one-line label: plain text only, never wraps, and elides at the tail (or wherever its
// elide mode says) instead of growing; it gives way down to a few characters, so it never
// pushes a layout wider than its space. Its size hint is the width of the whole text.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(const QString& text = QString(), QWidget* parent = nullptr);

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    void setElideMode(Qt::TextElideMode mode);
    // How far the font may shrink to fit the text into the width before it elides: 1 (the
    // default) never shrinks, 0.6 lets a 20-point text go down to 12 points. Clamped to 0.1...1.
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);
    // The font and the text as painted at the current width.
    QFont displayedFont() const;
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor textColor_;
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
    double minimumScaleFactor_ = 1;
};

// A label that wraps its plain text over as many lines as its width needs: never rich text, line
// breaks in the text kept. With a line limit, the last line shown ends in "…" when more text
// follows. Its height follows its width (heightForWidth), so layouts give it the lines it needs.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    // At most this many lines are shown; 0 (the default) shows every line.
    int maximumLines() const { return maximumLines_; }
    void setMaximumLines(int lines);
    // The lines as painted at a width (of the contents), the last one elided when cut.
    QStringList displayedLines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor textColor_;
    int maximumLines_ = 0;
};

// A plain view with the look a layer gives it: a background, rounded corners, an optional border.
// Its background and border are drawn resolved against the surface it stands on.
class LayerView : public QWidget, public PaintedSurface {
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void setBorder(const QColor& color, double width);
    // The background as drawn.
    QColor surfaceColor() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
};

// A button drawn by us: a rounded fill (resolved against the surface it stands on), an optional
// symbol left of the title, the title elided in its text colour. A disabled button is drawn dimmed
// as a whole: fill, border, symbol and title at kDisabledOpacity.
class FilledButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr double kDisabledOpacity = 0.45;

    explicit FilledButton(const QString& title, QWidget* parent = nullptr);

    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& color);
    QColor contentTintColor() const { return tint_; }
    void setContentTintColor(const QColor& color);
    void setBorderColor(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void setSymbolName(const QString& name);
    QString symbolName() const { return symbolName_; }
    void setContentAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawContents(QPainter& painter) const;

    QColor fill_ = Qt::transparent;
    QColor tint_;
    QColor border_ = Qt::transparent;
    double cornerRadius_ = 8;
    QString symbolName_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

// A symbol of the catalogue, tinted, scaled to fit its frame; empty for an unknown name.
class SymbolImageView : public QWidget {
    Q_OBJECT
public:
    SymbolImageView(const QString& symbolName, const QColor& tint, double pointSize,
                    QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);
    double pointSize() const { return pointSize_; }
    bool hasImage() const { return !symbolName_.isEmpty(); }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbolName_;
    QColor tint_;
    double pointSize_ = 0;
};

// An image scaled proportionally into its frame and clipped to rounded corners; a null image
// draws nothing. The corner radius starts at 22 % of the edge (at least 4).
class AppIconView : public QWidget {
    Q_OBJECT
public:
    AppIconView(const QImage& image, double size, QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QImage image() const { return image_; }
    // Shows another image in place (a null one clears the view).
    void setImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    double cornerRadius_ = 0;
};

// A pop-up button: Qt's combo box, drawn by its style sheet, with a downward chevron in zinc500
// (asked for at every paint, so it follows the appearance) centred in its trailing
// kIndicatorWidth points, which the style sheet keeps free of text.
class PopUpButton : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kIndicatorWidth = 20;

    explicit PopUpButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A one-point line in the palette's border colour, asked for at every paint.
class SeparatorLine : public QWidget {
    Q_OBJECT
public:
    explicit SeparatorLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qor
