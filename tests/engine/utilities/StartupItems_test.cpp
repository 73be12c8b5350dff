/*
 * Exercises the startup item code end to end: scanning launch plists and login items, naming them,
 * grading their boot impact and disabling them. Most scan and disable tests write plists into a
 * fixture home, let the shared manager scan them into records, then check those records or pass
 * one back to be disabled and look at the resulting files, error codes and tool calls. The
 * manager, the login item list, the fake tools and the environment overrides are shared by the
 * whole process, so they are reset after each test. A fixture has to exist before paths are built
 * from it or a scan is run.
 */
#include "engine/utilities/QORUtilitiesManager.h"
#include "engine/utilities/StartupItems.h"
#include "platform/environment/Environment.h"
#include "platform/files/UserEntry.h"
#include "platform/services/LoginItems.h"
#include "tests/support/FakeTools.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"

#include <QFile>

using qor::StartupItems;

namespace {

QORUtilitiesManager& manager() {
    return QORUtilitiesManager::sharedManager();
}

// A file of the given size (sparse), for the impact thresholds.
QString writeSizedFile(const QString& path, qint64 size) {
    qor::test::writeFile(path, {});
    QFile file(path);
    // QVERIFY cannot be used in a function that returns a value, so a failure here ends the whole
    // run through qFatal instead of failing one test.
    if (!file.open(QIODevice::ReadWrite) || !file.resize(size)) {
        qFatal("cannot size the fixture file");
    }
    return path;
}

// The result points into the caller's list, so that list must outlive it and stay unmodified. No
// match gives null, which is why callers check the pointer before reading fields.
const QORStartupItemRecord* findByIdentifier(const QList<QORStartupItemRecord>& items,
                                             const QString& identifier) {
    for (const QORStartupItemRecord& item : items) {
        if (item.itemIdentifier == identifier) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests, in declaration order. A slot ending in _data is not a
// test itself but fills the rows for the slot of the same name.
class StartupItemsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test and every data row, also after a failed check that
    // returned early. Tests can therefore leave their overrides in place without undoing them.
    void cleanup() {
        qor::LoginItems::setSessionListForTesting(std::nullopt);
        qor::test::removeFakeTools();
        qor::test::restoreSessionEnvironment();
    }

    void scansTheThreeFoldersAndTheLoginItemsSortedByName() {
        qor::test::FixtureHome layout;
        const QString userAgents = layout.inHome("Library/LaunchAgents");
        const QString appProgram = layout.beside("Sync Tool.app/Contents/MacOS/sync");
        // There is no Label, so the identifier must come from the file name, com.example.sync. The
        // display name comes from the bundle around the first argument, giving "Sync Tool".
        qor::test::writePlist(userAgents + "/com.example.sync.plist",
                              QVariantMap{{"ProgramArguments", QVariantList{appProgram, "--quiet"}}});
        qor::test::writePlist(userAgents + "/com.example.labelled.plist",
                              QVariantMap{{"Label", "com.example.labelled"}, {"Program", "/usr/bin/true"}});
        qor::test::writeFile(userAgents + "/example.plist.disabled", "<plist/>");
        qor::test::writeFile(userAgents + "/broken.plist", "not a property list");
        qor::test::writePlist(userAgents + "/array.plist", QVariantList{1, 2});
        // Each key holds a type it should not: a number, a list and a string. The item must still
        // be listed, named after its file, and the binary format is covered along the way.
        qor::test::writePlist(
            userAgents + "/wrongtypes.plist",
            QVariantMap{{"Label", 7}, {"Program", QVariantList{}}, {"ProgramArguments", "x"}},
            qor::PlistFormat::Binary);
        qor::test::writePlist(layout.inRoot("Library/LaunchAgents/com.vendor.agent.plist"),
                              QVariantMap{{"Label", "com.vendor.agent"}});
        qor::test::writePlist(layout.inRoot("Library/LaunchDaemons/com.vendor.daemon.plist"),
                              QVariantMap{{"Label", "com.vendor.daemon"}, {"Program", "/usr/sbin/daemon"}});
        // The empty path in the middle must yield no record, so this list of three adds just Notes
        // and tool.
        qor::LoginItems::setSessionListForTesting(
            qor::LoginItems::TestList{true, {"/Applications/Notes.app", "", "/opt/tool"}, 0});

        const QList<QORStartupItemRecord> items = manager().scanStartupItems();

        // Comparing the whole list checks both the order and that nothing extra appears: three of
        // the six user files, both system files and two login items make seven. The order ignores
        // case, as a plain comparison would put "Notes" and "Sync Tool" before
        // "com.example.labelled".
        QStringList names;
        for (const auto& item : items) {
            names << item.name;
        }
        // Broken lists and lists that are no dictionaries are skipped; a ".disabled" one is not listed.
        QCOMPARE(names, QStringList({"com.example.labelled", "com.vendor.agent", "com.vendor.daemon", "Notes",
                                     "Sync Tool", "tool", "wrongtypes"}));
        const auto* sync = findByIdentifier(items, "com.example.sync");
        QVERIFY(sync);
        QCOMPARE(sync->typeLabel, QString("Launch Agent"));
        QCOMPARE(sync->path, userAgents + "/com.example.sync.plist");
        QVERIFY(sync->canDisable);
        const auto* wrong = findByIdentifier(items, "wrongtypes");
        QVERIFY(wrong);
        QCOMPARE(wrong->name, QString("wrongtypes"));
        const auto* systemAgent = findByIdentifier(items, "com.vendor.agent");
        // An agent outside the user's home is listed but cannot be disabled, unlike the user's own
        // agent above.
        QVERIFY(systemAgent && !systemAgent->canDisable);
        const auto* daemon = findByIdentifier(items, "com.vendor.daemon");
        QVERIFY(daemon);
        QCOMPARE(daemon->typeLabel, QString("Launch Daemon"));
        QCOMPARE(daemon->impact, QString("High"));
        QVERIFY(!daemon->canDisable);
        // Login items carry no label, so their path serves as the identifier.
        const auto* login = findByIdentifier(items, "/Applications/Notes.app");
        QVERIFY(login);
        QCOMPARE(login->typeLabel, QString("Login Item"));
        QCOMPARE(login->itemType, quint64(QORStartupItemTypeLoginItem));
        QVERIFY(login->canDisable);
    }

    void aReadOnlyUserAgentCannotBeDisabled() {
        qor::test::FixtureHome layout;
        const QString plist =
            qor::test::writePlist(layout.inHome("Library/LaunchAgents/a.plist"), QVariantMap{});
        // Only write access to this one plist is denied; every other query is granted, so the scan
        // can still read the folder. The lambda copies the path and so does not depend on the
        // local string staying alive.
        qor::Environment::setAccessCheckForTesting(
            [plist](const QString& path, qor::Environment::Access access) {
                return !(path == plist && access == qor::Environment::Access::Writable);
            });
        const QList<QORStartupItemRecord> items = manager().scanStartupItems();
        // An empty dictionary still makes an item. The size is checked first because first() must
        // not be called on an empty list.
        QCOMPARE(items.size(), 1);
        QVERIFY(!items.first().canDisable);
    }

    // The rows fix the order of precedence: a bundle name wins over the fallback, the fallback
    // wins over a plain file name, and "Unknown" is left when both inputs are empty. Column names
    // and types must match the QFETCH calls in displayNames.
    void displayNames_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty, no fallback") << ""
                                            << ""
                                            << "Unknown";
        QTest::newRow("empty") << ""
                               << "label"
                               << "label";
        QTest::newRow("bundle") << "/Applications/Mail Helper.app"
                                << "label"
                                << "Mail Helper";
        // The bundle is found in the middle of the path, so the result is "Big" and not the
        // executable's "big".
        QTest::newRow("inside a bundle") << "/Applications/Big.app/Contents/MacOS/big"
                                         << "label"
                                         << "Big";
        QTest::newRow("plain with fallback") << "/usr/bin/tool"
                                             << "label"
                                             << "label";
        QTest::newRow("plain") << "/usr/bin/tool"
                               << ""
                               << "tool";
    }
    void displayNames() {
        QFETCH(QString, program);
        QFETCH(QString, fallback);
        QFETCH(QString, name);
        QCOMPARE(StartupItems::displayNameForProgramPath(program, fallback), name);
    }

    // For agents the flags act as a gate: unless RunAtLoad or KeepAlive counts as on, the result
    // is Low whatever the size. Past the gate, the vendor name and the program size decide.
    void impact_data() {
        QTest::addColumn<QVariantMap>("flags");
        QTest::addColumn<qint64>("programSize");
        QTest::addColumn<QString>("programName");
        QTest::addColumn<quint64>("type");
        QTest::addColumn<QString>("impact");
        const QVariantMap runAtLoad{{"RunAtLoad", true}};
        const quint64 agent = QORStartupItemTypeLaunchAgent;
        // The type alone gives High here, with no flags and an empty program file.
        QTest::newRow("daemon, no flags") << QVariantMap{} << qint64(0) << "d" << quint64(2) << "High";
        // 300 MiB would be High by size, so Low shows that the missing flags are decisive.
        QTest::newRow("no flags, large") << QVariantMap{} << qint64(300) * 1048576 << "big" << agent << "Low";
        QTest::newRow("30 MiB") << runAtLoad << qint64(30) * 1048576 << "p" << agent << "Medium";
        // The lower limit is exclusive: 20 * 1048576 = 20971520 bytes is still Low.
        QTest::newRow("exactly 20 MiB") << runAtLoad << qint64(20) * 1048576 << "p" << agent << "Low";
        QTest::newRow("exactly 20 MiB, vendor")
            << runAtLoad << qint64(20) * 1048576 << "Dropbox" << agent << "High";
        // One byte over 200 MiB, 209715201 bytes, moves the result from Medium to High.
        QTest::newRow("above 200 MiB") << runAtLoad << qint64(200) * 1048576 + 1 << "p" << agent << "High";
        QTest::newRow("KeepAlive string")
            << QVariantMap{{"KeepAlive", "YES"}} << qint64(30) * 1048576 << "p" << agent << "Medium";
        QTest::newRow("KeepAlive NO")
            << QVariantMap{{"KeepAlive", false}} << qint64(30) * 1048576 << "p" << agent << "Low";
        // A dictionary of conditions counts as on even though the value inside it is false. An
        // array, in the next row, does not count, and 30 MiB then stays Low.
        QTest::newRow("KeepAlive conditions")
            << QVariantMap{{"KeepAlive", QVariantMap{{"SuccessfulExit", false}}}} << qint64(30) * 1048576
            << "p" << agent << "Medium";
        QTest::newRow("KeepAlive array")
            << QVariantMap{{"KeepAlive", QVariantList{1}}} << qint64(30) * 1048576 << "p" << agent << "Low";
    }
    void impact() {
        QFETCH(QVariantMap, flags);
        QFETCH(qint64, programSize);
        QFETCH(QString, programName);
        QFETCH(quint64, type);
        QFETCH(QString, impact);
        qor::test::FixtureHome layout;
        // The size is read from a real file, and its name matters too, since the "Dropbox" row
        // relies on it.
        const QString program = writeSizedFile(layout.beside(programName), programSize);
        QCOMPARE(StartupItems::impactForLaunchPlist(flags, program, type), impact);
    }

    // A program that does not exist has no size to grade and falls back to Low, while a known
    // vendor name gives High without any file. The last two paths differ in both letter case and
    // the .app suffix.
    void missingProgramsAreLowUnlessNamedAfterAVendor() {
        QCOMPARE(StartupItems::impactForProgramPath(""), QString("Low"));
        QCOMPARE(StartupItems::impactForProgramPath("/nowhere/tool"), QString("Low"));
        QCOMPARE(StartupItems::impactForProgramPath("/nowhere/Docker.app"), QString("High"));
        QCOMPARE(StartupItems::impactForProgramPath("/nowhere/docker"), QString("Low"));
    }

    // The summary is the highest impact present, and an empty list gives "None" rather than "Low".
    // In the last case High sits in the middle, so taking the first or last item would fail.
    void bootImpactSummary() {
        auto item = [](const char* impact) {
            QORStartupItemRecord record;
            record.impact = QString::fromLatin1(impact);
            return record;
        };
        QCOMPARE(manager().bootImpactSummaryForItems({}), QString("None"));
        QCOMPARE(manager().bootImpactSummaryForItems({item("Low"), item("Low")}), QString("Low"));
        QCOMPARE(manager().bootImpactSummaryForItems({item("Low"), item("Medium")}), QString("Medium"));
        QCOMPARE(manager().bootImpactSummaryForItems({item("Medium"), item("High"), item("Low")}),
                 QString("High"));
    }

    void refusalsComeBeforeAnyTool() {
        QORStartupItemRecord daemon;
        daemon.itemType = QORStartupItemTypeLaunchDaemon;
        QORError error;
        QVERIFY(!manager().disableStartupItem(daemon, &error));
        QCOMPARE(error.domain, QString("QORUtilitiesManager"));
        QCOMPARE(error.code, qint64(1));
        QCOMPARE(error.localizedDescription,
                 QString("This startup item requires administrator privileges to disable."));
        // Setting the flag by hand passes the first check and reaches the separate one on the item
        // type, so a daemon is refused with code 2 even if its record claims it can be disabled.
        daemon.canDisable = true;
        QVERIFY(!manager().disableStartupItem(daemon, &error));
        QCOMPARE(error.code, qint64(2));
        QCOMPARE(error.localizedDescription,
                 QString("System launch daemons cannot be disabled from this app."));
        QCOMPARE(qor::test::fakeToolCalls("/bin/launchctl"), QStringList());
    }

    void disablingAnAgentRenamesItAfterLaunchctl() {
        qor::test::FixtureHome layout;
        qor::test::installFakeTool("/bin/launchctl", "exit 3\n"); // its status is not examined
        const QString plist =
            qor::test::writePlist(layout.inHome("Library/LaunchAgents/a.plist"), QVariantMap{{"Label", "a"}});
        // A stale file already occupies the target name. QFile::rename does not overwrite an
        // existing file, so disabling has to deal with it for the rename to succeed.
        qor::test::writeFile(plist + ".disabled", "older");
        const QList<QORStartupItemRecord> items = manager().scanStartupItems();
        QCOMPARE(items.size(), 1);
        QORError error;
        QVERIFY(manager().disableStartupItem(items.first(), &error));
        QVERIFY(!QFile::exists(plist));
        // Existence alone would also hold for the stale file; parsing it shows that the plist has
        // taken the place of the text "older".
        QVERIFY(qor::PropertyList::readFile(plist + ".disabled").has_value());
        // Arguments are recorded separated by tabs. For user id 501 the call reads bootout,
        // gui/501 and the plist's path under its old name, as unloading comes before the rename.
        QCOMPARE(qor::test::fakeToolCalls("/bin/launchctl"),
                 QStringList({QStringLiteral("bootout\tgui/%1\t%2").arg(qor::realUserId()).arg(plist)}));
        QVERIFY(manager().scanStartupItems().isEmpty());
    }

    // A tool that cannot be started is an error with code 3, whereas one that runs and exits with
    // a failure status, as in the test above, does not stop the rename.
    void withoutLaunchctlNothingIsRenamed() {
        qor::test::FixtureHome layout; // the session's tool folder has no launchctl
        const QString plist =
            qor::test::writePlist(layout.inHome("Library/LaunchAgents/a.plist"), QVariantMap{});
        const QList<QORStartupItemRecord> items = manager().scanStartupItems();
        QORError error;
        QVERIFY(!manager().disableStartupItem(items.first(), &error));
        QCOMPARE(error.code, qint64(3));
        QCOMPARE(error.localizedDescription, QString("Failed to unload launch agent."));
        QVERIFY(QFile::exists(plist));
    }

    void aHangingLaunchctlTimesOutAndRenamesNothing() {
        qor::test::FixtureHome layout;
        // Shrinks the time limits to a fiftieth, so the test need not wait for the full timeout.
        qor::Environment::setTimeoutScaleForTesting(0.02);
        // With exec, sleep replaces the shell, so ending the started process ends the sleep as
        // well and leaves no child behind.
        qor::test::installFakeTool("/bin/launchctl", "exec sleep 60\n");
        const QString plist =
            qor::test::writePlist(layout.inHome("Library/LaunchAgents/a.plist"), QVariantMap{});
        QORError error;
        QVERIFY(!manager().disableStartupItem(manager().scanStartupItems().first(), &error));
        QCOMPARE(error.code, qint64(3));
        QVERIFY(QFile::exists(plist));
    }

    // The records are built by hand, so no scan or fixture is needed. In each TestList the first
    // value says whether the list can be reached and the last is the status a removal reports.
    void loginItems() {
        qor::LoginItems::setSessionListForTesting(
            qor::LoginItems::TestList{true, {"/Apps/A.app", "/Apps/B.app"}, 0});
        QORStartupItemRecord item;
        item.itemType = QORStartupItemTypeLoginItem;
        item.canDisable = true;
        item.path = "/Apps/B.app";
        QVERIFY(manager().disableStartupItem(item));
        QCOMPARE(qor::LoginItems::sessionListPathsForTesting(), QStringList({"/Apps/A.app"}));

        QORError error;
        QVERIFY(!manager().disableStartupItem(item, &error)); // removed meanwhile
        QCOMPARE(error.code, qint64(5));
        QCOMPARE(error.localizedDescription, QString("Login item not found or could not be removed."));

        item.path = "/Apps/A.app";
        // The path is in the list this time, but the removal reports -1. That gives the same code
        // 5 as a missing item.
        qor::LoginItems::setSessionListForTesting(qor::LoginItems::TestList{true, {"/Apps/A.app"}, -1});
        QVERIFY(!manager().disableStartupItem(item, &error));
        QCOMPARE(error.code, qint64(5));

        // An unreachable list has its own code, 4, which is kept apart from an item that is not
        // found.
        qor::LoginItems::setSessionListForTesting(qor::LoginItems::TestList{false, {}, 0});
        QVERIFY(!manager().disableStartupItem(item, &error));
        QCOMPARE(error.code, qint64(4));
        QCOMPARE(error.localizedDescription, QString("Unable to access login items list."));

        qor::LoginItems::setSessionListForTesting(std::nullopt); // the desktop's own list: none
        QVERIFY(!manager().disableStartupItem(item, &error));
        QCOMPARE(error.code, qint64(5));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the generated moc file has to be included
// after it for the test to link.
QOR_TEST_MAIN(StartupItemsTest)
#include "StartupItems_test.moc"
