#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace qor::test {

// A read-write connection that stays open for as long as the object lives, so a test can look
// at the files SQLite keeps beside a database while it is written (a write-ahead log that
// holds committed rows not yet copied into the database, its shared-memory index).
class SqliteWriter {
public:
    // Opens the database at path, creating it when missing.
    explicit SqliteWriter(const QString& path);
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Executes each statement in order; false, with a warning naming the failed statement,
    // when the connection is not open or any statement fails.
    bool execute(const QStringList& statements);

private:
    sqlite3* db_ = nullptr;
};

// Makes a new SQLite database file at path (replacing any file there) and executes each
// statement in order ("CREATE TABLE access (service TEXT, client TEXT, auth_value INTEGER)",
// "INSERT ..."). Returns false, with a warning naming the failed statement, when any fails.
bool writeSqliteDatabase(const QString& path, const QStringList& statements);

} // namespace qor::test
