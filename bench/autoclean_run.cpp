// Runs the automatic clean-up over a generated home whose browser cache holds many files, with
// all six rules on, and prints how long it took: sizing the cache alone, one run that sizes and
// removes everything (the whole cache, a few old downloads and logs), and runs with nothing left
// to do (the best and the median of them). The home, its Trash and its preferences lie in a
// temporary folder; the user's own are never touched.
//
//   autoclean_run [--files N] [--idle-runs N] [--base FOLDER]
//
// Output, one "name: value" a line.

#include "engine/access/QORPermissionChecker.h"
#include "engine/autoclean/QORAutoCleanManager.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileContents.h"
#include "platform/foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using qor::Environment;

namespace {

constexpr int kFilesPerFolder = 1000;

bool writeSmallFile(const QString& path, int index) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray contents = QByteArray::number(index).repeated(1 + index % 64);
    return file.write(contents) == contents.size();
}

// A cache of `count` small files in folders of a thousand, and a few old downloads and logs.
bool generateHome(const QString& home, int count) {
    const QString cache = home + QStringLiteral("/Library/Caches/Google/Chrome/Default/Cache");
    for (int i = 0; i < count; ++i) {
        const QString folder = cache + QStringLiteral("/f%1").arg(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0 && !qor::files::createDirectoryWithIntermediates(folder)) {
            return false;
        }
        if (!writeSmallFile(folder + QStringLiteral("/data_%1").arg(i), i)) {
            return false;
        }
    }
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-60);
    for (const QString& relative : {QStringLiteral("Downloads"), QStringLiteral("Library/Logs")}) {
        qor::files::createDirectoryWithIntermediates(home + QLatin1Char('/') + relative);
        for (int i = 0; i < 20; ++i) {
            QFile file(home + QStringLiteral("/%1/old-%2.bin").arg(relative).arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'x')) != 4096 ||
                !file.flush() || !file.setFileTime(old, QFileDevice::FileModificationTime)) {
                return false;
            }
        }
    }
    return true;
}

struct RunFigures {
    double seconds = 0;
    std::array<quint64, 3> counts{};
};

// One run through the manager's own entry point, waited for on the main queue.
RunFigures timedRun() {
    RunFigures figures;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    QORAutoCleanManager::shared().runEnabledRulesWithCompletion(
        [&](quint64 rules, quint64 bytes, quint64 items) {
            figures.seconds = double(timer.nsecsElapsed()) / 1e9;
            figures.counts = {rules, bytes, items};
            loop.quit();
        });
    loop.exec();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    int count = 100000;
    int idleRuns = 20;
    QString base = QDir::tempPath();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            count = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--idle-runs") == 0 && i + 1 < argc) {
            idleRuns = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc) {
            base = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: autoclean_run [--files N] [--idle-runs N] [--base FOLDER]\n");
            return 2;
        }
    }
    QTemporaryDir folder(base + QStringLiteral("/autoclean-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder under %s\n", qPrintable(base));
        return 1;
    }
    const QString home = folder.path() + QStringLiteral("/home");
    // Everything the rules and the preferences reach lies in the temporary folder.
    Environment::setRealHomeForTesting(home);
    Environment::setProcessHomeForTesting(home);
    Environment::setDataHomeForTesting(folder.path() + QStringLiteral("/data"));
    Environment::setSystemRootForTesting(folder.path() + QStringLiteral("/root"));
    QCoreApplication app(argc, argv);

    QElapsedTimer timer;
    timer.start();
    if (!generateHome(home, count)) {
        std::fprintf(stderr, "cannot generate the home under %s\n", qPrintable(home));
        return 1;
    }
    const double generateSeconds = double(timer.nsecsElapsed()) / 1e9;

    qor::UserDefaults& suite = qor::UserDefaults::suite(QORAutoCleanSuiteName);
    QVariantMap switches{{QORAutoCleanAutomationEnabledKey, true}};
    for (int rule = 0; rule <= 5; ++rule) {
        switches.insert(QORAutoCleanRuleEnabledKeyPrefix + QString::number(rule), true);
    }
    suite.setValues(switches);
    QORAutoCleanManager& manager = QORAutoCleanManager::shared();

    const QString cache = home + QStringLiteral("/Library/Caches/Google/Chrome");
    timer.restart();
    const quint64 cacheBytes = QORPermissionChecker::fileSizeAtAccessiblePath(cache);
    const double sizeSeconds = double(timer.nsecsElapsed()) / 1e9;

    const RunFigures full = timedRun();
    if (QFile::exists(cache)) {
        std::fprintf(stderr, "the cache is still there after the run\n");
        return 1;
    }
    std::vector<double> idle;
    for (int run = 0; run < idleRuns; ++run) {
        const RunFigures nothing = timedRun();
        if (nothing.counts[0] != 0) {
            std::fprintf(stderr, "a run with nothing to do did something\n");
            return 1;
        }
        idle.push_back(nothing.seconds);
    }
    std::sort(idle.begin(), idle.end());

    std::printf("files: %d\n", count);
    std::printf("generate_seconds: %.3f\n", generateSeconds);
    std::printf("cache_bytes: %llu\n", static_cast<unsigned long long>(cacheBytes));
    std::printf("size_cache_seconds: %.4f\n", sizeSeconds);
    std::printf("full_run_seconds: %.4f\n", full.seconds);
    std::printf("full_run_rules: %llu\nfull_run_bytes: %llu\nfull_run_items: %llu\n",
                static_cast<unsigned long long>(full.counts[0]),
                static_cast<unsigned long long>(full.counts[1]),
                static_cast<unsigned long long>(full.counts[2]));
    std::printf("idle_run_ms_best: %.3f\nidle_run_ms_median: %.3f\n", idle.front() * 1e3,
                idle[idle.size() / 2] * 1e3);
    std::printf("monthly_bytes_saved: %llu\n",
                static_cast<unsigned long long>(manager.bytesSavedThisMonth()));
    return 0;
}
