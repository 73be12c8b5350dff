#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace qor {

// The symbols the interface draws, by the names the screens use ("trash.fill", "doc.zipper"),
// each mapped to a glyph of the compiled-in Material Icons font. Main thread (needs a
// QGuiApplication for the font).
class SymbolCatalogue {
public:
    // Whether the catalogue has a glyph for that name; the callers' fallbacks rest on this.
    static bool hasSymbol(const QString& name);
    // The font ligature that draws the symbol; empty for an unknown name.
    static QString ligatureForSymbol(const QString& name);
    // The symbol font at a size in points (device-independent pixels).
    static QFont symbolFont(double pointSize);
    // The glyph tinted in colour, fitting a square of pointSize points, at the given device pixel
    // ratio; a null pixmap for an unknown name.
    static QPixmap renderSymbol(const QString& name, const QColor& tint, double pointSize,
                                double devicePixelRatio = 1.0);
    // Every name the catalogue knows.
    static QStringList symbolNames();
};

} // namespace qor
