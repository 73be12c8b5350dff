#include "kit/Appearance.h"
#include "kit/KitStyle.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace {

// A vertical scroll bar over a hundred points of content shown forty at a time, at the top.
QStyleOptionSlider barOption(QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 60;
    option.pageStep = 40;
    option.sliderPosition = 0;
    option.sliderValue = 0;
    option.rect = QRect(0, 0, qor::KitStyle::kScrollBarExtent, 200);
    return option;
}

// The colour behind the bar, as grab() shows it, and the handle's colour: the palette's text at
// the handle's alpha over that background.
QColor over(const QColor& text, const QColor& background, double alpha) {
    return QColor::fromRgbF(float(alpha * text.redF() + (1 - alpha) * background.redF()),
                            float(alpha * text.greenF() + (1 - alpha) * background.greenF()),
                            float(alpha * text.blueF() + (1 - alpha) * background.blueF()));
}

bool close(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

class KitStyleTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qor::Appearance::shared().resetForTesting(); }
    void cleanup() { qor::Appearance::shared().resetForTesting(); }

    void scrollBarsHaveNoArrowButtons() {
        QScrollBar bar(Qt::Vertical);
        QStyle* style = QApplication::style();
        QVERIFY(qobject_cast<qor::KitStyle*>(style) != nullptr);
        QCOMPARE(style->pixelMetric(QStyle::PM_ScrollBarExtent), qor::KitStyle::kScrollBarExtent);
        const QStyleOptionSlider option = barOption(bar);
        for (QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
            QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
        }
        // The handle shows the visible share of the content along the whole length; the pages
        // take the rest.
        const QRect handle =
            style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        QCOMPARE(handle, QRect(0, 0, qor::KitStyle::kScrollBarExtent, 80));
        QCOMPARE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, &bar),
                 QRect(0, 80, qor::KitStyle::kScrollBarExtent, 120));
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(6, 199), &bar),
                 QStyle::SC_ScrollBarAddPage);
    }

    // No light groove in the dark appearance: outside its handle the bar shows what lies behind
    // it, and the handle is the palette's text colour, faint, in both appearances.
    void scrollBarsFollowThePalette_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void scrollBarsFollowThePalette() {
        QFETCH(bool, dark);
        qor::Appearance::shared().setAppearance(dark ? qor::AppearanceKind::Dark
                                                     : qor::AppearanceKind::Light);
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 60);
        bar.setPageStep(40);
        bar.resize(qor::KitStyle::kScrollBarExtent, 200);
        const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor background = bar.palette().color(QPalette::Window);
        const QColor text = bar.palette().color(QPalette::WindowText);
        for (int y : {100, 150, 199}) {
            for (int x = 0; x < image.width(); ++x) {
                QVERIFY2(close(QColor(image.pixel(x, y)), background),
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        const QColor handle(image.pixel(qor::KitStyle::kScrollBarExtent / 2, 40));
        QVERIFY2(close(handle, over(text, background, qor::KitStyle::kHandleAlpha)),
                 qPrintable(handle.name()));
    }
};

QOR_TEST_GUI_MAIN(KitStyleTest)
#include "KitStyle_test.moc"
