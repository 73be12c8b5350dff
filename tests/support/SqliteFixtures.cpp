/*
 * Creates and fills SQLite databases for tests. A connection object owns the raw handle, and a
 * null handle stands for a failed open, which makes later statements return false.
 */
#include "tests/support/SqliteFixtures.h"

#include <QFile>
#include <QtDebug>

#include <sqlite3.h>

namespace qor::test {

SqliteWriter::SqliteWriter(const QString& path) {
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands back a handle even when opening fails: it carries the error text and
    // still has to be closed. Nulling it afterwards keeps the destructor from closing it twice, as
    // closing null does nothing.
    if (opened != SQLITE_OK) {
        qWarning("cannot open the database %s: %s", qPrintable(path), db_ ? sqlite3_errmsg(db_) : "");
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

SqliteWriter::~SqliteWriter() {
    sqlite3_close(db_);
}

bool SqliteWriter::execute(const QStringList& statements) {
    if (db_ == nullptr) {
        return false;
    }
    for (const QString& statement : statements) {
        char* message = nullptr;
        const bool ok =
            sqlite3_exec(db_, statement.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok) {
            qWarning("statement failed: %s: %s", qPrintable(statement), message ? message : "");
        }
        sqlite3_free(message);
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool writeSqliteDatabase(const QString& path, const QStringList& statements) {
    // With an old file in place its tables would survive, and a CREATE TABLE of the same name
    // would fail.
    QFile::remove(path);
    SqliteWriter writer(path);
    return writer.execute(statements);
}

} // namespace qor::test
