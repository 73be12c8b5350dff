// Application discovery on the generated machine of bundle_machine.h: the wanted application
// bundles in every search root and at every allowed depth, and decoys: node_modules with
// 10 000 entries, Pods, Library, Build, DerivedData, Intermediates, Music, hidden folders,
// bundles inside bundles and folders one level too deep. A decoy in the result means a skipped
// folder was entered. A FIFO as an Info.plist and a symbolic-link loop would hang or repeat
// the walk if they were followed.
//
// Prints the wanted, found, missing and decoy counts, the discovery time (best and median of
// the runs, the cache dropped before each), the time of the same discovery once the skipped
// folders are deleted, and the time a plain walk of node_modules alone takes.
//
//   discovery [--bundles N] [--node-modules N] [--repeat N] [--keep]

#include "bundle_machine.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/Walker.h"
#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

using bench::fail;
using bench::Machine;

struct Timing {
    double best = 0, median = 0;
    QStringList found;
};

Timing timeDiscovery(int repeat) {
    QORSystemInfo& info = QORSystemInfo::shared();
    std::vector<double> runs;
    Timing timing;
    for (int run = 0; run < repeat; ++run) {
        info.invalidateAppInventoryCache();
        QElapsedTimer timer;
        timer.start();
        timing.found = info.collectApplicationBundlePaths();
        runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    timing.best = runs.front();
    timing.median = runs[runs.size() / 2];
    return timing;
}

} // namespace

int main(int argc, char** argv) {
    int bundles = 200, nodeModules = 10000, repeat = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bundles") == 0 && i + 1 < argc) {
            bundles = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--node-modules") == 0 && i + 1 < argc) {
            nodeModules = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: discovery [--bundles N] [--node-modules N] [--repeat N] [--keep]\n");
            return 2;
        }
    }
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/qor-discovery-XXXXXX"));
    if (!base.isValid()) {
        fail(QStringLiteral("cannot make a temporary folder"));
    }
    base.setAutoRemove(!keep);
    std::printf("generating %d bundles and %d node_modules entries in %s...\n", bundles, nodeModules,
                qPrintable(base.path()));
    std::fflush(stdout);
    const Machine machine = bench::generate(base.path(), bundles, nodeModules);
    qor::Environment::setSystemRootForTesting(machine.root);
    qor::Environment::setRealHomeForTesting(machine.home);
    qor::Environment::setProcessHomeForTesting(machine.home);

    const Timing present = timeDiscovery(repeat);
    const QSet<QString> wanted(machine.wanted.cbegin(), machine.wanted.cend());
    const QSet<QString> found(present.found.cbegin(), present.found.cend());
    const qsizetype missing = (wanted - found).size();
    const qsizetype decoys = (found - wanted).size();
    const qsizetype repeated = present.found.size() - found.size();

    // What entering node_modules alone would cost: a plain walk of it, best of the runs.
    qsizetype walked = 0;
    double plainMs = 0;
    for (int run = 0; run < repeat; ++run) {
        walked = 0;
        QElapsedTimer plain;
        plain.start();
        qor::files::walk(machine.nodeModules, qor::files::WalkOptions{}, [&](const qor::files::WalkEntry&) {
            ++walked;
            return qor::files::WalkAction::Continue;
        });
        const double ms = static_cast<double>(plain.nsecsElapsed()) / 1e6;
        plainMs = run == 0 ? ms : std::min(plainMs, ms);
    }

    for (const QString& folder : machine.skippedFolders) {
        QDir(folder).removeRecursively();
    }
    const Timing absent = timeDiscovery(repeat);

    std::printf("wanted bundles:                        %lld\n", static_cast<long long>(wanted.size()));
    std::printf("found:                                 %lld\n",
                static_cast<long long>(present.found.size()));
    std::printf("missing:                               %lld\n", static_cast<long long>(missing));
    std::printf("decoys found (a skipped folder, a bundle's inside, a link or too deep entered): %lld\n",
                static_cast<long long>(decoys));
    std::printf("listed twice:                          %lld\n", static_cast<long long>(repeated));
    std::printf("discovery, skipped folders present:    best %.2f ms, median %.2f ms (%d runs)\n",
                present.best, present.median, repeat);
    std::printf("discovery, skipped folders deleted:    best %.2f ms, median %.2f ms\n", absent.best,
                absent.median);
    std::printf("plain walk of node_modules alone:      %.2f ms, %lld entries\n", plainMs,
                static_cast<long long>(walked));
    std::printf("found after deleting them:             %lld\n", static_cast<long long>(absent.found.size()));
    const bool ok = missing == 0 && decoys == 0 && repeated == 0 && absent.found.size() == wanted.size();
    std::printf("result: %s\n", ok ? "the skipped folders were not entered" : "FAILED");
    return ok ? 0 : 1;
}
