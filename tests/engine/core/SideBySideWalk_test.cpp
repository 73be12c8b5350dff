#include "engine/core/SideBySideWalk.h"
#include "tests/engine/core/WalkFixture.h"
#include "tests/support/TestMain.h"

#include <map>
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
        [&](const SideBySideWalk::Place& place, const WalkEntry& entry) {
            std::lock_guard guard(mutex);
            seen.entries << tree.describe(entry);
            const QString relative = entry.path().mid(tree.root.size() + 1);
            if (!entry.nativePath.startsWith(QByteArray(place.folder->nativePath() + '/'))) {
                seen.entries << QStringLiteral("outside its subfolder: ") + relative;
            }
            seen.underSubfolder << QStringLiteral("%1 %2").arg(place.subfolder).arg(relative);
            return decide(entry, relative);
        },
        {});
    if (!finished) {
        seen.entries << QStringLiteral("walk did not finish");
    }
    seen.entries.sort();
    return seen;
}

// What one files::walk of the root visits, in its order.
QStringList singleWalkInOrder(const WalkFixture& tree) {
    QStringList seen;
    files::walk(tree.root, WalkOptions{}, [&](const WalkEntry& entry) {
        seen << tree.describe(entry);
        return WalkAction::Continue;
    });
    return seen;
}

// The walk side by side, its visits put back in walk order from the places they were met at:
// each listing's entries in visit order, a shared-out folder's listing right after its entry.
struct InWalkOrder {
    QStringList entries;
    size_t listings = 0;   // listing numbers handed out
    size_t subfolders = 0; // of the root
};

InWalkOrder sideBySideInWalkOrder(const WalkFixture& tree, int workers) {
    struct Met {
        QString entry;
        std::optional<size_t> sharedOut;
    };
    InWalkOrder result;
    std::vector<Met> rootEntries;
    std::map<size_t, std::vector<Met>> listings;
    std::mutex mutex;
    SideBySideWalk walk(files::Folder::open(tree.root), WalkOptions{});
    walk.readRootEntries([&](const WalkEntry& entry, std::optional<size_t> subfolder) {
        rootEntries.push_back({tree.describe(entry), subfolder});
        return WalkAction::Continue;
    });
    result.subfolders = walk.subfolderCount();
    walk.walkSubfolders({workers, [](int) { return globalQueue(QualityOfService::Utility); }},
                        [&](const SideBySideWalk::Place& place, const WalkEntry& entry) {
                            std::lock_guard guard(mutex);
                            listings[place.listing].push_back({tree.describe(entry), place.sharedOut});
                            result.listings = std::max(result.listings, place.sharedOut.value_or(0) + 1);
                            return WalkAction::Continue;
                        },
                        {});
    // Expanded with a stack of listings, as the duplicate collection does.
    std::vector<std::pair<const std::vector<Met>*, size_t>> stack{{&rootEntries, 0}};
    while (!stack.empty()) {
        auto& [entries, next] = stack.back();
        if (next == entries->size()) {
            stack.pop_back();
            continue;
        }
        const Met& met = (*entries)[next++];
        result.entries << met.entry;
        if (met.sharedOut && listings.contains(*met.sharedOut)) {
            stack.push_back({&listings[*met.sharedOut], 0});
        }
    }
    return result;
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

    // Folders are shared out at every depth, not only below the root, and further down than
    // that a folder is walked whole; put back together, the visits come in one walk's order.
    void sharedOutAtEveryDepthInWalkOrder() {
        WalkFixture tree;
        QString deep = QStringLiteral("deep");
        for (int level = 0; level < SideBySideWalk::kSharedDepth + 6; ++level) {
            tree.file(deep + QStringLiteral("/file%1.txt").arg(level), 10 + level);
            tree.file(deep + QStringLiteral("/side%1/inside.txt").arg(level), 5);
            deep += QStringLiteral("/level%1").arg(level);
        }
        tree.file(deep + QStringLiteral("/bottom.txt"), 1);
        const QStringList expected = singleWalkInOrder(tree);
        for (const int workers : {1, 8}) {
            const InWalkOrder seen = sideBySideInWalkOrder(tree, workers);
            QCOMPARE(seen.entries, expected);
            QVERIFY(seen.listings > seen.subfolders + SideBySideWalk::kSharedDepth);
        }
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
            [&](const SideBySideWalk::Place&, const WalkEntry&) {
                ++visits;
                return WalkAction::Continue;
            },
            [] { return true; }));
        QCOMPARE(visits.load(), 0);
    }
};

QOR_TEST_MAIN(SideBySideWalkTest)
#include "SideBySideWalk_test.moc"
