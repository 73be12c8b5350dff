#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace qor {

// The PDF layout of the exported report: US Letter pages (612 × 792 points, no margins, one
// unit per point), one line every 14 points from the baseline 744 (counted from the bottom of
// the page) down to 72, so 49 lines a page, each at x = 48 in the system font at 11 points, bold
// for the header line ("Rir Edivazuze…") and the section headings ("===…"). Lines are neither
// wrapped nor clipped.
class ReportPdf {
public:
    static constexpr double kPageWidth = 612;
    static constexpr double kPageHeight = 792;
    static constexpr double kTopBaseline = kPageHeight - 48;
    static constexpr double kLowestBaseline = 62; // a baseline below this starts a new page
    static constexpr double kLineHeight = 14;
    static constexpr double kLeftMargin = 48;
    static constexpr double kFontSize = 11;

    // The document in memory; nullopt when no PDF can be made (no QGuiApplication, or the
    // painter cannot start). The caller's thread.
    static std::optional<QByteArray> render(const QStringList& lines);

    static bool isBoldLine(const QString& line);
};

} // namespace qor
