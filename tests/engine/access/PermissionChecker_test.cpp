/*
 * Tests how the permission checker decides on Full Disk Access and how its file helpers treat
 * protected, missing or odd paths. A row for the program in the privacy database settles the
 * answer; without one, a readable probe file or folder under the home's Library counts as access.
 * The answer is cached, so a test that changes the files afterwards must refresh or invalidate
 * before it asks again, and a refresh that finds a change posts a notification. The later tests
 * cover the home folder that is restored from a stored bookmark. The session's home serves all
 * tests, so init clears the probes and the database before each one.
 */
#include "engine/access/QORPermissionChecker.h"
#include "platform/environment/Environment.h"
#include "platform/files/FileStatus.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/MainBundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/Workspace.h"
#include "tests/support/SqliteFixtures.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

using qor::Environment;

namespace {

// One home for the whole run and not one per test, so files written here stay until something
// removes them.
QString home() {
    return qor::test::session().home;
}

QString privacyDatabase() {
    return home() + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db");
}

// A privacy database with one Full Disk Access row per (client, auth value).
void writePrivacyDatabase(const QList<QPair<QString, int>>& rows) {
    // Any earlier database is deleted first, because CREATE TABLE fails in a file that already has
    // the table.
    QDir().mkpath(QFileInfo(privacyDatabase()).absolutePath());
    QFile::remove(privacyDatabase());
    QStringList statements = {
        QStringLiteral("CREATE TABLE access (service TEXT, client TEXT, auth_value INTEGER)")};
    for (const auto& [client, value] : rows) {
        // The client goes into the SQL text with its quotes doubled: x' OR '1'='1 is written as
        // x'' OR ''1''=''1 and is stored as the plain name with single quotes.
        statements << QStringLiteral(
                          "INSERT INTO access VALUES ('kTCCServiceSystemPolicyAllFiles', '%1', %2)")
                          .arg(QString(client).replace(QLatin1Char('\''), QStringLiteral("''")))
                          .arg(value);
    }
    // A failed QVERIFY in a helper marks the test as failed but returns from the helper alone, so
    // the calling test still runs on.
    QVERIFY(qor::test::writeSqliteDatabase(privacyDatabase(), statements));
}

void writeProbeFile() {
    // The text matters only in not being empty, as an empty probe file does not count (see
    // probeRules).
    qor::test::writeFile(home() + QStringLiteral("/Library/Safari/Bookmarks.plist"), "bookmarks");
}

// Also the identifier that the checker looks for by default: openingTheSettingsThenGrantingAccess
// writes a row under it without setting an identifier and gets access.
const QString kIdentifier = QStringLiteral("rez.aderurivozad.RirEdivazuze");

using PrivacyRows = QList<QPair<QString, int>>;

} // namespace

class PermissionCheckerTest : public QObject {
    Q_OBJECT

    QList<QUrl> openedURLs_;
    // Posts of the access notification since init(), counted by the observer added there.
    int accessNotifications_ = 0;

private slots:
    void init() {
        // Without enforcement the checker reports access whatever the files say, which would make
        // the other tests pointless. The one test about that case turns it off again.
        Environment::setEnforcesPrivacyProtectionForTesting(true);
        // A database or a probe from an earlier test would decide the next answer. For a FIFO or a
        // link this removes the entry itself and not what the link points to.
        QFile::remove(privacyDatabase());
        QDir(home() + QStringLiteral("/Library/Safari")).removeRecursively();
        QDir(home() + QStringLiteral("/Library/Messages")).removeRecursively();
        QDir(home() + QStringLiteral("/Library/Preferences")).removeRecursively();
        qor::UserDefaults::resetForTesting();
        QORPermissionChecker::resetForTesting();
        openedURLs_.clear();
        qor::Workspace::setURLOpenerForTesting([this](const QUrl& url) {
            openedURLs_ << url;
            return true;
        });
        accessNotifications_ = 0;
        // Added after the resets, so that the count begins with what the test itself does.
        qor::NotificationCenter::defaultCenter().addObserver(
            QORFolderAccessStatusDidChangeNotification, this,
            [this](const qor::Notification&) { ++accessNotifications_; });
    }

    void cleanup() {
        // init() adds an observer before each test, so one left in place would count every later
        // post a second time.
        qor::NotificationCenter::defaultCenter().removeObserver(this);
        qor::Workspace::setURLOpenerForTesting({});
        qor::test::restoreSessionEnvironment();
        QORPermissionChecker::resetForTesting();
    }

    void withoutEnforcementAccessIsGranted() {
        Environment::setEnforcesPrivacyProtectionForTesting(false);
        // Value 0 is a denied row, which under enforcement means no access; here it must not
        // matter.
        writePrivacyDatabase({{kIdentifier, 0}});
        QVERIFY(QORPermissionChecker::hasFullDiskAccess());
        QCOMPARE(QORPermissionChecker::fullDiskAccessStatus(), QORFullDiskAccessStatusGranted);
        QVERIFY(!QORPermissionChecker::shouldShowFolderAccessPrompt());
    }

    void notListedAndUnreadableProbe() {
        QVERIFY(!QORPermissionChecker::hasFullDiskAccess());
        // With neither a database nor a probe, the program counts as not listed and not as
        // switched off.
        QCOMPARE(QORPermissionChecker::fullDiskAccessStatus(), QORFullDiskAccessStatusNotListed);
        QCOMPARE(QORPermissionChecker::fullDiskAccessReminderTitle(),
                 QStringLiteral("Allow Full Disk Access"));
        QCOMPARE(QORPermissionChecker::fullDiskAccessReminderMessage(),
                 QStringLiteral(
                     "Rir Edivazuze 3 needs Full Disk Access to scan protected folders. Add Rir Edivazuze "
                     "3 to the Full Disk Access list and turn on the switch in System Settings."));
        QVERIFY(QORPermissionChecker::shouldShowFolderAccessPrompt());
        // The flag silences the prompt but grants nothing, so clearing it brings the prompt
        // straight back.
        QORPermissionChecker::setRemindLater(true);
        QVERIFY(!QORPermissionChecker::shouldShowFolderAccessPrompt());
        QORPermissionChecker::clearRemindLater();
        QVERIFY(QORPermissionChecker::shouldShowFolderAccessPrompt());
    }

    void openingTheSettingsThenGrantingAccess() {
        QORPermissionChecker::openFullDiskAccessSettings();
        QCOMPARE(openedURLs_.size(), 1);
        QCOMPARE(
            openedURLs_.first().toString(),
            QStringLiteral(
                "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_AllFiles"));
        // No database has been written, so the status moved from not listed to switched off just
        // because the settings were opened. The checker remembers that visit in the user defaults.
        QCOMPARE(QORPermissionChecker::fullDiskAccessStatus(), QORFullDiskAccessStatusSwitchedOff);
        QCOMPARE(QORPermissionChecker::fullDiskAccessReminderTitle(),
                 QStringLiteral("Turn On Full Disk Access"));
        QVERIFY(QORPermissionChecker::fullDiskAccessReminderMessage().startsWith(QStringLiteral(
            "Rir Edivazuze 3 is already listed in Full Disk Access, but the permission switch")));

        writePrivacyDatabase({{kIdentifier, 2}});
        QVERIFY(!QORPermissionChecker::hasFullDiskAccess()); // still the cached answer
        // The refresh reads the new row, finds that the cached "no" has become "yes" and posts
        // once.
        QORPermissionChecker::refreshFullDiskAccessStatus();
        QVERIFY(QORPermissionChecker::hasFullDiskAccess());
        QCOMPARE(accessNotifications_, 1);
        // The grant also removes the record of the visit. An invalid value means that the key is
        // gone and not merely false.
        QVERIFY(!qor::UserDefaults::standard().value(QORUserOpenedFDASettingsKey).isValid());
    }

    void databaseAnswers_data() {
        QTest::addColumn<QString>("identifier"); // the program's bundle identifier
        QTest::addColumn<PrivacyRows>("rows");
        QTest::addColumn<bool>("probeReadable");
        QTest::addColumn<bool>("expectedAccess");
        // Here 0 stands for granted, 1 for not listed and 2 for listed but switched off.
        QTest::addColumn<quint32>("expectedStatus");
        using Rows = PrivacyRows;
        const QString other = QStringLiteral("other.app");
        QTest::newRow("allowed row, no probe")
            << kIdentifier << Rows{{kIdentifier, 2}} << false << true << quint32(0);
        QTest::newRow("auth value 1 counts as granted")
            << kIdentifier << Rows{{kIdentifier, 1}} << false << true << quint32(0);
        // The probe is asked only when the program has no row of its own. Compare the row for
        // another client below, where the same probe gives access.
        QTest::newRow("denied row wins over a readable probe")
            << kIdentifier << Rows{{kIdentifier, 0}} << true << false << quint32(2);
        // Granted means exactly the values 1 and 2, and not just any value other than 0.
        QTest::newRow("limited row is not granted")
            << kIdentifier << Rows{{kIdentifier, 3}} << false << false << quint32(2);
        QTest::newRow("another client's row, readable probe")
            << kIdentifier << Rows{{other, 2}} << true << true << quint32(0);
        QTest::newRow("another client's row, no probe")
            << kIdentifier << Rows{{other, 2}} << false << false << quint32(1);
        // The stored name would be true for any client if it were read as a condition. As a value
        // it equals no identifier, so the program stays unlisted.
        QTest::newRow("a quoted client name is only a value")
            << kIdentifier << Rows{{QStringLiteral("x' OR '1'='1"), 2}} << false << false << quint32(1);
        // Joined into the SQL text, these identifiers would match the other client's granted row.
        const QString orTrue = QStringLiteral("rez.quoted' OR '1'='1");
        // Put between quotes in a condition, this identifier would read client = 'rez.quoted' OR
        // '1'='1', which is true for other.app's row with value 2. As a plain value it finds its
        // own row with 0, hence status 2.
        QTest::newRow("an identifier holding SQL matches only its own row")
            << orTrue << Rows{{other, 2}, {orTrue, 0}} << false << false << quint32(2);
        // The text leaves its last quote open because the query's own closing quote would complete
        // it, and LIKE '%' matches any name. As a value it matches no row, hence status 1.
        QTest::newRow("an identifier holding SQL and no row of its own is not listed")
            << QStringLiteral("rez.quoted' OR client LIKE '%") << Rows{{other, 2}} << false << false
            << quint32(1);
    }
    void databaseAnswers() {
        QFETCH(QString, identifier);
        // The alias is needed here: QFETCH is a macro, and the comma in QPair<QString, int> would
        // split its argument in two.
        QFETCH(PrivacyRows, rows);
        QFETCH(bool, probeReadable);
        QFETCH(bool, expectedAccess);
        QFETCH(quint32, expectedStatus);
        // Set before the first question, since the checker would otherwise keep an answer found
        // for another identifier.
        qor::MainBundle::setBundleIdentifierForTesting(identifier);
        // The bundle identifier comes first among the names looked for. value(0) gives an empty
        // string for an empty list, so the comparison fails without a crash.
        QCOMPARE(QORPermissionChecker::clientIdentifiers().value(0), identifier);
        writePrivacyDatabase(rows);
        if (probeReadable) {
            writeProbeFile();
        }
        QCOMPARE(QORPermissionChecker::hasFullDiskAccess(), expectedAccess);
        QCOMPARE(quint32(QORPermissionChecker::fullDiskAccessStatus()), expectedStatus);
    }

    void probeRules() {
        // An empty probe file and an empty probe folder do not count; one byte or one entry does.
        qor::test::writeFile(home() + QStringLiteral("/Library/Safari/Bookmarks.plist"), "");
        // A folder under the name of the messages probe, to cover probes that are directories.
        qor::test::makeFolder(home() + QStringLiteral("/Library/Messages/chat.db"));
        QVERIFY(!QORPermissionChecker::hasFullDiskAccess());
        // The bookmarks file is still empty at this point, so a single readable probe is enough
        // for access.
        qor::test::writeFile(home() + QStringLiteral("/Library/Messages/chat.db/entry"), "x");
        // Without this the "no" from above would be returned again and the new entry never looked
        // at.
        QORPermissionChecker::invalidateFullDiskAccessCache();
        QVERIFY(QORPermissionChecker::hasFullDiskAccess());
        // An access check that fails makes the probe unreadable.
        Environment::setAccessCheckForTesting([](const QString&, Environment::Access) { return false; });
        // The files have not changed since the last answer, so the checker has to be made to look
        // again for the failing check to count.
        QORPermissionChecker::invalidateFullDiskAccessCache();
        QVERIFY(!QORPermissionChecker::hasFullDiskAccess());
    }

    // What stands where a probe, the privacy database or a property list should be is only
    // ever read with the bounded read: a FIFO with no writer would block the check for ever,
    // and /dev/zero would be read without end. Neither counts as readable.
    void somethingThatIsNoFileIsNotRead_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("fifo"); // else a link to /dev/zero
        const QString messages = QStringLiteral("Library/Messages/chat.db");
        const QString bookmarks = QStringLiteral("Library/Safari/Bookmarks.plist");
        const QString database = QStringLiteral("Library/Application Support/com.apple.TCC/TCC.db");
        QTest::newRow("messages probe, fifo") << messages << true;
        QTest::newRow("messages probe, link to an endless device") << messages << false;
        QTest::newRow("bookmarks probe, fifo") << bookmarks << true;
        QTest::newRow("bookmarks probe, link to an endless device") << bookmarks << false;
        QTest::newRow("privacy database, fifo") << database << true;
        QTest::newRow("privacy database, link to an endless device") << database << false;
    }
    void somethingThatIsNoFileIsNotRead() {
        QFETCH(QString, relativePath);
        QFETCH(bool, fifo);
        const QString path = home() + QLatin1Char('/') + relativePath;
        // Makes the parent folder alone. The last part of the path must stay free, as mkfifo and
        // link both fail on a name that exists.
        qor::test::makeFolder(QFileInfo(path).path());
        // mkfifo returns 0 on success. Mode 0600 lets the owner read, so it is the kind of file
        // and not its permissions that makes the checker turn it down.
        QVERIFY(fifo ? ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0
                     : QFile::link(QStringLiteral("/dev/zero"), path));
        QVERIFY(!QORPermissionChecker::hasFullDiskAccess());
        // In the database rows there is no probe either, so an unreadable database leaves the
        // status at not listed and is not taken for a denial.
        QCOMPARE(QORPermissionChecker::fullDiskAccessStatus(), QORFullDiskAccessStatusNotListed);
        // The same path read as a property list must also come back with nothing, and without
        // blocking.
        QVERIFY(!QORPermissionChecker::dictionaryFromAccessiblePlistAtPath(path));
    }

    void refreshNotifiesOnlyOnChange() {
        // A first answer of "no access" does not count as a change, so nothing is posted.
        QORPermissionChecker::refreshFullDiskAccessStatus(); // nothing cached, still no access
        QCOMPARE(accessNotifications_, 0);
        writeProbeFile();
        QORPermissionChecker::refreshFullDiskAccessStatus();
        QCOMPARE(accessNotifications_, 1);
        // This second refresh call works on the same cached answer. It finds the grant already
        // known and stays silent.
        QORPermissionChecker::refreshFolderAccessStatus();
        QCOMPARE(accessNotifications_, 1);
    }

    void protectedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("enforced");
        QTest::addColumn<bool>("expected");
        const QString h = home();
        // An empty path is not protected, even with enforcement on.
        QTest::newRow("empty") << QString() << true << false;
        QTest::newRow("music folder") << h + QStringLiteral("/Music") << true << true;
        // Standardised, this is Music/Albums in the home. Compared as written, the double slash
        // alone would hide the match.
        QTest::newRow("inside music, unstandardised")
            << h + QStringLiteral("//Music/./Albums/") << true << true;
        // The match works on whole path components: a plain prefix test would take MusicProjects
        // for something inside Music.
        QTest::newRow("sibling starting with Music") << h + QStringLiteral("/MusicProjects") << true << false;
        // Recognised by its ending, whatever the case and outside the home as well.
        QTest::newRow("photos library anywhere, mixed case")
            << QStringLiteral("/Volumes/Disk/Lib.PhotosLibrary") << true << true;
        QTest::newRow("ordinary folder") << h + QStringLiteral("/Documents") << true << false;
        QTest::newRow("music without enforcement") << h + QStringLiteral("/Music") << false << false;
    }
    void protectedPaths() {
        QFETCH(QString, path);
        QFETCH(bool, enforced);
        QFETCH(bool, expected);
        Environment::setEnforcesPrivacyProtectionForTesting(enforced);
        QCOMPARE(QORPermissionChecker::shouldSkipPrivacyProtectedPath(path), expected);
    }

    void listingAndSizing() {
        const QString folder = qor::test::makeFolder(home() + QStringLiteral("/Documents/listing"));
        // An empty folder gives an empty list, while a path that cannot be listed gives no value
        // at all. Callers can tell the two apart.
        QCOMPARE(QORPermissionChecker::directoryContentsAtAccessiblePath(folder), QStringList());
        qor::test::writeFile(folder + QStringLiteral("/a.txt"), "0123456789");
        qor::test::writeFile(folder + QStringLiteral("/.hidden"), "0123456789");
        qor::test::writeFile(folder + QStringLiteral("/sub/b.txt"), "0123456789");
        // The two entries are a.txt and sub. The hidden file is left out, and b.txt does not
        // appear because the listing goes one level deep.
        QCOMPARE(
            QORPermissionChecker::directoryContentsAtAccessiblePath(folder).value_or(QStringList()).size(),
            2);
        // A file is not listed as a folder with nothing in it; it gives no value, like the missing
        // path below.
        QVERIFY(!QORPermissionChecker::directoryContentsAtAccessiblePath(folder + QStringLiteral("/a.txt")));
        QVERIFY(
            !QORPermissionChecker::directoryContentsAtAccessiblePath(folder + QStringLiteral("/missing")));

        // A file gives its length; a folder the allocated space of its visible files.
        QCOMPARE(QORPermissionChecker::fileSizeAtAccessiblePath(folder + QStringLiteral("/a.txt")),
                 quint64(10));
        const auto a = qor::files::status(folder + QStringLiteral("/a.txt"));
        const auto b = qor::files::status(folder + QStringLiteral("/sub/b.txt"));
        QVERIFY(a && b);
        // The sum reaches into sub but leaves .hidden out, so it is made of exactly these two
        // files.
        QCOMPARE(QORPermissionChecker::fileSizeAtAccessiblePath(folder), a->allocatedSize + b->allocatedSize);
        // The lengths add up to 20, while space is allocated in blocks: with blocks of 4096 bytes,
        // two such files take 8192.
        QVERIFY(QORPermissionChecker::fileSizeAtAccessiblePath(folder) > 20);
        // A missing path measures 0, so a size of 0 does not prove that something is there.
        QCOMPARE(QORPermissionChecker::fileSizeAtAccessiblePath(folder + QStringLiteral("/missing")),
                 quint64(0));
        // The path is taken relative to the user's home and gives the same total as the absolute
        // path above.
        QCOMPARE(
            QORPermissionChecker::directorySizeAtAccessibleRelativePath(QStringLiteral("Documents/listing")),
            a->allocatedSize + b->allocatedSize);

        // The real home's music folder is never measured where privacy is enforced.
        qor::test::writeFile(home() + QStringLiteral("/Music/song.mp3"), "0123456789");
        QCOMPARE(QORPermissionChecker::directorySizeAtAccessibleRelativePath(QStringLiteral("Music")),
                 quint64(0));
        // Listing is refused as well, and with no value, so a protected folder does not look like
        // an empty one.
        QVERIFY(!QORPermissionChecker::directoryContentsAtAccessiblePath(home() + QStringLiteral("/Music")));
    }

    void grantedHomeFolder() {
        QVERIFY(!QORPermissionChecker::restoreStoredHomeFolderAccess()); // nothing stored
        QVERIFY(!QORPermissionChecker::grantedHomeFolderURL());

        const QString granted = home();
        // Stores a bookmark directly in the user defaults, where the checker looks for it.
        qor::UserDefaults::standard().setValue(QORHomeFolderBookmarkDataKey, qor::Bookmarks::create(granted));
        QVERIFY(QORPermissionChecker::restoreStoredHomeFolderAccess());
        QCOMPARE(QORPermissionChecker::grantedHomeFolderURL().value_or(QString()), granted);
        QCOMPARE(QORPermissionChecker::accessibleUserHomeDirectoryPath(), granted);

        // The path comes back standardised: the double slash and the slash at the end are gone.
        QCOMPARE(
            QORPermissionChecker::fileURLInGrantedHomeForPath(granted + QStringLiteral("//Documents/"), true)
                .value_or(QString()),
            granted + QStringLiteral("/Documents"));
        // The granted folder itself counts as inside, and its trailing slash is dropped too.
        QCOMPARE(QORPermissionChecker::fileURLInGrantedHomeForPath(granted + QStringLiteral("/"), true)
                     .value_or(QString()),
                 granted);
        // This path shares the folder's letters but is a sibling: with a home of /tmp/home it
        // would be /tmp/homex/file. It comes back as it was given.
        QCOMPARE(QORPermissionChecker::fileURLInGrantedHomeForPath(granted + QStringLiteral("x/file"), false)
                     .value_or(QString()),
                 granted + QStringLiteral("x/file"));
        QVERIFY(!QORPermissionChecker::fileURLInGrantedHomeForPath(QString(), false));
        QCOMPARE(QORPermissionChecker::directoryURLInGrantedHomeWithRelativePath(QStringLiteral("Downloads"))
                     .value_or(QString()),
                 granted + QStringLiteral("/Downloads"));
    }

    // Once what is stored no longer names a folder, the folder of an earlier call is let go.
    void grantedHomeFolderGoesWithItsBookmark_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing stored any more") << QStringLiteral("remove");
        QTest::newRow("stored data is no bookmark") << QStringLiteral("garbage");
        QTest::newRow("the folder is gone") << QStringLiteral("delete folder");
    }
    void grantedHomeFolderGoesWithItsBookmark() {
        QFETCH(QString, change);
        // A folder of its own, so that the case which deletes it leaves the session's home alone.
        const QString folder =
            qor::test::makeFolder(qor::test::session().base + QStringLiteral("/granted-home"));
        qor::UserDefaults& defaults = qor::UserDefaults::standard();
        defaults.setValue(QORHomeFolderBookmarkDataKey, qor::Bookmarks::create(folder));
        // The first restore must succeed, or there would be no earlier folder to let go of
        // afterwards.
        QVERIFY(QORPermissionChecker::restoreStoredHomeFolderAccess());
        QCOMPARE(QORPermissionChecker::grantedHomeFolderURL().value_or(QString()), folder);

        if (change == QLatin1String("remove")) {
            defaults.removeObject(QORHomeFolderBookmarkDataKey);
        } else if (change == QLatin1String("garbage")) {
            defaults.setValue(QORHomeFolderBookmarkDataKey, QByteArray("not a bookmark"));
        } else {
            QVERIFY(QDir(folder).removeRecursively());
        }
        // The failed restore has to clear the folder it remembered. Otherwise the next line would
        // still return a folder that nothing stored stands for.
        QVERIFY(!QORPermissionChecker::restoreStoredHomeFolderAccess());
        QVERIFY(!QORPermissionChecker::grantedHomeFolderURL());
        // With no granted folder left, the path falls back on the home of the process.
        QCOMPARE(QORPermissionChecker::accessibleUserHomeDirectoryPath(),
                 Environment::processHomeDirectory());
        // For the two cases that left the folder standing. In the third there is nothing to
        // remove, so the result is ignored.
        QDir(folder).removeRecursively();
    }

    void staleBookmarkIsReplaced() {
        const QString folder =
            qor::test::makeFolder(qor::test::session().base + QStringLiteral("/moving-home"));
        const QByteArray original = qor::Bookmarks::create(folder);
        qor::UserDefaults::standard().setValue(QORHomeFolderBookmarkDataKey, original);
        // The bookmarked folder lives on under a new name while another takes its path, so the
        // bookmark no longer agrees with what it was made from. Restoring still works, but must
        // store new data.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral("-old")));
        qor::test::makeFolder(folder); // the same path, another folder
        QVERIFY(QORPermissionChecker::restoreStoredHomeFolderAccess());
        const QByteArray stored = qor::UserDefaults::standard().dataForKey(QORHomeFolderBookmarkDataKey);
        // Compared as bytes: a restore that merely accepted the old bookmark would leave the same
        // data and fail here.
        QVERIFY(stored != original);
        QVERIFY(!qor::Bookmarks::resolve(stored).value_or(qor::Bookmarks::Resolved{}).isStale);
    }

    void itemExistence() {
        const QString file = qor::test::writeFile(home() + QStringLiteral("/Documents/exists.txt"), "x");
        // Starts with the opposite of the expected answer, so the check below proves that the call
        // wrote to it.
        bool isDirectory = true;
        QVERIFY(QORPermissionChecker::accessibleItemExistsAtPath(file, &isDirectory));
        QVERIFY(!isDirectory);
        // The variable is false from the call before, so true must have been written by this one.
        QVERIFY(QORPermissionChecker::URLExists(home(), &isDirectory));
        QVERIFY(isDirectory);
        QVERIFY(!QORPermissionChecker::URLExists(std::nullopt, &isDirectory));
        // The second argument may be null when the caller wants to know just whether the item
        // exists.
        QVERIFY(!QORPermissionChecker::URLExists(home() + QStringLiteral("/nothing"), nullptr));
        QVERIFY(!QORPermissionChecker::accessibleItemExistsAtPath(QString(), nullptr));
    }

    void plistDictionaries() {
        const QString path = home() + QStringLiteral("/Documents/info.plist");
        qor::test::writeFile(
            path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><string>b</string>"
                  "</dict></plist>");
        QCOMPARE(QORPermissionChecker::dictionaryFromAccessiblePlistAtPath(path)
                     .value_or(QVariantMap())
                     .value(QStringLiteral("A")),
                 QVariant(QStringLiteral("b")));
        // A valid property list whose root is an array. The result is no value and not an empty
        // dictionary, so a caller can tell it from a list without keys.
        qor::test::writeFile(path, "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
        QVERIFY(!QORPermissionChecker::dictionaryFromAccessiblePlistAtPath(path));
        // An empty file holds no property list, and it too gives no value.
        qor::test::writeFile(path, "");
        QVERIFY(!QORPermissionChecker::dictionaryFromAccessiblePlistAtPath(path));
    }
};

QOR_TEST_MAIN(PermissionCheckerTest)
#include "PermissionChecker_test.moc"
