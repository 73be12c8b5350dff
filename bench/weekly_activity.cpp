// The weekly activity data's two readers of system stores:
//   - the Knowledge store query (appUsageFromKnowledgeDatabaseSince, limit 5) on a generated
//     store of 500 000 rows, without and with an index on stream and start, as wall time per
//     query (open, prepare, run, close);
//   - the installer-log reader (applicationsRemovedSince) on a 1 MB and a 200 MB log: only the
//     tail is read, so both cost the same.
//
//   weekly_activity [--rows N] [--log-mb N] [--repeat N]

#include "engine/activity/QORReporterSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "knowledge_store.h"
#include "platform/environment/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Takes the wall time of one call, read in nanoseconds and divided by 1e6: 1 500 000 ns comes back
// as 1.5.
double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double best = 0, median = 0;
};

// Sorts the run times, so the first is the best and the one at index size / 2 is the median. With
// 20 runs that is index 10, the eleventh fastest, not an average of the middle two. repeat must be
// at least 1, because an empty vector has no front.
Figures measure(int repeat, const std::function<void()>& work) {
    std::vector<double> runs;
    for (int i = 0; i < repeat; ++i) {
        runs.push_back(millisecondsOf(work));
    }
    std::sort(runs.begin(), runs.end());
    return {runs.front(), runs[runs.size() / 2]};
}

// An installer log of about the given size whose last lines name three removals.
void writeInstallerLog(const QString& path, qint64 megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    const QByteArray line =
        "2024-03-09 10:00:00+00 mac installd[512]: PackageKit: Extracting file:///Library/x.pkg "
        "(destination=/Library/InstallerSandboxes/.PKInstallSandboxManager)\n";
    QByteArray block;
    // Grows by whole lines, so the block ends at a line break and passes 1 MiB by less than one
    // line.
    while (block.size() < (1 << 20)) {
        block += line;
    }
    // One block per megabyte asked for; with zero the log holds nothing but the closing lines.
    for (qint64 written = 0; written < megabytes; ++written) {
        file.write(block);
    }
    file.write("2024-03-10 09:00:00+00 mac installd[512]: Removed Mail.app\n"
               "2024-03-10 09:01:00+00 mac installd[512]: Removed Notes.app\n"
               "2024-03-10 09:02:00+00 mac installd[512]: Removed Chess.app\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rows = 500000;
    qint64 logMegabytes = 200;
    int repeat = 20;
    // An option takes its value by advancing i past it. An option given last, with no value after
    // it, falls through to the usage text and exit status 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--log-mb") == 0 && i + 1 < argc) {
            logMegabytes = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so the lower bound of 1 also covers that
            // and keeps measure() from indexing an empty vector.
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: weekly_activity [--rows N] [--log-mb N] [--repeat N]\n");
            return 2;
        }
    }
    // The directory and the generated stores in it are removed when main returns.
    QTemporaryDir base;
    const QString home = base.path() + QStringLiteral("/home");
    const QString root = base.path() + QStringLiteral("/root");
    QDir().mkpath(home + QStringLiteral("/Library/Application Support/Knowledge"));
    QDir().mkpath(root + QStringLiteral("/var/log"));
    // The stores are written under these folders, so the readers have to be pointed here before
    // they are called.
    qor::Environment::setSystemRootForTesting(root);
    qor::Environment::setRealHomeForTesting(home);
    qor::Environment::setProcessHomeForTesting(home);
    QORSystemInfo& info = QORSystemInfo::shared();
    const QDateTime since = QDateTime::currentDateTimeUtc().addDays(-6);

    const QString store = home + QStringLiteral("/Library/Application Support/Knowledge/knowledgeC.db");
    bool ok = true;
    // Both rounds use the same path and row count, so the index is what sets their figures apart.
    for (const bool indexed : {false, true}) {
        std::printf("generating a Knowledge store of %d rows%s...\n", rows, indexed ? " (indexed)" : "");
        bench::writeKnowledgeStore(store, {.rows = rows, .indexed = indexed});
        qsizetype found = 0;
        const Figures query =
            measure(repeat, [&] { found = info.appUsageFromKnowledgeDatabaseSince(since, 5).size(); });
        // found keeps the result of the last run, and five is the limit passed to the query. A
        // miss in either round leaves ok false to the end.
        ok = ok && found == 5;
        std::printf("Knowledge query, %d rows%s: best %.1f ms, median %.1f ms per query (%lld rows out)\n",
                    rows, indexed ? ", indexed" : "", query.best, query.median,
                    static_cast<long long>(found));
    }

    const QString log = root + QStringLiteral("/var/log/install.log");
    Figures logFigures[2];
    // The small log comes first as the baseline; opening with Truncate lets the large one replace
    // it at the same path.
    const qint64 sizes[2] = {1, logMegabytes};
    for (int i = 0; i < 2; ++i) {
        writeInstallerLog(log, sizes[i]);
        qsizetype removals = 0;
        logFigures[i] = measure(repeat, [&] { removals = info.applicationsRemovedSince(since).size(); });
        ok = ok && removals == 3;
        std::printf("removals reader, %lld MB log: best %.3f ms, median %.3f ms\n",
                    static_cast<long long>(sizes[i]), logFigures[i].best, logFigures[i].median);
    }
    // The floor of 1e-6 ms prevents a division by zero. Medians of 0.40 ms and 0.50 ms give 1.25,
    // which passes; a reader whose time grew with the file would come near 200 for the default
    // sizes and fail the limit of 3.
    const double ratio = logFigures[1].median / std::max(1e-6, logFigures[0].median);
    std::printf("removals reader, large / small: %.2f\n", ratio);
    ok = ok && ratio < 3.0;
    std::printf("result: %s\n", ok ? "five usage rows; the log's tail alone is read" : "FAILED");
    return ok ? 0 : 1;
}
