#include "platform/environment/Environment.h"
#include "tests/support/TestMain.h"

#include <QDir>

using qor::Environment;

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
        QCOMPARE(Environment::toolFolder().value_or(QString()), session.tools);
        QVERIFY(QDir(session.home + QStringLiteral("/Library/Caches")).exists());
        QVERIFY(!Environment::enforcesPrivacyProtection());
    }

    // The program's folder follows the process home, which the preferences use too.
    void applicationSupportFolderLiesInTheProcessHome() {
        Environment::setProcessHomeForTesting(QStringLiteral("/Users/a"));
        QCOMPARE(Environment::applicationSupportFolder(),
                 QStringLiteral("/Users/a/Library/Application Support/RirEdivazuze"));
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
        QTest::newRow("macOS layout kept by a test") << QByteArray("/var/cache/u") << "Library/Caches"
                                                     << "/home/u/Library/Caches";
    }
    void cachesFolderOfAHome() {
        QFETCH(QByteArray, xdgCacheHome);
        QFETCH(QString, relativeOverride);
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        if (xdgCacheHome.isNull()) {
            qunsetenv("XDG_CACHE_HOME");
        } else {
            qputenv("XDG_CACHE_HOME", xdgCacheHome);
        }
        qor::Environment::setCachesFolderForTesting(
            relativeOverride.isNull() ? std::nullopt : std::optional(relativeOverride));
        const QString folder = qor::Environment::cachesFolder(QStringLiteral("/home/u"));
        const QString none = qor::Environment::cachesFolder(QString());
        if (wasSet) {
            qputenv("XDG_CACHE_HOME", saved);
        } else {
            qunsetenv("XDG_CACHE_HOME");
        }
        QTEST(folder, "folder");
        QCOMPARE(none, QString());
    }

    void accessChecksCanBeMadeToFail() {
        const QString path = qor::test::session().home;
        QVERIFY(Environment::checkAccess(path, Environment::Access::Readable));
        Environment::setAccessCheckForTesting([](const QString&, Environment::Access) { return false; });
        QVERIFY(!Environment::checkAccess(path, Environment::Access::Readable));
        Environment::setAccessCheckForTesting({});
        QVERIFY(Environment::checkAccess(path, Environment::Access::Writable));
    }
};

QOR_TEST_MAIN(EnvironmentTest)
#include "Environment_test.moc"
