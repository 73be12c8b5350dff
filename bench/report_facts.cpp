// The report's two costly facts: the application census with signature checks over 500
// generated bundles (bundles per second; the bundles of bundle_machine.h, spread over the three
// application folders) and the top-application query over a Knowledge store of 500 000 rows
// (wall time per query, knowledge_store.h).
//
//   report_facts [--bundles N] [--rows N] [--repeat N]

#include "bundle_machine.h"
#include "knowledge_store.h"
#include "platform/environment/Environment.h"
#include "report/QORSystemReportService.h"
#include "report/ReportFacts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Times two jobs of the report service on generated data: counting application bundles by
// signature, in a full and a fast form, and finding the top application in a Knowledge store. main
// first redirects the environment to a temporary tree, then fills it and passes each job to
// measure, which returns the best and median time. The lambdas leave their last result in a local
// of main, and the checks on those results, not the times, set the exit code.
struct Figures {
    double best = 0, median = 0; // milliseconds
};

template <typename Work> Figures measure(int repeat, Work work) {
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Needs at least one run, which main ensures by keeping repeat at 1 or more. For 10 runs the
    // median is the sixth smallest time.
    return {times.front(), times[times.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int bundles = 500;
    int rows = 500000;
    int repeat = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bundles") == 0 && i + 1 < argc) {
            bundles = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            // Not raised to 1 like the other two: 0 rows gives a store with an empty table.
            rows = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: report_facts [--bundles N] [--rows N] [--repeat N]\n");
            return 2;
        }
    }
    QTemporaryDir base;
    const QString root = base.path() + QStringLiteral("/root");
    const QString home = base.path() + QStringLiteral("/home");
    qor::Environment::setSystemRootForTesting(root);
    qor::Environment::setRealHomeForTesting(home);
    qor::Environment::setProcessHomeForTesting(home);
    QORSystemReportService& service = QORSystemReportService::shared();

    // 60 % in /Applications, 25 % in /System/Applications, the rest in the home's Applications.
    const QString folders[3] = {root + QStringLiteral("/Applications"),
                                root + QStringLiteral("/System/Applications"),
                                home + QStringLiteral("/Applications")};
    for (int i = 0; i < bundles; ++i) {
        // A whole percentage from 0 to 99. With 500 bundles, 0 to 299 go to the first folder, 300
        // to 424 to the second and 425 to 499 to the third: 300, 125 and 75.
        const int share = i * 100 / bundles;
        const QString& folder = share < 60 ? folders[0] : share < 85 ? folders[1] : folders[2];
        bench::writeBundle(folder, QStringLiteral("App%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    bool ok = true;
    qor::AppSignatureCounts census;
    const Figures full = measure(repeat, [&] { census = service.installedAppSignatureCounts(); });
    // The total is text, so the number is turned into text to compare. This has to come before the
    // fast census, which overwrites the same variable and is only timed.
    ok = ok && census.total == QString::number(bundles);
    std::printf("full census, %d bundles: best %.2f ms (%.0f bundles/s), median %.2f ms (%.0f bundles/s)\n",
                bundles, full.best, bundles / (full.best / 1000), full.median,
                bundles / (full.median / 1000));
    const Figures fast = measure(repeat, [&] { census = service.installedAppSignatureCountsFast(); });
    std::printf("fast census, %d bundles: best %.2f ms (%.0f bundles/s), median %.2f ms\n", bundles,
                fast.best, bundles / (fast.best / 1000), fast.median);

    const QString storeFolder = home + QStringLiteral("/Library/Application Support/Knowledge");
    // SQLite creates the database file but not the folders above it.
    bench::makeFolder(storeFolder);
    const QString store = storeFolder + QStringLiteral("/knowledgeC.db");
    for (const bool indexed : {false, true}) {
        std::printf("generating a Knowledge store of %d rows%s...\n", rows, indexed ? " (indexed)" : "");
        // Replaces the store of the pass before at the same path. The rows keep the default spread
        // of 60 days, so 7 days hold about 58 000 of 500 000, some four fifths of them in the
        // usage stream.
        bench::writeKnowledgeStore(store, {.rows = rows, .indexed = indexed});
        QVariantMap top;
        const Figures query = measure(repeat, [&] { top = service.topNetworkAppFromKnowledgeSinceDays(7); });
        const QString summary = top.value(QStringLiteral("summary")).toString();
        // A missing summary reads as an empty string and fails this test. top is new in each pass,
        // so the first store's answer cannot stand in for the second's.
        ok = ok && summary.endsWith(QStringLiteral(" active)"));
        std::printf("top-application query, %d rows%s: best %.1f ms, median %.1f ms per query (%s)\n", rows,
                    indexed ? ", indexed" : "", query.best, query.median, qPrintable(summary));
    }
    std::printf("result: %s\n", ok ? "every bundle counted; the store named an application" : "FAILED");
    return ok ? 0 : 1;
}
