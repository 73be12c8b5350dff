/*
 * Runs the engine's uninstall against made-up homes, system roots and processes, and checks what
 * lands in the Trash, what stays, the count and the error. A test lays out its files, describes
 * the application as a record and passes it to a helper that turns the asynchronous completion
 * into a returned value. Tests about running copies also supply a fake /proc, a recorder in place
 * of real signals and a clock that moves by hand. The engine is one shared instance that caches
 * its scan index and overview, so it is reset around each test.
 */
#include "engine/apps/QORAppInventoryRecords.h"
#include "engine/overview/QORSystemSnapshot.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "platform/files/Trash.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/HostRoot.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>

#include <mutex>

using qor::Environment;
using qor::test::FixtureHome;
using qor::test::makeFolder;
using qor::test::writeFile;

namespace {

// What the completion reported. An error may come with success set to true, when some items went
// and others failed, so tests check the two separately.
struct Outcome {
    bool success = false;
    quint64 removedCount = 0;
    std::optional<QORError> error;
};

QORSystemInfo& engine() {
    return QORSystemInfo::shared();
}

// Starts the uninstall and blocks until its completion has run. The callback writes to locals by
// reference, so this must not return before the wait is over.
Outcome uninstall(const QORInstalledAppRecordPtr& app) {
    Outcome outcome;
    int calls = 0;
    engine().uninstallApp(app, [&](bool success, quint64 removed, const std::optional<QORError>& error) {
        outcome = {success, removed, error};
        ++calls;
    });
    qor::test::waitUntil([&] { return calls > 0; }, "the uninstall's completion");
    // Passing through the inventory queue and then emptying the main queue gives a second
    // completion the chance to run before the count is checked.
    engine().appInventoryQueue()->sync([] {});
    qor::test::drainMainQueue();
    // The completion must run exactly once. QCOMPARE cannot be used here, because on failure it
    // returns without a value and this function returns an Outcome.
    if (calls != 1) {
        qFatal("the completion ran %d times", calls);
    }
    return outcome;
}

// Leaves the related paths unset and not marked as loaded, so the uninstall has to search for them
// itself.
QORInstalledAppRecordPtr appAt(const QString& bundle, const QString& identifier, const QString& name) {
    auto app = std::make_shared<QORInstalledAppRecord>();
    app->setBundlePath(bundle);
    app->setBundleIdentifier(identifier);
    app->setName(name);
    return app;
}

// Builds a record whose related paths are already decided. The loaded flag keeps the uninstall
// from searching, so a test controls exactly which paths are tried.
QORInstalledAppRecordPtr appWithPaths(const QString& bundle, const QStringList& related) {
    auto app = appAt(bundle, "com.example.fixed", "Fixed");
    QList<QORInstalledAppRelatedPath> list;
    for (const QString& path : related) {
        list.append({path, path, 1});
    }
    app->setRelatedPaths(list);
    app->setRelatedPathsLoaded(true);
    return app;
}

// The overview snapshot as the Overview screen gets it: the cached one, or a fresh one.
QORSystemSnapshot overview() {
    // Stays empty until the callback delivers, which is what the wait looks at; the dereference at
    // the end relies on it.
    std::optional<QORSystemSnapshot> snapshot;
    engine().fetchSnapshotAsync([&](const QORSystemSnapshot& fetched) { snapshot = fetched; });
    qor::test::waitUntil([&] { return snapshot.has_value(); }, "the overview snapshot");
    return *snapshot;
}

// Sorted by name, so that comparisons do not depend on the order in which the snapshot ranks the
// applications.
QStringList topAppNames(const QORSystemSnapshot& snapshot) {
    QStringList names;
    for (const QORAppUsageInfo& app : snapshot.topApps) {
        names.append(app.name);
    }
    names.sort();
    return names;
}

bool exists(const QString& path) {
    return qor::files::status(path).has_value();
}

QStringList trashed() {
    // QDir::System also lists dangling links, which would otherwise be left out. Sorting by name
    // allows comparison with a fixed list.
    return QDir(qor::files::userTrashFolder())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// The manual clock, calling a hook with the monotonic seconds after every sleep.
class HookClock final : public qor::Clock {
public:
    QDateTime now() const override { return clock_.now(); }
    std::int64_t monotonicNanos() const override { return clock_.monotonicNanos(); }
    // Time moves first, so the hook sees the moment at which the sleep ends. The hook is copied
    // under the lock and called after its release, so it may take its time or set another hook
    // without a deadlock.
    void sleepFor(double seconds) override {
        clock_.sleepFor(seconds);
        std::function<void(double)> hook;
        {
            std::lock_guard guard(mutex_);
            hook = hook_;
        }
        if (hook) {
            hook(static_cast<double>(clock_.monotonicNanos()) / 1e9);
        }
    }
    std::uint64_t schedule(std::int64_t deadline, std::function<void()> fire) override {
        return clock_.schedule(deadline, std::move(fire));
    }
    void cancel(std::uint64_t id) override { clock_.cancel(id); }
    void setHook(std::function<void(double)> hook) {
        std::lock_guard guard(mutex_);
        hook_ = std::move(hook);
    }
    // Equals the total time slept only because the manual clock starts at zero and moves by
    // sleeping; the quit test compares it with a fixed duration.
    double elapsed() const { return static_cast<double>(clock_.monotonicNanos()) / 1e9; }

private:
    qor::test::ManualClock clock_;
    // Guards the hook alone; calls to the inner clock are made without it.
    std::mutex mutex_;
    std::function<void(double)> hook_;
};

// Records every signal the engine asks for.
struct SignalLog {
    // Answers true, as if the signal had been sent, but sends nothing: the pids are invented and
    // could belong to real processes on the machine.
    SignalLog() {
        Environment::setProcessSignallerForTesting([this](qint64 pid, Environment::ProcessSignal) {
            std::lock_guard guard(mutex);
            pids.append(pid);
            return true;
        });
    }
    // Returns a copy taken under the lock, since the engine may ask for signals from another
    // thread.
    QList<qint64> sent() {
        std::lock_guard guard(mutex);
        return pids;
    }
    std::mutex mutex;
    QList<qint64> pids;
};

// Fakes a running copy as a /proc/<pid>/exe link under the host root. For /x/Editor.app it points
// at /x/Editor.app/Contents/MacOS/Editor. Linking fails if the name is taken, so a pid can be
// added only once per host.
void addProcess(const qor::test::HostRoot& host, qint64 pid, const QString& bundle) {
    makeFolder(host.path(QStringLiteral("/proc/%1").arg(pid)));
    const QString executable = bundle + "/Contents/MacOS/" + QFileInfo(bundle).completeBaseName();
    if (!QFile::link(executable, host.path(QStringLiteral("/proc/%1/exe").arg(pid)))) {
        qFatal("cannot make the process link");
    }
}

} // namespace

// Qt Test calls init and cleanup around each test function, and again for each row that a _data
// function supplies.
class UninstallTest : public QObject {
    Q_OBJECT

private slots:
    void init() { engine().resetForTesting(); }
    void cleanup() {
        // Pending work is finished before the environment is restored, and the engine is reset
        // last, so that nothing late can leave fixture state behind for the next test.
        engine().appInventoryQueue()->sync([] {});
        qor::test::drainMainQueue();
        qor::test::restoreSessionEnvironment();
        engine().resetForTesting();
    }

    void safetyRule_data() {
        QTest::addColumn<QString>("relative"); // "~/" for the home, "@/" for the system root
        QTest::addColumn<bool>("safe");
        QTest::newRow("empty") << "" << false;
        // Without the "@" this is passed on unchanged, so the real root is refused as well as the
        // fixture's.
        QTest::newRow("the machine's root") << "/" << false;
        QTest::newRow("the system root") << "@/" << false;
        QTest::newRow("System") << "@/System/Applications/Notes.app" << false;
        QTest::newRow("the machine's System") << "/System/x" << false;
        // Becomes the home path with a trailing slash. Things inside the home may go, the home
        // itself may not.
        QTest::newRow("the home itself") << "~/" << false;
        QTest::newRow("in the home") << "~/Library/Caches/x" << true;
        // The text begins with the home path, so a plain prefix check would accept it; the steps
        // have to be resolved first.
        QTest::newRow("out of the home by steps") << "~/../other/x" << false;
        QTest::newRow("an application") << "@/Applications/Editor.app" << true;
        QTest::newRow("an application in a folder") << "@/Applications/Tools/Editor.app" << true;
        // Below the applications folder, only paths of .app bundles pass.
        QTest::newRow("no application") << "@/Applications/Editor" << false;
        QTest::newRow("the applications folder") << "@/Applications" << false;
        QTest::newRow("shared") << "@/Users/Shared/Editor.app" << false;
        QTest::newRow("receipt") << "@/private/var/db/receipts/com.x.bom" << true;
        QTest::newRow("temporary area") << "@/private/var/folders/ab/x" << false;
        QTest::newRow("boot caches") << "@/private/var/db/BootCaches/x" << false;
        // The path reads as inside the home but leads out through the link. The next row is the
        // link's own entry, which can be moved without touching its target.
        QTest::newRow("through a link in the home") << "~/Library/Linked/x" << false;
        QTest::newRow("a link itself") << "~/Library/Linked" << true;
    }
    void safetyRule() {
        QFETCH(QString, relative);
        QFETCH(bool, safe);
        FixtureHome layout;
        makeFolder(layout.inHome("Library"));
        QVERIFY(QFile::link(layout.beside("elsewhere"), layout.inHome("Library/Linked")));
        QString path = relative;
        if (path.startsWith("~/")) {
            // mid(1) drops only the marker and keeps the slash: "~/Library/Caches/x" becomes the
            // home followed by "/Library/Caches/x".
            path = layout.home + path.mid(1);
        } else if (path.startsWith("@/")) {
            path = layout.root + path.mid(1);
        }
        QCOMPARE(engine().isSafeUninstallPath(path), safe);
    }

    void minimalRoots_data() {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("roots");
        QTest::newRow("none") << QStringList() << QStringList();
        // /h/a covers /h/a/b and /h/a/b/c. /h/ab merely shares its first letters with /h/a and is
        // no child of it, so it stays a root.
        QTest::newRow("nested folders")
            << QStringList{"/h/a/b/c", "/h/a", "/h/a/b", "/h/ab"} << QStringList{"/h/ab", "/h/a"};
        // /h/cc has five characters and comes before the four-character /h/a and /h/b, which are
        // ordered as strings; the repeated /h/a appears once.
        QTest::newRow("longer first, then by string")
            << QStringList{"/h/b", "/h/cc", "/h/a", "/h/a"} << QStringList{"/h/cc", "/h/a", "/h/b"};
    }
    void minimalRoots() {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, roots);
        QCOMPARE(QORSystemInfo::minimalRootPathsFromPaths(paths), roots);
    }

    // The failures before anything is moved; a system application is not even asked to quit.
    void refusals_data() {
        // Selects the setup below: 0 marks the record as a system application, 1 leaves its bundle
        // path empty, 2 changes nothing.
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("askedToQuit");
        QTest::newRow("system") << 0 << qint64(100) << "System apps cannot be uninstalled." << false;
        QTest::newRow("no bundle path") << 1 << qint64(101) << "Application bundle path is missing." << false;
        // Here the process is signalled, because running copies are asked to quit before the lack
        // of safe paths ends the uninstall.
        QTest::newRow("nothing safe") << 2 << qint64(102) << "Nothing found to uninstall." << true;
    }
    void refusals() {
        QFETCH(int, kind);
        QFETCH(qint64, code);
        QFETCH(QString, message);
        QFETCH(bool, askedToQuit);
        FixtureHome layout;
        qor::test::HostRoot host;
        SignalLog signals_;
        const QString bundle =
            qor::test::writeAppBundle(layout.beside("Elsewhere"), "Editor", "com.example.Editor");
        // Carries the application's identifier but lies in the temporary area, so in the last row
        // neither it nor the bundle passes the safety rule.
        writeFile(layout.inRoot("private/var/folders/ab/com.example.Editor/x"), "x");
        addProcess(host, 4242, bundle);
        auto app = appAt(kind == 1 ? QString() : bundle, "com.example.Editor", "Editor");
        if (kind == 0) {
            app->setSource(QORInstalledAppSourceSystem);
        }
        // Taken beforehand, so the last check can tell that a refused uninstall keeps the same
        // index.
        const auto index = engine().relatedPathScanIndex();
        // The process never quits: the wait runs out on the manual clock.
        Environment::setClockForTesting(std::make_shared<qor::test::ManualClock>());
        const Outcome outcome = uninstall(app);
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.removedCount, 0u);
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->domain, "QORSystemInfo");
        QCOMPARE(outcome.error->code, code);
        QCOMPARE(outcome.error->localizedDescription, message);
        QCOMPARE(signals_.sent(), askedToQuit ? QList<qint64>{4242} : QList<qint64>{});
        QVERIFY(exists(bundle));
        QCOMPARE(engine().relatedPathScanIndex(), index); // left in place
    }

    // An application whose related paths were never searched: they are searched, stored, and
    // moved to the Trash with the bundle; the index is dropped afterwards.
    void uninstallsAnApplicationAndItsFiles() {
        FixtureHome layout;
        const QString bundle =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Editor", "com.example.Editor");
        const QString caches = writeFile(layout.inHome("Library/Caches/com.example.Editor/data"), "cache");
        const QString preferences =
            writeFile(layout.inHome("Library/Preferences/com.example.Editor.plist"), "p");
        const QString receipt =
            writeFile(layout.inRoot("private/var/db/receipts/com.example.Editor.bom"), "r");
        const QString shared = writeFile(layout.inRoot("Users/Shared/Editor notes"), "s");
        const QString temporary = writeFile(layout.inRoot("private/var/folders/ab/com.example.Editor"), "t");
        const auto app = appAt(bundle, "com.example.Editor", "Editor");
        const auto index = engine().relatedPathScanIndex();
        const Outcome outcome = uninstall(app);
        QVERIFY(outcome.success);
        QVERIFY(!outcome.error);
        // The bundle, the cache folder, the preferences and the receipt. The shared notes and the
        // temporary file are related too, which makes five related paths without the bundle, but
        // the safety rule keeps them in place.
        QCOMPARE(outcome.removedCount, 4u);
        QVERIFY(app->relatedPathsLoaded());
        QCOMPARE(app->relatedPaths().size(), 5);
        // The cache folder itself is moved, not just the file in it, so the check is on the parent
        // of the written file.
        for (const QString& gone : {bundle, QFileInfo(caches).path(), preferences, receipt}) {
            QVERIFY2(!exists(gone), qPrintable(gone));
        }
        QVERIFY(exists(shared) && exists(temporary));
        // The name order is case-sensitive, so the capital E sorts before the lower-case c.
        QCOMPARE(trashed(), (QStringList{"Editor.app", "com.example.Editor", "com.example.Editor.bom",
                                         "com.example.Editor.plist"}));
        QVERIFY(engine().relatedPathScanIndex() != index);
    }

    // The overview fetched before an uninstall no longer shows the removed application among the
    // largest nor counts it: its cached snapshot and the cached discovery go with the uninstall.
    void anUninstalledApplicationLeavesTheOverview() {
        FixtureHome layout;
        const QString editor =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Editor", "com.example.Editor");
        qor::test::writeAppBundle(layout.inRoot("Applications"), "Viewer", "com.example.Viewer");
        // This first fetch fills the caches. Without it the later fetch would be fresh in any case
        // and would prove nothing about dropping them.
        QORSystemSnapshot snapshot = overview();
        QCOMPARE(topAppNames(snapshot), (QStringList{"Editor", "Viewer"}));
        QCOMPARE(snapshot.installedAppCount, qint64(2));

        const Outcome outcome = uninstall(appAt(editor, "com.example.Editor", "Editor"));
        QVERIFY(outcome.success);
        QCOMPARE(trashed(), QStringList{"Editor.app"});
        snapshot = overview();
        QCOMPARE(topAppNames(snapshot), QStringList{"Viewer"});
        QCOMPARE(snapshot.installedAppCount, qint64(1));
    }

    // A bundle outside the safe areas stays; its related files in the home go.
    void aBundleInSharedStays() {
        FixtureHome layout;
        const QString bundle =
            qor::test::writeAppBundle(layout.inRoot("Users/Shared"), "Editor", "com.example.Editor");
        const QString caches = writeFile(layout.inHome("Library/Caches/com.example.Editor"), "c");
        const QString logs = writeFile(layout.inHome("Library/Logs/Editor"), "l");
        const Outcome outcome = uninstall(appAt(bundle, "com.example.Editor", "Editor"));
        QVERIFY(outcome.success);
        // The cache is found by the identifier and the log by the name. The refused bundle is not
        // counted and does not turn the result into a failure.
        QCOMPARE(outcome.removedCount, 2u);
        QVERIFY(exists(bundle));
        QVERIFY(!exists(caches) && !exists(logs));
    }

    // A folder and a folder inside it: the outer one is moved, as one item.
    void nestedPathsCountOnce() {
        FixtureHome layout;
        const QString outer = layout.inHome("Library/Application Support/Editor");
        writeFile(outer + "/inner/file", "x");
        // The bundle path is never created and lies outside the safe areas, so the list alone
        // decides. The inner folder comes first to show that the order given does not matter.
        const Outcome outcome =
            uninstall(appWithPaths(layout.beside("Elsewhere/Editor.app"), {outer + "/inner", outer}));
        QVERIFY(outcome.success);
        QCOMPARE(outcome.removedCount, 1u);
        QCOMPARE(trashed(), QStringList{"Editor"});
    }

    // Some moves fail (an item inside the Trash is refused): 104 with the failed paths, or 103
    // when none went; vanished items count neither way.
    void failedMoves() {
        FixtureHome layout;
        const QString inTrash = writeFile(qor::files::userTrashFolder() + "/old", "o");
        const QString a = writeFile(layout.inHome("Library/Caches/a"), "a");
        const QString b = writeFile(layout.inHome("Library/Caches/b"), "b");
        Outcome outcome = uninstall(appWithPaths(layout.beside("Elsewhere/Editor.app"), {a, inTrash, b}));
        // Two of three items went, so this is a success that still carries an error; a caller has
        // to look at both.
        QVERIFY(outcome.success);
        QCOMPARE(outcome.removedCount, 2u);
        QCOMPARE(outcome.error->code, 104);
        QCOMPARE(outcome.error->localizedDescription,
                 "Removed 2 item(s), but some related files could not be deleted.");
        QCOMPARE(outcome.error->userInfo.value("failedPaths").toStringList(), QStringList{inTrash});

        // The first call already moved a, so only the item in the Trash is left to fail, and a is
        // not listed among the failed paths.
        outcome = uninstall(appWithPaths(layout.beside("Elsewhere/Editor.app"), {inTrash, a}));
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.removedCount, 0u);
        QCOMPARE(outcome.error->code, 103);
        QCOMPARE(outcome.error->localizedDescription,
                 "Could not remove the application or its related files.");
        QCOMPARE(outcome.error->userInfo.value("failedPaths").toStringList(), QStringList{inTrash});

        // Both files are gone by now: nothing moves and nothing fails, yet the result is still
        // 103, with an empty list.
        outcome = uninstall(appWithPaths(layout.beside("Elsewhere/Editor.app"), {a, b}));
        QCOMPARE(outcome.error->code, 103);
        QVERIFY(outcome.error->userInfo.value("failedPaths").toStringList().isEmpty());
    }

    // Names from the application's own list and linked folders: only the application's own
    // related paths move, a link as the link, never what it points at.
    void hostileNamesAndLinksMoveNothingElse() {
        FixtureHome layout;
        const QString keep = writeFile(layout.inHome("Documents/keep.txt"), "keep");
        writeFile(layout.inHome("Library/Preferences/other.plist"), "o");
        const QString link = layout.inHome("Library/Containers/com.example.Linked");
        makeFolder(layout.inHome("Library/Containers"));
        QVERIFY(QFile::link(layout.inHome("Documents"), link));
        // Joined to a folder such as Library/Caches, this identifier would resolve to the home's
        // Documents, and the name "../.." used below would resolve to the home itself.
        const QString bundle = qor::test::writeAppBundle(
            layout.inRoot("Applications"), "Evil", "../../Documents", {{"CFBundleName", "../../Documents"}});
        Outcome outcome = uninstall(appAt(bundle, "../../Documents", "../.."));
        QVERIFY(outcome.success);
        QCOMPARE(outcome.removedCount, 1u); // the bundle alone
        QVERIFY(exists(keep));
        QVERIFY(exists(layout.inHome("Library/Preferences/other.plist")));

        outcome = uninstall(appAt(layout.beside("Linked.app"), "com.example.Linked", "Linked"));
        // Linked.app was never created, so the one item is the container link. Following it would
        // have taken Documents and keep.txt along.
        QCOMPARE(outcome.removedCount, 1u);
        QVERIFY(!exists(link));
        QVERIFY(exists(keep));
    }

    // Running copies are asked to quit once and polled every 0.15 s for up to 3 s.
    void runningCopiesAreAskedToQuit_data() {
        QTest::addColumn<double>("quitsAfter");
        QTest::addColumn<double>("waited");
        // Polls fall at 0.15, 0.30, 0.45 and 0.60 s, and 0.60 is the first at which the processes
        // are gone.
        QTest::newRow("quits after 0.5 s") << 0.5 << 0.6;
        // Twenty sleeps of 0.15 s use up the 3 s. The uninstall then goes ahead and succeeds
        // although the copies still run.
        QTest::newRow("never quits") << 1000.0 << 3.0;
    }
    void runningCopiesAreAskedToQuit() {
        QFETCH(double, quitsAfter);
        QFETCH(double, waited);
        FixtureHome layout;
        qor::test::HostRoot host;
        SignalLog signals_;
        auto clock = std::make_shared<HookClock>();
        Environment::setClockForTesting(clock);
        const QString bundle =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Editor", "com.example.Editor");
        addProcess(host, 4242, bundle);
        addProcess(host, 4243, bundle);
        const QString proc = host.path("/proc");
        clock->setHook([&](double elapsed) {
            // The small margin keeps rounding in the seconds from missing a sleep that ends
            // exactly at the limit.
            if (elapsed >= quitsAfter - 1e-9) {
                // Removing the fake /proc makes both processes vanish at once; doing it again
                // after a later sleep changes nothing.
                QDir(proc).removeRecursively();
            }
        });
        const Outcome outcome = uninstall(appAt(bundle, "com.example.Editor", "Editor"));
        QVERIFY(outcome.success);
        // One entry per pid, however many polls followed, shows that the request is not repeated.
        QCOMPARE(signals_.sent(), (QList<qint64>{4242, 4243}));
        QVERIFY(qAbs(clock->elapsed() - waited) < 1e-6);
    }
};

// The Q_OBJECT class is defined in a source file, so moc's output has to be included after it, as
// done below.
QOR_TEST_MAIN(UninstallTest)
#include "Uninstall_test.moc"
