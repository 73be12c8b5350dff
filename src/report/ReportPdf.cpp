/*
 * Turns a list of text lines into a PDF held in memory, by way of Qt's painter and PDF writer.
 * What the painter draws goes through the writer into a buffer over a byte array, which is
 * returned once the painter has ended. A running baseline places each line and decides when a new
 * page starts.
 */
#include "report/ReportPdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace qor {

namespace {

QFont reportFont(QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(ReportPdf::kFontSize);
    font.setWeight(weight);
    return font;
}

// A writer of Letter pages into the buffer: no margins, 72 units per inch (one per point), no
// document information.
void configureWriter(QPdfWriter& writer) {
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setTitle(QString());
}

// Qt's y axis points down from the top of the page; the layout's baselines count from the bottom.
QPointF baselineOrigin(double baseline) {
    // The first baseline, 744, becomes y = 792 − 744 = 48 from the top.
    return QPointF(ReportPdf::kLeftMargin, ReportPdf::kPageHeight - baseline);
}

} // namespace

bool ReportPdf::isBoldLine(const QString& line) {
    return line.startsWith(QLatin1String("Rir Edivazuze")) || line.startsWith(QLatin1String("==="));
}

std::optional<QByteArray> ReportPdf::render(const QStringList& lines) {
    // System fonts need a QGuiApplication; a plain QCoreApplication or none at all fails this
    // cast.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return std::nullopt;
    }
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return std::nullopt;
    }
    QPdfWriter writer(&buffer);
    configureWriter(writer);
    QPainter painter;
    if (!painter.begin(&writer)) {
        return std::nullopt;
    }
    painter.setPen(Qt::black);
    const QFont regular = reportFont(QFont::Normal);
    const QFont bold = reportFont(QFont::Bold);

    double baseline = kTopBaseline;
    for (const QString& line : lines) {
        // Tested before drawing, so a page is added just when a line needs it and no empty page
        // trails. The 49th line sits at 744 − 48 × 14 = 72; the next would be at 58.
        if (baseline < kLowestBaseline) {
            writer.newPage();
            baseline = kTopBaseline;
        }
        painter.setFont(isBoldLine(line) ? bold : regular);
        painter.drawText(baselineOrigin(baseline), line);
        baseline -= kLineHeight;
    }
    // Ending the painter makes the writer finish the document, so the bytes are complete from here
    // on.
    if (!painter.end() || data.isEmpty()) {
        return std::nullopt;
    }
    return data;
}

} // namespace qor
