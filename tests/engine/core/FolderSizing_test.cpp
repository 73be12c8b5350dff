/*
 * Checks that the folder sums from FolderSizing equal a plain reference walk over the same tree.
 * Each sizing test builds a temporary tree, works out the expected sum with singleWalkSum or from
 * file status, then asks FolderSizing or the measures built on it for theirs. Sizes are allocated
 * blocks rather than file lengths, so expected values are read from the disk and not written as
 * constants. Further tests change the tree during a walk, run callers in parallel and check how
 * the worker queues are indexed.
 */
#include "engine/access/QORPermissionChecker.h"
#include "engine/core/FolderSizing.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "tests/engine/core/WalkFixture.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/TestMain.h"

#include <thread>

using namespace qor;
using files::WalkAction;
using files::WalkEntry;
using test::WalkFixture;

namespace {

using Skip = std::function<bool(const WalkEntry&)>;

// The sum one walk of the folder gives: every entry but folders adds its allocated blocks;
// skipped entries add nothing, and neither does anything below them.
quint64 singleWalkSum(const QString& folder, const Skip& skip = {}) {
    files::WalkOptions options;
    options.skipHidden = true;
    quint64 total = 0;
    files::walk(folder, options, [&](const WalkEntry& entry) {
        // The skip test comes before the type check, so a skipped file adds nothing and a skipped
        // folder is not entered. An empty Skip converts to false and is not called.
        if (skip && skip(entry)) {
            return WalkAction::SkipDescendants;
        }
        if (entry.type != FileType::Directory) {
            total += entry.allocatedSize;
        }
        return WalkAction::Continue;
    });
    return total;
}

// The path is encoded once and captured by value, so the returned test holds no reference to the
// fixture. It matches one exact native path; what lies below is left out because the walk does not
// descend.
Skip skipping(const WalkFixture& tree, const QString& relative) {
    const QByteArray path = QFile::encodeName(tree.at(relative));
    return [path](const WalkEntry& entry) { return entry.nativePath == path; };
}

} // namespace

// Q_OBJECT in a .cpp file needs the .moc include at the end, or the slots have no meta-object code
// to run from.
class FolderSizingTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and data row, also after a failed one.
    void cleanup() { test::restoreSessionEnvironment(); }

    void sumsWhatOneWalkSums_data() {
        QTest::addColumn<QString>("skipped"); // below the root; empty: nothing skipped
        QTest::newRow("everything") << QString();
        QTest::newRow("a root folder skipped") << "a";
        QTest::newRow("a deep folder skipped") << "a/b";
        QTest::newRow("a root file skipped") << "top.txt";
        QTest::newRow("a package skipped") << "Photos.bundle";
    }
    void sumsWhatOneWalkSums() {
        QFETCH(QString, skipped);
        WalkFixture tree;
        const Skip skip = skipped.isEmpty() ? Skip() : skipping(tree, skipped);
        const quint64 expected = singleWalkSum(tree.root, skip);
        QCOMPARE(FolderSizing::allocatedBytesBelow(files::Folder::open(tree.root), skip), expected);
        if (skipped.isEmpty()) {
            // Both names of the file with two count, the links as themselves, hidden entries not
            // at all, package contents in full.
            const auto one = files::status(tree.at(QStringLiteral("a/one.bin")), false);
            const auto pack = files::status(tree.at(QStringLiteral(".git/objects/pack")), false);
            const auto tool = files::status(tree.at(QStringLiteral("a/Tool.app/Contents/MacOS/Tool")), false);
            // The status results must be checked before they are dereferenced below. The pack file
            // is only shown to exist, so that there is hidden content for the walk to pass over.
            QVERIFY(one && pack && tool);
            // Strictly greater, because the tree holds more than these files: one.bin counts once
            // for each of its two names, and the tool inside the package is added on top.
            QVERIFY(expected > 2 * one->allocatedSize + tool->allocatedSize);
            QVERIFY(singleWalkSum(tree.at(QStringLiteral("a"))) >= one->allocatedSize + tool->allocatedSize);
        }
    }

    // Every folder size of the engine is this one sum, whichever measure asks.
    void theMeasuresGiveTheSameSum() {
        WalkFixture tree;
        const quint64 expected = singleWalkSum(tree.root);
        // Without this, measures that all returned zero would pass.
        QVERIFY(expected > 0);
        QCOMPARE(QORSystemInfo::shared().directorySizeAtPath(tree.root), expected);
        QCOMPARE(QORPermissionChecker::fileSizeAtAccessiblePath(tree.root), expected);
        QCOMPARE(QORPermissionChecker::fileSizeAtAccessiblePath(tree.at(QStringLiteral("a"))),
                 singleWalkSum(tree.at(QStringLiteral("a"))));
    }

    // Protected places are left out below the measured folder, on the workers too.
    void protectedPlacesBelowAreLeftOut() {
        test::FixtureHome layout;
        Environment::setEnforcesPrivacyProtectionForTesting(true);
        const QString photo =
            test::writeFile(layout.inHome(QStringLiteral("Pictures/photo.jpg")), QByteArray(20000, 'p'));
        test::writeFile(layout.inHome(QStringLiteral("Pictures/Trips/Summer.PhotosLibrary/big.heic")),
                        QByteArray(90000, 'h'));
        test::writeFile(layout.inHome(QStringLiteral("Music/song.m4a")), QByteArray(40000, 'm'));
        const QString notes =
            test::writeFile(layout.inHome(QStringLiteral("Documents/notes.txt")), QByteArray(3000, 'n'));
        // Only the photo and the notes are expected: the 90000 bytes inside the photo library and
        // the 40000 of the song must not show up.
        const quint64 expected = files::status(photo)->allocatedSize + files::status(notes)->allocatedSize;
        // The reference walk is handed the privacy test explicitly; the two measures below get
        // only a path and have to apply it themselves.
        QCOMPARE(singleWalkSum(layout.home, QORPermissionChecker::privacyProtectedEntryTest()), expected);
        QCOMPARE(QORSystemInfo::shared().directorySizeAtPath(layout.home), expected);
        QCOMPARE(QORPermissionChecker::fileSizeAtAccessiblePath(layout.home), expected);
    }

    // A folder that is a file by the time its walker gets to it adds its listed entry only.
    void aFolderSwappedForAFileAddsNothingBelow() {
        WalkFixture tree;
        // Both sums have to be taken before the swap, while "d" is still a folder.
        const quint64 whole = singleWalkSum(tree.root);
        const quint64 inside = singleWalkSum(tree.at(QStringLiteral("d")));
        QVERIFY(inside > 0);
        // The skip test serves as a hook here: it is called when "d" is listed, swaps it on disk
        // before anything descends, and returns false so that nothing is really skipped.
        const Skip swapWhenListed = [&](const WalkEntry& entry) {
            if (entry.nativePath == QFile::encodeName(tree.at(QStringLiteral("d")))) {
                tree.swapFolderForFile(QStringLiteral("d"));
            }
            return false;
        };
        QCOMPARE(FolderSizing::allocatedBytesBelow(files::Folder::open(tree.root), swapWhenListed),
                 whole - inside);
        tree.restoreFolder(QStringLiteral("d"));
    }

    // Callers on several threads at once share the workers and each get their own sum.
    void callersSideBySideGetTheirOwnSums() {
        WalkFixture first, second;
        const quint64 firstSum = singleWalkSum(first.root), secondSum = singleWalkSum(second.root);
        // Threads count mismatches instead of using QCOMPARE, whose early return would leave only
        // the lambda and not the test.
        std::atomic<int> wrong{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < 12; ++i) {
            // The index is captured by value because the loop goes on changing it; the rest is
            // captured by reference and outlives the threads through the joins below. Odd callers
            // measure the first tree, even ones the second, six each.
            callers.emplace_back([&, i] {
                const WalkFixture& tree = i % 2 ? first : second;
                const quint64 expected = i % 2 ? firstSum : secondSum;
                if (FolderSizing::allocatedBytesBelow(files::Folder::open(tree.root)) != expected) {
                    ++wrong;
                }
            });
        }
        for (std::thread& caller : callers) {
            caller.join();
        }
        QCOMPARE(wrong.load(), 0);
    }

    void sizingWorkersAreAPoolOfTheirOwn() {
        for (int worker = 0; worker < FolderSizing::kSizingWorkerCount; ++worker) {
            QCOMPARE(FolderSizing::sizingWorkerQueueForIndex(worker)->label(),
                     QStringLiteral("rez.aderurivozad.sizing.%1").arg(worker));
            QVERIFY(FolderSizing::sizingWorkerQueueForIndex(worker) !=
                    QORSystemInfo::shared().duplicateHashWorkerQueueForIndex(worker));
        }
        // Indexes past the end wrap around: with four workers, for example, index 5 would give
        // queue 1.
        QCOMPARE(FolderSizing::sizingWorkerQueueForIndex(FolderSizing::kSizingWorkerCount + 1),
                 FolderSizing::sizingWorkerQueueForIndex(1));
        QCOMPARE(FolderSizing::allocatedBytesBelow(nullptr), quint64(0));
    }
};

QOR_TEST_MAIN(FolderSizingTest)
#include "FolderSizing_test.moc"
