#include "platform/sqlite/SqliteDatabase.h"

#include "platform/files/FileStatus.h"

#include <QFile>

#include <sqlite3.h>

namespace qor {

namespace {

// How long a read waits for a writer of another process to finish.
constexpr int kBusyTimeoutMs = 1000;

} // namespace

SqliteStatement::SqliteStatement(std::shared_ptr<sqlite3> connection, sqlite3_stmt* statement)
    : connection_(std::move(connection)), statement_(statement) {}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

bool SqliteStatement::bindText(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    return sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqliteStatement::bindInt64(int index, qint64 value) {
    return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

SqliteStatement::Step SqliteStatement::step() {
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

bool SqliteStatement::reset() {
    return sqlite3_reset(statement_) == SQLITE_OK;
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(statement_);
}

bool SqliteStatement::columnIsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

qint32 SqliteStatement::columnInt(int column) const {
    return sqlite3_column_int(statement_, column);
}

qint64 SqliteStatement::columnInt64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SqliteStatement::columnDouble(int column) const {
    return sqlite3_column_double(statement_, column);
}

QString SqliteStatement::columnText(int column) const {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement_, column));
    if (text == nullptr) {
        return {};
    }
    const int bytes = sqlite3_column_bytes16(statement_, column);
    return QString::fromUtf16(text, bytes / 2);
}

SqliteDatabase::SqliteDatabase(std::shared_ptr<sqlite3> connection) : connection_(std::move(connection)) {}

SqliteDatabase::~SqliteDatabase() = default;

std::unique_ptr<SqliteDatabase> SqliteDatabase::openReadOnly(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        return nullptr;
    }
    // Only a regular file (or a link to one) is opened: a FIFO would block the open for ever
    // and a device would be read without end.
    const std::optional<FileStatus> status = files::status(path, /*followLinks=*/true);
    if (!status || !status->isRegularFile()) {
        return nullptr;
    }
    // A relative name that looks like a URI ("file:...") stays a plain file name.
    QByteArray name = QFile::encodeName(path);
    if (!name.startsWith('/')) {
        name.prepend("./");
    }
    sqlite3* handle = nullptr;
    const int opened =
        sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Closed once the database and every statement of it are gone.
    std::shared_ptr<sqlite3> connection(handle, [](sqlite3* db) { sqlite3_close_v2(db); });
    if (opened != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    // Opening is lazy: the first read of the schema tells whether the file is a database.
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA schema_version", -1, &probe, nullptr) != SQLITE_OK) {
        sqlite3_finalize(probe);
        return nullptr;
    }
    const int stepped = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (stepped != SQLITE_ROW) {
        return nullptr;
    }
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(std::move(connection)));
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection_.get(), utf8.constData(), static_cast<int>(utf8.size()), &statement,
                           nullptr) != SQLITE_OK ||
        statement == nullptr) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::unique_ptr<SqliteStatement>(new SqliteStatement(connection_, statement));
}

QString SqliteDatabase::lastErrorMessage() const {
    return QString::fromUtf8(sqlite3_errmsg(connection_.get()));
}

} // namespace qor
