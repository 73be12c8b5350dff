/*
 * Checks how a bundle identifier is turned into the path of an installed application. Bundles are
 * written below a fixture system root and home, and the lookup answers from a table that it makes
 * by scanning the application folders and keeps for a limited time. That table outlives a single
 * call, so it is dropped before and after each test.
 */
#include "platform/environment/Environment.h"
#include "platform/services/LaunchServices.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QDir>

using qor::LaunchServices;

class LaunchServicesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { LaunchServices::invalidateCache(); }
    void cleanup() {
        qor::test::restoreSessionEnvironment();
        // Dropped after the environment is back, so that no table made from this test's fixture
        // folders is left for whoever asks next.
        LaunchServices::invalidateCache();
    }

    void findsApplicationsInTheApplicationFolders() {
        qor::test::FixtureHome layout;
        const QString system = qor::test::writeAppBundle(layout.inRoot(QStringLiteral("System/Applications")),
                                                         "Notes", "com.example.Notes");
        const QString nested = qor::test::writeAppBundle(
            layout.inRoot(QStringLiteral("Applications/Utilities")), "Tool", "com.example.tool");
        const QString core = qor::test::writeAppBundle(
            layout.inRoot(QStringLiteral("System/Library/CoreServices")), "Finder", "com.example.finder");
        const QString home = qor::test::writeAppBundle(layout.inHome(QStringLiteral("Applications")), "Mine",
                                                       "com.example.mine");
        // An application's inside, hidden folders and a bundle without an identifier are not registered.
        qor::test::writeAppBundle(nested + QStringLiteral("/Contents/Helpers"), "Helper",
                                  "com.example.helper");
        qor::test::writeAppBundle(layout.inRoot(QStringLiteral("Applications/.hidden")), "Secret",
                                  "com.example.secret");
        qor::test::writeAppBundle(layout.inRoot(QStringLiteral("Applications")), "Anonymous", "");

        QCOMPARE(LaunchServices::applicationPathForBundleIdentifier("com.example.Notes"),
                 std::optional(system));
        // The bundle was written as "com.example.tool" and is still found in capitals: case does
        // not count in this lookup. The bundle also lies one folder down, in Utilities, so the
        // scan goes below the top level.
        QCOMPARE(LaunchServices::applicationPathForBundleIdentifier("COM.EXAMPLE.TOOL"),
                 std::optional(nested));
        QCOMPARE(LaunchServices::applicationPathForBundleIdentifier("com.example.finder"),
                 std::optional(core));
        QCOMPARE(LaunchServices::applicationPathForBundleIdentifier("com.example.mine"), std::optional(home));
        QVERIFY(!LaunchServices::applicationPathForBundleIdentifier("com.example.helper"));
        QVERIFY(!LaunchServices::applicationPathForBundleIdentifier("com.example.secret"));
        QVERIFY(!LaunchServices::applicationPathForBundleIdentifier("com.example.unknown"));
        // An empty identifier finds nothing, although the bundle "Anonymous" above was written
        // with just that identifier.
        QVERIFY(!LaunchServices::applicationPathForBundleIdentifier(""));
    }

    void theFirstFolderWinsAndTheTableIsKeptForAWhile() {
        qor::test::FixtureHome layout;
        auto clock = std::make_shared<qor::test::ManualClock>();
        // Set before the first lookup, so that the age of the table is measured on the manual
        // clock from the moment it is made.
        qor::Environment::setClockForTesting(clock);
        const QString first = qor::test::writeAppBundle(layout.inRoot(QStringLiteral("Applications")),
                                                        "Editor", "com.example.editor");
        // The same identifier a second time, now in the home folder. The lookup must keep to the
        // copy below the system root.
        qor::test::writeAppBundle(layout.inHome(QStringLiteral("Applications")), "Editor Copy",
                                  "com.example.editor");
        QCOMPARE(LaunchServices::applicationPathForBundleIdentifier("com.example.editor"),
                 std::optional(first));

        // Installed after the table was made: unknown until the table is made again.
        const QString later = qor::test::writeAppBundle(layout.inRoot(QStringLiteral("Applications")),
                                                        "Later", "com.example.later");
        // This lookup must be answered from the kept table. It fails to find a bundle that is
        // already on disk, which is the price of not scanning again.
        QVERIFY(!LaunchServices::applicationPathForBundleIdentifier("com.example.later"));
        // One second past the lifetime, so the table is out of date whether or not the limit
        // itself still counts as fresh.
        clock->advance(LaunchServices::kCacheSeconds + 1);
        QCOMPARE(LaunchServices::applicationPathForBundleIdentifier("com.example.later"),
                 std::optional(later));

        // Another system root is another machine: its table is made at once.
        qor::test::FixtureHome other;
        // The clock has not moved since the last lookup, so the table is still young. Finding
        // nothing shows that age alone does not decide: a table made for one root must not answer
        // for another.
        QVERIFY(!LaunchServices::applicationPathForBundleIdentifier("com.example.later"));
    }
};

QOR_TEST_MAIN(LaunchServicesTest)
#include "LaunchServices_test.moc"
