// One complete progressive fetch of the system report: time to the first partial report and to
// the final one, the number of tool runs, and the text and PDF exports written to a folder so
// that the report of this machine can be looked at. A developer command, not a program feature.
//
//   report_fetch <output folder> [--tools real|missing|quick|hang] [--timeout-scale S]
//
// real: the machine's own tools; missing: an empty tool folder; quick: fakes that answer at
// once; hang: fakes that never answer (with S, every time-out is multiplied by S).

#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/QORError.h"
#include "report/QORSystemReportService.h"
#include "report/QORSystemReportSnapshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

const char* const kTools[] = {
    "/usr/bin/sw_vers",
    "/usr/bin/csrutil",
    "/usr/bin/fdesetup",
    "/usr/sbin/spctl",
    "/usr/sbin/nvram",
    "/bin/ps",
    "/usr/sbin/kextstat",
    "/usr/libexec/ApplicationFirewall/socketfilterfw",
    "/usr/sbin/scutil",
    "/usr/sbin/system_profiler",
    "/usr/bin/systemextensionsctl",
    "/usr/sbin/diskutil",
    "/bin/launchctl",
    "/usr/bin/du",
    "/System/Library/PrivateFrameworks/Apple80211.framework/Versions/Current/Resources/airport",
};

void writeFakes(const QString& folder, const QString& log, const QByteArray& body) {
    for (const char* tool : kTools) {
        const QString path = folder + QLatin1String(tool);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            continue;
        }
        file.write("#!/bin/sh\necho x >> '" + QFile::encodeName(log) + "'\n" + body + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

qsizetype lineCount(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: report_fetch <output folder> [--tools real|missing|quick|hang] "
                             "[--timeout-scale S]\n");
        return 2;
    }
    const QString output = args.at(1);
    QString mode = QStringLiteral("real");
    double scale = 1;
    for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--tools")) {
            mode = args.at(i + 1);
        } else if (args.at(i) == QLatin1String("--timeout-scale")) {
            scale = args.at(i + 1).toDouble();
        }
    }
    QTemporaryDir tools;
    const QString log = tools.path() + QStringLiteral("/runs.log");
    if (mode != QLatin1String("real")) {
        qor::Environment::setToolFolderForTesting(tools.path() + QStringLiteral("/bin"));
        QDir().mkpath(tools.path() + QStringLiteral("/bin"));
    }
    if (mode == QLatin1String("quick")) {
        writeFakes(tools.path() + QStringLiteral("/bin"), log, "echo enabled");
    } else if (mode == QLatin1String("hang")) {
        writeFakes(tools.path() + QStringLiteral("/bin"), log, "exec sleep 3600");
    }
    qor::Environment::setTimeoutScaleForTesting(scale);

    QElapsedTimer timer;
    qint64 firstMs = -1;
    int updates = 0;
    std::optional<QORSystemReportSnapshot> final;
    timer.start();
    QORSystemReportService::shared().fetchReportProgressive(
        [&](const QORSystemReportSnapshot&, QORReportUpdateKind) {
            if (firstMs < 0) {
                firstMs = timer.elapsed();
            }
            ++updates;
        },
        [&](const QORSystemReportSnapshot& report) {
            final = report;
            app.quit();
        });
    app.exec();
    const qint64 finalMs = timer.elapsed();

    QDir().mkpath(output);
    QFile text(output + QStringLiteral("/system-report.txt"));
    if (!text.open(QIODevice::WriteOnly) || text.write(final->plainTextExport().toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write the text export\n");
        return 1;
    }
    QORError error;
    if (!final->writePDFToURL(output + QStringLiteral("/system-report.pdf"), &error)) {
        std::fprintf(stderr, "cannot write the PDF: %s\n", qPrintable(error.localizedDescription));
        return 1;
    }
    std::printf("tools %s (time-out scale %.3g): first partial report %lld ms, final report %lld ms, "
                "%d updates, %lld tool runs\n",
                qPrintable(mode), scale, static_cast<long long>(firstMs), static_cast<long long>(finalMs),
                updates, static_cast<long long>(mode == QLatin1String("real") ? -1 : lineCount(log)));
    return 0;
}
