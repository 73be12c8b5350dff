/*
 * Clicks the kit's small controls and reads back the pixels they paint, to check behaviour and
 * drawing together. Widgets are rendered with grab(), and single pixels or whole rows of the image
 * are compared with the expected colours within a tolerance, as edges are antialiased. The
 * appearance is shared by the whole process, so cleanup() puts it back to light after each test.
 */
#include "kit/Appearance.h"
#include "kit/DashedBorder.h"
#include "kit/KitControls.h"
#include "kit/QORColors.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>

namespace {

// Whether two colours are the same within a little antialiasing.
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    // Each channel is compared by itself and alpha is ignored, so a colour far off in one channel
    // fails even if the others match.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QColor pixel(QWidget& widget, int x, int y) {
    return widget.grab().toImage().pixelColor(x, y);
}

// The lengths of the runs of border-coloured pixels along one row of an image.
QList<int> borderRuns(const QImage& image, int y, int from, int to, const QColor& border) {
    // A run is recorded only when a pixel of another colour ends it. One still open at the right
    // end of the range is left out, so a dash cut off there is not counted as a short one.
    QList<int> runs;
    int run = 0;
    for (int x = from; x < to; ++x) {
        if (near(image.pixelColor(x, y), border, 40)) {
            ++run;
        } else if (run > 0) {
            runs << run;
            run = 0;
        }
    }
    return runs;
}

} // namespace

class KitControlsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qor::Appearance::shared().setAppearance(qor::AppearanceKind::Light); }

    void aSwitchTellsOfTheUsersChangesOnly() {
        qor::ToggleSwitch toggle;
        QCOMPARE(toggle.size(), QSize(38, 22));
        QVERIFY(!toggle.isChecked());
        QSignalSpy clicks(&toggle, &QAbstractButton::clicked);

        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.last().at(0).toBool(), true);

        // QAbstractButton emits clicked for user actions or click(), not for setChecked(), so
        // listening to clicked keeps changes from code apart.
        toggle.setChecked(false); // set from code: no click
        QVERIFY(!toggle.isChecked());
        QCOMPARE(clicks.size(), 1);

        toggle.setFocus();
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(toggle.isChecked());
        QCOMPARE(clicks.size(), 2);

        toggle.setEnabled(false);
        // A disabled switch ignores the mouse: it stays on and the count stays at 2.
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QCOMPARE(clicks.size(), 2);
    }

    void aSwitchShowsItsStateInTheCurrentAppearance() {
        qor::ToggleSwitch toggle;
        // The knob is 18 wide with a margin of 2 in a 38 by 22 switch, so it sits at x = 2 when
        // off and at 38 - 2 - 18 = 18 when on.
        QCOMPARE(toggle.knobRect(), QRectF(2, 2, 18, 18));
        // The samples avoid the edges: with the knob over 2 to 20, x = 31 is bare track and x = 11
        // the knob's middle. When on, the knob covers 18 to 36, so 7 is track and 27 the middle.
        QVERIFY(near(pixel(toggle, 31, 11), qor::ToggleSwitch::offTrackColor()));
        QVERIFY(near(pixel(toggle, 11, 11), Qt::white));

        toggle.setChecked(true);
        QCOMPARE(toggle.knobRect(), QRectF(18, 2, 18, 18));
        QVERIFY(near(pixel(toggle, 7, 11), QORColors::blue500()));
        QVERIFY(near(pixel(toggle, 27, 11), Qt::white));

        toggle.setChecked(false);
        // The same widget is grabbed before and after the change, so the track colour has to be
        // looked up on painting and not kept from construction.
        const QColor lightTrack = pixel(toggle, 31, 11);
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        const QColor darkTrack = pixel(toggle, 31, 11);
        QVERIFY(near(darkTrack, qor::ToggleSwitch::offTrackColor()));
        QVERIFY(!near(darkTrack, lightTrack));
    }

    void aSymbolButtonDrawsItsSymbolCentredAndClicks() {
        qor::SymbolButton button("xmark", QColor(0xa1a1aa), 12, "Remove");
        button.setFixedSize(18, 18);
        QCOMPARE(button.accessibleName(), QStringLiteral("Remove"));
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
        const QImage image = button.grab().toImage();
        QVERIFY(near(image.pixelColor(9, 9), QColor(0xa1a1aa), 30)); // the cross's middle
        const QColor window = button.palette().color(QPalette::Window);
        QVERIFY(near(image.pixelColor(0, 0), window)); // no fill or border
        // An unknown symbol draws nothing, so even the middle pixel, where the cross was, shows
        // the window colour.
        qor::SymbolButton unknown("no.such.symbol", Qt::red, 12, "Nothing");
        unknown.setFixedSize(18, 18);
        QVERIFY(near(unknown.grab().toImage().pixelColor(9, 9), window));
    }

    void aDashedBorderFollowsTheViewsBounds() {
        qor::DashedBorderView view;
        view.setBackgroundColor(Qt::white);
        view.resize(200, 44);
        QVERIFY(!view.hasDashedBorder());
        QVERIFY(near(view.grab().toImage().pixelColor(50, 0), Qt::white)); // no border yet

        const QColor grey(0xd4d4d8);
        view.setDashedBorder(Qt::black, 10);
        // The path lies 0.75 inside each edge, which takes 1.5 off both sizes: 200 becomes 198.5
        // and 44 becomes 42.5.
        QCOMPARE(view.dashedBorderPath().boundingRect(), QRectF(0.75, 0.75, 198.5, 42.5));
        // Along the straight top edge: dashes of 5 points with gaps of 4 between them.
        QList<int> runs = borderRuns(view.grab().toImage(), 0, 20, 180, Qt::black);
        // The scan may begin inside a dash at x = 20, so the first run can be too short to
        // measure; the last is dropped as well.
        runs.removeFirst();
        runs.removeLast();
        // A dash and a gap take 9 points, so the 160 scanned pixels hold about 17 dashes. Without
        // the two removed about 15 remain, and 14 leaves some room.
        QVERIFY2(runs.size() >= 14, qPrintable(QString::number(runs.size())));
        for (int run : runs) {
            // One pixel either way allows for antialiased dash ends.
            QVERIFY2(run >= 4 && run <= 6, qPrintable(QString::number(run)));
        }

        // Resized: the one border is painted along the new bounds, not the old ones.
        view.setDashedBorder(grey, 10);
        view.resize(300, 60);
        QCOMPARE(view.dashedBorderPath().boundingRect(), QRectF(0.75, 0.75, 298.5, 58.5));
        const QImage resized = view.grab().toImage();
        // Row 59 is the new bottom edge and row 43 the bottom edge at the old height of 44, where
        // a leftover border would show.
        QVERIFY(!borderRuns(resized, 59, 20, 280, grey).isEmpty());
        QVERIFY(borderRuns(resized, 43, 20, 180, grey).isEmpty());
    }
};

QOR_TEST_GUI_MAIN(KitControlsTest)
#include "KitControls_test.moc"
