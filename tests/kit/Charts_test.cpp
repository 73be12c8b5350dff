/*
 * Draws the progress bar, donut, line chart and gradient views into images and checks single
 * pixels, so the tests cover what is seen and not just what the setters store. The helpers grab a
 * view, compare a pixel with a colour and find points on a circle. Sample points keep clear of
 * edges where two colours blend, and the tolerances allow for antialiasing and gradients. The
 * light or dark appearance is shared by all views, so it is reset after each test.
 */
#include "kit/DrawingCoordinates.h"
#include "kit/QORChartViews.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"
#include "tests/support/TestMain.h"

#include <QtMath>

#include <cmath>
#include <limits>

namespace {

// A QColor made from a plain RGB number is opaque, even though the alpha byte in these numbers is
// zero.
const QColor kRed(0xff0000);
const QColor kGreen(0x00ff00);
const QColor kBlue(0x0000ff);

// grab() paints the view anew on each call, without it being shown. The fixed ARGB32 format lets
// two grabs be compared as whole images.
QImage pixels(QWidget& view) {
    return view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether the pixel is close to the colour (the channels within a small tolerance).
bool near(QRgb pixel, const QColor& color, int tolerance = 12) {
    // This conversion drops the alpha, so the next line reads it from the raw pixel. With the
    // default tolerance of 12, a red channel from 243 to 255 passes for kRed.
    const QColor c(pixel);
    return qAlpha(pixel) > 200 && std::abs(c.red() - color.red()) <= tolerance &&
           std::abs(c.green() - color.green()) <= tolerance && std::abs(c.blue() - color.blue()) <= tolerance;
}

// Whether nothing was drawn at the pixel: grab() shows the view on its palette's window colour.
bool isBackground(QRgb pixel, const QWidget& view) {
    // A view that paints in the window colour itself cannot be told from one that paints nothing.
    return near(pixel, view.palette().color(QPalette::Window), 1);
}

// The point at an angle (degrees, counter-clockwise from three o'clock) on a circle, in Qt's
// coordinates.
QPoint onCircle(const QPointF& centre, double radius, double angle) {
    // Qt's y axis points down, hence the minus before the sine. With centre (100, 80) and radius
    // 67.2, angle 0 gives (167, 80) and -60 gives (134, 138), to the right and below the centre.
    const double radians = qDegreesToRadians(angle);
    return QPointF(centre.x() + radius * std::cos(radians), centre.y() - radius * std::sin(radians))
        .toPoint();
}

} // namespace

class ChartsTest : public QObject {
    Q_OBJECT
private slots:
    // One test switches to Dark; without the reset the tests after it would compare against light
    // colours on dark views.
    void cleanup() { qor::Appearance::shared().resetForTesting(); }

    void bottomUpPointsAndGradientDirectionsConvertToQt() {
        const QRectF bounds(0, 0, 200, 100);
        QCOMPARE(qor::DrawingCoordinates::toQt(QPointF(0, 0), bounds), QPointF(0, 100));
        QCOMPARE(qor::DrawingCoordinates::toQt(QPointF(50, 100), bounds), QPointF(50, 0));
        // The point is counted from the lower-left corner of the bounds, not from the origin: x is
        // 5 + 10 = 15, and y is 25 - 10 = 15.
        QCOMPARE(qor::DrawingCoordinates::toQt(QPointF(10, 10), QRectF(5, 5, 20, 20)), QPointF(15, 15));

        // Sines and cosines of right angles are not exact in floating point, so the end points are
        // compared by distance.
        const auto close = [](const QPointF& a, const QPointF& b) { return QLineF(a, b).length() < 1e-9; };
        const QLineF leftToRight = qor::DrawingCoordinates::gradientLine(bounds, 0);
        QVERIFY(close(leftToRight.p1(), QPointF(0, 50)) && close(leftToRight.p2(), QPointF(200, 50)));
        // Angles run counter-clockwise, so 270 degrees points straight down and the first colour
        // lies at the top.
        const QLineF topToBottom = qor::DrawingCoordinates::gradientLine(bounds, 270);
        QVERIFY(close(topToBottom.p1(), QPointF(100, 0)) && close(topToBottom.p2(), QPointF(100, 100)));
        // 135 degrees: the first colour at the lower-right corner, the last at the upper-left.
        const QLineF diagonal = qor::DrawingCoordinates::gradientLine(QRectF(0, 0, 100, 100), 135);
        QVERIFY(close(diagonal.p1(), QPointF(100, 100)) && close(diagonal.p2(), QPointF(0, 0)));
    }

    void progressFillsFromTheLeftClampedToTheBar_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("filledUpTo"); // last x filled, -1 for none
        QTest::newRow("half") << 0.5 << 50;
        QTest::newRow("above one") << 1.7 << 100;
        QTest::newRow("zero") << 0.0 << -1;
        QTest::newRow("negative") << -0.2 << -1;
        // NaN is neither below 0 nor above 1, so comparing with the limits does not catch it; the
        // bar has to stay empty.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -1;
    }
    void progressFillsFromTheLeftClampedToTheBar() {
        QFETCH(double, progress);
        QFETCH(int, filledUpTo);
        QORProgressBarView* bar = QORMakeProgressBar(kRed, progress);
        // The bar has no parent, so this owner deletes it, also when a failed check leaves the
        // function early.
        QScopedPointer<QWidget> owner(bar);
        QCOMPARE(bar->size(), QSize(100, 6));
        const QImage image = pixels(*bar);
        const QColor track = QORColors::zinc100();
        // The points avoid x 50, where fill and track meet, and the two ends of the bar. Row 3 is
        // in the middle of its height of 6. With filledUpTo at -1, each of them must show the
        // track.
        for (int x : {10, 25, 45, 55, 75, 90}) {
            const bool filled = x < filledUpTo;
            QVERIFY2(near(image.pixel(x, 3), filled ? kRed : track),
                     qPrintable(QStringLiteral("x %1").arg(x)));
        }
    }

    void progressGradientNeedsTwoColours() {
        QORProgressBarView* bar = QORMakeProgressBar(kRed, 1.0);
        QScopedPointer<QWidget> owner(bar);
        // A single colour makes no gradient, so the bar keeps the plain fill it was made with.
        bar->setGradientColors({kBlue});
        QVERIFY(near(pixels(*bar).pixel(50, 3), kRed));
        bar->setGradientColors({kBlue, kGreen});
        const QImage image = pixels(*bar);
        // Four points from an end, an even blend over 100 points has moved by about 4 %, some 10
        // of 255, which the tolerance of 30 covers.
        QVERIFY(near(image.pixel(4, 3), kBlue, 30));
        QVERIFY(near(image.pixel(96, 3), kGreen, 30));
    }

    void theTrackFollowsTheAppearanceOnRedraw() {
        // At progress 0 the whole bar is track, so the middle pixel shows the track colour. No
        // setter is called on the bar between the two grabs.
        QORProgressBarView* bar = QORMakeProgressBar(kRed, 0);
        QScopedPointer<QWidget> owner(bar);
        QVERIFY(near(pixels(*bar).pixel(50, 3), QColor(0xf4f4f5), 2));
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QVERIFY(near(pixels(*bar).pixel(50, 3), QColor(0x27272a), 2));
    }

    void segmentsRunClockwiseFromTwelveOClock() {
        QORDonutChartView donut(QRect(0, 0, 200, 160));
        QCOMPARE(donut.ringRadius(), 67.2);
        // Red takes half the ring, from twelve to six o'clock, green nothing, and blue the quarter
        // from six to nine. The values add up to 0.75 and are not stretched to a full ring, so the
        // last quarter stays track. The fourth colour has no value and is ignored.
        donut.setSegments({kRed, kGreen, kBlue, kRed}, {0.5, 0, 0.25});
        const QImage image = pixels(donut);
        const QPointF centre(100, 80);
        const double r = donut.ringRadius();
        QVERIFY(near(image.pixel(onCircle(centre, r, 0)), kRed));    // three o'clock
        QVERIFY(near(image.pixel(onCircle(centre, r, -60)), kRed));  // between three and six
        QVERIFY(near(image.pixel(onCircle(centre, r, 225)), kBlue)); // between six and nine
        QVERIFY(near(image.pixel(onCircle(centre, r, 135)), QORColors::zinc100(), 2)); // only the track
        // The band is 12 points wide: it covers radius 61.2 to 73.2.
        QVERIFY(near(image.pixel(onCircle(centre, r + 5, 0)), kRed));
        // The points at r + 8 = 75.2 and r - 8 = 59.2 lie just outside the band on either side.
        QVERIFY(isBackground(image.pixel(onCircle(centre, r + 8, 0)), donut));
        QVERIFY(isBackground(image.pixel(onCircle(centre, r - 8, 0)), donut));
        // A segment of value 0 must not leave even a dot, such as a line cap would. The wide
        // tolerance also catches green that is blended with its neighbours.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QVERIFY(!near(image.pixel(x, y), kGreen, 60));
            }
        }
    }

    void theRingClampsItsProgressAndHidesTheSegments() {
        QORDonutChartView donut(QRect(0, 0, 200, 160));
        // The segment covers the full circle in blue, so blue at any point of the ring means that
        // the segments are showing.
        donut.setSegments({kBlue}, {1.0});
        donut.setProgressRing(1.4, {kRed, kRed});
        QCOMPARE(donut.ringProgress(), 1.0);
        QVERIFY(donut.usesGradientRing());
        donut.setProgressRing(0.25, {kRed, kRed});
        const QImage image = pixels(donut);
        const QPointF centre(100, 80);
        // A quarter runs clockwise from twelve to three o'clock, and 45 degrees is its middle. At
        // 225 degrees the track must show and not the blue segment, which proves that the segments
        // are hidden and not just painted over.
        QVERIFY(near(image.pixel(onCircle(centre, donut.ringRadius(), 45)), kRed));
        QVERIFY(near(image.pixel(onCircle(centre, donut.ringRadius(), 225)), QORColors::zinc100(), 2));

        // Nothing of the ring to draw: the earlier segments show.
        donut.setProgressRing(-0.3, {kRed, kRed});
        // Setting a ring does not discard the segments: a progress clamped to 0 brings them back
        // without another setSegments call.
        QCOMPARE(donut.ringProgress(), 0.0);
        QVERIFY(near(pixels(donut).pixel(onCircle(centre, donut.ringRadius(), 225)), kBlue));
        donut.setProgressRing(std::numeric_limits<double>::quiet_NaN(), {kRed, kRed});
        QCOMPARE(donut.ringProgress(), 0.0);
    }

    // Values grow upward: a chart at 100 % runs along the top edge, not the floor.
    void valuesGrowUpward_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("row");
        // The row is 120 * (1 - value), so 1 gives row 0 and 0.5 gives row 60. Value 0 would give
        // 120, and 119 is the last row there is.
        QTest::newRow("one on top") << 1.0f << 0;
        QTest::newRow("zero at the bottom") << 0.0f << 119;
        QTest::newRow("half in the middle") << 0.5f << 60;
    }
    void valuesGrowUpward() {
        QFETCH(float, value);
        QFETCH(int, row);
        QORLineChartView chart(QRect(0, 0, 200, 120));
        chart.setShowFillForFirstLine(false);
        chart.setLineColors({kRed});
        // Two equal values make a level line, so the height can be read at any x.
        chart.setLineSeries({{value, value}});
        const QImage image = pixels(chart);
        QVERIFY(near(image.pixel(100, row), kRed, 40));
        // The second sample is taken well away from the line: row 110 for the line on top, row 10
        // for the other two.
        const int far = row < 60 ? 110 : 10;
        QVERIFY(!near(image.pixel(100, far), kRed, 40));
    }

    void theFirstSeriesIsShadedDownToTheBottomEdge() {
        QORLineChartView chart(QRect(0, 0, 200, 120));
        chart.setLineColors({kGreen, kBlue});
        chart.setFillColor(kRed);
        // The first line lies at row 60 and the second at row 12. Row 30 is below the second only,
        // so finding background there shows that just the first series is shaded.
        chart.setLineSeries({{0.5f, 0.5f}, {0.9f, 0.9f}});
        const QImage shaded = pixels(chart);
        const QColor justBelow(shaded.pixel(100, 64));
        const QColor above(shaded.pixel(100, 30));
        // Red shade over a neutral background takes away blue, so more red than blue means that
        // the shade is there.
        QVERIFY(!isBackground(justBelow.rgb(), chart) && justBelow.red() > justBelow.blue());
        QVERIFY(isBackground(above.rgb(), chart));
        // Most opaque along the line, fading towards the bottom edge.
        QVERIFY(justBelow.green() < QColor(shaded.pixel(100, 115)).green());

        chart.setShowFillForFirstLine(false);
        // Row 64 being empty now also shows that the colour found there before came from the shade
        // and not from the line's own width.
        QVERIFY(isBackground(pixels(chart).pixel(100, 64), chart));
    }

    void seriesBeyondTheColoursOrTooShortDrawNothing() {
        QORLineChartView chart(QRect(0, 0, 200, 120));
        chart.setShowFillForFirstLine(false);
        chart.setLineColors({kRed, kGreen});
        // The single point at 0.9 would be at row 12 and draws nothing, yet the second series
        // still takes the second colour. The third, at row 96, has no colour left and is skipped.
        chart.setLineSeries({{0.9f}, {0.5f, 0.5f}, {0.2f, 0.2f}});
        const QImage image = pixels(chart);
        QVERIFY(!near(image.pixel(100, 12), kRed, 60));
        QVERIFY(near(image.pixel(100, 60), kGreen, 40));
        QVERIFY(!near(image.pixel(100, 96), kBlue, 60));
        QVERIFY(isBackground(image.pixel(100, 96), chart));
        // A value that is not a number is drawn as 0.
        chart.setLineSeries({{std::numeric_limits<float>::quiet_NaN(), 0.0f}});
        // Both ends are then 0, which makes a level line along the bottom edge in the first
        // colour.
        QVERIFY(near(pixels(chart).pixel(100, 119), kRed, 40));
    }

    void withoutSeriesTheSampleSeriesShow() {
        QORLineChartView chart(QRect(0, 0, 210, 120));
        QCOMPARE(chart.lineColors(),
                 (QList<QColor>{QORColors::orange500(), QORColors::emerald500(), QORColors::fuchsia500()}));
        const QImage image = pixels(chart);
        // The third sample series starts at 0.89: near the top of the left edge, in fuchsia.
        QVERIFY(near(image.pixel(1, qRound(120 * (1 - 0.89))), QORColors::fuchsia500(), 40));
    }

    void gradientViewsDrawTheirFirstAndLastColour() {
        QORGradientView three(QRect(0, 0, 80, 40));
        three.setColors({kRed, kGreen, kBlue});
        QORGradientView two(QRect(0, 0, 80, 40));
        two.setColors({kRed, kBlue});
        // The middle colour has no effect: three colours give the same picture as the first and
        // last alone, pixel for pixel.
        QCOMPARE(pixels(three), pixels(two));
        const QImage image = pixels(two);
        QVERIFY(near(image.pixel(79, 39), kRed, 30)); // first colour at the lower right
        QVERIFY(near(image.pixel(0, 0), kBlue, 30));  // last at the upper left

        QORGradientView one(QRect(0, 0, 80, 40));
        one.setColors({kGreen});
        // One colour is a flat fill, so it must match exactly, with a tolerance of 0.
        QVERIFY(near(pixels(one).pixel(40, 20), kGreen, 0));
        QORGradientView none(QRect(0, 0, 80, 40));
        QVERIFY(isBackground(pixels(none).pixel(40, 20), none));
    }

    void aContentsImageFillsThePanelCentredAndRoundedOnTop() {
        QORGradientView well(QRect(0, 0, 80, 40));
        well.setColors({kRed});
        well.setCornerRadius(8);
        // Three bands across a square picture: aspect fill shows only the middle band's width.
        QImage picture(30, 30, QImage::Format_ARGB32);
        picture.fill(kBlue);
        for (int y = 0; y < 30; ++y) {
            for (int x = 10; x < 20; ++x) {
                picture.setPixel(x, y, kGreen.rgb());
            }
        }
        well.setContentsImage(picture);
        QImage image = pixels(well);
        // To fill 80 by 40, the square picture is scaled by 80 / 30 to 80 by 80 and cut at top and
        // bottom. The green band from 10 to 20 then covers about x 27 to 53, so x 40 is green and
        // x 10 is blue.
        QVERIFY(near(image.pixel(40, 20), kGreen, 0));
        QVERIFY(near(image.pixel(10, 20), kBlue, 0));
        QVERIFY(isBackground(image.pixel(0, 0), well)); // the rounded corner clips the picture
        // A null image removes the picture, and the colours underneath show again.
        well.setContentsImage(QImage());
        QVERIFY(near(pixels(well).pixel(40, 20), kRed, 0));
    }

    void roundedGradientViewsClip() {
        QORGradientView* flat = QORMakeGradientView({kRed}, 0);
        QScopedPointer<QWidget> ownFlat(flat);
        QVERIFY(!flat->clipsToBounds());
        QORGradientView* rounded = QORMakeGradientView({kRed}, 16);
        QScopedPointer<QWidget> ownRounded(rounded);
        // The factory takes no size, so the view gets one here to make the pixels below
        // meaningful.
        rounded->resize(80, 40);
        QVERIFY(rounded->clipsToBounds());
        const QImage image = pixels(*rounded);
        // The corner's arc has its centre at (16, 16). Pixel (1, 1) is about 20 away from it and
        // so outside the radius of 16, while (16, 1) is about 15 away and inside.
        QVERIFY(isBackground(image.pixel(1, 1), *rounded));
        QVERIFY(near(image.pixel(16, 1), kRed, 0));
    }
};

// Widgets may only be created once a QApplication exists, so the views are built inside the test
// functions and not as globals.
QOR_TEST_GUI_MAIN(ChartsTest)
#include "Charts_test.moc"
