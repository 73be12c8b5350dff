/*
 * Builds the labels, buttons, fields, tiles and containers that screens are made of, with font,
 * colour and size already set. The factories pass no parent, so the caller must place the new
 * widget in a layout or under a parent, or else delete it. Fonts come from QORSystemFont. Palette
 * colours are resolved at the moment of the call, so a view that must follow a change of
 * appearance has to be given its colours again. The symbol factories ask SymbolCatalogue before
 * they draw a name.
 */
#include "kit/QORViewFactories.h"

#include "kit/KitResources.h"
#include "kit/QORColors.h"
#include "kit/Symbols.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QFont::Weight qtWeight(qor::FontWeight weight) {
    switch (weight) {
    case qor::FontWeight::Regular:
        return QFont::Normal;
    case qor::FontWeight::Medium:
        return QFont::Medium;
    case qor::FontWeight::Semibold:
        return QFont::DemiBold;
    case qor::FontWeight::Bold:
        return QFont::Bold;
    }
    // Reached only by a value outside the four cases.
    return QFont::Normal;
}

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 96 stands in when there is no screen or the screen reports no positive value, so
    // QORSystemFont never divides by zero.
    const double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

QImage loadApplicationIcon() {
    // The artwork has precedence, and the window icon, asked for at 512 by 512, comes second. With
    // neither, the image is null.
    const QImage artwork = qor::kit::applicationIconArtwork();
    if (!artwork.isNull()) {
        return artwork;
    }
    const QIcon own = QGuiApplication::windowIcon();
    return own.isNull() ? QImage() : own.pixmap(512, 512).toImage();
}

} // namespace

QFont QORSystemFont(double size, qor::FontWeight weight) {
    QFont font = QGuiApplication::font();
    // The size is meant in logical pixels, while Qt takes points of 1/72 inch. At 96 dots per inch
    // a size of 12 becomes 12 * 72 / 96 = 9 points, which Qt draws 12 pixels high again. Setting
    // 12 points directly would give 16 pixels.
    font.setPointSizeF(size * 72.0 / logicalDpi());
    font.setWeight(qtWeight(weight));
    return font;
}

QWidget* QORMakeSeparator() {
    return new qor::SeparatorLine;
}

qor::Label* QORMakeLabel(const QString& text, const QColor& color, double size, qor::FontWeight weight) {
    auto* label = new qor::Label(text.isNull() ? QStringLiteral("") : text);
    label->setFont(QORSystemFont(size, weight));
    label->setTextColor(QORColors::concreteColor(color));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Sized last, when text and font are both known, so that a label placed without a layout
    // already has its natural size.
    label->resize(label->sizeHint());
    return label;
}

qor::WrappingLabel* QORMakeWrappingLabel(const QString& text, const QColor& color, double size,
                                         qor::FontWeight weight, Qt::Alignment alignment, int maxLines) {
    // Unlike the label of QORMakeLabel, this one is not resized here, because the height of
    // wrapped text depends on the width it is given later.
    auto* label = new qor::WrappingLabel(text.isNull() ? QStringLiteral("") : text);
    label->setFont(QORSystemFont(size, weight));
    label->setTextColor(QORColors::concreteColor(color));
    label->setAlignment(alignment);
    label->setMaximumLines(maxLines);
    return label;
}

qor::FilledButton* QORMakeFilledButton(const QString& title, const QColor& fillColor, const QColor& textColor,
                                       double fontSize) {
    auto* button = new qor::FilledButton(title);
    button->setFont(QORSystemFont(fontSize, qor::FontWeight::Semibold));
    button->setContentTintColor(textColor);
    button->setFillColor(fillColor);
    button->setCornerRadius(8);
    // The hint depends on the title and the font, so the resize has to follow them.
    button->resize(button->sizeHint());
    return button;
}

QORCardContainerView* QORMakeCard() {
    return new QORCardContainerView;
}

namespace {

// The style sheet of a field-like control: the secondary button's fill and border, resolved now.
QString fieldStyleSheet(const QString& selector, double cornerRadius) {
    // The colours are written into the text as fixed values, so a control styled with it keeps
    // them until a new sheet is set.
    const QColor fill = QORColors::concreteColor(QORColors::secondaryButtonBackground());
    const QColor border = QORColors::concreteColor(QORColors::secondaryButtonBorder());
    const QColor text = QORColors::concreteColor(QORColors::zinc800());
    return QStringLiteral(
               "%1 { background: %2; border: 1px solid %3; border-radius: %4px; color: %5; padding: 0 8px; }")
        .arg(selector, fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
             QString::number(cornerRadius), text.name(QColor::HexArgb));
}

} // namespace

QComboBox* QORMakePopUpButton(const QStringList& titles, double fontSize) {
    auto* popup = new qor::PopUpButton;
    popup->setEditable(false);
    popup->setFont(QORSystemFont(fontSize, qor::FontWeight::Regular));
    for (const QString& title : titles) {
        popup->addItem(qor::singleLineText(title));
    }
    // The drop-down area keeps the text clear of the chevron the button draws there itself.
    popup->setStyleSheet(fieldStyleSheet(QStringLiteral("QComboBox"), 6) +
                         QStringLiteral(" QComboBox::drop-down { border: none; width: %1px; }")
                             .arg(qor::PopUpButton::kIndicatorWidth));
    return popup;
}

QLineEdit* QORMakeSecureTextField(const QString& placeholder, double fontSize) {
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    // The hints ask the input method not to suggest or store what is typed. Turning off the
    // context menu removes its editing commands, while the keyboard shortcuts still work.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setPlaceholderText(placeholder);
    field->setFont(QORSystemFont(fontSize, qor::FontWeight::Regular));
    field->setStyleSheet(fieldStyleSheet(QStringLiteral("QLineEdit"), 8));
    return field;
}

qor::SymbolImageView* QORMakeSymbolImageView(const QString& symbolName, const QColor& tint,
                                             double pointSize) {
    // An unknown name gives a view of size 0 by 0 instead of null, so callers can parent it or lay
    // it out without a test.
    if (!qor::SymbolCatalogue::hasSymbol(symbolName)) {
        auto* empty = new qor::SymbolImageView(QString(), QColor(), 0);
        empty->setFixedSize(0, 0);
        return empty;
    }
    auto* view = new qor::SymbolImageView(symbolName, tint, pointSize);
    // Leaves 4 extra around the symbol's size: 28 gives a square of 32.
    const int edge = qRound(pointSize + 4);
    view->setFixedSize(edge, edge);
    return view;
}

qor::SymbolImageView* QORMakeFirstAvailableSymbolImageView(const QStringList& symbolNames, const QColor& tint,
                                                           double pointSize) {
    // The first known name in the list wins, so callers put the preferred symbol first and the
    // fallback after it.
    for (const QString& name : symbolNames) {
        if (qor::SymbolCatalogue::hasSymbol(name)) {
            return QORMakeSymbolImageView(name, tint, pointSize);
        }
    }
    // The last resort goes through the same catalogue test, so if this name is unknown too, the
    // result is the 0 by 0 view.
    return QORMakeSymbolImageView(QStringLiteral("circle.fill"), tint, pointSize);
}

QImage QORApplicationIconImage() {
    // Loaded at the first call and kept until the program ends. Where the window icon is the
    // source, it must be set before that call, since a later one is not picked up.
    static const QImage icon = loadApplicationIcon();
    return icon;
}

qor::AppIconView* QORMakeAppIconView(double size) {
    return new qor::AppIconView(QORApplicationIconImage(), size);
}

qor::LayerView* QORMakeIconTile(const QString& symbolName, const QColor& fillColor, double tileSize,
                                double cornerRadius, double symbolPointSize) {
    auto* tile = new qor::LayerView;
    tile->setBackgroundColor(QORColors::concreteColor(fillColor));
    tile->setCornerRadius(cornerRadius);
    const int edge = qRound(tileSize);
    tile->setFixedSize(edge, edge);
    // The symbol is drawn white on the fill in light and dark alike.
    qor::SymbolImageView* symbol = QORMakeFirstAvailableSymbolImageView(
        {symbolName, QStringLiteral("square.fill")}, QColor(Qt::white), symbolPointSize);
    symbol->setParent(tile);
    // Replaces the square the symbol factory chose with a tighter one: a point size of 16 came
    // back as 20 and becomes 18. Without this a symbol nearly as large as the tile would have less
    // room.
    const int symbolEdge = qRound(symbolPointSize + 2);
    symbol->setFixedSize(symbolEdge, symbolEdge);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
    return tile;
}

QORGradientView* QORMakeGradientView(const QList<QColor>& colors, double cornerRadius) {
    auto* view = new QORGradientView;
    view->setColors(colors);
    view->setCornerRadius(cornerRadius);
    return view;
}

QORProgressBarView* QORMakeProgressBar(const QColor& fillColor, double progress) {
    auto* bar = new QORProgressBarView(QRect(0, 0, 100, 6));
    bar->setProgress(progress);
    bar->setFillColor(fillColor);
    return bar;
}

void QORInstallScrollContent(QScrollArea* scrollView, QWidget* contentView, const QMargins& insets) {
    // With either argument null nothing is built, and a content view passed in stays with the
    // caller.
    if (scrollView == nullptr || contentView == nullptr) {
        return;
    }
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(document);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    layout->addWidget(contentView);
    layout->addStretch(1); // the spacer takes the height the content leaves
    // The document takes the viewport's width, so the content reflows when the area is resized.
    // With the horizontal bar off, content whose minimum width is larger is cut at the side.
    scrollView->setWidgetResizable(true);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the document and deletes the one set before, together
    // with any content still in it.
    scrollView->setWidget(document);
    scrollView->viewport()->setAutoFillBackground(false);
}

QORToolbarContainerView* QORMakeToolbar(const QString& title) {
    return new QORToolbarContainerView(title);
}

qor::LayerView* QORMakePill(const QString& text, const QColor& fillColor, const QColor& textColor) {
    auto* pill = new qor::LayerView;
    pill->setBackgroundColor(QORColors::concreteColor(fillColor));
    pill->setCornerRadius(4);
    qor::Label* label = QORMakeLabel(text, textColor, 9, qor::FontWeight::Bold);
    auto* layout = new QVBoxLayout(pill);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(label);
    // Maximum lets a layout make the pill narrower than its hint but not wider, so it hugs its
    // text and margins instead of stretching across a row.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

void QORSetLayerBackgroundColor(QWidget* view, const QColor& color) {
    if (view == nullptr) {
        return;
    }
    // The block captures color by reference, so it has to run before this function returns and
    // must not be stored.
    QORColors::performWithAppearance(qor::Appearance::shared().current(), [view, &color] {
        const QColor resolved = QORColors::concreteColor(color);
        // A LayerView has a background colour of its own. Other widgets are coloured through their
        // palette below.
        if (auto* layer = qobject_cast<qor::LayerView*>(view)) {
            layer->setBackgroundColor(resolved);
            return;
        }
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, resolved);
        view->setPalette(palette);
        // Qt paints the Window colour of a child widget only when this is on, so the palette
        // change alone would not show.
        view->setAutoFillBackground(true);
    });
}

QORAppearanceObservingView* QORMakeAppearanceObservingView(std::function<void()> changeHandler,
                                                           const QRect& frame) {
    auto* view = new QORAppearanceObservingView(frame);
    view->setAppearanceChangeHandler(std::move(changeHandler));
    return view;
}

qor::FilledButton* QORMakeNavButton(const QString& title, const QString& symbolName, bool selected) {
    auto* button = new qor::FilledButton(title);
    button->setFont(QORSystemFont(12.5, qor::FontWeight::Medium));
    // An unknown symbol is passed on as a null name, with no fallback symbol as in the icon tiles.
    button->setSymbolName(qor::SymbolCatalogue::hasSymbol(symbolName) ? symbolName : QString());
    button->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    button->setCornerRadius(6);
    // Tint and fill are chosen once from selected. When the selection moves, the caller has to set
    // both again or make a new button.
    button->setContentTintColor(selected ? QColor(Qt::white) : QORColors::zinc700());
    button->setFillColor(selected ? QORColors::selectedNavBackground() : QColor(Qt::transparent));
    button->resize(button->sizeHint());
    return button;
}

qor::FilledButton* QORMakeSegmentButton(const QString& title, bool selected) {
    auto* button = new qor::FilledButton(title);
    button->setFont(QORSystemFont(11, selected ? qor::FontWeight::Semibold : qor::FontWeight::Regular));
    button->setCornerRadius(6);
    button->setContentTintColor(selected ? QORColors::zinc800() : QORColors::zinc600());
    button->setFillColor(selected ? QORColors::secondaryButtonBackground() : QColor(Qt::transparent));
    // Only the selected segment gets a shadow, 1 down and at 8 percent black, which lifts it off
    // the row. The button takes ownership of the effect when it is set.
    if (selected) {
        auto* shadow = new QGraphicsDropShadowEffect(button);
        QColor black(Qt::black);
        black.setAlphaF(0.08f);
        shadow->setColor(black);
        shadow->setOffset(0, 1);
        shadow->setBlurRadius(4);
        button->setGraphicsEffect(shadow);
    }
    button->resize(button->sizeHint());
    return button;
}
