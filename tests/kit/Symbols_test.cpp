/*
 * Checks that icon names turn into ligatures which the symbol font shapes into exactly one real
 * glyph, and that a symbol is drawn in its tint at the expected size. The catalogue supplies the
 * ligature and the font; glyphsOf lays the text out and returns the glyph indexes for the tests to
 * count. One test takes a fixed list of names, another walks the catalogue's own list, and the
 * last checks that names outside the catalogue yield a null pixmap.
 */
#include "kit/KitResources.h"
#include "kit/Symbols.h"
#include "tests/support/TestMain.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace {

// The glyphs the font shapes a ligature name into.
QList<quint32> glyphsOf(const QString& ligature, const QFont& font) {
    // glyphRuns() has nothing to return until a line is laid out, hence the begin, create and end
    // calls. No line width is set, so the whole text stays on one line.
    QTextLayout layout(ligature, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> glyphs;
    // Text can come back as several runs, so their indexes are joined. A name that does not form
    // its ligature then counts as more than one glyph.
    for (const QGlyphRun& run : layout.glyphRuns()) {
        glyphs += run.glyphIndexes();
    }
    return glyphs;
}

} // namespace

class SymbolsTest : public QObject {
    Q_OBJECT
private slots:
    void theSymbolFontIsCompiledIn() { QVERIFY(!qor::kit::symbolFontFamily().isEmpty()); }

    // Every name the sections, the sidebar, the kit, the screens and the engine use, and the
    // fallbacks.
    void everyNameInUseIsOneGlyph_data() {
        QTest::addColumn<QString>("name");
        const QStringList names = {
            // sections, groups, fallbacks, drop zones
            "gauge.with.dots.needle.67percent", "chart.line.uptrend.xyaxis", "sparkles", "doc.on.doc.fill",
            "gearshape.2.fill", "square.grid.2x2.fill", "wrench.and.screwdriver.fill", "waveform.path.ecg",
            "line.3.horizontal", "circle", "circle.fill", "square.fill", "square.dashed", "eraser.fill",
            "lock.fill",
            // what the engine emits
            "photo", "photo.on.rectangle", "film", "music.note", "doc.zipper", "doc",
            // the screens and the report
            "antenna.radiowaves.left.and.right", "app.fill", "apple.logo", "archivebox.fill",
            "arrow.clockwise", "arrow.right", "arrow.triangle.2.circlepath", "arrow.down.circle.fill",
            "battery.100percent", "chart.bar.fill", "checkmark.circle.fill", "chevron.right", "clock",
            "clock.arrow.circlepath", "clock.fill", "cpu", "cpu.fill", "display", "doc.fill", "doc.richtext",
            "doc.text", "doc.text.fill", "ellipsis", "ellipsis.circle", "exclamationmark.triangle.fill",
            "externaldrive.fill", "folder", "folder.fill", "gearshape.fill", "globe", "hammer.fill",
            "heart.fill", "info.circle", "internaldrive", "lock", "lock.open.fill", "magnifyingglass",
            "memorychip", "memorychip.fill", "message.fill", "opticaldiscdrive", "photo.fill", "power",
            "power.circle", "puzzlepiece.extension.fill", "shield.fill", "speedometer",
            "square.stack.3d.up.fill", "stopwatch.fill", "trash", "trash.fill", "trash.slash.fill", "wifi",
            "xmark"};
        // The name doubles as the row's tag, so a failure report says which symbol is broken.
        for (const QString& name : names) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void everyNameInUseIsOneGlyph() {
        QFETCH(QString, name);
        QVERIFY(qor::SymbolCatalogue::hasSymbol(name));
        const QList<quint32> glyphs =
            glyphsOf(qor::SymbolCatalogue::ligatureForSymbol(name), qor::SymbolCatalogue::symbolFont(24));
        // The count comes first: a failed QCOMPARE leaves the test, so first() is not reached on
        // an empty list. Index 0 is the glyph a font shows for a character it lacks.
        QCOMPARE(glyphs.size(), 1);
        QVERIFY(glyphs.first() != 0);
    }

    void everyCatalogueEntryIsOneGlyph() {
        for (const QString& name : qor::SymbolCatalogue::symbolNames()) {
            const QList<quint32> glyphs =
                glyphsOf(qor::SymbolCatalogue::ligatureForSymbol(name), qor::SymbolCatalogue::symbolFont(24));
            QVERIFY2(glyphs.size() == 1 && glyphs.first() != 0, qPrintable(name));
        }
    }

    void aSymbolRendersTintedInsideItsSquare() {
        const QPixmap pixmap = qor::SymbolCatalogue::renderSymbol("trash.fill", QColor(0xff0000), 24, 2.0);
        QCOMPARE(pixmap.size(), QSize(48, 48));
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(24, 24));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Counts nearly opaque pixels and skips softer edges. Of 48 * 48 = 2304 pixels, more than
        // 230 and fewer than 2073 must be inked.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) > 200) {
                    ++inked;
                    QVERIFY(qRed(p) > 200 && qGreen(p) < 40 && qBlue(p) < 40);
                }
            }
        }
        // A glyph, not an empty square and not a filled box.
        QVERIFY(inked > 48 * 48 / 10 && inked < 48 * 48 * 9 / 10);
    }

    void unknownNamesHaveNoSymbol() {
        // The marked-up name must miss as well: a lookup that stripped tags would find "trash" in
        // it.
        for (const QString& name : {QString("no.such.symbol"), QString(), QString("<b>trash</b>")}) {
            QVERIFY(!qor::SymbolCatalogue::hasSymbol(name));
            QVERIFY(qor::SymbolCatalogue::renderSymbol(name, Qt::black, 20).isNull());
        }
    }
};

QOR_TEST_GUI_MAIN(SymbolsTest)
#include "Symbols_test.moc"
