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
