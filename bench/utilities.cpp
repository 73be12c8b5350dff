// The utilities: the startup-item scan of many launchd lists, secure erase throughput at 1, 3 and
// 7 passes, password ZIP archive throughput (one large folder of mixed files, and many small
// files), and the default-application scan over many bundles. Everything runs in a temporary
// home and system root.
//
//   utilities [erase MiB, default 256] [zip folder MiB, default 1024] [small files, default 20000]

#include "engine/utilities/QORUtilitiesManager.h"
#include "platform/environment/Environment.h"
#include "platform/foundation/PropertyList.h"
#include "platform/host/RandomBytes.h"
#include "platform/services/LaunchServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Creates the parent folders as needed. A failed open or a short write ends the program with
// status 1, because a tree with files missing would give figures that cannot be compared.
void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QByteArray randomBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    qor::host::fillWithRandomBytes(bytes.data(), static_cast<std::size_t>(size));
    return bytes;
}

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// Writes the launch agents first and times only the scans. Of the 300 lists, 100 are binary and
// 200 XML, so both parsers are used, and every second one has RunAtLoad set.
void benchStartupItems(const QString& home) {
    const QString folder = home + QStringLiteral("/Library/LaunchAgents");
    QDir().mkpath(folder);
    for (int i = 0; i < 300; ++i) {
        const QString program = home + QStringLiteral("/bin/agent%1").arg(i);
        // The program named in the list really exists, so a scan that looks at the file finds one.
        writeFile(program, QByteArray(1024, 'x'));
        QVariantMap plist{
            {QStringLiteral("Label"), QStringLiteral("com.example.agent%1").arg(i)},
            {QStringLiteral("ProgramArguments"), QVariantList{program, QStringLiteral("--run")}},
            {QStringLiteral("RunAtLoad"), i % 2 == 0}};
        qor::PropertyList::writeFile(QStringLiteral("%1/com.example.agent%2.plist").arg(folder).arg(i), plist,
                                     i % 3 == 0 ? qor::PlistFormat::Binary : qor::PlistFormat::Xml);
    }
    const int runs = 20;
    QElapsedTimer timer;
    timer.start();
    qsizetype found = 0;
    for (int i = 0; i < runs; ++i) {
        // Sums the items over all 20 scans; the division when printing turns this into the number
        // for one scan.
        found += QORUtilitiesManager::sharedManager().scanStartupItems().size();
    }
    std::printf("startup items: 300 launchd lists scanned in %.2f ms (%lld items a scan, mean of %d)\n",
                seconds(timer) * 1000 / runs, static_cast<long long>(found / runs), runs);
}

// Turns the asynchronous erase into a blocking call. The callback writes to locals of this
// function, which stay alive because exec returns only after quit. It has to arrive once the loop
// is running: a quit sent before exec is lost and the wait would not end.
bool waitForErase(const QStringList& paths, quint64 passes) {
    QEventLoop loop;
    bool ok = false;
    QORUtilitiesManager::sharedManager().secureErasePaths(paths, passes, {},
                                                          [&](bool success, const std::optional<QORError>&) {
                                                              ok = success;
                                                              loop.quit();
                                                          });
    loop.exec();
    return ok;
}

void benchErase(const QString& home, int mebibytes) {
    const QByteArray chunk = randomBytes(1024 * 1024);
    // The file is written again for each number of passes, so every erase starts from the same
    // size and contents.
    for (const quint64 passes : {1, 3, 7}) {
        const QString path = home + QStringLiteral("/erase.bin");
        {
            // The inner block closes the file before the erase begins.
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            for (int i = 0; i < mebibytes; ++i) {
                file.write(chunk);
            }
            // flush hands Qt's buffer to the system and fsync then waits for the disk. Without
            // both, writing back the new file could fall inside the timed erase and make it look
            // slower. The order matters, as fsync does not see what Qt still holds.
            file.flush();
            ::fsync(file.handle());
        }
        QElapsedTimer timer;
        timer.start();
        const bool ok = waitForErase({path}, passes);
        const double s = seconds(timer);
        // Two rates from one time: 256 MiB with 3 passes in 2 s is 128 MiB/s of file but 384 MiB/s
        // written. The second is the one to compare between pass counts.
        std::printf(
            "secure erase, %llu pass%s: %d MiB file in %.2f s: %.0f MiB/s of file, %.0f MiB/s written%s\n",
            static_cast<unsigned long long>(passes), passes == 1 ? "" : "es", mebibytes, s, mebibytes / s,
            mebibytes * double(passes) / s, ok ? "" : " (FAILED)");
    }
}

// Waits in the same way as waitForErase. One path is handed over, so success means a count of
// exactly 1.
bool waitForArchive(const QString& path) {
    QEventLoop loop;
    bool ok = false;
    QORUtilitiesManager::sharedManager().encryptPaths({path}, QStringLiteral("benchmark password"),
                                                      [&](quint64 count, const std::optional<QORError>&) {
                                                          ok = count == 1;
                                                          loop.quit();
                                                      });
    loop.exec();
    return ok;
}

// The archive is looked for beside the folder, under its name with ".zip" added: home/Mixed gives
// home/Mixed.zip. If it is not there its size reads as 0, so the line still prints, with an
// archive of 0 MiB.
void reportArchive(const char* what, const QString& folder, double mebibytes, int files) {
    QElapsedTimer timer;
    timer.start();
    const bool ok = waitForArchive(folder);
    const double s = seconds(timer);
    const double archived = double(QFileInfo(folder + QStringLiteral(".zip")).size()) / (1024 * 1024);
    std::printf("ZIP, %s: %d files, %.0f MiB in %.2f s: %.1f MiB/s, %.0f files/s, archive %.0f MiB%s\n", what,
                files, mebibytes, s, mebibytes / s, files / s, archived, ok ? "" : " (FAILED)");
}

void benchZip(const QString& home, int folderMebibytes, int smallFiles) {
    // Mixed: a third text that compresses well, a third random bytes, a third half and half; sizes
    // from 64 KiB to 16 MiB.
    const QString mixed = home + QStringLiteral("/Mixed");
    // Both sources are at least 16 MiB, the largest file size used below, so left() always returns
    // the full length asked for.
    const QByteArray random = randomBytes(16 * 1024 * 1024);
    QByteArray text;
    while (text.size() < random.size()) {
        // The current length is written into each line, so no two lines are the same and the text
        // does not shrink to one repeated block.
        text += "The quick brown fox jumps over the lazy dog, line " + QByteArray::number(text.size()) + "\n";
    }
    qint64 written = 0;
    int files = 0;
    const qint64 target = qint64(folderMebibytes) * 1024 * 1024;
    // Stops at the first file that reaches the target, so the folder can be larger than asked for.
    // With 1024 MiB it ends after 294 files and about 1026 MiB, and that real amount is what gets
    // reported.
    for (int i = 0; written < target; ++i) {
        // The size repeats every nine files and the kind every three, so each kind keeps its own
        // sizes: text has 64 KiB, 512 KiB and 4 MiB, random twice those, half and half four times.
        // The thirds are therefore by number of files; by bytes a round of nine is 1/7 text, 2/7
        // random and 4/7 half and half.
        const qsizetype size = qsizetype(64 * 1024) << (i % 9); // 64 KiB .. 16 MiB
        QByteArray contents = i % 3 == 0   ? text.left(size)
                              : i % 3 == 1 ? random.left(size)
                                           : text.left(size / 2) + random.left(size / 2);
        writeFile(QStringLiteral("%1/folder%2/file%3.bin").arg(mixed).arg(i % 16).arg(i), contents);
        written += contents.size();
        ++files;
    }
    reportArchive("mixed folder", mixed, double(written) / (1024 * 1024), files);

    const QString small = home + QStringLiteral("/Small");
    qint64 smallBytes = 0;
    for (int i = 0; i < smallFiles; ++i) {
        // Sizes go from 512 to 4096 bytes in steps of 512, and the start moves through 1000
        // positions of the text, so neighbouring files differ. The default 20000 files come to
        // about 44 MiB, 200 files in each of 100 folders.
        const QByteArray contents = text.mid(i % 1000, 512 + (i % 8) * 512);
        writeFile(QStringLiteral("%1/d%2/f%3.txt").arg(small).arg(i % 100).arg(i), contents);
        smallBytes += contents.size();
    }
    reportArchive("small files", small, double(smallBytes) / (1024 * 1024), smallFiles);
}

void benchDefaultApps(const QString& root) {
    for (int i = 0; i < 200; ++i) {
        const QString bundle = QStringLiteral("%1/Applications/App%2.app").arg(root).arg(i);
        QVariantList types;
        for (int t = 0; t < 5; ++t) {
            // Each bundle takes the next five of 150 types and wraps round: bundle 29 ends at type
            // 149 and bundle 30 starts again at type 0. Over 200 bundles each type is claimed by 6
            // or 7 applications, so the scan has several candidates for each.
            types << QStringLiteral("com.example.type%1").arg((i * 5 + t) % 150);
        }
        // These two types are claimed by all 200 bundles, the case with the longest list of
        // candidates.
        types << QStringLiteral("public.png") << QStringLiteral("public.plain-text");
        const QVariantMap info{
            {QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.app%1").arg(i)},
            {QStringLiteral("CFBundleName"), QStringLiteral("App %1").arg(i)},
            {QStringLiteral("CFBundleDocumentTypes"),
             QVariantList{QVariantMap{{QStringLiteral("CFBundleTypeRole"), QStringLiteral("Editor")},
                                      {QStringLiteral("LSItemContentTypes"), types}}}}};
        QDir().mkpath(bundle + QStringLiteral("/Contents"));
        qor::PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info,
                                     qor::PlistFormat::Xml);
    }
    QElapsedTimer timer;
    timer.start();
    // The first scan is timed on its own, before the timer is restarted, so its one-time cost does
    // not raise the mean of the ten that follow.
    qsizetype rows = QORUtilitiesManager::sharedManager().scanDefaultAppBindings().size();
    const double cold = seconds(timer);
    const int runs = 10;
    timer.restart();
    for (int i = 0; i < runs; ++i) {
        rows = QORUtilitiesManager::sharedManager().scanDefaultAppBindings().size();
    }
    std::printf("default applications: 200 bundles, %lld rows: first scan %.1f ms (with the registry walk), "
                "then %.1f ms a scan\n",
                static_cast<long long>(rows), cold * 1000, seconds(timer) * 1000 / runs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int eraseMebibytes = argc > 1 ? std::atoi(argv[1]) : 256;
    const int zipMebibytes = argc > 2 ? std::atoi(argv[2]) : 1024;
    const int smallFiles = argc > 3 ? std::atoi(argv[3]) : 20000;
    // The folder is made under the current directory, not the system's temporary one, so the erase
    // and ZIP figures are those of the file system the program is started on. It also needs room
    // there for the test files and the archives.
    QTemporaryDir folder(QDir::currentPath() + QStringLiteral("/utilities-bench-XXXXXX"));
    const QString home = folder.path() + QStringLiteral("/home"),
                  root = folder.path() + QStringLiteral("/root");
    QDir().mkpath(home);
    QDir().mkpath(root);
    // All redirections come before the first use of the shared manager, so the scans, the erase
    // and the archives work on the temporary tree. The tool folder is only named, not created, so
    // no tool is found in it.
    qor::Environment::setRealHomeForTesting(home);
    qor::Environment::setProcessHomeForTesting(home);
    qor::Environment::setSystemRootForTesting(root);
    qor::Environment::setDataHomeForTesting(home + QStringLiteral("/.local/share"));
    qor::Environment::setToolFolderForTesting(folder.path() + QStringLiteral("/tools"));

    benchStartupItems(home);
    benchDefaultApps(root);
    benchErase(home, eraseMebibytes);
    benchZip(home, zipMebibytes, smallFiles);
    return 0;
}
