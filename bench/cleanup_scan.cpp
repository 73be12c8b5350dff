// Drives the clean-up engine on a generated home for the clean-up benchmark.
//
//   cleanup_scan generate HOME      writes the home: 60 cache folders of 2 000 files, 10 support
//                                   folders, logs, a Trash of 10 000 files in 100 folders, large
//                                   sparse files, downloads and two device backups
//   cleanup_scan trash FOLDER       writes only a Trash-like tree of 10 000 files in 100 folders
//   cleanup_scan scan HOME [--repeat N]
//                                   the full scan: wall seconds (best), the folder-sizing stage
//                                   (caches, support folders and the Trash) and the rows found
//   cleanup_scan cancel HOME        for several delays after the start: seconds from the cancel
//                                   to the moment the scan job has returned
//   cleanup_scan empty HOME         empties the home's Trash: seconds and items removed
//
// Output, one "name: value" a line. The home stands in for the user's home (and its
// .local/share for the data home), so the real one is never touched.

#include "engine/cleanup/CleanUpRemoval.h"
#include "engine/cleanup/CleanUpScanner.h"
#include "engine/core/Generation.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/MachineFacts.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace {

void writeBytes(const QString& path, qint64 bytes, std::mt19937& random) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    QByteArray data(static_cast<qsizetype>(bytes), Qt::Uninitialized);
    for (char& byte : data) {
        byte = static_cast<char>(random() & 0xff);
    }
    file.write(data);
}

void sparseFile(const QString& path, qint64 bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
        std::fprintf(stderr, "cannot size %s\n", qPrintable(path));
        std::exit(1);
    }
}

// folders × files small files of 1 to 16 KiB under root.
void fileTree(const QString& root, int folders, int filesPerFolder, std::mt19937& random) {
    std::uniform_int_distribution<int> size(1024, 16384);
    for (int folder = 0; folder < folders; ++folder) {
        for (int file = 0; file < filesPerFolder; ++file) {
            writeBytes(QStringLiteral("%1/f%2/file-%3.bin").arg(root).arg(folder).arg(file), size(random),
                       random);
        }
    }
}

void writeTrash(const QString& folder, std::mt19937& random) {
    fileTree(folder, 100, 100, random);
}

void generateHome(const QString& home) {
    std::mt19937 random(7);
    for (int app = 0; app < 60; ++app) {
        fileTree(QStringLiteral("%1/Library/Caches/org.vendor.app%2").arg(home).arg(app), 10, 200, random);
    }
    for (int app = 0; app < 10; ++app) {
        fileTree(QStringLiteral("%1/Library/Application Support/org.vendor.app%2").arg(home).arg(app), 4, 50,
                 random);
    }
    fileTree(home + QStringLiteral("/Library/Logs"), 2, 50, random);
    writeTrash(home + QStringLiteral("/.local/share/Trash/files"), random);
    for (int big = 0; big < 5; ++big) {
        sparseFile(QStringLiteral("%1/Movies/big-%2.iso").arg(home).arg(big), 200ll * 1048576);
    }
    fileTree(home + QStringLiteral("/Documents"), 20, 100, random);
    writeBytes(home + QStringLiteral("/Downloads/movie.mp4.download"), 4096, random);
    writeBytes(home + QStringLiteral("/Downloads/tool.pkg"), 65536, random);
    writeBytes(home + QStringLiteral("/Downloads/image.dmg"), 65536, random);
    for (const char* device : {"phone", "tablet"}) {
        const QString backup = QStringLiteral("%1/Library/Application Support/MobileSync/Backup/%2")
                                   .arg(home, QString::fromLatin1(device));
        QDir().mkpath(backup);
        QSaveFile info(backup + QStringLiteral("/Info.plist"));
        info.open(QIODevice::WriteOnly);
        info.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Device Name</key><string>");
        info.write(device);
        info.write("</string></dict></plist>");
        info.commit();
        fileTree(backup, 2, 50, random);
    }
}

void useHome(const QString& home) {
    qor::Environment::setRealHomeForTesting(home);
    qor::Environment::setProcessHomeForTesting(home);
    qor::Environment::setDataHomeForTesting(home + QStringLiteral("/.local/share"));
}

double secondsOf(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

int scan(const QString& home, int repeat) {
    useHome(home);
    QORSystemInfo& info = QORSystemInfo::shared();
    double bestScan = 0, bestSizing = 0;
    quint64 rows = 0, reclaimable = 0;
    for (int run = 0; run < repeat; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QORCleanUpSnapshot> snapshot = info.fetchCleanUpSnapshot();
        const double scanSeconds = secondsOf(timer);
        if (!snapshot) {
            std::fprintf(stderr, "the scan was cancelled\n");
            return 1;
        }
        rows = 0;
        for (const QORCleanUpCategory& category : snapshot->categories) {
            rows += static_cast<quint64>(category.reviewItems().size());
        }
        reclaimable = snapshot->totalReclaimableBytes;

        // The sizing stage alone, over the folders the script hands to du as well.
        // A scanner of its own: the sizing steps run under its counter's current generation, 0.
        std::recursive_mutex lock;
        const qor::LockedGeneration generation(lock);
        const qor::FolderAccess folders;
        qor::MachineFacts machine(folders);
        qor::CleanUpScanner scanner(folders, machine, generation);
        timer.restart();
        scanner.thirdPartyCacheItemsUnderCachesRoot(home + QStringLiteral("/Library/Caches"), 0);
        scanner.thirdPartyApplicationSupportItemsUnderRoot(
            home + QStringLiteral("/Library/Application Support"), 0);
        quint64 trashBytes = 0;
        scanner.trashItemCountAndBytes(&trashBytes);
        const double sizingSeconds = secondsOf(timer);
        bestScan = run == 0 ? scanSeconds : std::min(bestScan, scanSeconds);
        bestSizing = run == 0 ? sizingSeconds : std::min(bestSizing, sizingSeconds);
    }
    std::printf("scan_seconds: %.4f\nsizing_seconds: %.4f\nrows: %llu\nreclaimable_bytes: %llu\n", bestScan,
                bestSizing, static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(reclaimable));
    return 0;
}

int cancelLatency(const QString& home) {
    useHome(home);
    QORSystemInfo& info = QORSystemInfo::shared();
    for (int delayMs : {0, 10, 50, 150, 300}) {
        info.invalidateCleanUpCache();
        info.fetchCleanUpSnapshotAsync([](const QORCleanUpSnapshot&) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        QElapsedTimer timer;
        timer.start();
        info.cancelCleanUpScan();
        // The queue is serial: the marker runs once the cancelled job has returned.
        info.cleanUpQueue()->sync([] {});
        std::printf("cancel_after_%dms_seconds: %.4f\n", delayMs, secondsOf(timer));
    }
    return 0;
}

int emptyTrash(const QString& home) {
    useHome(home);
    QElapsedTimer timer;
    timer.start();
    quint64 bytes = 0, items = 0;
    qor::CleanUpRemoval::emptyMacTrashBytesRemoved(&bytes, &items);
    std::printf("empty_seconds: %.4f\nitems_removed: %llu\nbytes_removed: %llu\n", secondsOf(timer),
                static_cast<unsigned long long>(items), static_cast<unsigned long long>(bytes));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: cleanup_scan generate|trash|scan|cancel|empty PATH [--repeat N]\n");
        return 2;
    }
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString path = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const int repeat =
        argc >= 5 && std::strcmp(argv[3], "--repeat") == 0 ? std::max(1, std::atoi(argv[4])) : 1;
    std::mt19937 random(11);
    if (command == QLatin1String("generate")) {
        generateHome(path);
        return 0;
    }
    if (command == QLatin1String("trash")) {
        writeTrash(path, random);
        return 0;
    }
    if (command == QLatin1String("scan")) {
        return scan(path, repeat);
    }
    if (command == QLatin1String("cancel")) {
        return cancelLatency(path);
    }
    if (command == QLatin1String("empty")) {
        return emptyTrash(path);
    }
    std::fprintf(stderr, "unknown command %s\n", argv[1]);
    return 2;
}
