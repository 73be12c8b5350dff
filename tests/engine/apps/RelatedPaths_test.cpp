/*
 * Tests the search for files that belong to an application but lie outside its bundle, such as
 * caches, preferences, containers and launch agents. The matching rules of RelatedPathSearch are
 * checked directly with literal names and paths. The larger tests lay out files under a
 * FixtureHome, describe the application with an in-memory record and compare the paths the shared
 * engine returns. The scan index is cached in that engine, so files have to exist before the first
 * search or the index has to be dropped. Asynchronous loads go through the inventory queue and
 * report back to the test by a completion.
 */
#include "engine/apps/RelatedPathSearch.h"
#include "engine/sysinfo/OrderedPathSet.h"
#include "engine/sysinfo/QORSystemInfo.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "tests/support/FixtureHome.h"
#include "tests/support/PlistFixtures.h"
#include "tests/support/TestMain.h"
#include "tests/support/Waits.h"

#include <QFile>

using qor::RelatedPathSearch;
using qor::test::FixtureHome;
using qor::test::makeFolder;
using qor::test::writeFile;

namespace {

// Returns the path it wrote, so a test can create a file and keep the path for its expected list
// in one step. The exact byte count is what the size and order checks rely on.
QString sizedFile(const QString& path, int bytes) {
    return writeFile(path, QByteArray(bytes, 'x'));
}

// Makes a record with nothing on disk behind it unless a bundle path is given. That lets a test
// use identifiers and names that no real bundle would carry.
QORInstalledAppRecordPtr appRecord(const QString& identifier, const QString& name,
                                   const QString& bundlePath = {}) {
    auto app = std::make_shared<QORInstalledAppRecord>();
    app->setBundleIdentifier(identifier);
    app->setName(name);
    app->setBundlePath(bundlePath);
    return app;
}

// Keeps the order of the list, which the order checks depend on. Tests that care only about
// membership sort the result themselves.
QStringList pathsOf(const QList<QORInstalledAppRelatedPath>& list) {
    QStringList paths;
    for (const auto& item : list) {
        paths << item.path;
    }
    return paths;
}

// Largest first, equal sizes by display path.
bool isOrdered(const QList<QORInstalledAppRelatedPath>& list) {
    for (qsizetype i = 1; i < list.size(); ++i) {
        const auto& a = list[i - 1];
        const auto& b = list[i];
        // Equal sizes need strictly rising display paths, so two neighbouring entries with the
        // same size and the same path fail as well. The check therefore also catches a place that
        // is listed twice in a row.
        if (a.bytes < b.bytes || (a.bytes == b.bytes && !(a.displayPath < b.displayPath))) {
            return false;
        }
    }
    return true;
}

QORSystemInfo& engine() {
    return QORSystemInfo::shared();
}

} // namespace

class RelatedPathsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { engine().resetForTesting(); }
    void cleanup() {
        // The empty job waits behind work already on the inventory queue, and draining the main
        // queue then runs the completions that work has posted. Both come before the environment
        // is restored, so that a late job does not run against another test's folders.
        engine().appInventoryQueue()->sync([] {});
        qor::test::drainMainQueue();
        qor::test::restoreSessionEnvironment();
        engine().resetForTesting();
    }

    // Rows for matching a single file name. The identifier matches exactly or when followed by a
    // dot, and case matters. Tokens ignore case, but their length decides how freely they match.
    // The token zz in several rows can match nothing there, which leaves the decision to the
    // identifier.
    void entryRule_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("matches");
        const QStringList editor{"com.example.Editor", "Editor"};
        QTest::newRow("empty name") << "" << editor << "com.example.Editor" << false;
        QTest::newRow("no tokens") << "com.example.Editor" << QStringList() << "com.example.Editor" << false;
        QTest::newRow("equal to the identifier") << "com.x.App" << QStringList{"zz"} << "com.x.App" << true;
        QTest::newRow("identifier and a dot")
            << "com.x.App.group" << QStringList{"zz"} << "com.x.App" << true;
        // The entry does begin with com.x.App, but the next character is the l of Apple and not a
        // dot, so it belongs to some other application.
        QTest::newRow("prefix without dot") << "com.x.Apple" << QStringList{"zz"} << "com.x.App" << false;
        QTest::newRow("prefix in another case")
            << "com.x.app.group" << QStringList{"zz"} << "com.x.App" << false;
        QTest::newRow("token in another case")
            << "COM.EXAMPLE.EDITOR" << editor << "com.example.Editor" << true;
        QTest::newRow("token inside the name") << "group.editor-data" << editor << "" << true;
        QTest::newRow("one character never") << "Quick" << QStringList{"Q"} << "" << false;
        // Tokens of two or three characters must stand as a word of their own. In cache.go-data
        // the token lies between a dot and a hyphen, while in cargo.log it has letters on both
        // sides.
        QTest::newRow("two characters as a word") << "cache.go-data" << QStringList{"GO"} << "" << true;
        QTest::newRow("two characters inside a word") << "cargo.log" << QStringList{"GO"} << "" << false;
        QTest::newRow("three characters as the whole name") << "Vim" << QStringList{"vim"} << "" << true;
        // The token starts a word here but does not end it, since vimeo continues after vim. Both
        // ends have to be free.
        QTest::newRow("three characters inside a word")
            << "com.example.vimeo" << QStringList{"Vim"} << "" << false;
        QTest::newRow("short token with a space") << "my go tool" << QStringList{"go"} << "" << true;
        QTest::newRow("short token of two words")
            << "com.x.go-app.helper" << QStringList{"go-app"} << "" << true;
        // From four characters on a token may match inside a word, so Rust is found in rustacean.
        // This is the shortest length for which that holds.
        QTest::newRow("four characters anywhere")
            << "com.example.rustacean" << QStringList{"Rust"} << "" << true;
        // The length rule covers tokens only. An identifier of two characters still matches an
        // entry equal to it.
        QTest::newRow("short identifier still by equality") << "Go" << QStringList{"zz"} << "Go" << true;
        QTest::newRow("unrelated") << "com.other.App" << editor << "com.example.Editor" << false;
    }
    void entryRule() {
        QFETCH(QString, entry);
        QFETCH(QStringList, tokens);
        QFETCH(QString, identifier);
        QFETCH(bool, matches);
        QCOMPARE(RelatedPathSearch::relatedPathEntry(entry, tokens, identifier), matches);
    }

    void pathAndPropertyListRules() {
        FixtureHome layout;
        const QStringList tokens{"com.example.Editor", "Editor"};
        QVERIFY(!RelatedPathSearch::relatedPath("", tokens));
        QVERIFY(RelatedPathSearch::relatedPath("/a/b/editor", tokens));
        // The last component, run, says nothing about the application. The match comes from the
        // folder Editor.app further up, so the whole path is examined.
        QVERIFY(RelatedPathSearch::relatedPath("/Applications/Editor.app/Contents/MacOS/run", tokens));
        QVERIFY(!RelatedPathSearch::relatedPath("/a/b/c", tokens));

        const QString agents = layout.inHome("Library/LaunchAgents/");
        // Neither the file name nor the label names the application, Program is a number, and so
        // is the first argument. Values that are not strings have to be skipped without ending the
        // check, because only the second argument matches.
        const QString byArguments = qor::test::writePlist(
            agents + "com.vendor.updater.plist",
            QVariantMap{
                {"Label", "com.vendor.updater"},
                {"Program", 7},
                {"ProgramArguments", QVariantList{5, "/Applications/Editor.app/Contents/MacOS/Editor"}}});
        const QString byLabel =
            qor::test::writePlist(agents + "a.plist", QVariantMap{{"Label", "com.example.Editor.agent"}});
        const QString unrelated = qor::test::writePlist(
            agents + "b.plist", QVariantMap{{"Label", "com.other"}, {"Program", "/usr/bin/other"}});
        // The word Editor occurs in this list and in the broken file below, but neither one reads
        // as a dictionary. A plain text search through the file would wrongly accept both.
        const QString notADictionary = qor::test::writePlist(agents + "c.plist", QVariantList{"Editor"});
        const QString garbage = writeFile(agents + "d.plist", "<plist>Editor");
        QVERIFY(RelatedPathSearch::plistAtPath(byArguments, tokens));
        QVERIFY(RelatedPathSearch::plistAtPath(byLabel, tokens));
        QVERIFY(!RelatedPathSearch::plistAtPath(unrelated, tokens));
        QVERIFY(!RelatedPathSearch::plistAtPath(notADictionary, tokens));
        QVERIFY(!RelatedPathSearch::plistAtPath(garbage, tokens));
        QVERIFY(!RelatedPathSearch::plistAtPath(agents + "missing.plist", tokens));
    }

    // An application with a short name claims only what names it as a word, in each of the three
    // rules: a container's or agent's name, a path, and a launch agent's property-list values.
    void shortNamesMatchWholeWordsOnly() {
        FixtureHome layout;
        // The name Go has two characters and so falls under the whole-word rule. The identifier
        // ends in gotool, which keeps it from matching the word go by itself.
        const QString bundle =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Go", "dev.example.gotool");
        const QString containers = layout.inHome("Library/Containers/");
        // All four names contain the letters go, but only as a piece of google, golang, Cargo or
        // Gopher, so none of them may be listed.
        for (const char* other :
             {"com.google.Chrome", "org.golang.tool", "com.example.Cargo", "Gopher Data"}) {
            sizedFile(containers + other + "/x", 10);
        }
        const QString ownContainer = containers + "Go Data";
        sizedFile(ownContainer + "/x", 10);
        const QString agents = layout.inHome("Library/LaunchAgents/");
        qor::test::writePlist(agents + "com.google.keystone.agent.plist",
                              QVariantMap{{"Label", "com.google.keystone.agent"},
                                          {"ProgramArguments", QVariantList{"/opt/google/keystone/Agent"}}});
        qor::test::writePlist(agents + "one.plist", QVariantMap{{"Program", "/usr/local/bin/cargo"}});
        // The file name helper.plist gives no hint. The match comes from the Program path, where
        // Go.app holds the name as a word.
        const QString byProgram = qor::test::writePlist(
            agents + "helper.plist", QVariantMap{{"Program", QString(bundle + "/Contents/MacOS/Go")}});
        const QString byLabel =
            qor::test::writePlist(agents + "two.plist", QVariantMap{{"Label", "org.example.go.helper"}});
        // The contents are ten x characters and no property list, so this agent can be found by
        // its file name alone.
        const QString byName = sizedFile(agents + "go-updater.plist", 10);
        sizedFile(layout.inRoot("Users/Shared/Google Drive"), 10);
        // The underscore ends a word here, so go_workspace counts as naming Go, while Google Drive
        // above does not.
        const QString shared = sizedFile(layout.inRoot("Users/Shared/go_workspace"), 10);

        const auto list = engine().relatedPathsForInstalledApp(appRecord("dev.example.gotool", "Go", bundle));
        QStringList found = pathsOf(list);
        // Both lists are sorted before they are compared, because this test is about which places
        // are found and not about their order.
        found.sort();
        QStringList expected{ownContainer, byProgram, byLabel, byName, shared};
        expected.sort();
        QCOMPARE(found, expected);

        // The path rule on its own: a word of the path, never a piece of one.
        QVERIFY(RelatedPathSearch::relatedPath("/Applications/Go.app/Contents/MacOS/run", {"Go"}));
        QVERIFY(!RelatedPathSearch::relatedPath("/opt/google/chrome/run", {"Go"}));
        QVERIFY(!RelatedPathSearch::relatedPath("/home/u/go", {"g"}));
    }

    // Bundle identifier, name, then the bundles found two levels deep in the six folders.
    void tokensWithEmbeddedBundles() {
        FixtureHome layout;
        const QString bundle =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Editor", "com.example.Editor");
        qor::test::writeAppBundle(bundle + "/Contents/PlugIns", "Share", "com.example.Editor.share",
                                  {{"CFBundleName", "Share"}});
        // The fixture writer creates bundles ending in .app, so the extension is made by renaming.
        // Its identifier is expected below, which shows that .appex bundles are found too.
        QVERIFY(
            QFile::rename(bundle + "/Contents/PlugIns/Share.app", bundle + "/Contents/PlugIns/Share.appex"));
        qor::test::writeAppBundle(bundle + "/Contents/Frameworks/Kit.framework", "Inner",
                                  "com.example.inner");
        // Deep.app lies on the third level below Frameworks, after A and B, and so beyond the two
        // levels searched. Inner.app above is on the second level and is found.
        qor::test::writeAppBundle(bundle + "/Contents/Frameworks/A/B", "Deep", "com.example.deep");
        qor::test::writeAppBundle(bundle + "/Contents/Helpers", "Anonymous", "");
        // This helper carries the same identifier as the application. The list of embedded
        // identifiers keeps it, but the token list below holds that identifier only once, at the
        // front.
        qor::test::writeAppBundle(bundle + "/Contents/Helpers", "Again", "com.example.Editor");
        const QString outside =
            qor::test::writeAppBundle(layout.beside("elsewhere"), "Far", "com.example.far");
        makeFolder(bundle + "/Contents/Resources");
        // The link leads to a bundle outside the application. Its identifier is absent from the
        // expected list, so links are not followed; otherwise files of an unrelated application
        // would be claimed.
        QVERIFY(QFile::link(outside, bundle + "/Contents/Resources/Far.app"));
        // A bundle inside a found bundle is not entered.
        qor::test::writeAppBundle(bundle + "/Contents/XPCServices/Service.app/Contents", "Nested",
                                  "com.example.nested");

        QCOMPARE(engine().embeddedBundleIdentifiersForAppPath(bundle),
                 (QStringList{"com.example.Editor.share", "com.example.inner", "com.example.Editor"}));
        QVERIFY(engine().embeddedBundleIdentifiersForAppPath("").isEmpty());
        QCOMPARE(
            engine().relatedPathTokensForApp(appRecord("com.example.Editor", "Editor", bundle)),
            (QStringList{"com.example.Editor", "Editor", "com.example.Editor.share", "com.example.inner"}));
        // An empty identifier is left out and does not become an empty token, and without a bundle
        // path there is nothing to look through for further ones.
        QCOMPARE(engine().relatedPathTokensForApp(appRecord("", "Editor")), QStringList{"Editor"});
    }

    // Tokens come from a property list anyone can write: only single names fill a template.
    void templatesTakeSingleNamesOnly_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "com.example.Editor" << true;
        QTest::newRow("parent steps") << "../../Documents" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("separator") << "com.example/evil" << false;
        QTest::newRow("empty") << "" << false;
        // The string is joined from parts because a C literal would end at the NUL. System calls
        // end a path there too, so the file reached would be called a and not what the token says.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
        // Newlines and markup characters are legal in a file name and cannot leave the folder, so
        // the token is accepted and used unchanged.
        QTest::newRow("newline and markup") << "<i>Editor\nNext" << true;
    }
    void templatesTakeSingleNamesOnly() {
        QFETCH(QString, token);
        QFETCH(bool, accepted);
        const auto path = RelatedPathSearch::templatePathForToken("/home/u/Library/Caches", token, "");
        QCOMPARE(path.has_value(), accepted);
        if (path) {
            QCOMPARE(*path, "/home/u/Library/Caches/" + token);
        }
        // With the suffix added, two dots would become the harmless name ...plist. The token is
        // still refused, so it is judged on its own before the suffix is attached.
        QVERIFY(!RelatedPathSearch::templatePathForToken("/home/u/Library/Preferences", "..", ".plist"));
    }

    // Every folder and rule of the search, each hit once, largest first.
    void searchFindsEverySpecifiedPlace() {
        FixtureHome layout;
        const QString bundle =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Editor", "com.example.Editor");
        const QString caches = layout.inHome("Library/Caches/com.example.Editor");
        sizedFile(caches + "/data.bin", 20000);
        makeFolder(layout.inHome("Library/Caches/Editor")); // empty: size 0, not listed
        const QString preferences =
            sizedFile(layout.inHome("Library/Preferences/com.example.Editor.plist"), 300);
        const QString cookies = sizedFile(layout.inHome("Library/Cookies/Editor.binarycookies"), 300);
        const QString container = layout.inHome("Library/Containers/com.example.Editor");
        sizedFile(container + "/Data/x", 100);
        // This differs from the container above only in case, so the two are separate folders only
        // on a case-sensitive file system. The identifier rule does not accept it, but the tokens
        // do, since they ignore case.
        const QString upperCase = layout.inHome("Library/Containers/COM.EXAMPLE.EDITOR");
        sizedFile(upperCase + "/x", 10);
        const QString share = layout.inHome("Library/Containers/com.example.Editor.share");
        sizedFile(share + "/x", 10);
        sizedFile(layout.inHome("Library/Containers/com.other.App/x"), 10);
        // The identifier follows a group prefix and is written in lower case, so it is a token
        // inside the name that makes this match.
        const QString group = layout.inHome("Library/Group Containers/group.com.example.editor");
        sizedFile(group + "/x", 10);
        const QString agent = qor::test::writePlist(
            layout.inHome("Library/LaunchAgents/com.vendor.updater.plist"),
            QVariantMap{{"Label", "com.vendor.updater"},
                        {"ProgramArguments", QVariantList{QString(bundle + "/Contents/MacOS/Editor")}}});
        qor::test::writePlist(layout.inHome("Library/LaunchAgents/com.other.plist"),
                              QVariantMap{{"Label", "com.other"}});
        const QString shared = sizedFile(layout.inRoot("Users/Shared/Editor Templates"), 50);
        const QString receipt =
            sizedFile(layout.inRoot("private/var/db/receipts/com.example.Editor.bom"), 70);
        // The folders ab, cd and C make this the fourth level, the deepest one searched. The two
        // files after it must stay out: one lies a level deeper, the other carries only the
        // application's name and not its identifier.
        const QString temporary = layout.inRoot("private/var/folders/ab/cd/C/com.example.Editor");
        sizedFile(temporary + "/t", 10);
        sizedFile(layout.inRoot("private/var/folders/ab/cd/C/x/com.example.Editor"), 10); // fifth level
        sizedFile(layout.inRoot("private/var/folders/ab/cd/T/Editor"), 10); // the name plays no part here

        const auto list =
            engine().relatedPathsForInstalledApp(appRecord("com.example.Editor", "Editor", bundle));
        QStringList expected{caches, preferences, cookies, container, upperCase, share,
                             group,  agent,       shared,  receipt,   temporary};
        QStringList found = pathsOf(list);
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
        // Checks the list as the engine returned it. The sorted copy above could say nothing about
        // the order.
        QVERIFY(isOrdered(list));
        // Equal sizes by their "~" form.
        QVERIFY(pathsOf(list).indexOf(cookies) < pathsOf(list).indexOf(preferences));
        QCOMPARE(list[pathsOf(list).indexOf(cookies)].displayPath, "~/Library/Cookies/Editor.binarycookies");
        QCOMPARE(list[pathsOf(list).indexOf(preferences)].bytes, 300u);
    }

    // Without an identifier: no temporary area, containers by the substring test only.
    // On a Linux home the caches template and the shared helper caches lie in ~/.cache, and the
    // related path shows as that folder.
    void linuxCachesFolderHoldsTheCachesTemplate() {
        FixtureHome layout;
        // Takes away the caches folder set for tests, and the next line removes the variable that
        // could name another one. What remains is the default of the XDG convention, .cache in the
        // home folder.
        qor::Environment::setCachesFolderForTesting(std::nullopt);
        qunsetenv("XDG_CACHE_HOME");
        const QString bundle =
            qor::test::writeAppBundle(layout.inRoot("Applications"), "Editor", "com.example.Editor");
        const QString caches = sizedFile(layout.inHome(".cache/com.example.Editor/data.bin"), 20000);
        sizedFile(layout.inHome("Library/Caches/com.example.Editor/data.bin"), 20000); // not the caches here
        const auto list =
            engine().relatedPathsForInstalledApp(appRecord("com.example.Editor", "Editor", bundle));
        // The file under Library/Caches has the same name and size, so an engine that looked in
        // both places would return two entries here.
        QCOMPARE(pathsOf(list), QStringList{layout.inHome(".cache/com.example.Editor")});
        QCOMPARE(list.first().displayPath, "~/.cache/com.example.Editor");
        // The variable caches holds the file data.bin, while the search lists the folder around
        // it. Hence the test for a common beginning and not for equality.
        QVERIFY(caches.startsWith(list.first().path));
    }

    void searchWithoutBundleIdentifier() {
        FixtureHome layout;
        sizedFile(layout.inHome("Library/Caches/Notes/x"), 10);
        // The name Notes has five characters, so it may match anywhere and in any case, here in
        // the middle of my.notes.app.
        const QString container = layout.inHome("Library/Containers/my.notes.app");
        sizedFile(container + "/x", 10);
        // This lies well within the searched depth and carries the exact name, yet it is not
        // expected, because the temporary area is matched by identifier and this record has none.
        sizedFile(layout.inRoot("private/var/folders/ab/Notes"), 10);
        const auto list = engine().relatedPathsForInstalledApp(appRecord("", "Notes"));
        QStringList found = pathsOf(list);
        found.sort();
        QCOMPARE(found, (QStringList{layout.inHome("Library/Caches/Notes"), container}));
    }

    // Hostile names from the application's own list never reach beyond its related places; a
    // container that is a link is listed as the link itself.
    void hostileNamesStayInTheirFolders() {
        FixtureHome layout;
        // From Library/Caches the token ../../Documents would lead exactly here. If a template
        // accepted it, the user's own folder would be listed as belonging to the application.
        sizedFile(layout.inHome("Documents/keep.txt"), 5000);
        sizedFile(layout.inHome("Library/Preferences.plist"), 10);
        const QString link = layout.inHome("Library/Containers/com.example.Linked");
        // QFile::link does not create parent folders, so Containers has to exist before the link
        // is made.
        makeFolder(layout.inHome("Library/Containers"));
        QVERIFY(QFile::link(layout.inHome("Documents"), link));
        // Common file systems allow at most 255 bytes for a name. A name of 300 characters makes
        // the lookup itself fail, which must not disturb the search.
        const QString longName(300, QChar('n'));
        for (const auto& app :
             {appRecord("../../Documents", "../../Documents"), appRecord("..", ".."),
              appRecord("com.example/../../Documents", "<b>x</b>\n"), appRecord(longName, longName)}) {
            const auto list = engine().relatedPathsForInstalledApp(app);
            for (const QString& path : pathsOf(list)) {
                QVERIFY2(!path.startsWith(layout.inHome("Documents")), qPrintable(path));
                QVERIFY2(path != layout.inHome("Library/Preferences.plist"), qPrintable(path));
                QVERIFY2(path != layout.inHome("Library") && path != layout.home, qPrintable(path));
            }
        }
        const auto linked = engine().relatedPathsForInstalledApp(appRecord("com.example.Linked", "Linked"));
        QCOMPARE(pathsOf(linked), QStringList{link});
        // The expected size is that of the link itself and not the 5000 bytes of the folder it
        // points to.
        QCOMPARE(linked.first().bytes, qor::files::status(link)->size);
    }

    // The index is built once and serves every search until an inventory reset drops it.
    void theIndexIsCachedUntilDropped() {
        FixtureHome layout;
        sizedFile(layout.inHome("Library/Containers/a/x"), 10);
        sizedFile(layout.inHome("Library/LaunchAgents/agent.plist"), 10);
        sizedFile(layout.inRoot("Users/Shared/s"), 10);
        sizedFile(layout.inRoot("private/var/db/receipts/r.bom"), 10);
        // The file named 5 lies on the fifth level and so is missing from varFolderPaths below,
        // which ends with the folder 4.
        sizedFile(layout.inRoot("private/var/folders/1/2/3/4/5"), 10);
        const auto first = engine().relatedPathScanIndex();
        QCOMPARE(first->containerPathsByName,
                 (QMap<QString, QString>{{"a", layout.inHome("Library/Containers/a")}}));
        QCOMPARE(first->launchAgentPaths, QStringList{layout.inHome("Library/LaunchAgents/agent.plist")});
        QCOMPARE(first->sharedMiscPaths, (QStringList{layout.inRoot("Users/Shared/s"),
                                                      layout.inRoot("private/var/db/receipts/r.bom")}));
        const QString folders = layout.inRoot("private/var/folders");
        QCOMPARE(first->varFolderPaths,
                 (QStringList{folders + "/1", folders + "/1/2", folders + "/1/2/3", folders + "/1/2/3/4"}));
        // Compares the pointers and not the contents, so equality means that the very same index
        // was handed out again.
        QCOMPARE(engine().relatedPathScanIndex(), first);

        // Created after the index was built. The search below does not see it until the cache is
        // dropped, so files made while the engine runs stay unknown until then.
        const QString group = layout.inHome("Library/Group Containers/group.com.example.late");
        sizedFile(group + "/x", 10);
        const auto app = appRecord("com.example.late", "Late");
        QVERIFY(engine().relatedPathsForInstalledApp(app).isEmpty());
        engine().invalidateAppInventoryCache();
        // The old index is still held by first, so a new one cannot be given the same address and
        // the comparison is reliable.
        QVERIFY(engine().relatedPathScanIndex() != first);
        QCOMPARE(pathsOf(engine().relatedPathsForInstalledApp(app)), QStringList{group});
    }

    // The first request searches and stores; the second hands out the stored list untouched.
    void loadSearchesOnceAndStores() {
        FixtureHome layout;
        const QString caches = sizedFile(layout.inHome("Library/Caches/com.example.Editor"), 400);
        auto app = appRecord("com.example.Editor", "Editor");
        // With 1000 bytes for the bundle and 400 for the cache file, the total must become 1400
        // once the search has stored its list.
        app->setBundleSizeBytes(1000);
        engine().loadRelatedPathsForApp(app, {}); // no completion: nothing
        engine().loadRelatedPathsForApp(nullptr, [](const auto&) { QFAIL("no app, no call"); });
        // Waits for anything the two calls above might have queued. Without it the next check
        // could pass merely because a search had not run yet.
        engine().appInventoryQueue()->sync([] {});
        QVERIFY(!app->relatedPathsLoaded());

        QList<QORInstalledAppRelatedPath> delivered;
        bool called = false;
        engine().loadRelatedPathsForApp(app, [&](const auto& list) {
            delivered = list;
            called = true;
        });
        // The completion writes to local variables by reference, so the test waits for it here
        // before it reads them.
        QVERIFY(qor::test::waitUntil([&] { return called; }, "the first search"));
        QCOMPARE(pathsOf(delivered), QStringList{caches});
        QVERIFY(app->relatedPathsLoaded());
        QCOMPARE(app->totalSizeBytes(), 1400u);

        // With the file gone, a second search would come back empty. Receiving the path again
        // proves that the stored list was used.
        QVERIFY(QFile::remove(caches));
        // Must be cleared before the second request, or the wait below would end at once on the
        // first call's result.
        called = false;
        engine().loadRelatedPathsForApp(app, [&](const auto& list) {
            delivered = list;
            called = true;
        });
        QVERIFY(qor::test::waitUntil([&] { return called; }, "the stored list"));
        QCOMPARE(pathsOf(delivered), QStringList{caches});
    }

    // Builds the full record with and without the related paths, which the second argument
    // selects. Unlike the light record, both have a measured bundle size. Without the search the
    // total equals the bundle size, and with it the related files are added.
    void completeRecordForABundlePath() {
        FixtureHome layout;
        const QString bundle = qor::test::writeAppBundle(
            layout.inRoot("Applications"), "Editor", "com.example.Editor",
            {{"CFBundleShortVersionString", "2.1"}, {"NSHumanReadableCopyright", "© 2024 Example Ltd."}});
        sizedFile(bundle + "/Contents/Resources/payload", 9000);
        sizedFile(layout.inHome("Library/Preferences/com.example.Editor.plist"), 123);
        const auto plain = engine().installedAppRecordForBundlePath(bundle, false);
        QVERIFY(plain);
        QCOMPARE(plain->version(), "2.1");
        QCOMPARE(plain->developer(), "Example Ltd");
        // The bundle holds more than the 9000-byte payload, at least its property list too, so the
        // test asks only for a size above zero.
        QVERIFY(plain->bundleSizeBytes() > 0);
        QCOMPARE(plain->totalSizeBytes(), plain->bundleSizeBytes());
        QVERIFY(!plain->relatedPathsLoaded());
        const auto full = engine().installedAppRecordForBundlePath(bundle, true);
        QVERIFY(full->relatedPathsLoaded());
        QCOMPARE(full->relatedPaths().size(), 1);
        // The one related file is the preferences file of 123 bytes, and its size is the whole
        // difference between the total and the bundle.
        QCOMPARE(full->totalSizeBytes(), full->bundleSizeBytes() + 123);
        const QString anonymous = qor::test::writeAppBundle(layout.inRoot("Applications"), "Anonymous", "");
        // A bundle without an identifier gives no record even when the related paths are asked
        // for, just like a path where nothing exists.
        QVERIFY(!engine().installedAppRecordForBundlePath(anonymous, true));
        QVERIFY(!engine().installedAppRecordForBundlePath(layout.inRoot("Applications/None.app"), false));
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the code moc
// generates for it has to be included at the end.
QOR_TEST_MAIN(RelatedPathsTest)
#include "RelatedPaths_test.moc"
