// Measures a folder with the engine's directorySizeAtPath: and prints the byte total and the
// wall time of the measure (the best of the runs when asked for more than one).
//
//   directory_size [--repeat N] FOLDER
//
// Output, one "name: value" a line: bytes, wall_seconds (best), runs (every run's seconds).

#include "engine/sysinfo/QORSystemInfo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    int repeat = 1;
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (folder == nullptr && argv[i][0] != '-') {
            folder = argv[i];
        } else {
            folder = nullptr;
            break;
        }
    }
    if (folder == nullptr) {
        std::fprintf(stderr, "usage: directory_size [--repeat N] FOLDER\n");
        return 2;
    }
    const QString path = QDir(QString::fromLocal8Bit(folder)).absolutePath();
    QORSystemInfo& info = QORSystemInfo::shared();

    quint64 bytes = 0;
    double best = 0;
    std::string runs;
    for (int run = 0; run < repeat; ++run) {
        QElapsedTimer timer;
        timer.start();
        const quint64 measured = info.directorySizeAtPath(path);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (run > 0 && measured != bytes) {
            std::fprintf(stderr, "the total changed between runs: %llu then %llu\n",
                         static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(measured));
            return 1;
        }
        bytes = measured;
        best = run == 0 ? seconds : std::min(best, seconds);
        char text[32];
        std::snprintf(text, sizeof(text), "%s%.4f", run == 0 ? "" : " ", seconds);
        runs += text;
    }
    std::printf("bytes: %llu\nwall_seconds: %.4f\nruns: %s\n", static_cast<unsigned long long>(bytes), best,
                runs.c_str());
    return 0;
}
