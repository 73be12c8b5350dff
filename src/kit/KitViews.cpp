/*
 * Implements the kit's small widgets and the text and colour helpers they share. Most setters
 * store a value and schedule a repaint; painting then works out scaled fonts, line breaks and
 * resolved colours afresh, so none of these can go stale. The one-line widgets measure and paint
 * their text through singleLineText, and WrappingLabel does both through displayedLines, so size
 * hints match what is drawn. Fills are resolved by colorStandingOn, which walks up the parents to
 * the nearest painted background.
 */
#include "kit/KitViews.h"

#include "kit/QORColors.h"
#include "kit/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// Counted before escaping, so an escaped character costs no more than a plain one; the ellipsis
// comes on top of the limit.
constexpr int kToolTipLimit = 500;

QColor paletteText(const QWidget* widget) {
    return widget->palette().color(QPalette::WindowText);
}

} // namespace

// Swaps one character for one, so length and positions stay: a carriage return followed by a line
// feed becomes two spaces.
QString singleLineText(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = u' ';
        }
    }
    return line;
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    if (widget == nullptr) {
        return;
    }
    QString shown = text.size() > kToolTipLimit ? text.left(kToolTipLimit) + u'…' : text;
    // Wrapped in the paragraph below, an empty text would no longer be an empty string, so it has
    // to clear the tip here.
    if (shown.isEmpty()) {
        widget->setToolTip(QString());
        return;
    }
    // Qt guesses whether a tool tip is rich text; escaped text inside a paragraph is always shown
    // literally.
    widget->setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>") + shown.toHtmlEscaped() +
                       QStringLiteral("</p>"));
}

// Starts at the parent, so a view never finds its own background. A painted surface that is clear
// is passed over and the walk goes on above it.
QColor surfaceColorBehind(const QWidget* view) {
    for (const QWidget* behind = view != nullptr ? view->parentWidget() : nullptr; behind != nullptr;
         behind = behind->parentWidget()) {
        // PaintedSurface is not a QObject, so the cast across from QWidget needs dynamic_cast;
        // qobject_cast would not do.
        if (const auto* surface = dynamic_cast<const PaintedSurface*>(behind)) {
            const QColor color = surface->surfaceColor();
            if (color.isValid() && color.alpha() > 0) {
                return color;
            }
        } else if (behind->autoFillBackground()) {
            return behind->palette().color(behind->backgroundRole());
        }
    }
    return QColor();
}

// When nothing behind the view paints a background, colorAgainstCard is handed an invalid surface
// colour.
QColor colorStandingOn(const QWidget* view, const QColor& color) {
    return QORColors::colorAgainstCard(color, surfaceColorBehind(view));
}

// Label

Label::Label(const QString& text, QWidget* parent) : QLabel(parent) {
    // The format is set before the text, so markup in the text is shown literally from the start.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void Label::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void Label::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    update();
}

void Label::setMinimumScaleFactor(double factor) {
    // A NaN would pass through std::clamp unchanged, as its comparisons are all false, so it is
    // turned into 1, which means no shrinking.
    minimumScaleFactor_ = std::isnan(factor) ? 1.0 : std::clamp(factor, 0.1, 1.0);
    update();
}

QFont Label::displayedFont() const {
    QFont shown = font();
    const double available = contentsRect().width();
    const double full = QFontMetricsF(shown).horizontalAdvance(singleLineText(text()));
    // A font whose size was set in pixels reports a point size of -1 and is returned unshrunk. The
    // check on the full width also keeps the division below from dividing by zero for an empty
    // text.
    if (minimumScaleFactor_ >= 1 || full <= available || full <= 0 || shown.pointSizeF() <= 0) {
        return shown;
    }
    // Text widths grow with the size; the last step down checks the width it really takes.
    const double size = shown.pointSizeF();
    // A text 150 wide in a space of 100 starts at 100 / 150 = 0.67 of its size, or at the minimum
    // factor if that is larger. Should hinting still leave it too wide, the loop goes down in
    // steps of 0.02 and stops at the minimum; what does not fit then is left to displayedText to
    // elide.
    double scale = std::max(minimumScaleFactor_, available / full);
    shown.setPointSizeF(size * scale);
    while (scale > minimumScaleFactor_ &&
           QFontMetricsF(shown).horizontalAdvance(singleLineText(text())) > available) {
        scale = std::max(minimumScaleFactor_, scale - 0.02);
        shown.setPointSizeF(size * scale);
    }
    return shown;
}

QString Label::displayedText() const {
    // Measured in the font already shrunk, so the text is elided only once shrinking has not been
    // enough.
    const QFontMetrics metrics(displayedFont());
    return metrics.elidedText(singleLineText(text()), elideMode_, contentsRect().width());
}

QSize Label::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    // Uses the unshrunk font, so a label asks for room at full size whatever its scale factor. The
    // extra pixel allows for rounding of the advance.
    return QSize(metrics.horizontalAdvance(singleLineText(text())) + m.left() + m.right() + 1,
                 metrics.height() + m.top() + m.bottom());
}

QSize Label::minimumSizeHint() const {
    // A short text keeps its width; a long one gives way down to a few characters and elides.
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    const int full = metrics.horizontalAdvance(singleLineText(text())) + 1;
    const int few = metrics.horizontalAdvance(QStringLiteral("MMMM…"));
    return QSize(qMin(full, few) + m.left() + m.right(), metrics.height() + m.top() + m.bottom());
}

void Label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(displayedFont());
    painter.setPen(textColor_.isValid() ? textColor_ : paletteText(this));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, displayedText());
}

// WrappingLabel

namespace {

// The text laid out in lines of a width; past maximumLines (when set) the rest of the text is
// dropped and the last kept line elided.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maximumLines) {
    const QFontMetrics metrics(font);
    QStringList lines;
    const QStringList paragraphs =
        QString(text).replace(QLatin1Char('\t'), QLatin1Char(' ')).split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what breaks the line, so its start and length can be read only
            // afterwards. Margins can bring the width to zero or below, hence the lower bound of
            // 1.
            line.setLineWidth(qMax(1, width));
            // Trimming drops the space the line broke at, which would push centred or
            // right-aligned lines off their place; leading spaces go as well.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (paragraph.isEmpty()) {
            lines << QString();
        }
    }
    if (maximumLines > 0 && lines.size() > maximumLines) {
        const QString kept = lines.at(maximumLines - 1);
        // The following line is joined on so that the text normally overruns the width and gets
        // its ellipsis where the space ends, rather than at the earlier word break.
        QString cut = metrics.elidedText(kept + QStringLiteral(" ") + lines.at(maximumLines), Qt::ElideRight,
                                         qMax(1, width));
        // After a short paragraph the joined text can fit whole. With a limit of 1, "Hi" followed
        // by "you" fits as "Hi you", which would show dropped text and no sign of a cut, so the
        // kept line gets its own ellipsis and becomes "Hi…".
        if (!cut.endsWith(QStringLiteral("…"))) {
            cut = metrics.elidedText(kept + QStringLiteral("…"), Qt::ElideRight, qMax(1, width));
        }
        lines = lines.mid(0, maximumLines);
        lines.last() = cut;
    }
    return lines;
}

} // namespace

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void WrappingLabel::setTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void WrappingLabel::setMaximumLines(int lines) {
    // Negative limits count as 0, no limit. The layout has to be told as well, because the number
    // of lines decides heightForWidth.
    maximumLines_ = qMax(0, lines);
    updateGeometry();
    update();
}

QStringList WrappingLabel::displayedLines(int width) const {
    return wrappedLines(text(), font(), width, maximumLines_);
}

// The width given here includes the margins, while displayedLines takes the width of the contents.
// Three lines at a spacing of 18 with margins of 2 above and below need 58.
int WrappingLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    const int lines = int(displayedLines(width - m.left() - m.right()).size());
    return lines * QFontMetrics(font()).lineSpacing() + m.top() + m.bottom();
}

QSize WrappingLabel::sizeHint() const {
    // As wide as the longest paragraph up to a readable measure; as tall as that width needs.
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    int widest = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
        widest = qMax(widest, metrics.horizontalAdvance(paragraph) + 1);
    }
    // The measure is 60 average characters: at 7 pixels each, a paragraph 900 wide asks for 420
    // plus margins and wraps, while one 200 wide asks for 201 plus margins.
    const int width = qMin(widest, metrics.averageCharWidth() * 60) + m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    // A short text asks for no more than its own hint. The height is that of a single line, so a
    // layout may squeeze the label below the height its text needs.
    const int width = qMin(sizeHint().width(),
                           metrics.horizontalAdvance(QStringLiteral("MMMMMMMM")) + m.left() + m.right());
    return QSize(width, metrics.lineSpacing() + m.top() + m.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(textColor_.isValid() ? textColor_ : paletteText(this));
    const QRect area = contentsRect();
    const int spacing = QFontMetrics(font()).lineSpacing();
    // Only the horizontal alignment is used; the lines are stacked from the top of the contents,
    // whatever the vertical alignment says.
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    QRect lineRect(area.left(), area.top(), area.width(), spacing);
    for (const QString& line : displayedLines(area.width())) {
        painter.drawText(lineRect, int(horizontal | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        lineRect.translate(0, spacing);
    }
}

// LayerView

LayerView::LayerView(QWidget* parent) : QWidget(parent) {}

void LayerView::setBackgroundColor(const QColor& color) {
    background_ = color;
    update();
}

void LayerView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void LayerView::setBorder(const QColor& color, double width) {
    border_ = color;
    borderWidth_ = width;
    update();
}

// Returns the resolved colour, so views standing on this one resolve against what is really
// painted. Nested layers make this recursive through surfaceColorBehind; it ends because each step
// starts from a higher parent.
QColor LayerView::surfaceColor() const {
    return colorStandingOn(this, background_);
}

void LayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half the border would fall outside the widget. With a width
    // of 2 the path moves in by 1 and the border covers the outermost 2 pixels.
    const double inset = borderWidth_ / 2;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius_, cornerRadius_);
    painter.fillPath(path, surfaceColor());
    // The width is checked because Qt draws a pen of width 0 as a one-pixel line, not as nothing.
    if (borderWidth_ > 0 && border_.alpha() > 0) {
        painter.setPen(QPen(colorStandingOn(this, border_), borderWidth_));
        painter.drawPath(path);
    }
}

// FilledButton

FilledButton::FilledButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

void FilledButton::setFillColor(const QColor& color) {
    fill_ = color;
    update();
}

void FilledButton::setContentTintColor(const QColor& color) {
    tint_ = color;
    update();
}

void FilledButton::setBorderColor(const QColor& color) {
    border_ = color;
    update();
}

void FilledButton::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void FilledButton::setSymbolName(const QString& name) {
    symbolName_ = name;
    updateGeometry();
    update();
}

void FilledButton::setContentAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize FilledButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The symbol is a square of the font's height with a gap of 6. drawContents uses the same sum,
    // so the two have to change together.
    const int symbolWidth = symbolName_.isEmpty() ? 0 : metrics.height() + 6;
    return QSize(metrics.horizontalAdvance(singleLineText(text())) + symbolWidth + 28, metrics.height() + 14);
}

QSize FilledButton::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")) + 28, metrics.height() + 14);
}

void FilledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isEnabled()) {
        drawContents(painter);
        return;
    }
    // Drawn whole first and then laid down at a lower opacity, so fill, border, symbol and title
    // dim together and the fill does not show through the title.
    QPixmap layer(size() * devicePixelRatioF());
    // The pixmap is sized in device pixels; with the ratio set, drawContents can paint in widget
    // coordinates and the result stays sharp on dense screens.
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the pixmap is drawn below.
        QPainter layerPainter(&layer);
        drawContents(layerPainter);
    }
    painter.setOpacity(kDisabledOpacity);
    painter.drawPixmap(0, 0, layer);
}

void FilledButton::drawContents(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel of inset puts the one-wide border on whole pixels inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_, cornerRadius_);
    QColor fill = colorStandingOn(this, fill_);
    if (isDown() && fill.alpha() > 0) {
        fill = fill.darker(115);
    }
    painter.fillPath(path, fill);
    if (border_.alpha() > 0) {
        painter.setPen(QPen(border_, 1));
        painter.drawPath(path);
    }
    // The opacity alone dims a disabled button, so its title keeps the colour of the live one.
    const QColor tint = tint_.isValid() ? tint_ : palette().color(QPalette::Active, QPalette::WindowText);
    const QFontMetrics metrics(font());
    QRect content = rect().adjusted(12, 0, -12, 0);
    const int symbolEdge = metrics.height();
    const int symbolWidth = symbolName_.isEmpty() ? 0 : symbolEdge + 6;
    // The lower bound matters in a narrow button, where the symbol alone can take more than the
    // content's width.
    const QString title =
        metrics.elidedText(singleLineText(text()), Qt::ElideRight, qMax(0, content.width() - symbolWidth));
    const int used = symbolWidth + metrics.horizontalAdvance(title);
    int x = content.left();
    // Any alignment without horizontal centring starts at the left. In a button 200 wide the
    // content is 176; a symbol part of 22 and a title of 54 use 76, so x is 12 + 50 = 62.
    if (alignment_ & Qt::AlignHCenter) {
        x = content.left() + (content.width() - used) / 2;
    }
    if (!symbolName_.isEmpty()) {
        const QPixmap glyph =
            SymbolCatalogue::renderSymbol(symbolName_, tint, symbolEdge, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, (height() - symbolEdge) / 2.0), glyph);
        x += symbolWidth;
    }
    painter.setFont(font());
    painter.setPen(tint);
    // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get a width.
    painter.drawText(QRect(x, 0, content.right() - x + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
}

// SymbolImageView

SymbolImageView::SymbolImageView(const QString& symbolName, const QColor& tint, double pointSize,
                                 QWidget* parent)
    : QWidget(parent), symbolName_(symbolName), tint_(tint), pointSize_(pointSize) {
    // The size hint is the current size, so with a fixed policy the frame stays as its owner set
    // it. Painting goes by that frame, not by the point size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolImageView::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void SymbolImageView::paintEvent(QPaintEvent*) {
    if (symbolName_.isEmpty() || width() <= 0 || height() <= 0) {
        return;
    }
    // The glyph's em square is scaled, keeping its proportions, to fit the frame.
    const double edge = qMin(width(), height());
    const QPixmap glyph = SymbolCatalogue::renderSymbol(symbolName_, tint_, edge, devicePixelRatioF());
    QPainter painter(this);
    painter.drawPixmap(QPointF((width() - edge) / 2.0, (height() - edge) / 2.0), glyph);
}

// AppIconView

AppIconView::AppIconView(const QImage& image, double size, QWidget* parent)
    : QWidget(parent), image_(image), cornerRadius_(qMax(0.22 * size, 4.0)) {
    // The starting radius goes by the unrounded size: 64 gives 14.08, while 16 would give 3.52 and
    // is raised to 4. setCornerRadius may go below that, down to square corners.
    const int edge = qRound(size);
    setFixedSize(edge, edge);
}

void AppIconView::setCornerRadius(double radius) {
    cornerRadius_ = qMax(radius, 0.0);
    update();
}

void AppIconView::setImage(const QImage& image) {
    // Copies that share their pixels have the same key, so setting the same image again costs no
    // repaint. Equal pixels in a separate image have another key and do repaint.
    if (image.cacheKey() == image_.cacheKey()) {
        return;
    }
    image_ = image;
    update();
}

void AppIconView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setClipPath(clip);
    // An image of 200 by 100 in a frame of 64 becomes 64 by 32 and sits 16 down. The rounding
    // clips the frame, not the image, so such an image may not reach the corners.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter.drawImage(target, image_);
}

// PopUpButton

PopUpButton::PopUpButton(QWidget* parent) : QComboBox(parent) {}

void PopUpButton::paintEvent(QPaintEvent* event) {
    // The combo box paints first, so the chevron lands on top; its own painter has ended before
    // another is opened on the widget.
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QORColors::zinc500(), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // Both arms run at 45 degrees through pixel centres, so their middles are drawn in the full
    // colour rather than blended with the field.
    const double x = width() - kIndicatorWidth / 2 - 0.5;
    const double y = std::floor(height() / 2.0) + 0.5;
    const QPointF arms[] = {{x - 4, y - 2}, {x, y + 2}, {x + 4, y - 2}};
    painter.drawPolyline(arms, 3);
}

// SeparatorLine

SeparatorLine::SeparatorLine(QWidget* parent) : QWidget(parent) {
    // Outside a layout the line starts 100 wide; within one the expanding policy stretches it.
    resize(100, 1);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SeparatorLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QORColors::borderColor());
}

} // namespace qor
