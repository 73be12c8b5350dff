// The related-path search on a generated home and system root:
//   - 2 000 containers (plus 200 group containers), 500 launch agents and a temporary area
//     ("private/var/folders") of about 50 000 entries, a fifth of them below the fourth level;
//   - the index build (every listing and the walk of the temporary area), which holds the
//     engine's instance lock throughout: its cold cost is how long the lock is held, and a
//     thread that asks the engine for a locked answer meanwhile waits that long;
//   - one search for an application with a few dozen hits, against the cached index.
//
//   related_paths [--repeat N] [--keep]

#include "bundle_machine.h"
#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/apps/QORRelatedPathScanIndex.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Makes a throwaway home and system root on disk, points the engine at them and times the index
// build, a second thread's wait for the engine's lock during that build, and a search. generate
// returns the number of temporary entries it made, which main prints beside the number the index
// holds. The index of the last cold build serves the searches and the final counts. The exit code
// rests on two of those counts and the number of hits, not on a timing.
constexpr int kContainers = 2000;
constexpr int kGroupContainers = 200;
constexpr int kLaunchAgents = 500;

double millisecondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double best(const std::vector<double>& runs) {
    return *std::min_element(runs.begin(), runs.end());
}

// The two-argument arg fills both places in one pass, so a percent sign in the label is not taken
// for a marker. The texts go in unescaped and must hold no XML special characters.
QByteArray agentPlist(const QString& label, const QString& program) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>Label</key><string>%1</string><key>ProgramArguments</key><array>"
                          "<string>%2</string><string>--background</string></array></dict></plist>\n")
        .arg(label, program)
        .toUtf8();
}

// The home's Library folders and the shared folders; returns the number of entries made in the
// temporary area.
int generate(const QString& home, const QString& root) {
    const QString containers = home + QStringLiteral("/Library/Containers/");
    for (int i = 0; i < kContainers; ++i) {
        // i = 7, 107, ... 1907 carry the target's identifier as a prefix: 20 of 2 000. Every name
        // contains i, so no two passes share a folder and main can expect exactly kContainers.
        const QString name = i % 100 == 7 ? QStringLiteral("com.example.Target.part%1").arg(i)
                                          : QStringLiteral("com.vendor%1.app%2").arg(i % 97).arg(i);
        bench::writeFile(containers + name + QStringLiteral("/Data/state"), QByteArray(600, 'c'));
    }
    const QString groups = home + QStringLiteral("/Library/Group Containers/");
    for (int i = 0; i < kGroupContainers; ++i) {
        bench::writeFile(groups + QStringLiteral("group.com.vendor%1.shared/x").arg(i), QByteArray(100, 'g'));
    }
    const QString agents = home + QStringLiteral("/Library/LaunchAgents/");
    for (int i = 0; i < kLaunchAgents; ++i) {
        const QString label = QStringLiteral("com.vendor%1.agent%2").arg(i % 50).arg(i);
        // i = 3, 128, 253 and 378 run the target's program. Only the program ties these 4 agents
        // to it, as their labels look like the others.
        const QString program = i % 125 == 3
                                    ? QStringLiteral("/Applications/Target.app/Contents/MacOS/Target")
                                    : QStringLiteral("/Applications/Vendor%1.app/Contents/MacOS/run").arg(i);
        bench::writeFile(agents + label + QStringLiteral(".plist"), agentPlist(label, program));
    }
    for (const char* relative :
         {"Library/Caches/com.example.Target/c", "Library/Preferences/com.example.Target.plist",
          "Library/Application Support/Target/db", "Library/Logs/Target/log"}) {
        bench::writeFile(home + QLatin1Char('/') + QLatin1String(relative), QByteArray(5000, 't'));
    }
    for (int i = 0; i < 300; ++i) {
        bench::writeFile(root + QStringLiteral("/private/var/db/receipts/com.vendor%1.bom").arg(i), "r");
        bench::writeFile(root + QStringLiteral("/Users/Shared/item%1").arg(i), "s");
    }
    bench::writeFile(root + QStringLiteral("/private/var/db/receipts/com.example.Target.bom"), "receipt");
    // Temporary area: 20 x 25 user folders, C and T in each, 34 entries in each of those, every
    // fifth of them a folder with two entries below the fourth level.
    int entries = 0;
    const QString folders = root + QStringLiteral("/private/var/folders/");
    for (int a = 0; a < 20; ++a) {
        // Folders count as well as files. Each C or T adds itself, 34 names and 7 x 2 deeper
        // entries, 49 in all; a user folder makes 1 + 2 x 49 = 99, a top folder 1 + 25 x 99 = 2
        // 476, and all 20 make 49 520.
        ++entries;
        for (int b = 0; b < 25; ++b) {
            ++entries;
            for (const char* kind : {"C", "T"}) {
                ++entries;
                const QString base =
                    folders + QStringLiteral("%1/%2_%3/%4/").arg(a).arg(a).arg(b).arg(QLatin1String(kind));
                for (int e = 0; e < 34; ++e) {
                    // The sum runs from 0 to 532, so 997 divides it only when a, b and e are all
                    // 0. The target thus gets one entry in C and one in T of the first user
                    // folder.
                    const QString name = (a * 25 + b + e) % 997 == 0
                                             ? QStringLiteral("com.example.Target")
                                             : QStringLiteral("com.vendor%1.cache").arg(e);
                    ++entries;
                    if (e % 5 == 0) {
                        bench::writeFile(base + name + QStringLiteral("/deep/file"), "d");
                        entries += 2;
                    } else {
                        bench::writeFile(base + name, "f");
                    }
                }
            }
        }
    }
    return entries;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int repeat = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        // Without a value after it, --repeat falls through to the usage text. atoi gives 0 for
        // text that is no number; raising it to 1 keeps the lists of times from being empty, which
        // best needs.
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else {
            std::fprintf(stderr, "usage: related_paths [--repeat N] [--keep]\n");
            return 2;
        }
    }
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/qor-related-paths-XXXXXX"));
    if (!base.isValid()) {
        bench::fail(QStringLiteral("cannot make a temporary folder"));
    }
    base.setAutoRemove(!keep);
    const QString home = base.path() + QStringLiteral("/home/user");
    const QString root = base.path() + QStringLiteral("/root");
    std::printf("generating the home and system root in %s...\n", qPrintable(base.path()));
    std::fflush(stdout);
    const int varEntries = generate(home, root);
    // Set before the engine is first used, so that its lookups find the generated tree from the
    // start.
    qor::Environment::setSystemRootForTesting(root);
    qor::Environment::setRealHomeForTesting(home);
    qor::Environment::setProcessHomeForTesting(home);
    QORSystemInfo& info = QORSystemInfo::shared();

    // Cold builds through the cache: the instance lock is held for each whole call. Another
    // thread asks for a locked answer meanwhile and measures its wait.
    std::vector<double> lockHeld, waited;
    QORRelatedPathScanIndexPtr index;
    for (int run = 0; run < repeat; ++run) {
        // Drops the cached index; otherwise the runs after the first would time a cache hit
        // instead of a build.
        info.invalidateAppInventoryCache();
        std::atomic<bool> started{false};
        // A plain double is enough: the asker writes it, and this thread reads it only after join,
        // which orders the two.
        double waitMs = 0;
        std::thread asker([&] {
            while (!started.load()) {
                std::this_thread::yield();
            }
            // Lets the build take the lock first. The wait therefore starts about 2 ms late: a
            // build of 50 ms shows a wait of about 48 ms, and one shorter than 2 ms almost none.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            waitMs = millisecondsOf([&] { (void)info.cachedAppInventorySnapshotIfComplete(); });
        });
        lockHeld.push_back(millisecondsOf([&] {
            started.store(true);
            index = info.relatedPathScanIndex();
        }));
        // The asker holds references to this pass's started and waitMs, so it has to end before
        // they go out of scope.
        asker.join();
        waited.push_back(waitMs);
    }
    // One cached call is too short to time alone, so 1 000 are averaged. The figure is in
    // milliseconds until it is printed: 0.5 ms for the loop becomes 0.50 us per call.
    const double warm = millisecondsOf([&] {
                            for (int i = 0; i < 1000; ++i) {
                                (void)info.relatedPathScanIndex();
                            }
                        }) /
                        1000.0;

    auto target = std::make_shared<QORInstalledAppRecord>();
    target->setBundleIdentifier(QStringLiteral("com.example.Target"));
    target->setName(QStringLiteral("Target"));
    target->setBundlePath(root + QStringLiteral("/Applications/Target.app"));
    std::vector<double> searches;
    QList<QORInstalledAppRelatedPath> found;
    for (int run = 0; run < repeat; ++run) {
        searches.push_back(millisecondsOf([&] { found = info.relatedPathsForInstalledApp(target, index); }));
    }

    std::printf("index:                    %lld containers, %lld group containers, %lld launch agents, "
                "%lld shared entries, %lld of %d temporary entries\n",
                static_cast<long long>(index->containerPathsByName.size()),
                static_cast<long long>(index->groupContainerPathsByName.size()),
                static_cast<long long>(index->launchAgentPaths.size()),
                static_cast<long long>(index->sharedMiscPaths.size()),
                static_cast<long long>(index->varFolderPaths.size()), varEntries);
    std::printf("index build (lock held):  best %.1f ms, worst %.1f ms of %d\n", best(lockHeld),
                *std::max_element(lockHeld.begin(), lockHeld.end()), repeat);
    std::printf("locked answer during it:  waited best %.1f ms, worst %.1f ms\n", best(waited),
                *std::max_element(waited.begin(), waited.end()));
    std::printf("cached index (lock held): %.2f us per call\n", warm * 1000.0);
    std::printf("one search:               best %.1f ms, %lld related paths\n", best(searches),
                static_cast<long long>(found.size()));
    // generate plants 31 places for the target: 20 containers, 4 agents, 4 Library entries, 1
    // receipt and 2 temporary folders. More than 10 hits is thus a loose floor, while the two
    // index counts must match exactly.
    const bool ok = index->containerPathsByName.size() == kContainers &&
                    index->launchAgentPaths.size() == kLaunchAgents && found.size() > 10;
    std::printf("result: %s\n",
                ok ? "every folder listed; the search found the application's paths" : "FAILED");
    return ok ? 0 : 1;
}
