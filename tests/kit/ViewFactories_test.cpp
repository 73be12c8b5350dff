/*
 * Checks the kit's ready-made views: fonts, labels, pop-ups, icons, cards, toolbars and buttons,
 * by their properties, their geometry and the pixels they paint. Colours depend on the shared
 * Appearance, which tests switch to dark and cleanup() resets, and on the surface behind a view.
 * The contrast test therefore builds each view on its parent through contrastCase and reads one
 * pixel with pixelOf. Tests that depend on layout show the view and wait for it to be exposed
 * before they measure.
 */
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// One kit view that draws a track, a grid line, a tile or a dark fill, made on its parent, and
// the point where only that colour shows.
struct ContrastCase {
    // The new view belongs to the parent. It has to sit there before it is painted, because its
    // colours are chosen by the surface behind it.
    std::function<QWidget*(QWidget* parent)> make;
    // In the view's own coordinates, not the parent's.
    QPoint sample;
};

// Turns the kind named in a data row into a view and a sample point. A kind that matches none of
// the names gets the dark button at the end.
ContrastCase contrastCase(const QString& kind) {
    if (kind == "progress track") {
        return {[](QWidget* parent) {
                    // A progress of 0 leaves the track uncovered at the sample point. The factory
                    // takes no parent, so the bar is attached afterwards.
                    QORProgressBarView* bar = QORMakeProgressBar(QORColors::blue500(), 0);
                    bar->setParent(parent);
                    return bar;
                },
                QPoint(50, 3)};
    }
    if (kind == "donut track") { // the top of a ring of radius 42 around (50, 50)
        return {[](QWidget* parent) { return new QORDonutChartView(QRect(0, 0, 100, 100), parent); },
                QPoint(50, 8)};
    }
    if (kind == "grid line") { // the lowest of the five lines lies on row 102 of 123
        return {[](QWidget* parent) {
                    auto* chart = new QORLineChartView(QRect(0, 0, 200, 123), parent);
                    chart->setLineColors({});
                    return chart;
                },
                QPoint(100, 102)};
    }
    if (kind == "tile") {
        return {[](QWidget* parent) {
                    // The symbol takes 14 + 2 = 16 of the 40 points and, centred, covers 12 to 28.
                    // The sample at x = 5 lies left of it, and halfway down it is clear of the
                    // rounded corners.
                    qor::LayerView* tile = QORMakeIconTile("folder.fill", QORColors::zinc100(), 40, 8, 14);
                    tile->setParent(parent);
                    return tile;
                },
                QPoint(5, 20)};
    }
    return {[](QWidget* parent) { // a dark button
                qor::FilledButton* button = QORMakeFilledButton("Run", QORColors::zinc900(), Qt::white, 12);
                button->setParent(parent);
                return button;
            },
            QPoint(4, 10)};
}

// Equal but for rounding: no channel more than 2 apart.
bool sameColour(const QColor& a, const QColor& b) {
    // For example 0x3f and 0x41 count as equal, 0x3f and 0x42 do not. Alpha is not compared.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

// grab() paints the view into a pixmap even if it was never shown, so callers need no window. The
// point is read in image pixels, which match the view's points at a device pixel ratio of 1.
QRgb pixelOf(QWidget& view, const QPoint& at) {
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(at);
}

} // namespace

class ViewFactoriesTest : public QObject {
    Q_OBJECT
private slots:
    // The appearance is shared by the whole process; without this reset a test that switched to
    // dark would change the colours the next one expects.
    void cleanup() { qor::Appearance::shared().resetForTesting(); }

    void theSystemFontKeepsItsProportionToTheLayout() {
        const QFont font = QORSystemFont(13, qor::FontWeight::Semibold);
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        // A typographic point is 1/72 inch, so points * dpi / 72 gives pixels. At 96 dpi a font of
        // 9.75 points gives 9.75 * 96 / 72 = 13.
        QCOMPARE(font.pointSizeF() * dpi / 72.0, 13.0);
        QCOMPARE(font.weight(), QFont::DemiBold);
        QCOMPARE(QORSystemFont(9, qor::FontWeight::Bold).weight(), QFont::Bold);
        QCOMPARE(QORSystemFont(11, qor::FontWeight::Medium).weight(), QFont::Medium);
    }

    void labelsShowOutsideTextAsOneElidedPlainLine() {
        // The factories return views without a parent, so the test owns them and a scoped pointer
        // deletes them.
        QScopedPointer<qor::Label> html(QORMakeLabel("<b>bold</b>", Qt::black, 12, qor::FontWeight::Regular));
        QCOMPARE(html->textFormat(), Qt::PlainText);
        QCOMPARE(html->displayedText(), QStringLiteral("<b>bold</b>"));
        QScopedPointer<qor::Label> lines(QORMakeLabel("one\ntwo", Qt::black, 12, qor::FontWeight::Regular));
        // The line break becomes a space, which keeps the label one font line high.
        QCOMPARE(lines->displayedText(), QStringLiteral("one two"));
        QCOMPARE(lines->sizeHint().height(), QFontMetrics(lines->font()).height());

        QScopedPointer<qor::Label> absent(QORMakeLabel(QString(), Qt::black, 15, qor::FontWeight::Bold));
        QCOMPARE(absent->text(), QStringLiteral(""));
        QCOMPARE(absent->font().weight(), QFont::Bold);

        // A very long text elides in its space and never widens the row it sits in.
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        // No scoped pointer here: adding the label to the layout makes it a child of row, which
        // deletes it.
        qor::Label* longLabel = QORMakeLabel(QString(5000, u'x'), Qt::black, 12, qor::FontWeight::Regular);
        layout->addWidget(longLabel);
        row.resize(300, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(row.width(), 300);
        // The row's minimum stays small because the label does not ask for the width of its 5000
        // characters. Otherwise the text would push the row wider than its 300 points.
        QVERIFY(row.minimumSizeHint().width() < 100);
        QVERIFY(longLabel->displayedText().endsWith(u'…'));
        QVERIFY(QFontMetrics(longLabel->font()).horizontalAdvance(longLabel->displayedText()) <=
                longLabel->width());
    }

    // A wrapping label keeps outside text plain, takes the lines its width needs in a layout, and
    // with a line limit ends its last line in "…".
    void wrappingLabelsTakeTheLinesTheirWidthNeeds() {
        const QString words = QStringLiteral(
            "<i>Remove</i> every cache of the applications you no longer use, then empty the Trash");
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        // Without margins the label gets the full 160 points of the column.
        layout->setContentsMargins(0, 0, 0, 0);
        qor::WrappingLabel* label = QORMakeWrappingLabel(words, Qt::black, 12, qor::FontWeight::Regular);
        layout->addWidget(label);
        // The stretch takes up the spare height, so the label gets just the height its lines need
        // and can be measured against them.
        layout->addStretch();
        column.resize(160, 400);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        const QStringList lines = label->displayedLines(label->contentsRect().width());
        QVERIFY(lines.size() > 2);
        // Joining with single spaces restores the text, which shows that lines break at spaces and
        // that no word is lost or elided.
        QCOMPARE(lines.join(u' '), words);
        QCOMPARE(label->height(), int(lines.size()) * QFontMetrics(label->font()).lineSpacing());
        for (const QString& line : lines) {
            QVERIFY(QFontMetrics(label->font()).horizontalAdvance(line) <= label->width());
        }

        label->setMaximumLines(2);
        // The new limit reaches the height through a later layout pass, so the comparison is
        // retried while events are processed.
        QTRY_COMPARE(label->height(), 2 * QFontMetrics(label->font()).lineSpacing());
        const QStringList cut = label->displayedLines(label->contentsRect().width());
        QCOMPARE(cut.size(), 2);
        // The limit changes the last visible line only; the first breaks where it did before.
        QCOMPARE(cut.first(), lines.first());
        QVERIFY(cut.last().endsWith(u'…'));
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(cut.last()) <= label->width());

        QScopedPointer<qor::WrappingLabel> breaks(
            QORMakeWrappingLabel("first\nsecond", Qt::black, 12, qor::FontWeight::Regular));
        // At a width of 1000 nothing needs to wrap, so the break comes from the text itself. A
        // wrapping label keeps it, where the one-line label turns it into a space.
        QCOMPARE(breaks->displayedLines(1000), (QStringList{"first", "second"}));
        QScopedPointer<qor::WrappingLabel> absent(
            QORMakeWrappingLabel(QString(), Qt::black, 12, qor::FontWeight::Regular));
        QCOMPARE(absent->text(), QStringLiteral(""));
    }

    // Pop-ups choose among plain one-line items, the first chosen; a password field never shows
    // or gives out what is typed.
    void popUpsAndPasswordFieldsComeInTheKitsLook() {
        // A line break inside an item becomes a space, and markup stays as typed, so an item
        // cannot grow taller or restyle itself.
        QScopedPointer<QComboBox> popup(QORMakePopUpButton({"Quick\nErase", "<b>Secure</b>"}, 12));
        QVERIFY(!popup->isEditable());
        QCOMPARE(popup->count(), 2);
        QCOMPARE(popup->currentIndex(), 0);
        QCOMPARE(popup->itemText(0), QStringLiteral("Quick Erase"));
        QCOMPARE(popup->itemText(1), QStringLiteral("<b>Secure</b>"));
        QScopedPointer<QComboBox> empty(QORMakePopUpButton({}, 12));
        // Qt's index for no current item; the first item is chosen only when there is one.
        QCOMPARE(empty->currentIndex(), -1);

        QScopedPointer<QLineEdit> field(QORMakeSecureTextField("Enter password", 12));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->placeholderText(), QStringLiteral("Enter password"));
        // Without a context menu the field offers no commands on its contents by right click.
        QCOMPARE(field->contextMenuPolicy(), Qt::NoContextMenu);
        // This hint asks the input method not to store what is typed.
        QVERIFY(field->inputMethodHints().testFlag(Qt::ImhSensitiveData));
        field->setText("secret");
        // displayText() is what the field paints, which is the mask and not the text it holds.
        QVERIFY(field->displayText() != QStringLiteral("secret"));
    }

    // A pop-up shows that it opens: a chevron in zinc500 in its trailing 20 points, and nothing
    // of that colour over its text, in both appearances.
    void popUpsDrawAChevronAtTheirTrailingEdge_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void popUpsDrawAChevronAtTheirTrailingEdge() {
        QFETCH(bool, dark);
        qor::Appearance::shared().setAppearance(dark ? qor::AppearanceKind::Dark
                                                     : qor::AppearanceKind::Light);
        // The first title is too long for 160 points, so its text runs up to the chevron's area
        // and would show if it were drawn into it.
        QScopedPointer<QComboBox> popup(
            QORMakePopUpButton({"Secure Erase (3-pass) with a long title", "Quick Erase (1-pass)"}, 12));
        popup->resize(160, 28);
        const QImage image = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The palette's colour depends on the appearance, so it is resolved to a fixed colour
        // before pixels are compared with it.
        const QColor chevron = QORColors::concreteColor(QORColors::zinc500());
        const int trailing = image.width() - 20;
        // The bounds start crossed, so if no pixel matches, right - left is negative and the check
        // below fails.
        int left = image.width(), right = -1, inText = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!sameColour(QColor(image.pixel(x, y)), chevron)) {
                    continue;
                }
                // A match left of the trailing strip means that the chevron's colour was painted
                // over the text. At 160 pixels wide the strip starts at x = 140.
                if (x < trailing) {
                    ++inText;
                } else {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY2(right - left >= 4, "a chevron some points wide in the trailing 20 points");
        QCOMPARE(inText, 0);
    }

    // A label allowed to shrink fits its text by a smaller font first and elides only below
    // its smallest size.
    void labelsMayShrinkTheirFontBeforeEliding() {
        QScopedPointer<qor::Label> label(
            QORMakeLabel("200 GB / 252 GB", Qt::black, 20, qor::FontWeight::Bold));
        // The width the text needs at its full size of 20; the widths below are fractions of it.
        const int full = label->sizeHint().width();
        label->setMinimumScaleFactor(0.6);
        // At 80% of the width a font of roughly 0.8 * 20 = 16 is enough. That lies above the floor
        // of 0.6 * 20 = 12, so the text shrinks without eliding.
        label->resize(full * 8 / 10, 40);
        QCOMPARE(label->displayedText(), QStringLiteral("200 GB / 252 GB"));
        const QFont shown = label->displayedFont();
        QVERIFY(shown.pointSizeF() < label->font().pointSizeF());
        // The margin of 0.01 allows for rounding in the font size.
        QVERIFY(shown.pointSizeF() >= 0.6 * label->font().pointSizeF() - 0.01);
        QVERIFY(QFontMetrics(shown).horizontalAdvance(label->displayedText()) <= label->width());

        // A third of the width is less than the 0.6 that the smallest font can save.
        label->resize(full / 3, 40); // below the smallest size: elided at that size
        QVERIFY(label->displayedText().endsWith(u'…'));
        QCOMPARE(label->displayedFont().pointSizeF(), 0.6 * label->font().pointSizeF());

        label->resize(full + 20, 40); // room enough: the font as set
        QCOMPARE(label->displayedFont(), label->font());
        // NaN fails every ordered comparison, so it needs its own handling; it ends up as 1.0,
        // which means no shrinking.
        label->setMinimumScaleFactor(std::nan(""));
        QCOMPARE(label->minimumScaleFactor(), 1.0);
    }

    void toolTipsOfOutsideTextStayPlain() {
        QWidget widget;
        qor::setPlainToolTip(&widget, "<img src=x>");
        // Qt shows a tool tip that looks like markup as rich text. With the brackets escaped, the
        // reader sees the tag as text and no image is loaded.
        QVERIFY(widget.toolTip().contains("&lt;img src=x&gt;"));
        qor::setPlainToolTip(&widget, QString(2000, u'y'));
        // 2000 characters are cut to a bounded length, so a long outside text cannot make a huge
        // tool tip.
        QVERIFY(widget.toolTip().size() < 700);
    }

    void symbolViewsFallBackInOrder() {
        QScopedPointer<qor::SymbolImageView> known(QORMakeSymbolImageView("trash.fill", Qt::red, 28));
        // The view's square is larger than the symbol's point size: 28 points sit in a square of
        // 32.
        QCOMPARE(known->size(), QSize(32, 32));
        QVERIFY(known->hasImage());
        QScopedPointer<qor::SymbolImageView> unknown(QORMakeSymbolImageView("no.such", Qt::red, 28));
        // An unknown symbol takes no room at all, so it leaves no gap in a layout.
        QCOMPARE(unknown->size(), QSize(0, 0));
        QVERIFY(!unknown->hasImage());

        QScopedPointer<qor::SymbolImageView> second(
            QORMakeFirstAvailableSymbolImageView({"no.such", "folder.fill"}, Qt::red, 16));
        // Names are tried in order and the first one the catalogue knows wins.
        QCOMPARE(second->symbolName(), QStringLiteral("folder.fill"));
        // An empty list ends in the same last resort as a list of unknown names, so this factory
        // still gives a symbol to draw.
        QScopedPointer<qor::SymbolImageView> none(QORMakeFirstAvailableSymbolImageView({}, Qt::red, 16));
        QCOMPARE(none->symbolName(), QStringLiteral("circle.fill"));
        QScopedPointer<qor::SymbolImageView> neither(
            QORMakeFirstAvailableSymbolImageView({"no.such", "also.not"}, Qt::red, 16));
        QCOMPARE(neither->symbolName(), QStringLiteral("circle.fill"));
    }

    void iconTilesCentreTheirSymbolAtItsPointSizePlusTwo() {
        // The unknown name makes the tile use its own fallback, square.fill, which differs from
        // the circle.fill of the list factory above.
        QScopedPointer<qor::LayerView> tile(QORMakeIconTile("no.such", QORColors::blue500(), 36, 8, 18));
        QCOMPARE(tile->size(), QSize(36, 36));
        QCOMPARE(tile->cornerRadius(), 8.0);
        auto* symbol = tile->findChild<qor::SymbolImageView*>();
        QVERIFY(symbol != nullptr);
        QCOMPARE(symbol->symbolName(), QStringLiteral("square.fill"));
        QCOMPARE(symbol->size(), QSize(20, 20));
        QCOMPARE(symbol->tint(), QColor(Qt::white));
        // The symbol gets its final position in the layout, so the tile is shown before the
        // centres are compared.
        tile->show();
        QVERIFY(QTest::qWaitForWindowExposed(tile.data()));
        // A square of 20 in a tile of 36 starts at 8 and ends at 27; its integer centre is 17, the
        // same as that of 0 to 35.
        QCOMPARE(symbol->geometry().center(), tile->rect().center());
    }

    void appIconsRoundTheirCorners() {
        QVERIFY(!QORApplicationIconImage().isNull());
        QScopedPointer<qor::AppIconView> icon(QORMakeAppIconView(28));
        QCOMPARE(icon->size(), QSize(28, 28));
        // 6.16 is 0.22 * 28, compared with a tolerance because it is a floating-point product. For
        // the icon of 12 below, that share would be only 2.64, and the radius is 4 instead.
        QVERIFY(qAbs(icon->cornerRadius() - 6.16) < 1e-9);
        QScopedPointer<qor::AppIconView> small(QORMakeAppIconView(12));
        QCOMPARE(small->cornerRadius(), 4.0);
        QCOMPARE(icon->image().cacheKey(), small->image().cacheKey()); // one image for every view
    }

    // Rows refresh their icons in place: a new image and radius show at the next paint.
    void appIconsTakeANewImageAndRadius() {
        QScopedPointer<qor::AppIconView> icon(new qor::AppIconView(QImage(), 32));
        icon->setCornerRadius(8);
        QCOMPARE(icon->cornerRadius(), 8.0);
        // Taken with a null image, this is the colour that shows wherever the icon paints nothing;
        // the checks below compare against it.
        const QColor background = icon->grab().toImage().pixelColor(16, 16); // nothing drawn
        // 64 x 32 fitted into 32 x 32 is halved to 32 x 16 and centred, so it covers rows 8 to 23.
        // Row 16 is red and row 4 stays background.
        QImage red(64, 32, QImage::Format_ARGB32);
        red.fill(Qt::red);
        icon->setImage(red);
        QCOMPARE(icon->image().cacheKey(), red.cacheKey());
        QImage shown = icon->grab().toImage();
        QCOMPARE(shown.pixelColor(16, 16), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(16, 4), background); // fitted proportionally: a centred band

        QImage square(32, 32, QImage::Format_ARGB32);
        square.fill(Qt::red);
        icon->setImage(square);
        shown = icon->grab().toImage();
        QCOMPARE(shown.pixelColor(0, 0), background); // the rounded corner clips
        // The middle of the top edge lies outside both rounded corners, so the square picture
        // reaches it.
        QCOMPARE(shown.pixelColor(16, 0), QColor(Qt::red));
        // A negative radius is taken as 0, and the corner pixel that was clipped before is
        // painted.
        icon->setCornerRadius(-3);
        QCOMPARE(icon->cornerRadius(), 0.0);
        QCOMPARE(icon->grab().toImage().pixelColor(0, 0), QColor(Qt::red));
        // A null image clears the icon, so a reused row does not keep the picture of its last
        // entry.
        icon->setImage(QImage());
        QVERIFY(icon->image().isNull());
        QCOMPARE(icon->grab().toImage().pixelColor(16, 16), background);
    }

    void cardsRestyleThemselvesOnAnAppearanceChange() {
        QScopedPointer<QORCardContainerView> card(QORMakeCard());
        QCOMPARE(card->cornerRadius(), 12.0);
        QCOMPARE(card->shadowOpacity(), 0.04);
        // The light look is the starting point here, which relies on the reset after the test
        // before.
        QCOMPARE(card->backgroundColor(), QColor(Qt::white));
        // Nothing is called on the card itself; it follows the change of the shared appearance on
        // its own.
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QCOMPARE(card->shadowOpacity(), 0.22);
        // rgb() sets the top byte to 0xff, so the mask leaves the six colour digits to compare.
        QCOMPARE(card->backgroundColor().rgb() & 0xFFFFFF, 0x27272au);
        QCOMPARE(card->borderColor(), QORColors::borderColor());
    }

    void scrollContentStartsAtTheTopInsideTheInsets() {
        QScrollArea scroll;
        scroll.resize(600, 400);
        auto* content = new QWidget;
        content->setFixedHeight(100);
        // QMargins takes left, top, right and bottom. The content therefore starts at (24, 32),
        // and its width is the viewport's less 24 + 20 = 44.
        QORInstallScrollContent(&scroll, content, QMargins(24, 32, 20, 20));
        scroll.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scroll));
        // Measured against the viewport, so a wrong scroll offset would show as well as a wrong
        // inset.
        const QPoint topLeft = content->mapTo(scroll.viewport(), QPoint(0, 0));
        QCOMPARE(topLeft, QPoint(24, 32));
        QCOMPARE(content->width(), scroll.viewport()->width() - 44);

        // A taller content makes the document scroll, ending with its bottom inset.
        content->setFixedHeight(1000);
        // The document is the top inset, the content and the bottom inset: 32 + 1000 + 20 = 1052.
        // It grows in a later layout pass, so the test waits for it.
        QVERIFY(qor::test::waitUntil([&] { return scroll.widget()->height() == 32 + 1000 + 20; },
                                     "the document to grow"));
    }

    void theToolbarIs44PointsHighWithItsTitle24PointsIn() {
        QScopedPointer<QORToolbarContainerView> toolbar(QORMakeToolbar("Clean Up Storage"));
        // Asks for a height of 120 on purpose: the toolbar has to hold on to its 44 points.
        toolbar->resize(700, 120);
        toolbar->show();
        QVERIFY(QTest::qWaitForWindowExposed(toolbar.data()));
        QCOMPARE(toolbar->height(), 44);
        QCOMPARE(toolbar->titleLabel()->x(), 24);
        QCOMPARE(toolbar->titleLabel()->text(), QStringLiteral("Clean Up Storage"));
        // 22 is half of 44. A title of odd height cannot be centred on whole points, so half a
        // point of difference is allowed.
        QVERIFY(qAbs(QRectF(toolbar->titleLabel()->geometry()).center().y() - 22) <= 0.5);
        // The separator fills the last row inside the toolbar, 43 of rows 0 to 43, across the full
        // width.
        QCOMPARE(toolbar->separator()->geometry(), QRect(0, 43, 700, 1));
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QCOMPARE(toolbar->titleLabel()->textColor().rgb() & 0xFFFFFF, 0xf4f4f5u);
        QCOMPARE(toolbar->backgroundColor(), QORColors::toolbarBackground());
    }

    void pillsAndButtonsCarryTheirColours() {
        QScopedPointer<qor::LayerView> pill(QORMakePill("NEW", QORColors::emerald500(), Qt::white));
        QCOMPARE(pill->cornerRadius(), 4.0);
        auto* label = pill->findChild<qor::Label*>();
        QVERIFY(label != nullptr);
        QCOMPARE(label->font().weight(), QFont::Bold);
        // The pill adds 12 points to its label's width and 4 to its height as padding.
        QCOMPARE(pill->sizeHint(), label->sizeHint() + QSize(12, 4));

        QScopedPointer<qor::FilledButton> button(
            QORMakeFilledButton("Clean", QORColors::blue500(), Qt::white, 13));
        QCOMPARE(button->cornerRadius(), 8.0);
        QCOMPARE(button->fillColor(), QORColors::blue500());
        QCOMPARE(button->font().weight(), QFont::DemiBold);

        // The last argument marks the button as selected, which gives it the selected background
        // and white content.
        QScopedPointer<qor::FilledButton> nav(
            QORMakeNavButton("Utilities", "wrench.and.screwdriver.fill", true));
        QCOMPARE(nav->fillColor(), QORColors::selectedNavBackground());
        QCOMPARE(nav->contentTintColor(), QColor(Qt::white));
        QScopedPointer<qor::FilledButton> segment(QORMakeSegmentButton("All", false));
        QCOMPARE(segment->contentTintColor(), QORColors::zinc600());
    }

    void layerBackgroundsAreResolvedWhenSet() {
        QScopedPointer<qor::LayerView> layer(new qor::LayerView);
        QORSetLayerBackgroundColor(layer.data(), QORColors::zinc100());
        QCOMPARE(layer->backgroundColor().rgb() & 0xFFFFFF, 0xf4f4f5u);
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        // The layer stores the colour it resolved to at the time of the call and not the palette
        // entry. A view that must follow the appearance has to set its background again on a
        // change.
        QCOMPARE(layer->backgroundColor().rgb() & 0xFFFFFF, 0xf4f4f5u); // until its owner sets it again
        QWidget plain;
        QORSetLayerBackgroundColor(&plain, QORColors::zinc100());
        // A plain QWidget paints its palette's Window colour only with this flag on. The colour is
        // the dark one, since the call came after the switch.
        QVERIFY(plain.autoFillBackground());
        QCOMPARE(plain.palette().color(QPalette::Window).rgb() & 0xFFFFFF, 0x27272au);
    }

    // In dark, the tracks, grid lines, tiles and dark fills share the card's #27272a; on a card
    // they are drawn in #3f3f46, everywhere else as the palette gives them.
    void tracksGridLinesTilesAndDarkFillsStandOutFromDarkCards_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("onCard");
        QTest::addColumn<QRgb>("drawn");
        // These four kinds share their expected colours, so the loop makes 4 * 3 = 12 rows. The
        // dark button has its own light colour and is listed separately below.
        for (const char* kind : {"progress track", "donut track", "grid line", "tile"}) {
            QTest::addRow("%s, dark, on a card", kind) << kind << true << true << QRgb(0xff3f3f46);
            QTest::addRow("%s, dark, on the window", kind) << kind << true << false << QRgb(0xff27272a);
            QTest::addRow("%s, light, on a card", kind) << kind << false << true << QRgb(0xfff4f4f5);
        }
        QTest::newRow("dark button, dark, on a card") << "dark button" << true << true << QRgb(0xff3f3f46);
        QTest::newRow("dark button, dark, on the window")
            << "dark button" << true << false << QRgb(0xff27272a);
        QTest::newRow("dark button, light, on a card") << "dark button" << false << true << QRgb(0xff18181b);
    }
    void tracksGridLinesTilesAndDarkFillsStandOutFromDarkCards() {
        QFETCH(QString, kind);
        QFETCH(bool, dark);
        QFETCH(bool, onCard);
        QFETCH(QRgb, drawn);
        // The appearance is set before any view is made, so the colours are resolved for it from
        // the start.
        qor::Appearance::shared().setAppearance(dark ? qor::AppearanceKind::Dark
                                                     : qor::AppearanceKind::Light);
        const ContrastCase tested = contrastCase(kind);
        // Owns the whole tree: the row is its child and the tested view is the row's, so all three
        // go together.
        QScopedPointer<QWidget> ground(onCard ? QORMakeCard() : new QWidget);
        QWidget* row = new QWidget(ground.data()); // a plain view between the card and the kit view
        QWidget* view = tested.make(row);
        // Both sides become QColor so that a mismatch is reported as colours and not as plain
        // integers.
        QCOMPARE(QColor(pixelOf(*view, tested.sample)), QColor(drawn));
    }

    // The colour a track resolves to depends on the surface right behind it: a tile on a card
    // shows #3f3f46, and a track on that tile stands out from it as zinc100.
    void colorsResolveAgainstTheNearestPaintedSurface() {
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QScopedPointer<QORCardContainerView> card(QORMakeCard());
        // The card has no parent, so there is no surface behind it and the result is an invalid
        // colour. The card's own fill does not count.
        QCOMPARE(qor::surfaceColorBehind(card.data()), QColor());
        auto* clearLayer = new qor::LayerView(card.data());
        // A layer with no background of its own is looked through, so the widget on it stands on
        // the card.
        QCOMPARE(qor::surfaceColorBehind(new QWidget(clearLayer)), QColor(0x27272a));
        auto* box = new qor::LayerView(card.data());
        QORSetLayerBackgroundColor(box, QORColors::zinc100());
        // In dark, zinc100 is the card's own #27272a and would vanish on it, so the box gets the
        // lighter #3f3f46.
        QCOMPARE(box->surfaceColor(), QColor(0x3f3f46));
        QORProgressBarView* bar = QORMakeProgressBar(QORColors::blue500(), 0);
        bar->setParent(box);
        // The bar stands on the box and not on the card, and zinc100 already differs from #3f3f46.
        // It stays #27272a, although the card further back has that colour.
        QCOMPARE(qor::colorStandingOn(bar, QORColors::zinc100()), QColor(0x27272a));
        QCOMPARE(QColor(pixelOf(*bar, QPoint(50, 3))), QColor(0x27272a));
        // An accent, or a translucent colour, is never replaced.
        QCOMPARE(QORColors::colorAgainstCard(QORColors::blue500(), QColor(0x27272a)), QORColors::blue500());
        QCOMPARE(QORColors::colorAgainstCard(QORColors::borderColor(), QORColors::borderColor()),
                 QORColors::borderColor());
        // An invalid colour means no known surface, so there is nothing to stand out from and the
        // colour is kept.
        QCOMPARE(QORColors::colorAgainstCard(QORColors::zinc100(), QColor()), QORColors::zinc100());
    }

    // A disabled button is laid down whole at a lower opacity: its fill, its symbol and its title,
    // not only a greyed title over a full fill.
    void disabledButtonsAreDrawnDimmedAsAWhole() {
        QWidget ground;
        // The white ground gives the dimmed button a known colour to blend with, which the
        // expected values below build on.
        ground.setAutoFillBackground(true);
        QPalette white = ground.palette();
        white.setColor(QPalette::Window, Qt::white);
        ground.setPalette(white);
        ground.resize(200, 40);
        qor::FilledButton* button = QORMakeFilledButton("Scan", QColor(0x0000ff), Qt::black, 13);
        button->setParent(&ground);
        button->setSymbolName("folder.fill");
        button->setGeometry(0, 0, 200, 40);
        const double a = qor::FilledButton::kDisabledOpacity;
        // Black over white leaves (1 - a) * 255 in each channel. An opacity of 0.4, for instance,
        // would give 0.6 * 255 = 153.
        const int dimmedBlack = qRound((1 - a) * 255); // black at that opacity over white

        for (const bool enabled : {true, false}) {
            button->setEnabled(enabled);
            const QImage image = ground.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor fill(image.pixel(4, 20));
            // Blue over white keeps its blue channel at 255 at any opacity, while red rises from 0
            // to the dimmed level. Red thus shows the dimming, and blue shows that the sample hit
            // the fill.
            QVERIFY2(std::abs(fill.red() - (enabled ? 0 : dimmedBlack)) <= 2 && fill.blue() >= 253,
                     qPrintable(fill.name()));
            // The symbol and the title are the only ink in the blue channel; the darkest of each
            // run of inked columns, symbol first, is black dimmed as much as the fill.
            QList<int> darkest;
            bool inRun = false;
            for (int x = 0; x < image.width(); ++x) {
                // The darkest blue value in this column. Both the fill and the white ground are
                // near 255 there, so a low value means ink.
                int column = 255;
                for (int y = 0; y < image.height(); ++y) {
                    column = std::min(column, QColor(image.pixel(x, y)).blue());
                }
                // A column below 220 starts a new run if the one before it was clear; otherwise it
                // only deepens the current run.
                if (column < 220 && !inRun) {
                    darkest.append(column);
                } else if (column < 220) {
                    darkest.last() = std::min(darkest.last(), column);
                }
                inRun = column < 220;
            }
            // Needed before the next step, which takes the minimum of everything after the first
            // run and must not get an empty range.
            QVERIFY2(darkest.size() >= 2, "a symbol and a title");
            // The first run is the symbol. The title's letters form the others, and the darkest of
            // them is taken because thin, softened strokes may not reach full ink.
            for (int level : {darkest.first(), *std::min_element(darkest.begin() + 1, darkest.end())}) {
                // The tolerance is wider than for the fill, since edges drawn with smoothing are
                // seldom pure black.
                QVERIFY2(std::abs(level - (enabled ? 0 : dimmedBlack)) <= 10,
                         qPrintable(QString::number(level)));
            }
        }
    }

    void appearanceObservingViewsCallTheirHandler() {
        int calls = 0;
        QScopedPointer<QORAppearanceObservingView> view(
            QORMakeAppearanceObservingView([&calls] { ++calls; }, QRect(0, 0, 10, 20)));
        QCOMPARE(view->size(), QSize(10, 20));
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark); // no change, no call
        // Exactly one call also shows that making the view does not run the handler; it runs on a
        // change alone.
        QCOMPARE(calls, 1);
    }
};

QOR_TEST_GUI_MAIN(ViewFactoriesTest)
#include "ViewFactories_test.moc"
