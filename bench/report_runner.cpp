// The report's command runner: many runs of a tool that answers at once (runs per second), and
// runs of a tool that hangs (how long after its time-out each call returns).
//
//   report_runner [quick runs] [hang time-out seconds] [hang runs]

#include "report/QORSystemReportService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Returns the path of an executable script, or a null string when the file cannot be opened. The
// file is closed before it gets its execute permission, since a program file still open for
// writing can be refused at launch.
QString writeTool(const QString& folder, const QString& name, const QByteArray& body) {
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int quickRuns = argc > 1 ? std::atoi(argv[1]) : 1000;
    const double hangTimeout = argc > 2 ? std::atof(argv[2]) : 2.0;
    const int hangRuns = argc > 3 ? std::atoi(argv[3]) : 3;
    QTemporaryDir folder;
    const QString quick = writeTool(folder.path(), QStringLiteral("quick"), "echo 'status: enabled.'");
    // The text is echoed before the hang, so the check below also shows that partial output is
    // dropped on a time-out. With exec the sleep takes over the shell's process, so ending that
    // one process ends the tool.
    const QString hang = writeTool(folder.path(), QStringLiteral("hang"), "echo started; exec sleep 600");
    QORSystemReportService& service = QORSystemReportService::shared();

    QElapsedTimer timer;
    timer.start();
    int answered = 0;
    for (int i = 0; i < quickRuns; ++i) {
        // echo ends its line with a newline and the expected text has none, so a run counts only
        // if the service strips it.
        answered += service.shellOutput(quick, {}) == QStringLiteral("status: enabled.") ? 1 : 0;
    }
    const double quickSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("quick tool: %d runs (%d answered) in %.2f s: %.0f runs/s, %.2f ms a run\n", quickRuns,
                answered, quickSeconds, quickRuns / quickSeconds, quickSeconds * 1000 / quickRuns);

    std::vector<double> late;
    for (int i = 0; i < hangRuns; ++i) {
        timer.restart();
        const QString output = service.shellOutputWithTimeout(hangTimeout, hang, {});
        // Milliseconds past the time-out: a 2.0 s limit and a return after 2013 ms give 13.
        late.push_back(double(timer.nsecsElapsed()) / 1e6 - hangTimeout * 1000);
        if (!output.isEmpty()) {
            std::fprintf(stderr, "a hanging tool gave output\n");
            return 1;
        }
    }
    std::sort(late.begin(), late.end());
    std::printf("hanging tool, time-out %.1f s: returned %.1f to %.1f ms after the time-out over %d runs\n",
                hangTimeout, late.front(), late.back(), hangRuns);
    // Exits with 1 if even one quick run gave a different answer, after both results are printed.
    return answered == quickRuns ? 0 : 1;
}
