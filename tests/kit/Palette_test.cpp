/*
 * Checks the palette's colours, their light and dark sides and their fallbacks, and that the
 * application's own palette and style follow the appearance. Colours are mostly compared as text
 * made by describe() and expected(), so a failure prints readable values. The shared Appearance
 * decides which side a paired colour takes at the moment it is fetched, so the order of fetching
 * and switching matters in these tests, and cleanup() resets it after each one.
 */
#include "kit/KitStyle.h"
#include "kit/QORColors.h"
#include "tests/support/TestMain.h"

#include <QStyle>

namespace {

// The colour's 0xRRGGBB value and alpha, for comparing palette entries.
QString describe(const QColor& color) {
    // Gives text such as "3b82f6/0.25". The mask removes the alpha byte that rgb() puts on top,
    // and the padding to six digits keeps black as "000000". Alpha is rounded to two decimals,
    // which hides the small error of QColor's 16-bit channels.
    const QColor rgb = color.toRgb();
    return QStringLiteral("%1/%2")
        .arg(rgb.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'))
        .arg(rgb.alphaF(), 0, 'f', 2);
}

// Must keep the same format as describe(), since the two strings are compared as they are.
QString expected(quint32 hex, double alpha) {
    return QStringLiteral("%1/%2").arg(hex, 6, 16, QLatin1Char('0')).arg(alpha, 0, 'f', 2);
}

} // namespace

class PaletteTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { qor::Appearance::shared().resetForTesting(); }

    void hexValuesDivideEachByteBy255() {
        const QColor blue = QORColors::colorWithHex(0x3b82f6, 1.0);
        // The bytes 0x3b, 0x82 and 0xf6 are 59, 130 and 246. The quotients are cast to float
        // because the channel getters return float.
        QCOMPARE(blue.redF(), float(59 / 255.0));
        QCOMPARE(blue.greenF(), float(130 / 255.0));
        QCOMPARE(blue.blueF(), float(246 / 255.0));
        QCOMPARE(blue.alphaF(), 1.0f);
        // Bits above the lower 24 are ignored: the leading FF does not make the colour opaque, as
        // alpha comes from the second argument alone.
        QCOMPARE(QORColors::colorWithHex(0xFF3b82f6, 0.5), QORColors::colorWithHex(0x3b82f6, 0.5));
        // Alpha is stored in 16 bits, so 0.25 comes back as about 0.250004; scaling to thousandths
        // and rounding gives 250.
        QCOMPARE(qRound(QORColors::colorWithHex(0x3b82f6, 0.25).alphaF() * 1000), 250);
    }

    void entriesTakeTheSideOfTheApplicationsAppearance_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::newRow("zinc50") << "zinc50" << expected(0xfafafa, 1) << expected(0x18181b, 1);
        QTest::newRow("zinc400") << "zinc400" << expected(0xa1a1aa, 1) << expected(0x71717a, 1);
        QTest::newRow("zinc600") << "zinc600" << expected(0x52525b, 1) << expected(0xa1a1aa, 1);
        QTest::newRow("zinc800") << "zinc800" << expected(0x27272a, 1) << expected(0xf4f4f5, 1);
        // The greys do not simply swap ends in dark: zinc50 takes zinc900's light value, 0x18181b,
        // while zinc900 itself becomes 0x27272a and not 0xfafafa.
        QTest::newRow("zinc900") << "zinc900" << expected(0x18181b, 1) << expected(0x27272a, 1);
        // A fixed colour has the same value in both columns, so the switch must leave it alone.
        QTest::newRow("blue500 fixed") << "blue500" << expected(0x3b82f6, 1) << expected(0x3b82f6, 1);
        QTest::newRow("rose600 fixed") << "rose600" << expected(0xe11d48, 1) << expected(0xe11d48, 1);
        // Both the colour and its alpha may differ between the sides, here 0.70 in light and 0.72
        // in dark.
        QTest::newRow("sidebar") << "sidebarBackground" << expected(0xececec, 0.70)
                                 << expected(0x1c1c1e, 0.72);
        QTest::newRow("main top") << "mainBackgroundTop" << expected(0xffffff, 1) << expected(0x1c1c1e, 1);
        QTest::newRow("main bottom") << "mainBackgroundBottom" << expected(0xfafafa, 1)
                                     << expected(0x111113, 1);
        QTest::newRow("card") << "cardBackground" << expected(0xffffff, 1) << expected(0x27272a, 1);
        QTest::newRow("elevated") << "elevatedCardBackground" << expected(0xffffff, 0.82)
                                  << expected(0x303035, 0.88);
        QTest::newRow("border") << "borderColor" << expected(0x000000, 0.08) << expected(0xffffff, 0.10);
        QTest::newRow("toolbar") << "toolbarBackground" << expected(0xffffff, 0.72)
                                 << expected(0x1c1c1e, 0.88);
        QTest::newRow("selection") << "selectionHighlightBackground" << expected(0xeff6ff, 0.60)
                                   << expected(0x1e3a8a, 0.35);
        QTest::newRow("badge") << "badgeSuccessBackground" << expected(0xd1fae5, 1)
                               << expected(0x065f46, 0.55);
        QTest::newRow("nav") << "selectedNavBackground" << expected(0x3b82f6, 1) << expected(0x3b82f6, 1);
    }
    void entriesTakeTheSideOfTheApplicationsAppearance() {
        QFETCH(QString, name);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        // The light side is read before any appearance is set, so the test depends on starting in
        // light.
        QCOMPARE(describe(QORColors::colorNamed(name)), light);
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QCOMPARE(describe(QORColors::colorNamed(name)), dark);
    }

    void aColourFetchedInLightStaysLightAfterTheSwitch() {
        // A fetched QColor is a plain value that keeps its side. Code that stores one has to fetch
        // it again after a switch, as the second call below does.
        const QColor fetched = QORColors::dynamicColorWithLightHex(0xfafafa, 0x18181b, 1.0);
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QCOMPARE(describe(fetched), expected(0xfafafa, 1));
        QCOMPARE(describe(QORColors::dynamicColorWithLightHex(0xfafafa, 0x18181b, 1.0)),
                 expected(0x18181b, 1));
    }

    void pairsInsideADarkBlockStillFollowTheApplication() {
        QColor inside;
        // The block runs before the call returns, so the colour is ready on the next line. Naming
        // Dark here does not alter which side a pair takes; the application, still light, decides.
        QORColors::performWithAppearance(qor::AppearanceKind::Dark,
                                         [&inside] { inside = QORColors::zinc50(); });
        QCOMPARE(describe(inside), expected(0xfafafa, 1));
        QORColors::performWithAppearance(qor::AppearanceKind::Dark, {}); // nothing happens
        QVERIFY(QORColors::isDarkAppearance(qor::AppearanceKind::Dark));
        // No appearance at all counts as not dark.
        QVERIFY(!QORColors::isDarkAppearance(std::nullopt));
    }

    void absentSidesFallBack() {
        // An invalid QColor stands for an absent side, and the side that is present then serves
        // both appearances.
        const QColor only = QORColors::colorWithHex(0x10b981, 1.0);
        QCOMPARE(QORColors::dynamicColorWithLight(only, QColor()), only);
        // With both sides absent the result is transparent. Alpha tells this apart from an invalid
        // colour handed back unchanged, since a default QColor reports an alpha of 255.
        QCOMPARE(QORColors::dynamicColorWithLight(QColor(), QColor()).alpha(), 0);
        QCOMPARE(QORColors::concreteColor(QColor()).alpha(), 0);
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        QCOMPARE(QORColors::dynamicColorWithLight(only, QColor()), only);
        QCOMPARE(QORColors::dynamicColorWithLight(QColor(), only), only);
    }

    void gradientsListTheirColoursInDrawingOrder() {
        QCOMPARE(QORColors::indigoVioletFuchsiaGradient().size(), 3);
        // QList compares element by element, so swapped ends would fail here: indigo comes first
        // and fuchsia last.
        QCOMPARE(QORColors::indigoFuchsiaGradient(),
                 (QList<QColor>{QORColors::indigo500(), QORColors::fuchsia500()}));
        QCOMPARE(describe(QORColors::orangeRedGradient().last()), expected(0xef4444, 1));
        QCOMPARE(describe(QORColors::emeraldTealGradient().last()), expected(0x0d9488, 1));
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        // This gradient takes its dark side, so a list fetched before a switch would be out of
        // date.
        QCOMPARE(describe(QORColors::previewPlaceholderGradient().first()), expected(0x27272a, 1));
    }

    void unknownNamesResolveToNothing() {
        // A misspelt or empty name gives an invalid colour, not a default one, so callers can test
        // isValid().
        QVERIFY(!QORColors::colorNamed(QStringLiteral("blue501")).isValid());
        QVERIFY(!QORColors::colorNamed(QString()).isValid());
    }

    void theApplicationTakesOurPaletteForEachAppearance() {
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Dark);
        // The application palette has to be replaced within setAppearance() itself, as no event
        // loop runs between the two lines.
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x1c1c1e));
        auto* style = qobject_cast<qor::KitStyle*>(QApplication::style());
        QVERIFY(style != nullptr);
        // KitStyle passes on to a base style, which must be Fusion whatever the platform's default
        // is. Lower case makes the comparison independent of how Qt spells the name.
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        qor::Appearance::shared().setAppearance(qor::AppearanceKind::Light);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0xfafafa));
    }
};

QOR_TEST_GUI_MAIN(PaletteTest)
#include "Palette_test.moc"
