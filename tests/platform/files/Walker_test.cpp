/*
 * Checks files::walk on real folder trees, built in a fresh temporary folder for each test or data
 * row. Small helpers create files, folders and links below root_; the walk helper then runs
 * files::walk and records relative paths and depths in a Seen, while an optional callback can
 * steer the walk or change the tree under it. The tests take no order among siblings for granted,
 * so lists are compared sorted and pre-order is checked separately. Some tests call files::walk
 * directly, where they need another root or the raw bytes of a path.
 */
#include "platform/files/Walker.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor;
using qor::files::WalkAction;
using qor::files::WalkEntry;
using qor::files::WalkOptions;

namespace {

// What a walk saw: paths relative to the root, in visiting order, with a type mark
// ("/" folder, "@" link) and the depth.
struct Seen {
    // paths[i] and depths[i] belong to the same visit, so the two lists must grow together and
    // must not be sorted in place.
    QStringList paths;
    QList<int> depths;
    QStringList sorted() const {
        QStringList copy = paths;
        copy.sort();
        return copy;
    }
};

// Other types, plain files among them, get no mark. A link is marked by its own type and not by
// its target's, so a link to a folder shows as "@".
QString mark(FileType type) {
    switch (type) {
    case FileType::Directory:
        return QStringLiteral("/");
    case FileType::SymbolicLink:
        return QStringLiteral("@");
    default:
        return QString();
    }
}

} // namespace

// Qt Test uses one object for all the slots, so dir_ and root_ are shared between tests; init
// replaces them before each one.
class WalkerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Has no trailing slash; at() and the prefix in walk() add the separator themselves.
    QString root_;

    QString at(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }
    // Tests rely on missing parent folders being made as well: file("a/b/two") is called with no
    // a/b in place.
    void file(const QString& relative, const QByteArray& contents = "x") {
        qor::test::writeFile(at(relative), contents);
    }
    void folder(const QString& relative) { qor::test::makeFolder(at(relative)); }
    void link(const QString& target, const QString& relative) {
        // The target is stored as given, so it may be relative or missing. A failed QVERIFY leaves
        // this helper alone: the test is marked as failed, but the caller runs on.
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(at(relative)).constData()) == 0);
    }

    // Walks root_ and records what was visited; `decide` may steer the walk.
    Seen walk(const WalkOptions& options,
              const std::function<WalkAction(const WalkEntry&, const QString&)>& decide = {},
              bool* rootOpened = nullptr) {
        Seen seen;
        // The prefix is compared as bytes, the form in which entries carry their path. Its final
        // slash keeps a neighbour whose name merely begins with the root's name from passing as
        // something inside the root.
        const QByteArray prefix = QFile::encodeName(root_) + '/';
        const bool opened = files::walk(root_, options, [&](const WalkEntry& entry) {
            // The lambda has to return a WalkAction, so QVERIFY, which returns nothing, cannot be
            // used in it; a warning takes its place.
            if (!entry.nativePath.startsWith(prefix)) {
                qWarning("entry outside the root: %s", entry.nativePath.constData());
            }
            const QString relative = QFile::decodeName(entry.nativePath.sliced(prefix.size()));
            seen.paths.append(relative + mark(entry.type));
            seen.depths.append(entry.depth);
            // An empty std::function tests as false, so without `decide` the options alone limit
            // the walk.
            return decide ? decide(entry, relative) : WalkAction::Continue;
        });
        if (rootOpened) {
            *rootOpened = opened;
        }
        return seen;
    }

private slots:
    void init() {
        // Assigning the new folder destroys the previous QTemporaryDir, which removes its tree, so
        // nothing from an earlier row is left to be visited.
        dir_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/walk-XXXXXX"));
        QVERIFY(dir_->isValid());
        root_ = dir_->path();
    }

    void visitsEveryEntryOnceInPreOrder() {
        file(QStringLiteral("top.txt"), "12345");
        file(QStringLiteral("a/one"));
        file(QStringLiteral("a/b/two"), QByteArray(10000, 'z'));
        folder(QStringLiteral("a/empty"));

        bool opened = false;
        // The callback fills these in and they are checked after the walk, as a check cannot leave
        // the callback.
        quint64 twoSize = 0;
        QByteArray twoName;
        QString twoPath;
        const Seen seen = walk(
            WalkOptions{},
            [&](const WalkEntry& entry, const QString& relative) {
                if (relative == QLatin1String("a/b/two")) {
                    twoSize = entry.size;
                    twoName = entry.name();
                    twoPath = entry.path();
                    // A second look at the same file by path: the walk must report the same
                    // identity, allocated size and date as files::status does.
                    const auto status = files::status(twoPath);
                    if (!status || status->inode != entry.inode || status->device != entry.device ||
                        status->allocatedSize != entry.allocatedSize ||
                        status->modificationDate != entry.modificationTime.toDateTime()) {
                        qWarning("walk entry differs from the status of the same file");
                        // Carries the mismatch out of the callback: the later comparison with
                        // 10000 then fails.
                        twoSize = 0;
                    }
                }
                return WalkAction::Continue;
            },
            &opened);
        QVERIFY(opened);
        QCOMPARE(seen.sorted(), (QStringList{QStringLiteral("a/"), QStringLiteral("a/b/"),
                                             QStringLiteral("a/b/two"), QStringLiteral("a/empty/"),
                                             QStringLiteral("a/one"), QStringLiteral("top.txt")}));
        for (qsizetype i = 0; i < seen.paths.size(); ++i) {
            const QString path = seen.paths[i];
            const QString trimmed = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
            // Children of the root have depth 1, so the depth is the number of slashes plus one:
            // a/b/two has two slashes and depth 3. The folder mark is cut off first, or "a/b/"
            // would count as 3 instead of 2.
            QCOMPARE(seen.depths[i], static_cast<int>(trimmed.count(QLatin1Char('/'))) + 1);
            const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
            if (slash > 0) { // pre-order: the parent folder came first
                // indexOf gives -1 for an absent parent, which would pass as well; the comparison
                // of the complete list above has already ruled that out.
                QVERIFY(seen.paths.indexOf(trimmed.first(slash) + QLatin1Char('/')) < i);
            }
        }
        QCOMPARE(twoSize, 10000u);
        QCOMPARE(twoName, QByteArray("two"));
        QCOMPARE(twoPath, at(QStringLiteral("a/b/two")));
    }

    void hiddenAndPackageRules_data() {
        QTest::addColumn<bool>("skipHidden");
        QTest::addColumn<bool>("skipPackageContents");
        QTest::addColumn<QStringList>("expected");
        const QString app = QStringLiteral("Tool.app/");
        const QString appContents = QStringLiteral("Tool.app/Contents/");
        const QString appPlist = QStringLiteral("Tool.app/Contents/Info.plist");
        // The upper-case ending shows that package names are matched without regard to case, while
        // archive.zip below stands for a folder with an ending that makes no package.
        const QString bundle = QStringLiteral("Big.BUNDLE/");
        const QString bundleInner = QStringLiteral("Big.BUNDLE/inner");
        const QString hidden = QStringLiteral(".cache/");
        const QString hiddenInner = QStringLiteral(".cache/data");
        // A hidden file in a visible folder: it is left out by itself, while the hidden folder
        // .cache takes its contents with it.
        const QString hiddenFile = QStringLiteral("plain/.DS_Store");
        const QString plain = QStringLiteral("plain/");
        const QString notPackage = QStringLiteral("plain/archive.zip/");
        const QString notPackageInner = QStringLiteral("plain/archive.zip/x");
        QTest::newRow("defaults") << true << false
                                  << QStringList{bundle,   bundleInner, app,        appContents,
                                                 appPlist, plain,       notPackage, notPackageInner};
        // A closed package is still reported itself and just its contents are missing, unlike a
        // hidden folder, which disappears altogether.
        QTest::newRow("packages closed")
            << true << true << QStringList{bundle, app, plain, notPackage, notPackageInner};
        QTest::newRow("hidden shown")
            << false << true
            << QStringList{hidden, hiddenInner, bundle, app, plain, hiddenFile, notPackage, notPackageInner};
    }
    void hiddenAndPackageRules() {
        QFETCH(bool, skipHidden);
        QFETCH(bool, skipPackageContents);
        QFETCH(QStringList, expected);
        file(QStringLiteral("Tool.app/Contents/Info.plist"));
        file(QStringLiteral("Big.BUNDLE/inner"));
        file(QStringLiteral(".cache/data"));
        file(QStringLiteral("plain/.DS_Store"));
        file(QStringLiteral("plain/archive.zip/x"));
        WalkOptions options;
        options.skipHidden = skipHidden;
        options.skipPackageContents = skipPackageContents;
        // The rows are grouped by topic and not sorted, so the list must be put in the same order
        // as the result.
        expected.sort();
        QCOMPARE(walk(options).sorted(), expected);
    }

    void symbolicLinksAreVisitedButNeverEntered() {
        file(QStringLiteral("real/file"));
        link(root_, QStringLiteral("real/up"));                    // a loop to the root
        link(QStringLiteral(".."), QStringLiteral("real/parent")); // a relative loop
        link(QStringLiteral("/"), QStringLiteral("system"));       // would leave the tree
        link(at(QStringLiteral("missing")), QStringLiteral("dangling"));
        link(at(QStringLiteral("real/file")), QStringLiteral("alias"));
        // Each link appears once with nothing below it. Entering real/up would list the root's own
        // entries again as real/up/real/ and so on without end.
        QCOMPARE(walk(WalkOptions{}).sorted(),
                 (QStringList{QStringLiteral("alias@"), QStringLiteral("dangling@"), QStringLiteral("real/"),
                              QStringLiteral("real/file"), QStringLiteral("real/parent@"),
                              QStringLiteral("real/up@"), QStringLiteral("system@")}));
    }

    void rootsThatAreNotFolders_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing") << "missing";
        QTest::newRow("file") << "file";
        // The rule for links holds for the root too: followed, this one would lead to a real
        // folder and give one visit, for "inside".
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("below a file") << "file/child";
    }
    void rootsThatAreNotFolders() {
        QFETCH(QString, relative);
        file(QStringLiteral("file"));
        file(QStringLiteral("folder/inside"));
        link(at(QStringLiteral("folder")), QStringLiteral("link"));
        int visits = 0;
        QVERIFY(!files::walk(at(relative), WalkOptions{}, [&](const WalkEntry&) {
            ++visits;
            return WalkAction::Continue;
        }));
        QCOMPARE(visits, 0);
    }

    void pathsJoinTheRootAsGiven() {
        file(QStringLiteral("sub/leaf"));
        QByteArrayList paths;
        // Trailing slashes on the root must not reach the entries: the root given with "//" still
        // yields root/sub and not root///sub.
        QVERIFY(files::walk(root_ + QStringLiteral("//"), WalkOptions{}, [&](const WalkEntry& entry) {
            paths.append(entry.nativePath);
            return WalkAction::Continue;
        }));
        std::sort(paths.begin(), paths.end());
        const QByteArray native = QFile::encodeName(root_);
        QCOMPARE(paths, (QByteArrayList{native + "/sub", native + "/sub/leaf"}));

        // For the root "/" the separator is already there, so an entry must read "/name" and not
        // "//name". The depth limit and the Stop on the first visit keep this from walking the
        // real machine.
        QByteArray first;
        WalkOptions top;
        top.maxDepth = 1;
        QVERIFY(files::walk(QStringLiteral("/"), top, [&](const WalkEntry& entry) {
            first = entry.nativePath;
            return WalkAction::Stop;
        }));
        QVERIFY(first.startsWith('/') && !first.startsWith("//") && first.count('/') == 1);
    }

    void goesOnWhenAFolderVanishes_data() {
        QTest::addColumn<bool>("replaceWithFile");
        QTest::newRow("removed") << false;
        QTest::newRow("file where the folder was") << true;
    }
    void goesOnWhenAFolderVanishes() {
        QFETCH(bool, replaceWithFile);
        for (const char* name : {"a", "b", "c"}) {
            file(QString::fromLatin1(name) + QStringLiteral("/inner/leaf"));
        }
        QString victim;
        const Seen seen = walk(WalkOptions{}, [&](const WalkEntry& entry, const QString& relative) {
            // The first folder reported becomes the victim, since the order of a, b and c is not
            // known beforehand. It is removed from inside its own visit, after the walk has seen
            // it as a folder but before its contents are read.
            if (victim.isEmpty() && entry.depth == 1) {
                victim = relative;
                QDir(entry.path()).removeRecursively();
                if (replaceWithFile) {
                    qor::test::writeFile(entry.path(), "now a file");
                }
            }
            return WalkAction::Continue;
        });
        // The victim was reported before it went, so it stays in the list with its folder mark but
        // without contents. The other two must be complete, which makes 1 + 2 * 3 = 7 entries.
        QStringList expected{victim + QLatin1Char('/')};
        for (const char* name : {"a", "b", "c"}) {
            const QString other = QString::fromLatin1(name);
            if (other != victim) {
                expected << other + QLatin1Char('/') << other + QStringLiteral("/inner/")
                         << other + QStringLiteral("/inner/leaf");
            }
        }
        expected.sort();
        QCOMPARE(seen.sorted(), expected);
    }

    // A walk that goes on a part of a larger one never enters a folder above its root, as a
    // bind-mount loop back to it would make it do.
    void enclosingFoldersAreNeverEnteredAgain() {
        file(QStringLiteral("a/one"));
        file(QStringLiteral("a/again/two"));
        file(QStringLiteral("a/other/three"));
        const auto again = files::status(at(QStringLiteral("a/again")));
        QVERIFY(again);
        WalkOptions options;
        // A folder is known by device and inode and not by its path, so it is recognised wherever
        // it turns up. Naming a/again as enclosing gives the effect of a loop without needing a
        // mount.
        options.enclosingFolders = {{again->device, again->inode}};
        const Seen seen = walk(options);
        // a/again is still reported, but "two" inside it is not, and its sibling a/other is walked
        // as usual.
        QCOMPARE(seen.sorted(),
                 (QStringList{QStringLiteral("a/"), QStringLiteral("a/again/"), QStringLiteral("a/one"),
                              QStringLiteral("a/other/"), QStringLiteral("a/other/three")}));
    }

    void visitorSteersTheWalk() {
        file(QStringLiteral("skip/inner/leaf"));
        file(QStringLiteral("keep/leaf"));
        file(QStringLiteral("file"));
        const Seen skipping = walk(WalkOptions{}, [](const WalkEntry&, const QString& relative) {
            // SkipDescendants on a file has no effect.
            return relative == QLatin1String("skip") || relative == QLatin1String("file")
                       ? WalkAction::SkipDescendants
                       : WalkAction::Continue;
        });
        QCOMPARE(skipping.sorted(), (QStringList{QStringLiteral("file"), QStringLiteral("keep/"),
                                                 QStringLiteral("keep/leaf"), QStringLiteral("skip/")}));

        bool opened = false;
        // Either skip/inner or keep/leaf can be the first entry at depth 2, so the test checks
        // depths and not names: exactly one entry of depth 2, and nothing after it.
        const Seen stopped = walk(
            WalkOptions{},
            [](const WalkEntry& entry, const QString&) {
                return entry.depth == 2 ? WalkAction::Stop : WalkAction::Continue;
            },
            &opened);
        // The result tells whether the root could be opened; a walk ended by the visitor still
        // returns true.
        QVERIFY(opened);
        QCOMPARE(stopped.depths.count(2), 1);
        QCOMPARE(stopped.depths.last(), 2);
    }

    void maxDepth_data() {
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<QStringList>("expected");
        // 0 visits nothing at all, while a negative limit means none. A folder at the limit is
        // reported but not entered: with 2, a/b/ is listed and a/b/c is not.
        QTest::newRow("none") << 0 << QStringList{};
        QTest::newRow("children") << 1 << QStringList{QStringLiteral("a/"), QStringLiteral("f")};
        QTest::newRow("two") << 2
                             << QStringList{QStringLiteral("a/"), QStringLiteral("a/b/"),
                                            QStringLiteral("f")};
        QTest::newRow("unlimited") << -1
                                   << QStringList{QStringLiteral("a/"), QStringLiteral("a/b/"),
                                                  QStringLiteral("a/b/c"), QStringLiteral("f")};
    }
    void maxDepth() {
        QFETCH(int, maxDepth);
        QFETCH(QStringList, expected);
        file(QStringLiteral("a/b/c"));
        file(QStringLiteral("f"));
        WalkOptions options;
        options.maxDepth = maxDepth;
        QCOMPARE(walk(options).sorted(), expected);
    }

    void oddNamesKeepTheirBytes() {
        const QByteArray native = QFile::encodeName(root_);
        const QByteArray newline = native + "/line\nbreak";
        // The bytes 0xFF and 0xFE never occur in UTF-8, so this name cannot be decoded.
        const QByteArray invalid = native + "/bad\xff\xfe name";
        const QByteArray accented = native + "/caf\xc3\xa9";
        for (const QByteArray& path : {newline, invalid, accented}) {
            // Uses open(2) with raw bytes, because a QString could not carry the invalid name
            // through unchanged.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        QMap<QByteArray, bool> valid;
        QVERIFY(files::walk(root_, WalkOptions{}, [&](const WalkEntry& entry) {
            valid.insert(entry.nativePath, entry.hasValidUtf8Name());
            return WalkAction::Continue;
        }));
        // Qt cannot remove a name that does not decode, so the temporary folder's removal would fail.
        ::unlink(invalid.constData());
        QCOMPARE(valid.size(), 3);
        // Each default is the opposite of the expected value, so a path that was not visited under
        // exactly these bytes fails the check.
        QCOMPARE(valid.value(newline, false), true);
        QCOMPARE(valid.value(invalid, true), false);
        QCOMPARE(valid.value(accented, false), true);
    }

    // A folder swapped during the walk (for a link out of the root, or for another folder) is
    // never entered, however deep it lies: the walk would otherwise report files it was never
    // asked to walk. The swap happens while the folder's own entries are visited, so its
    // children are opened after it.
    void aFolderSwappedDuringTheWalkIsNeverEntered_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("replacedByLink");
        // A deep tree cannot hold one descriptor per level, as deepTreesNeedFewDescriptors checks,
        // so shallow and deep folders may be reached in different ways. Both depths are tried with
        // both kinds of swap.
        QTest::newRow("held folder, link") << 5 << true;
        QTest::newRow("held folder, other folder") << 5 << false;
        QTest::newRow("below the held depth, link") << 36 << true;
        QTest::newRow("below the held depth, other folder") << 36 << false;
    }
    void aFolderSwappedDuringTheWalkIsNeverEntered() {
        QFETCH(int, depth);
        QFETCH(bool, replacedByLink);
        QString swapped; // d/d/.../d, `depth` folders
        // For a depth of 3 this builds "d/d/d", with no slash in front, the form in which walk()
        // passes relative paths.
        for (int i = 0; i < depth; ++i) {
            swapped += (i ? QStringLiteral("/") : QString()) + QStringLiteral("d");
        }
        // The original and the replacement both have a child named "d", with "kept" in one and
        // "secret" in the other. A walk that opened the child by path after the swap would find
        // the wrong one without any error.
        file(swapped + QStringLiteral("/d/kept"));
        // This folder stands beside the temporary one and not in it, so dir_ does not remove it;
        // that is done by hand after the walk.
        const QString outside = qor::test::makeFolder(dir_->path() + QStringLiteral("-outside"));
        qor::test::writeFile(outside + QStringLiteral("/d/secret"), "x");

        const Seen seen = walk(WalkOptions{}, [&](const WalkEntry&, const QString& relative) {
            // This is the visit of the child: its parent has been opened and read, the child has
            // not been entered yet. From here on the old path leads to the replacement.
            if (relative == swapped + QStringLiteral("/d")) {
                QDir().rename(at(swapped), root_ + QStringLiteral("/moved"));
                if (replacedByLink) {
                    link(outside, swapped);
                } else {
                    qor::test::writeFile(at(swapped + QStringLiteral("/d/secret")), "x");
                }
            }
            return WalkAction::Continue;
        });
        QDir(outside).removeRecursively();
        // The complete list is not compared, because "moved" is a new entry in the root and the
        // system may or may not still report it during the walk.
        for (const QString& path : seen.paths) {
            QVERIFY2(!path.endsWith(QLatin1String("secret")), qPrintable(path));
        }
    }

    // File dates far beyond 2262 (where nanoseconds stop fitting 64 bits) keep their order and
    // their year.
    void datesBeyond2262KeepTheirOrder() {
        file(QStringLiteral("2400"));
        file(QStringLiteral("2100"));
        // Counted in nanoseconds, 64 signed bits reach about 9.22e18. 2400 lies near 1.36e19,
        // which would wrap to a negative number and sort before 2100.
        const QDateTime in2400(QDate(2400, 6, 1), QTime(12, 0), Qt::UTC);
        const QDateTime in2100(QDate(2100, 6, 1), QTime(12, 0), Qt::UTC);
        for (const auto& [name, date] :
             {std::pair{QStringLiteral("2400"), in2400}, std::pair{QStringLiteral("2100"), in2100}}) {
            // The first element is the access time, which UTIME_OMIT leaves alone; the second sets
            // the modification time.
            const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(date.toSecsSinceEpoch()), 5}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(at(name)).constData(), times, 0), 0);
        }
        QHash<QString, FileTime> times;
        walk(WalkOptions{}, [&](const WalkEntry& entry, const QString& relative) {
            times.insert(relative, entry.modificationTime);
            return WalkAction::Continue;
        });
        QVERIFY(times.value(QStringLiteral("2400")) > times.value(QStringLiteral("2100")));
        // QDateTime holds milliseconds, so the 5 nanoseconds set above drop out and the dates
        // compare equal.
        QCOMPARE(times.value(QStringLiteral("2400")).toDateTime(), in2400);
        QCOMPARE(times.value(QStringLiteral("2100")).toDateTime(), in2100);
    }

    void deepTreesNeedFewDescriptors() {
        constexpr int depth = 150;
        QString relative;
        for (int i = 0; i < depth; ++i) {
            relative += QStringLiteral("d/");
        }
        file(relative + QStringLiteral("leaf"));

        // Allow only 48 more descriptors than are open now: the limit is on descriptor numbers,
        // so it goes just past the 48th free number.
        int limit = 0;
        // F_GETFD fails for a number that is not open, which counts as free. With just 0, 1 and 2
        // open, the free numbers are 3 to 50 and the loop ends with limit at 51, one past the
        // highest number allowed.
        for (int free = 0; free < 48; ++limit) {
            if (::fcntl(limit, F_GETFD) == -1) {
                ++free;
            }
        }
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit tight = saved;
        // Lowers the soft limit alone; the hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        tight.rlim_cur = static_cast<rlim_t>(limit);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        int deepest = 0;
        int visits = 0;
        // The limit holds for the whole process, so nothing may return before it is restored. That
        // is why the visitor just counts and the checks wait until after the reset.
        const bool opened = files::walk(root_, WalkOptions{}, [&](const WalkEntry& entry) {
            deepest = std::max(deepest, entry.depth);
            ++visits;
            return WalkAction::Continue;
        });
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(opened);
        // Each level holds a single entry, so 150 folders and the leaf give 151 both for the depth
        // and for the visits. One descriptor held per level would run out long before that with 48
        // to spare.
        QCOMPARE(deepest, depth + 1);
        QCOMPARE(visits, depth + 1);
    }
};

QOR_TEST_MAIN(WalkerTest)
#include "Walker_test.moc"
