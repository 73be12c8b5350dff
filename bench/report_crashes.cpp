// The crash-report summary over a diagnostic report folder of 10 000 generated reports (wall
// time and reports per second): a mix of crash, hang and panic reports of the last weeks, half
// in the home's folder and half in the system one, a few links and FIFOs among them.
//
//   report_crashes [--reports N] [--repeat N]

#include "platform/environment/Environment.h"
#include "report/QORSystemReportService.h"
#include "report/ReportFacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Fills two report folders with numbered entries, then times repeated crash-report summaries over
// them. The number alone decides an entry's folder, suffix, type and age, so the mix is the same
// in each run. Because main alternates folders by i % 2 and the suffix follows index % 6, the home
// folder gets the first, third and fifth suffix here and the system folder the other three.
// Changing the length of this list means changing that 6 too.
const char* const kKinds[] = {".ips", ".crash", ".hang", "-panic.panic", "-sleep-panic.ips", ".diag"};

bool writeReport(const QString& folder, int index) {
    const QString name = QStringLiteral("Process%1-2024%2").arg(index).arg(QLatin1String(kKinds[index % 6]));
    const QString path = folder + QLatin1Char('/') + name;
    // With 10 000 reports, 0, 997, ... 9970 give 11 FIFOs. A plain open of one for reading blocks
    // until a writer comes, so a summary that did so would hang here.
    if (index % 997 == 0) {
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    }
    // Index 0 is already a FIFO, so 499, 998, ... 9980 give 20 links, which point outside the
    // generated tree.
    if (index % 499 == 0) {
        return QFile::link(QStringLiteral("/etc/hostname"), path);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("{\"bug_type\":\"309\"}\n") < 0 || !file.flush()) {
        return false;
    }
    // Spread over the last 20 days, so some count and some do not.
    const QDateTime modified = QDateTime::currentDateTimeUtc().addSecs(-qint64(index % 20) * 86400 - 60);
    // The flush above has to come first, since data written later would set the time back to now.
    // Index 8 ends up 8 days and a minute old, index 19 the oldest at 19 days and a minute.
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int reports = 10000;
    int repeat = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reports") == 0 && i + 1 < argc) {
            reports = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: report_crashes [--reports N] [--repeat N]\n");
            return 2;
        }
    }
    QTemporaryDir base;
    const QString root = base.path() + QStringLiteral("/root");
    const QString home = base.path() + QStringLiteral("/home");
    qor::Environment::setSystemRootForTesting(root);
    qor::Environment::setRealHomeForTesting(home);
    qor::Environment::setProcessHomeForTesting(home);
    const QString folders[2] = {home + QStringLiteral("/Library/Logs/DiagnosticReports"),
                                root + QStringLiteral("/Library/Logs/DiagnosticReports")};
    bool ok = QDir().mkpath(folders[0]) && QDir().mkpath(folders[1]);
    // Stops at the first entry that cannot be made, so no timing is taken over a partly filled
    // folder.
    for (int i = 0; ok && i < reports; ++i) {
        ok = writeReport(folders[i % 2], i);
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the generated reports\n");
        return 1;
    }
    QORSystemReportService& service = QORSystemReportService::shared();
    std::vector<double> times;
    qor::CrashStats summary;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        summary = service.crashReportSummary();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Needs the sorted list. With an even count this takes the upper middle value: the sixth of
    // 10.
    const double best = times.front(), median = times[times.size() / 2];
    std::printf(
        "crash-report summary, %d reports: best %.1f ms (%.0f reports/s), median %.1f ms (%.0f reports/s)\n",
        reports, best, reports / (best / 1000), median, reports / (median / 1000));
    // Prints just the first word of the two details; a value that is absent prints as nothing.
    std::printf("crashes %s, hangs %s, kernel panics %s, last panic %s\n",
                qPrintable(summary.crashDetail.value_or(QString()).section(QLatin1Char(' '), 0, 0)),
                qPrintable(summary.hungDetail.value_or(QString()).section(QLatin1Char(' '), 0, 0)),
                qPrintable(summary.kernel.value_or(QString())),
                qPrintable(summary.lastPanic.value_or(QString())));
    // Only the crash count decides the exit code; hangs and panics are printed for the reader.
    const bool counted = summary.crashes > 0;
    std::printf("result: %s\n", counted ? "the week's reports were counted" : "FAILED");
    return counted ? 0 : 1;
}
