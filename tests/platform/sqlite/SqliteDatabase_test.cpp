#include "platform/files/FileContents.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "tests/support/SqliteFixtures.h"
#include "tests/support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using qor::SqliteDatabase;
using qor::SqliteStatement;
using Step = qor::SqliteStatement::Step;

namespace {

// A table t of 2000 rows with v = 1 and some padding, so it fills many pages. In write-ahead
// mode a committed update then sets v = 2 in the log only (no checkpoint runs while the
// writer is open); in rollback mode an unfinished transaction sets v = 2, and with a cache of
// two pages it writes changed pages into the database file before it commits.
QStringList writerStatements(bool writeAhead) {
    QStringList statements;
    statements << QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(writeAhead ? "wal" : "delete"))
               << QStringLiteral("PRAGMA wal_autocheckpoint=0")
               << QStringLiteral("CREATE TABLE t (v INTEGER, pad BLOB)")
               << QStringLiteral(
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                      "INSERT INTO t SELECT 1, zeroblob(100) FROM n");
    if (!writeAhead) {
        statements << QStringLiteral("PRAGMA cache_size=2") << QStringLiteral("BEGIN");
    }
    statements << QStringLiteral("UPDATE t SET v = 2");
    return statements;
}

// Copies the database and its log or journal, but not the log's shared-memory index, into
// the folder: what a writer that stopped halfway leaves. Returns the copied database.
QString copiedWithoutIndex(const QString& database, const QString& folder) {
    qor::test::makeFolder(folder);
    const QString copy = folder + QLatin1Char('/') + QFileInfo(database).fileName();
    for (const char* suffix : {"", "-wal", "-journal"}) {
        const QString from = database + QLatin1String(suffix);
        if (QFile::exists(from) && !QFile::copy(from, copy + QLatin1String(suffix))) {
            qFatal("cannot copy %s", qPrintable(from));
        }
    }
    return copy;
}

// Every entry of the folder with a digest of its contents.
QStringList folderState(const QString& folder) {
    QStringList state;
    for (const QString& name : qor::files::listDirectory(folder, false).value_or(QStringList())) {
        const QByteArray contents =
            qor::files::readFile(folder + QLatin1Char('/') + name).value_or(QByteArray());
        state << name + QLatin1Char(' ') +
                     QString::fromLatin1(
                         QCryptographicHash::hash(contents, QCryptographicHash::Sha256).toHex());
    }
    return state;
}

} // namespace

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
        QTest::newRow("fifo in the write-ahead log's place") << "logged.db";
    }
    void openFailures() {
        QFETCH(QString, relative);
        qor::test::writeFile(at(QStringLiteral("notes.txt")),
                             QByteArray("this is not SQLite at all, only text\n").repeated(200));
        qor::test::makeFolder(at(QStringLiteral("folder")));
        QCOMPARE(::mkfifo(QFile::encodeName(at(QStringLiteral("pipe"))).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), at(QStringLiteral("zero"))));
        QVERIFY(QFile::copy(privacyDatabase_, at(QStringLiteral("logged.db"))));
        QCOMPARE(::mkfifo(QFile::encodeName(at(QStringLiteral("logged.db-wal"))).constData(), 0600), 0);
        QVERIFY(!SqliteDatabase::openReadOnly(relative.startsWith(QLatin1String("file:")) ? relative
                                                                                          : at(relative)));
        QVERIFY(!SqliteDatabase::openReadOnly(QString()));
    }

    // A read-only open creates, changes and removes nothing beside the database, whatever its
    // journal mode and whether a writer is at work or stopped halfway, and sees exactly what
    // is committed: rows that are only in the write-ahead log, but not the pages an
    // unfinished transaction already wrote over.
    void readingChangesNothingOnDisk_data() {
        QTest::addColumn<bool>("writeAhead"); // else a rollback journal
        QTest::addColumn<QString>("writer");  // "closed", "open", or "stopped" (its files copied away)
        QTest::addColumn<qint64>("committedSum");
        QTest::newRow("write-ahead, writer closed") << true << "closed" << qint64(4000);
        QTest::newRow("write-ahead, writer open: committed rows only in the log")
            << true << "open" << qint64(4000);
        QTest::newRow("write-ahead, writer stopped: a log without its index")
            << true << "stopped" << qint64(4000);
        QTest::newRow("rollback journal, writer closed") << false << "closed" << qint64(2000);
        QTest::newRow("rollback journal, writer open mid-transaction") << false << "open" << qint64(2000);
        QTest::newRow("rollback journal, writer stopped mid-transaction")
            << false << "stopped" << qint64(2000);
    }
    void readingChangesNothingOnDisk() {
        QFETCH(bool, writeAhead);
        QFETCH(QString, writer);
        QFETCH(qint64, committedSum);
        const QString written =
            qor::test::makeFolder(at(QStringLiteral("written"))) + QStringLiteral("/data.db");
        auto connection = std::make_unique<qor::test::SqliteWriter>(written);
        QVERIFY(connection->execute(writerStatements(writeAhead)));
        if (writer == QLatin1String("closed")) {
            connection.reset();
        }
        const QString database = writer == QLatin1String("stopped")
                                     ? copiedWithoutIndex(written, at(QStringLiteral("stopped")))
                                     : written;
        const QString folder = QFileInfo(database).path();
        const QStringList before = folderState(folder);
        QCOMPARE(before.isEmpty(), false);

        auto db = SqliteDatabase::openReadOnly(database);
        QVERIFY(db);
        auto sum = db->prepare(QStringLiteral("SELECT sum(v) FROM t"));
        QVERIFY(sum);
        QCOMPARE(sum->step(), Step::Row);
        QCOMPARE(sum->columnInt64(0), committedSum);
        QCOMPARE(folderState(folder), before);
        sum.reset();
        db.reset();
        QCOMPARE(folderState(folder), before);
    }

    // A private copy lives in a temporary folder of its own, removed when the connection and
    // the last of its statements are gone.
    void aPrivateCopyGoesWithItsConnection() {
        const QString written =
            qor::test::makeFolder(at(QStringLiteral("written"))) + QStringLiteral("/data.db");
        qor::test::SqliteWriter writer(written);
        QVERIFY(writer.execute(writerStatements(true)));
        const QString temporary = qor::test::makeFolder(at(QStringLiteral("tmp")));
        const auto entries = [&temporary] {
            return qor::files::listDirectory(temporary, false).value_or(QStringList()).size();
        };
        const std::optional<QByteArray> savedTemporary =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        qputenv("TMPDIR", QFile::encodeName(temporary));
        auto db = SqliteDatabase::openReadOnly(written);
        auto query = db ? db->prepare(QStringLiteral("SELECT count(*) FROM t")) : nullptr;
        const qsizetype whileOpen = entries();
        db.reset();
        const qsizetype whileAStatementLives = entries();
        const bool stepped = query && query->step() == Step::Row;
        query.reset();
        const qsizetype afterwards = entries();
        savedTemporary ? qputenv("TMPDIR", *savedTemporary) : qunsetenv("TMPDIR");
        QVERIFY(stepped);
        QCOMPARE(whileOpen, 1);
        QCOMPARE(whileAStatementLives, 1);
        QCOMPARE(afterwards, 0);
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

        // A double compares as a real number, its fraction included.
        auto real = db->prepare(QStringLiteral("SELECT i FROM samples WHERE d >= ?"));
        QVERIFY(real->bindDouble(1, 2.4999));
        QCOMPARE(real->step(), Step::Row);
        QVERIFY(real->reset());
        QVERIFY(real->bindDouble(1, 2.5001));
        QCOMPARE(real->step(), Step::Done);
        QVERIFY(!real->bindDouble(2, 1.0));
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
