// Runs the engine's duplicate scan on folders and prints what it found and how long it took.
//
//   duplicates_scan [--list] FOLDER...
//
// Without --list: files, groups, reclaimable bytes, the time the collection took and the wall
// time, one "name: value" a line.
// With --list: every group as its file paths, one a line, a blank line between groups.

#include "engine/duplicates/QORDuplicateRecords.h"
#include "engine/sysinfo/QORSystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool list = arguments.removeAll(QStringLiteral("--list")) > 0;
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: duplicates_scan [--list] FOLDER...\n");
        return 2;
    }
    QStringList roots;
    for (const QString& argument : arguments) {
        roots << QDir(argument).absolutePath();
    }

    QElapsedTimer timer;
    timer.start();
    double collectionSeconds = 0;
    const auto progress = [&](const QORDuplicateSnapshot& snapshot) {
        if (collectionSeconds == 0 &&
            snapshot.statusText.value_or(QString()).startsWith(QStringLiteral("Analyzing"))) {
            collectionSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        }
    };
    QORSystemInfo::shared().scanDuplicatesInPaths(roots, progress, [&](const QORDuplicateSnapshot& result) {
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (list) {
            bool first = true;
            for (const auto& category : result.categories) {
                for (const auto& group : category.groups) {
                    if (!first) {
                        std::fputs("\n", stdout);
                    }
                    first = false;
                    for (const auto& file : group.files) {
                        std::printf("%s\n", QFile::encodeName(file.path).constData());
                    }
                }
            }
        } else {
            std::printf("files: %llu\ngroups: %llu\nreclaimable_bytes: %llu\ncollection_seconds: %.3f\n"
                        "wall_seconds: %.3f\n",
                        static_cast<unsigned long long>(result.filesScanned),
                        static_cast<unsigned long long>(result.totalGroupCount),
                        static_cast<unsigned long long>(result.totalReclaimableBytes), collectionSeconds,
                        seconds);
        }
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
