#pragma once

#include <QString>
#include <QStringList>

namespace qor::test {

// Makes a new SQLite database file at path (replacing any file there) and executes each
// statement in order ("CREATE TABLE access (service TEXT, client TEXT, auth_value INTEGER)",
// "INSERT ..."). Returns false, with a warning naming the failed statement, when any fails.
bool writeSqliteDatabase(const QString& path, const QStringList& statements);

} // namespace qor::test
