#include "platform/sqlite/SqliteDatabase.h"
#include "tests/support/SqliteFixtures.h"
#include "tests/support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using qor::SqliteDatabase;
using qor::SqliteStatement;
using Step = qor::SqliteStatement::Step;

class SqliteDatabaseTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString privacyDatabase_;

    QString at(const QString& relative) const { return dir_->path() + QLatin1Char('/') + relative; }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>(qor::test::session().base + QStringLiteral("/sqlite-XXXXXX"));
        QVERIFY(dir_->isValid());
        privacyDatabase_ = at(QStringLiteral("TCC.db"));
        QVERIFY(qor::test::writeSqliteDatabase(
            privacyDatabase_,
            {QStringLiteral("CREATE TABLE access (service TEXT, client TEXT, auth_value INTEGER)"),
             QStringLiteral("INSERT INTO access VALUES ('kTCCServiceSystemPolicyAllFiles', "
                            "'rez.aderurivozad.RirEdivazuze', 2)"),
             QStringLiteral("INSERT INTO access VALUES ('kTCCServiceSystemPolicyAllFiles', 'other.app', 0)"),
             QStringLiteral("CREATE TABLE samples (i INTEGER, big INTEGER, d REAL, t TEXT, n)"),
             QStringLiteral("INSERT INTO samples VALUES (-7, 9000000000123, 2.5, 'Caf\u00e9 \u2014 "
                            "\U0001F600', NULL)")}));
    }

    void openFailures_data() {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing") << "missing.db";
        QTest::newRow("not a database") << "notes.txt";
        QTest::newRow("folder") << "folder";
        QTest::newRow("below a file") << "notes.txt/x.db";
        QTest::newRow("uri form") << "file:"; // "file:/abs/TCC.db" names a file called so, not a URI
        // A FIFO with no writer would block the open for ever; /dev/zero would never end.
        QTest::newRow("fifo") << "pipe";
        QTest::newRow("link to an endless device") << "zero";
    }
    void openFailures() {
        QFETCH(QString, relative);
        qor::test::writeFile(at(QStringLiteral("notes.txt")),
                             QByteArray("this is not SQLite at all, only text\n").repeated(200));
        qor::test::makeFolder(at(QStringLiteral("folder")));
        QCOMPARE(::mkfifo(QFile::encodeName(at(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), at(QStringLiteral("zero"))));
        QVERIFY(!SqliteDatabase::openReadOnly(relative.startsWith(QLatin1String("file:")) ? relative
                                                                                          : at(relative)));
        QVERIFY(!SqliteDatabase::openReadOnly(QString()));
    }

    void boundParametersMatchOnlyTheirValue_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("expected"); // -1: no row
        QTest::newRow("granted") << "rez.aderurivozad.RirEdivazuze" << 2;
        QTest::newRow("denied") << "other.app" << 0;
        QTest::newRow("unknown") << "nobody" << -1;
        QTest::newRow("injection") << "x' OR '1'='1" << -1;
        QTest::newRow("wildcard") << "%" << -1;
    }
    void boundParametersMatchOnlyTheirValue() {
        QFETCH(QString, client);
        QFETCH(int, expected);
        auto db = SqliteDatabase::openReadOnly(privacyDatabase_);
        QVERIFY(db);
        auto query =
            db->prepare(QStringLiteral("SELECT auth_value FROM access WHERE service = ?1 AND client = ?2"));
        QVERIFY(query);
        QVERIFY(query->bindText(1, QStringLiteral("kTCCServiceSystemPolicyAllFiles")));
        QVERIFY(query->bindText(2, client));
        if (expected < 0) {
            QCOMPARE(query->step(), Step::Done);
        } else {
            QCOMPARE(query->step(), Step::Row);
            QCOMPARE(query->columnInt(0), expected);
            QCOMPARE(query->step(), Step::Done);
        }
        QVERIFY(!query->bindText(3, client)); // no such parameter
    }

    void columnsReadEveryType() {
        auto db = SqliteDatabase::openReadOnly(privacyDatabase_);
        auto query = db->prepare(QStringLiteral("SELECT i, big, d, t, n FROM samples WHERE big > ?"));
        QVERIFY(query);
        QVERIFY(query->bindInt64(1, 9000000000000));
        QCOMPARE(query->step(), Step::Row);
        QCOMPARE(query->columnCount(), 5);
        QCOMPARE(query->columnInt(0), -7);
        QCOMPARE(query->columnInt64(1), Q_INT64_C(9000000000123));
        QCOMPARE(query->columnDouble(2), 2.5);
        QCOMPARE(query->columnText(3), QStringLiteral("Caf\u00e9 \u2014 \U0001F600"));
        QVERIFY(!query->columnIsNull(3));
        QVERIFY(query->columnIsNull(4));
        QVERIFY(query->columnText(4).isNull());

        // Reset keeps the bound value; a new binding changes the result.
        QVERIFY(query->reset());
        QCOMPARE(query->step(), Step::Row);
        QVERIFY(query->reset());
        QVERIFY(query->bindInt64(1, 9000000000123));
        QCOMPARE(query->step(), Step::Done);
    }

    void badStatementsAndWrites() {
        auto db = SqliteDatabase::openReadOnly(privacyDatabase_);
        QVERIFY(!db->prepare(QStringLiteral("SELEC nothing")));
        QVERIFY(!db->prepare(QStringLiteral("SELECT * FROM missing_table")));
        QVERIFY(!db->prepare(QString()));
        QVERIFY(!db->lastErrorMessage().isEmpty());
        auto write = db->prepare(QStringLiteral("DELETE FROM access"));
        QVERIFY(write);
        QCOMPARE(write->step(), Step::Error); // the connection is read-only
        write.reset();
        auto count = db->prepare(QStringLiteral("SELECT count(*) FROM access"));
        QCOMPARE(count->step(), Step::Row);
        QCOMPARE(count->columnInt(0), 2);
    }

    void statementOutlivesItsDatabase() {
        auto db = SqliteDatabase::openReadOnly(privacyDatabase_);
        auto query = db->prepare(QStringLiteral("SELECT client FROM access ORDER BY client"));
        db.reset();
        QCOMPARE(query->step(), Step::Row);
        QCOMPARE(query->columnText(0), QStringLiteral("other.app"));
        QCOMPARE(query->step(), Step::Row);
        QCOMPARE(query->step(), Step::Done);
    }
};

QOR_TEST_MAIN(SqliteDatabaseTest)
#include "SqliteDatabase_test.moc"
