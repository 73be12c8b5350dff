/*
 * Exercises how Environment resolves the system root, the homes, the tool folder, the caches
 * folder and access checks, both with overrides installed and with the process's environment
 * variables alone. The data-driven slots take one row at a time, install an override or a
 * variable, and compare the path that comes back. Environment is used through static calls and the
 * variables belong to the whole process, so what one row sets would still be there for the next.
 * The slots that edit variables therefore put them back themselves, and cleanup() runs after each
 * row for the rest.
 */
#include "platform/environment/Environment.h"
#include "platform/files/Trash.h"
#include "tests/support/TestMain.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

using qor::Environment;

namespace {

// A null value removes the variable, while an empty but non-null one sets it to an empty string.
// qgetenv() gives null for an unset variable, so its result can be handed back here unchanged.
void setOrUnset(const char* name, const QByteArray& value) {
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}

// Puts the environment variables back as they were (set or unset) when it goes.
class RestoredVariables {
public:
    // Create this before the first change, since the values are read here. Only the pointers to
    // the names are stored, so the names must outlive the object, as string literals do.
    explicit RestoredVariables(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            saved_.append({name, qgetenv(name)});
        }
    }
    // Runs on an early return too, which is how a failing QCOMPARE leaves a slot.
    ~RestoredVariables() {
        for (const auto& [name, value] : saved_) {
            setOrUnset(name, value);
        }
    }
    RestoredVariables(const RestoredVariables&) = delete;
    RestoredVariables& operator=(const RestoredVariables&) = delete;

private:
    QList<std::pair<const char*, QByteArray>> saved_;
};

// The home the password database gives this user.
QString passwordDatabaseHomeForTesting() {
    // getpwuid() returns a null pointer for a user without an entry. The text is copied at once
    // because the entry lives in storage that a later lookup may overwrite.
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

} // namespace

class EnvironmentTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qor::test::restoreSessionEnvironment(); }

    void systemPathsLieUnderTheSystemRoot_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("production root") << "/"
                                         << "/Applications"
                                         << "/Applications";
        QTest::newRow("test root") << "/tmp/r"
                                   << "/Applications"
                                   << "/tmp/r/Applications";
        // A slash that ends the root is not doubled at the join, and one that ends the path is
        // kept.
        QTest::newRow("prefix keeps slash") << "/tmp/r/"
                                            << "/System/"
                                            << "/tmp/r/System/";
        QTest::newRow("root itself") << "/tmp/r"
                                     << "/"
                                     << "/tmp/r/";
    }
    void systemPathsLieUnderTheSystemRoot() {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        Environment::setSystemRootForTesting(root);
        QCOMPARE(Environment::systemPath(path), expected);
    }

    void homesAndToolsAreTheSessionsOwn() {
        const auto& session = qor::test::session();
        QCOMPARE(Environment::realHomeDirectory(), session.home);
        QCOMPARE(Environment::processHomeDirectory(), session.home);
        // value_or() turns a missing tool folder into an empty string, so the comparison fails
        // with a readable message instead of reading an empty optional.
        QCOMPARE(Environment::toolFolder().value_or(QString()), session.tools);
        QVERIFY(QDir(session.home + QStringLiteral("/Library/Caches")).exists());
        QVERIFY(!Environment::enforcesPrivacyProtection());
    }

    // Without overrides the homes come from the process's environment: the real home is $HOME
    // when it is set (else the password database's), the data home $XDG_DATA_HOME when it is
    // absolute (else the home's .local/share), and the user's Trash lies in the data home, so a
    // run with another HOME never reaches the user's own folders.
    void homesFollowTheEnvironment_data() {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("dataHome");
        QTest::addColumn<QString>("expectedHome");
        QTest::addColumn<QString>("expectedTrash");
        QTest::newRow("HOME") << QByteArray("/fixture/home") << QByteArray() << "/fixture/home"
                              << "/fixture/home/.local/share/Trash/files";
        // The slash that ends HOME is dropped: "/fixture/home/" is expected back as
        // "/fixture/home".
        QTest::newRow("HOME and XDG_DATA_HOME")
            << QByteArray("/fixture/home/") << QByteArray("/fixture/data") << "/fixture/home"
            << "/fixture/data/Trash/files";
        QTest::newRow("relative XDG_DATA_HOME")
            << QByteArray("/fixture/home") << QByteArray("data") << "/fixture/home"
            << "/fixture/home/.local/share/Trash/files";
        const QString database = passwordDatabaseHomeForTesting();
        // Both variables are unset here, so the expected values depend on the machine. Without a
        // database home, both the home and the Trash are expected to be empty.
        QTest::newRow("no HOME") << QByteArray() << QByteArray() << database
                                 << (database.isEmpty() ? QString() : database + "/.local/share/Trash/files");
    }
    void homesFollowTheEnvironment() {
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, dataHome);
        QFETCH(QString, expectedHome);
        QFETCH(QString, expectedTrash);
        const RestoredVariables restored({"HOME", "XDG_DATA_HOME"});
        setOrUnset("HOME", home);
        setOrUnset("XDG_DATA_HOME", dataHome);
        // An override would hide the variables set above, so both are taken away before anything
        // is read.
        Environment::setRealHomeForTesting(std::nullopt);
        Environment::setDataHomeForTesting(std::nullopt);
        QCOMPARE(Environment::realHomeDirectory(), expectedHome);
        QCOMPARE(qor::files::userTrashFolder(), expectedTrash);
    }

    // The program's folder follows the process home, which the preferences use too.
    void applicationSupportFolderLiesInTheProcessHome() {
        Environment::setProcessHomeForTesting(QStringLiteral("/Users/a"));
        QCOMPARE(Environment::applicationSupportFolder(),
                 QStringLiteral("/Users/a/Library/Application Support/RirEdivazuze"));
        // An empty home gives an empty folder, not a path that starts at "/Library".
        Environment::setProcessHomeForTesting(QString());
        QCOMPARE(Environment::applicationSupportFolder(), QString());
    }

    // The user's caches folder: $XDG_CACHE_HOME when absolute, else the home's ".cache"; a test
    // may keep the macOS layout by naming a folder relative to the home.
    void cachesFolderOfAHome_data() {
        QTest::addColumn<QByteArray>("xdgCacheHome");  // null: unset
        QTest::addColumn<QString>("relativeOverride"); // null: none
        QTest::addColumn<QString>("folder");
        QTest::newRow("unset") << QByteArray() << QString() << "/home/u/.cache";
        QTest::newRow("absolute") << QByteArray("/var/cache/u/") << QString() << "/var/cache/u";
        QTest::newRow("relative is ignored") << QByteArray("cache") << QString() << "/home/u/.cache";
        QTest::newRow("empty is ignored") << QByteArray("") << QString() << "/home/u/.cache";
        // The override wins even over an absolute variable.
        QTest::newRow("macOS layout kept by a test") << QByteArray("/var/cache/u") << "Library/Caches"
                                                     << "/home/u/Library/Caches";
    }
    void cachesFolderOfAHome() {
        QFETCH(QByteArray, xdgCacheHome);
        QFETCH(QString, relativeOverride);
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        // Kept apart from the value, so that a variable set to an empty string is restored as set
        // and not removed.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        if (xdgCacheHome.isNull()) {
            qunsetenv("XDG_CACHE_HOME");
        } else {
            qputenv("XDG_CACHE_HOME", xdgCacheHome);
        }
        qor::Environment::setCachesFolderForTesting(
            relativeOverride.isNull() ? std::nullopt : std::optional(relativeOverride));
        const QString folder = qor::Environment::cachesFolder(QStringLiteral("/home/u"));
        // Asked under the same variable as the line above: without a home there is no caches
        // folder, even in the rows where XDG_CACHE_HOME is absolute.
        const QString none = qor::Environment::cachesFolder(QString());
        if (wasSet) {
            qputenv("XDG_CACHE_HOME", saved);
        } else {
            qunsetenv("XDG_CACHE_HOME");
        }
        // Compared only after the variable is back, because a failing check returns from the slot
        // at once.
        QTEST(folder, "folder");
        QCOMPARE(none, QString());
    }

    void accessChecksCanBeMadeToFail() {
        const QString path = qor::test::session().home;
        QVERIFY(Environment::checkAccess(path, Environment::Access::Readable));
        Environment::setAccessCheckForTesting([](const QString&, Environment::Access) { return false; });
        QVERIFY(!Environment::checkAccess(path, Environment::Access::Readable));
        // An empty function takes the replacement away, and the real check answers again.
        Environment::setAccessCheckForTesting({});
        QVERIFY(Environment::checkAccess(path, Environment::Access::Writable));
    }
};

QOR_TEST_MAIN(EnvironmentTest)
#include "Environment_test.moc"
