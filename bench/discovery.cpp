// Application discovery on a generated machine: a system root and a home folder holding the
// wanted application bundles in every search root and at every allowed depth, and, in the
// places discovery must keep out of, decoys that are valid bundles too: node_modules with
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

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "discovery: %s\n", qPrintable(what));
    std::exit(1);
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        fail(QStringLiteral("cannot make ") + path);
    }
}

void writeFile(const QString& path, const QByteArray& contents) {
    makeFolder(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        fail(QStringLiteral("cannot write ") + path);
    }
}

int bundleCount = 0;

// A bundle as applications ship: an Info.plist (XML or binary), an executable, resources and,
// inside it, a helper application that must not be listed on its own.
QString writeBundle(const QString& folder, const QString& name, bool withHelper = true) {
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    const QVariantMap info{
        {QStringLiteral("CFBundleIdentifier"), QString(QStringLiteral("bench.discovery.") + name)},
        {QStringLiteral("CFBundleName"), name},
        {QStringLiteral("CFBundleExecutable"), name}};
    const auto format = (bundleCount++ % 2) == 0 ? qor::PlistFormat::Xml : qor::PlistFormat::Binary;
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"), qor::PropertyList::serialize(info, format));
    writeFile(bundle + QStringLiteral("/Contents/MacOS/") + name, QByteArray(2048, 'x'));
    for (int i = 0; i < 20; ++i) {
        writeFile(bundle + QStringLiteral("/Contents/Resources/r%1.dat").arg(i), QByteArray(512, 'r'));
    }
    if (withHelper) {
        writeBundle(bundle + QStringLiteral("/Contents/Frameworks"), name + QStringLiteral(" Helper"), false);
    }
    return bundle;
}

QString nested(const QString& base, int levels) {
    QString path = base;
    for (int i = 1; i <= levels; ++i) {
        path += QStringLiteral("/level%1").arg(i);
    }
    return path;
}

struct Machine {
    QString root, home;
    QStringList wanted;
    QStringList skippedFolders; // deleted for the second timing
    QString nodeModules;
};

Machine generate(const QString& base, int bundles, int nodeModuleEntries) {
    Machine m;
    m.root = base + QStringLiteral("/root");
    m.home = base + QStringLiteral("/home");
    const QString applications = m.root + QStringLiteral("/Applications");
    const QString systemApplications = m.root + QStringLiteral("/System/Applications");
    const QString homeApplications = m.home + QStringLiteral("/Applications");
    const QStringList userFolders{QStringLiteral("Desktop"),   QStringLiteral("Documents"),
                                  QStringLiteral("Downloads"), QStringLiteral("Movies"),
                                  QStringLiteral("Pictures"),  QStringLiteral("Public"),
                                  QStringLiteral("Developer")};
    for (const QString& folder : userFolders) {
        makeFolder(m.home + QLatin1Char('/') + folder);
    }

    // Wanted: 40 % in /Applications (depths 1 to 4), 15 % in /System/Applications, 10 % in the
    // home Applications folder, the rest in the user folders at depths 1 to 12.
    for (int i = 0; i < bundles; ++i) {
        const int share = i * 100 / bundles;
        const QString name = QStringLiteral("App%1").arg(i, 3, 10, QLatin1Char('0'));
        QString folder;
        if (share < 40) {
            folder = nested(applications, i % 4);
        } else if (share < 55) {
            folder = systemApplications;
        } else if (share < 65) {
            folder = nested(homeApplications, i % 4);
        } else {
            folder = nested(m.home + QLatin1Char('/') + userFolders[i % userFolders.size()], i % 12);
        }
        m.wanted << writeBundle(folder, name);
    }
    // Ordinary files beside them, which the walk does visit.
    for (int i = 0; i < 3000; ++i) {
        writeFile(m.home + QStringLiteral("/Documents/notes/n%1/file%2.txt").arg(i % 30).arg(i),
                  QByteArray(100, 'n'));
    }

    // Decoys. node_modules: every tenth entry a bundle, the others packages with a few files.
    m.nodeModules = m.home + QStringLiteral("/Developer/web/node_modules");
    for (int i = 0; i < nodeModuleEntries; ++i) {
        if (i % 10 == 0) {
            writeBundle(m.nodeModules, QStringLiteral("module%1").arg(i), false);
        } else {
            const QString package = m.nodeModules + QStringLiteral("/pkg%1").arg(i);
            writeFile(package + QStringLiteral("/package.json"), QByteArray("{}"));
            writeFile(package + QStringLiteral("/lib/index.js"), QByteArray(300, 'j'));
        }
    }
    const QString pods = m.home + QStringLiteral("/Developer/ios/Pods");
    for (int i = 0; i < 500; ++i) {
        if (i % 50 == 0) {
            writeBundle(pods + QStringLiteral("/Pod%1").arg(i), QStringLiteral("PodApp%1").arg(i), false);
        } else {
            writeFile(pods + QStringLiteral("/Pod%1/Sources/a.swift").arg(i), QByteArray(200, 's'));
        }
    }
    const QString library = m.home + QStringLiteral("/Documents/Library");
    for (int i = 0; i < 2000; ++i) {
        writeFile(library + QStringLiteral("/Caches/c%1/blob").arg(i % 100) + QString::number(i),
                  QByteArray(64, 'c'));
    }
    writeBundle(library + QStringLiteral("/Apps"), QStringLiteral("InLibrary"), false);
    const QString build = m.home + QStringLiteral("/Developer/proj/Build");
    writeBundle(build + QStringLiteral("/Products/Debug"), QStringLiteral("Built"), false);
    const QString derived = m.home + QStringLiteral("/Developer/DerivedData");
    writeBundle(derived + QStringLiteral("/proj-abc/Build/Products"), QStringLiteral("Derived"), false);
    const QString intermediates = m.home + QStringLiteral("/Desktop/Intermediates");
    writeBundle(intermediates, QStringLiteral("Intermediate"), false);
    const QString music = m.home + QStringLiteral("/Pictures/Music");
    writeBundle(music, QStringLiteral("InMusic"), false);
    const QString git = m.home + QStringLiteral("/Desktop/proj/.git");
    writeBundle(git + QStringLiteral("/objects"), QStringLiteral("InGit"), false);
    const QString hidden = m.home + QStringLiteral("/Downloads/.stash");
    writeBundle(hidden, QStringLiteral("Hidden"), false);
    m.skippedFolders =
        QStringList{m.nodeModules, pods, library, build, derived, intermediates, music, git, hidden};

    // Too deep for its root, and bundles whose Info.plist is a FIFO or a folder.
    writeBundle(nested(applications, 4), QStringLiteral("TooDeep"), false);
    writeBundle(nested(homeApplications + QStringLiteral("/deeper"), 4), QStringLiteral("HomeTooDeep"),
                false);
    writeBundle(nested(m.home + QStringLiteral("/Downloads"), 12), QStringLiteral("UserTooDeep"), false);
    makeFolder(applications + QStringLiteral("/Fifo.app/Contents"));
    if (::mkfifo(
            QFile::encodeName(applications + QStringLiteral("/Fifo.app/Contents/Info.plist")).constData(),
            0600) != 0) {
        fail(QStringLiteral("cannot make a FIFO"));
    }
    makeFolder(applications + QStringLiteral("/Folder.app/Contents/Info.plist"));
    // Links are never followed: a loop back to the home folder and an alias of a wanted bundle.
    QFile::link(m.home, m.home + QStringLiteral("/Desktop/loop"));
    QFile::link(m.wanted.first(), m.home + QStringLiteral("/Public/Alias.app"));
    return m;
}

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
    const Machine machine = generate(base.path(), bundles, nodeModules);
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
