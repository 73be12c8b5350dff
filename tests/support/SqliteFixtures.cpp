#include "tests/support/SqliteFixtures.h"

#include <QFile>
#include <QtDebug>

#include <sqlite3.h>

namespace qor::test {

bool writeSqliteDatabase(const QString& path, const QStringList& statements) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened != SQLITE_OK) {
        qWarning("cannot create the database %s: %s", qPrintable(path), db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        return false;
    }
    bool ok = true;
    for (const QString& statement : statements) {
        char* message = nullptr;
        if (sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            qWarning("statement failed: %s: %s", qPrintable(statement), message ? message : "");
            ok = false;
        }
        sqlite3_free(message);
        if (!ok) {
            break;
        }
    }
    sqlite3_close(db);
    return ok;
}

} // namespace qor::test
