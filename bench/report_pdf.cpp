// The PDF export of a long report: builds a snapshot whose plain text has the given number of
// lines (10 000 by default), renders it to PDF and writes it, a few times over. Prints the time
// of each export, the pages and file size, and the peak resident memory of the process.
//
//   report_pdf [lines] [repetitions]

#include "report/QORSystemReportSnapshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

namespace {

// A report of 14 sections whose text has exactly the given number of lines (at least 39).
QORSystemReportSnapshot longReport(int lines) {
    QORSystemReportSnapshot snapshot;
    snapshot.generatedAt = QDateTime::currentDateTimeUtc();
    snapshot.machineTitle = QStringLiteral("Mac14,2");
    snapshot.generatedSubtitle = QStringLiteral("Generated for the benchmark");
    for (const char* title : {"macOS", "Chip", "Storage", "Security"}) {
        snapshot.summaryCards.append({QString::fromLatin1(title), QStringLiteral("cpu"),
                                      QStringLiteral("blue500"), QStringLiteral("value"),
                                      QStringLiteral("detail")});
    }
    // Fixed lines: header, "Generated", machine, subtitle, blank, four cards, blank, and the
    // piece after the final newline; each section adds its heading and a blank line.
    const int sections = 14;
    const int rows = std::max(0, lines - 11 - sections * 2);
    for (int s = 0; s < sections; ++s) {
        QORReportSection section{QStringLiteral("Section %1").arg(s + 1),
                                 QStringLiteral("cpu"),
                                 QStringLiteral("blue500"),
                                 std::nullopt,
                                 {}};
        const int rowsHere = rows / sections + (s < rows % sections ? 1 : 0);
        for (int r = 0; r < rowsHere; ++r) {
            section.rows.append(QORReportRow::rowWithLabel(
                QStringLiteral("Row %1").arg(r + 1), QStringLiteral("A value of ordinary length %1").arg(r)));
        }
        snapshot.sections.append(section);
    }
    return snapshot;
}

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/report.pdf");

    const QORSystemReportSnapshot snapshot = longReport(lines);
    const qsizetype textLines = snapshot.plainTextExport().split(QLatin1Char('\n')).size();
    const long before = peakResidentKilobytes();
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!snapshot.writePDFToURL(path)) {
            std::fprintf(stderr, "the PDF could not be written\n");
            return 1;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("lines %lld, pages %lld, file %lld bytes\n", static_cast<long long>(textLines),
                static_cast<long long>((textLines + 48) / 49),
                static_cast<long long>(QFileInfo(path).size()));
    std::printf("export: min %.1f ms, median %.1f ms, max %.1f ms over %d runs\n", times.front(),
                times[times.size() / 2], times.back(), repetitions);
    std::printf("peak resident memory: %ld KiB (%ld KiB before the first export)\n", peakResidentKilobytes(),
                before);
    return 0;
}
