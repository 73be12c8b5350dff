#include "engine/core/SideBySideWalk.h"
#include "tests/engine/core/WalkFixture.h"
#include "tests/support/TestMain.h"

#include <mutex>

using namespace qor;
using files::WalkAction;
using files::WalkEntry;
using files::WalkOptions;
using test::WalkFixture;

namespace {

using Decide = std::function<WalkAction(const WalkEntry&, const QString& relative)>;

// What one files::walk of the root visits, sorted.
QStringList singleWalk(const WalkFixture& tree, const WalkOptions& options, const Decide& decide) {
    QStringList seen;
    files::walk(tree.root, options, [&](const WalkEntry& entry) {
        seen << tree.describe(entry);
        return decide(entry, entry.path().mid(tree.root.size() + 1));
    });
    seen.sort();
    return seen;
}

// What the walk side by side visits, sorted, with the subfolder index each entry came under.
struct SideBySideSeen {
    QStringList entries;
    QStringList underSubfolder; // "index name/" for each root folder walked, "index path" below
};

SideBySideSeen sideBySideWalk(const WalkFixture& tree, const WalkOptions& options, const Decide& decide,
                              int workers) {
    SideBySideSeen seen;
    std::mutex mutex;
    SideBySideWalk walk(files::Folder::open(tree.root), options);
    QStringList rootFolders;
    walk.readRootEntries([&](const WalkEntry& entry, std::optional<size_t> subfolder) {
        seen.entries << tree.describe(entry);
        const QString relative = entry.path().mid(tree.root.size() + 1);
        const WalkAction action = decide(entry, relative);
        if (subfolder && action == WalkAction::Continue) {
            seen.underSubfolder << QStringLiteral("%1 %2/").arg(*subfolder).arg(relative);
        }
        return action;
    });
    const bool finished = walk.walkSubfolders(
        {workers,
         [](int worker) {
             return globalQueue(worker % 2 ? QualityOfService::Utility : QualityOfService::UserInitiated);
         }},
        [&](size_t subfolder, const std::shared_ptr<const files::Folder>& folder, const WalkEntry& entry) {
            std::lock_guard guard(mutex);
            seen.entries << tree.describe(entry);
            const QString relative = entry.path().mid(tree.root.size() + 1);
            if (!entry.nativePath.startsWith(QByteArray(folder->nativePath() + '/'))) {
                seen.entries << QStringLiteral("outside its subfolder: ") + relative;
            }
            seen.underSubfolder << QStringLiteral("%1 %2").arg(subfolder).arg(relative);
            return decide(entry, relative);
        },
        {});
    if (!finished) {
        seen.entries << QStringLiteral("walk did not finish");
    }
    seen.entries.sort();
    return seen;
}

WalkAction continueAll(const WalkEntry&, const QString&) {
    return WalkAction::Continue;
}

} // namespace

class SideBySideWalkTest : public QObject {
    Q_OBJECT

private slots:
    void visitsWhatOneWalkVisits_data() {
        QTest::addColumn<bool>("skipHidden");
        QTest::addColumn<bool>("skipPackages");
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<int>("workers");
        QTest::newRow("defaults") << true << false << -1 << 8;
        QTest::newRow("hidden entries too") << false << false << -1 << 3;
        QTest::newRow("package contents skipped") << true << true << -1 << 8;
        QTest::newRow("one worker") << true << false << -1 << 1;
        QTest::newRow("three levels") << true << false << 3 << 4;
        QTest::newRow("root entries only") << true << false << 1 << 4;
        QTest::newRow("nothing") << true << false << 0 << 4;
    }
    void visitsWhatOneWalkVisits() {
        QFETCH(bool, skipHidden);
        QFETCH(bool, skipPackages);
        QFETCH(int, maxDepth);
        QFETCH(int, workers);
        WalkFixture tree;
        WalkOptions options;
        options.skipHidden = skipHidden;
        options.skipPackageContents = skipPackages;
        options.maxDepth = maxDepth;
        const QStringList expected = singleWalk(tree, options, continueAll);
        QCOMPARE(sideBySideWalk(tree, options, continueAll, workers).entries, expected);
        QCOMPARE(expected.isEmpty(), maxDepth == 0);
    }

    // Each root folder gets its index in listing order; everything below it comes under that
    // index, from the folder the walk opened for it.
    void entriesComeUnderTheirSubfolder() {
        WalkFixture tree;
        const SideBySideSeen seen = sideBySideWalk(tree, WalkOptions{}, continueAll, 8);
        QHash<QString, QString> indexOfRootFolder;
        for (const QString& line : seen.underSubfolder) {
            const QString index = line.section(QLatin1Char(' '), 0, 0);
            const QString path = line.section(QLatin1Char(' '), 1);
            if (path.endsWith(QLatin1Char('/'))) {
                QVERIFY(!indexOfRootFolder.contains(path.chopped(1)));
                indexOfRootFolder.insert(path.chopped(1), index);
            }
        }
        QCOMPARE(indexOfRootFolder.size(), 4); // a, d, empty, Photos.bundle
        QStringList indexes = indexOfRootFolder.values();
        indexes.sort();
        QCOMPARE(indexes, (QStringList{"0", "1", "2", "3"}));
        for (const QString& line : seen.underSubfolder) {
            const QString path = line.section(QLatin1Char(' '), 1);
            if (!path.endsWith(QLatin1Char('/'))) {
                QCOMPARE(line.section(QLatin1Char(' '), 0, 0),
                         indexOfRootFolder.value(path.section('/', 0, 0)));
            }
        }
    }

    // The visit keeps the walk out of a subtree, at the top and further down, and a folder
    // that is a file by the time it is entered is not entered, just as in one walk.
    void skippedAndVanishedSubtrees_data() {
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("swapped");
        QTest::newRow("a root folder skipped") << "d" << QString();
        QTest::newRow("a deep folder skipped") << "a/b" << QString();
        QTest::newRow("a root folder swapped for a file") << QString() << "a";
        QTest::newRow("a deep folder swapped for a file") << QString() << "d/e";
    }
    void skippedAndVanishedSubtrees() {
        QFETCH(QString, skipped);
        QFETCH(QString, swapped);
        WalkFixture tree;
        const Decide decide = [&](const WalkEntry&, const QString& relative) {
            if (relative == swapped) {
                tree.swapFolderForFile(swapped);
            }
            return relative == skipped ? WalkAction::SkipDescendants : WalkAction::Continue;
        };
        const QStringList expected = singleWalk(tree, WalkOptions{}, decide);
        if (!swapped.isEmpty()) {
            tree.restoreFolder(swapped);
        }
        QCOMPARE(sideBySideWalk(tree, WalkOptions{}, decide, 8).entries, expected);
        const QString inside = (skipped.isEmpty() ? swapped : skipped) + QLatin1Char('/');
        QVERIFY(std::none_of(expected.begin(), expected.end(),
                             [&](const QString& line) { return line.startsWith(inside); }));
    }

    void stoppingAtTheRootWalksNoSubfolder() {
        WalkFixture tree;
        SideBySideWalk walk(files::Folder::open(tree.root), WalkOptions{});
        int visits = 0;
        QVERIFY(!walk.readRootEntries([&](const WalkEntry&, std::optional<size_t>) {
            ++visits;
            return WalkAction::Stop;
        }));
        QCOMPARE(visits, 1);
        QCOMPARE(walk.subfolderCount(), size_t(0));
    }

    // Cancelled before the jobs are queued: nothing is walked and the answer is false.
    void aCancelledWalkSaysSo() {
        WalkFixture tree;
        SideBySideWalk walk(files::Folder::open(tree.root), WalkOptions{});
        walk.readRootEntries([](const WalkEntry&, std::optional<size_t>) { return WalkAction::Continue; });
        QVERIFY(walk.subfolderCount() > 0);
        std::atomic<int> visits{0};
        QVERIFY(!walk.walkSubfolders(
            {4, [](int) { return globalQueue(QualityOfService::Utility); }},
            [&](size_t, const std::shared_ptr<const files::Folder>&, const WalkEntry&) {
                ++visits;
                return WalkAction::Continue;
            },
            [] { return true; }));
        QCOMPARE(visits.load(), 0);
    }
};

QOR_TEST_MAIN(SideBySideWalkTest)
#include "SideBySideWalk_test.moc"
