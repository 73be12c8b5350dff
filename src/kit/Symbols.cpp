/*
 * Turns the interface's symbol names into tinted images. A name is looked up in one fixed table,
 * and the word found there is drawn as text in the symbol font, whose ligatures turn the whole
 * word into a single icon. The lookups share that table, which is built on first use and not
 * changed afterwards. Rendering works in device pixels throughout and tells the pixmap its ratio
 * only at the end, so the result has the requested size in points. An unknown name travels through
 * as an empty ligature and comes out as a null pixmap.
 */
#include "kit/Symbols.h"

#include "kit/KitResources.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QtMath>

namespace qor {

namespace {

// Each symbol name the screens, the shell and the engine use, with the font ligature that draws
// it. The fallbacks of the callers ("circle.fill", "square.fill", "square.dashed") are here too.
const QHash<QString, QString>& symbolTable() {
    // Built once, on the first call, and constant from then on. Keys and values are separate
    // vocabularies that overlap: "circle" draws "radio_button_unchecked", while "circle.fill"
    // draws "circle". Several keys may share a ligature, as "cpu" and "cpu.fill" do, so the
    // mapping cannot be reversed. If a key were entered twice, the later entry would win.
    static const QHash<QString, QString> table = {
        // sections and sidebar groups
        {QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("speed")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("show_chart")},
        {QStringLiteral("sparkles"), QStringLiteral("auto_awesome")},
        {QStringLiteral("doc.on.doc.fill"), QStringLiteral("file_copy")},
        {QStringLiteral("gearshape.2.fill"), QStringLiteral("settings_suggest")},
        {QStringLiteral("square.grid.2x2.fill"), QStringLiteral("grid_view")},
        {QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("handyman")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("monitor_heart")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("menu")},
        // shapes and fallbacks
        {QStringLiteral("circle"), QStringLiteral("radio_button_unchecked")},
        {QStringLiteral("circle.fill"), QStringLiteral("circle")},
        {QStringLiteral("square.fill"), QStringLiteral("square")},
        {QStringLiteral("square.dashed"), QStringLiteral("crop_free")},
        // files and kinds of files
        {QStringLiteral("doc"), QStringLiteral("insert_drive_file")},
        {QStringLiteral("doc.fill"), QStringLiteral("description")},
        {QStringLiteral("doc.text"), QStringLiteral("article")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("description")},
        {QStringLiteral("doc.richtext"), QStringLiteral("text_snippet")},
        {QStringLiteral("doc.zipper"), QStringLiteral("folder_zip")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("photo.fill"), QStringLiteral("image")},
        {QStringLiteral("photo.on.rectangle"), QStringLiteral("photo_library")},
        {QStringLiteral("film"), QStringLiteral("movie")},
        {QStringLiteral("music.note"), QStringLiteral("music_note")},
        {QStringLiteral("folder"), QStringLiteral("folder_open")},
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("archivebox.fill"), QStringLiteral("archive")},
        {QStringLiteral("app.fill"), QStringLiteral("apps")},
        // actions
        {QStringLiteral("trash"), QStringLiteral("delete_outline")},
        {QStringLiteral("trash.fill"), QStringLiteral("delete")},
        {QStringLiteral("trash.slash.fill"), QStringLiteral("delete_forever")},
        {QStringLiteral("eraser.fill"), QStringLiteral("auto_fix_normal")},
        {QStringLiteral("lock"), QStringLiteral("lock_outline")},
        {QStringLiteral("lock.fill"), QStringLiteral("lock")},
        {QStringLiteral("lock.open.fill"), QStringLiteral("lock_open")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow_forward")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("sync")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("download_for_offline")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("xmark"), QStringLiteral("close")},
        {QStringLiteral("ellipsis"), QStringLiteral("more_horiz")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("pending")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
        {QStringLiteral("info.circle"), QStringLiteral("info_outline")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning")},
        {QStringLiteral("hammer.fill"), QStringLiteral("construction")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("settings")},
        // time
        {QStringLiteral("clock"), QStringLiteral("schedule")},
        {QStringLiteral("clock.fill"), QStringLiteral("watch_later")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("stopwatch.fill"), QStringLiteral("timer")},
        // the machine
        {QStringLiteral("apple.logo"), QStringLiteral("laptop_mac")},
        {QStringLiteral("cpu"), QStringLiteral("memory")},
        {QStringLiteral("cpu.fill"), QStringLiteral("memory")},
        {QStringLiteral("memorychip"), QStringLiteral("developer_board")},
        {QStringLiteral("memorychip.fill"), QStringLiteral("developer_board")},
        {QStringLiteral("display"), QStringLiteral("desktop_windows")},
        {QStringLiteral("internaldrive"), QStringLiteral("storage")},
        {QStringLiteral("externaldrive.fill"), QStringLiteral("sd_card")},
        {QStringLiteral("opticaldiscdrive"), QStringLiteral("album")},
        {QStringLiteral("battery.100percent"), QStringLiteral("battery_full")},
        {QStringLiteral("power"), QStringLiteral("power_settings_new")},
        {QStringLiteral("power.circle"), QStringLiteral("power_settings_new")},
        {QStringLiteral("speedometer"), QStringLiteral("speed")},
        {QStringLiteral("wifi"), QStringLiteral("wifi")},
        {QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("settings_input_antenna")},
        {QStringLiteral("globe"), QStringLiteral("public")},
        {QStringLiteral("shield.fill"), QStringLiteral("shield")},
        {QStringLiteral("puzzlepiece.extension.fill"), QStringLiteral("extension")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("layers")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("bar_chart")},
        {QStringLiteral("heart.fill"), QStringLiteral("favorite")},
        {QStringLiteral("message.fill"), QStringLiteral("chat")},
    };
    return table;
}

} // namespace

// An exact, case-sensitive match: "trash" is found, "Trash" is not. Only the key is tested, so an
// entry needs a non-empty ligature to keep this answer in step with renderSymbol().
bool SymbolCatalogue::hasSymbol(const QString& name) {
    return symbolTable().contains(name);
}

QString SymbolCatalogue::ligatureForSymbol(const QString& name) {
    // value() returns an empty string for a missing key and adds nothing to the table;
    // renderSymbol() relies on that emptiness to detect an unknown name.
    return symbolTable().value(name);
}

// Returns a new list in the hash's own order, which is arbitrary and may differ between runs; sort
// it before showing or comparing it.
QStringList SymbolCatalogue::symbolNames() {
    return symbolTable().keys();
}

QFont SymbolCatalogue::symbolFont(double pointSize) {
    QFont font(kit::symbolFontFamily());
    // A pixel size keeps the screen's logical DPI from scaling the glyph a second time. Fractions
    // are rounded, so 12.5 becomes 13, and the lower bound of 1 matters because Qt rejects a pixel
    // size of zero.
    font.setPixelSize(qMax(1, qRound(pointSize)));
    // Keeps Qt from borrowing glyphs from another font for characters this one lacks.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

// Draws on a square of device pixels, then labels it with the ratio. For 16 points at a ratio of
// 1.5, the pixmap and the font are both 24 pixels, and the finished image measures 16 points
// again.
QPixmap SymbolCatalogue::renderSymbol(const QString& name, const QColor& tint, double pointSize,
                                      double devicePixelRatio) {
    const QString ligature = ligatureForSymbol(name);
    // Leaves before a painter exists; callers can recognise both cases, unknown name and
    // non-positive size, with isNull().
    if (ligature.isEmpty() || pointSize <= 0) {
        return QPixmap();
    }
    // Rounded up, whereas the font size is rounded to nearest, so the font is never larger than
    // the square: 13 points at 1.25 is 16.25, which gives a 17-pixel square and a 16-pixel font.
    const int edge = qMax(1, qCeil(pointSize * devicePixelRatio));
    QPixmap pixmap(edge, edge);
    // A new pixmap has undefined contents; this clears it and leaves the area around the glyph
    // see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The ratio is multiplied in by hand because the pixmap still has a ratio of 1 here, making
    // one painter unit one device pixel.
    QFont font = symbolFont(pointSize * devicePixelRatio);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(QRectF(0, 0, edge, edge), Qt::AlignCenter, ligature);
    // Ends painting before the pixmap is altered and returned, while no painter is active on it.
    painter.end();
    // Has to follow the drawing. Set earlier, it would make the painter scale its coordinates too:
    // 20 points at a ratio of 2 would be laid out in an 80-pixel area on a 40-pixel pixmap.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace qor
