#include "platform/sqlite/SqliteDatabase.h"

#include "platform/files/FileContents.h"
#include "platform/files/FilePaths.h"
#include "platform/files/FileStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <array>
#include <vector>

namespace qor {

namespace {

using Connection = std::shared_ptr<sqlite3>;

// The files SQLite keeps beside a database that is being written, or was when its writer
// stopped: the write-ahead log and the rollback journal.
constexpr std::array<const char*, 2> kSideFileSuffixes = {"-wal", "-journal"};
// A database that has to be copied is read whole, and refused past this size.
constexpr qint64 kMaxCopiedFileSize = files::kDefaultReadLimit;
// How often a copy is taken again when the files change while they are copied.
constexpr int kCopyAttempts = 3;

// "file://<absolute path>?<query>", the path percent-encoded, so no byte of it is read as
// part of the URI.
QByteArray uriFor(const QString& absolutePath, const char* query) {
    QByteArray uri("file://");
    uri += QFile::encodeName(absolutePath).toPercentEncoding("/");
    uri += '?';
    uri += query;
    return uri;
}

// Opening is lazy: the first read of the schema tells whether the file is a database.
bool readsAsDatabase(sqlite3* handle) {
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA schema_version", -1, &probe, nullptr) != SQLITE_OK) {
        sqlite3_finalize(probe);
        return false;
    }
    const int stepped = sqlite3_step(probe);
    sqlite3_finalize(probe);
    return stepped == SQLITE_ROW;
}

// Opens the database read-only with immutable=1: SQLite takes no lock and never creates,
// changes or removes a file beside it. keepAlive lives until the connection is closed.
// nullptr when the file cannot be opened or is not a database.
Connection openImmutable(const QString& absolutePath, std::shared_ptr<void> keepAlive = {}) {
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(
        uriFor(absolutePath, "mode=ro&immutable=1").constData(), &handle,
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Closed once the database and every statement of it are gone, and only then is what it
    // keeps alive released.
    Connection connection(handle, [keepAlive = std::move(keepAlive)](sqlite3* db) mutable {
        sqlite3_close_v2(db);
        keepAlive.reset();
    });
    if (opened != SQLITE_OK || !readsAsDatabase(handle)) {
        return nullptr;
    }
    return connection;
}

// The side files beside the database (any kind of item counts).
QStringList sideFilesOf(const QString& path) {
    QStringList present;
    for (const char* suffix : kSideFileSuffixes) {
        if (files::status(path + QLatin1String(suffix), /*followLinks=*/false)) {
            present << path + QLatin1String(suffix);
        }
    }
    return present;
}

// Whether two looks at a file saw the same contents, as far as its status tells.
bool unchanged(const std::optional<FileStatus>& before, const std::optional<FileStatus>& after) {
    return before && after && before->device == after->device && before->inode == after->inode &&
           before->size == after->size && before->modificationDate == after->modificationDate;
}

// Copies the files, under their own names, into the folder with the one bounded read and the
// one atomic write. False when one of them is not a regular file, is too long, or changed
// while the copies were made.
bool copyUnchanging(const QStringList& paths, const QString& folder) {
    std::vector<std::optional<FileStatus>> before;
    for (const QString& path : paths) {
        before.push_back(files::status(path, /*followLinks=*/false));
    }
    for (const QString& path : paths) {
        const std::optional<QByteArray> contents =
            files::readFile(path, {.maxBytes = kMaxCopiedFileSize + 1, .followFinalLink = false});
        if (!contents || contents->size() > kMaxCopiedFileSize ||
            !files::writeFileAtomically(files::appendingPathComponent(folder, files::lastPathComponent(path)),
                                        *contents)) {
            return false;
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (!unchanged(before[i], files::status(paths[qsizetype(i)], /*followLinks=*/false))) {
            return false;
        }
    }
    return true;
}

// Makes the copy a database with nothing beside it: a read-write connection replays the
// committed part of the write-ahead log, or rolls back an unfinished transaction from the
// journal, and leaving write-ahead mode folds the log into the file.
bool settleCopy(const QString& copy) {
    sqlite3* handle = nullptr;
    const int opened =
        sqlite3_open_v2(uriFor(copy, "mode=rw").constData(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    bool settled = false;
    sqlite3_stmt* statement = nullptr;
    if (opened == SQLITE_OK &&
        sqlite3_prepare_v2(handle, "PRAGMA journal_mode=DELETE", -1, &statement, nullptr) == SQLITE_OK) {
        settled = sqlite3_step(statement) == SQLITE_ROW;
    }
    sqlite3_finalize(statement);
    return sqlite3_close(handle) == SQLITE_OK && settled && sideFilesOf(copy).isEmpty();
}

// Opens a private copy of the database and its side files, taken in a temporary folder of
// this process that goes when the connection closes, so what the side files hold is seen and
// nothing beside the user's database is touched.
Connection openPrivateCopy(const QString& path, const QStringList& sideFiles) {
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        auto folder =
            std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qor-sqlite-XXXXXX"));
        if (!folder->isValid()) {
            return nullptr;
        }
        if (!copyUnchanging(QStringList{path} + sideFiles, folder->path())) {
            continue;
        }
        const QString copy = files::appendingPathComponent(folder->path(), files::lastPathComponent(path));
        return settleCopy(copy) ? openImmutable(copy, std::move(folder)) : nullptr;
    }
    return nullptr;
}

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

bool SqliteStatement::bindDouble(int index, double value) {
    return sqlite3_bind_double(statement_, index, value) == SQLITE_OK;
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
    // SQLite looks for the side files beside the file a link names, so they are looked for
    // there too. Only a regular file is opened: a FIFO or a device would block the open or
    // read without end.
    const QString database = QFileInfo(path).canonicalFilePath();
    const std::optional<FileStatus> status = files::status(database, /*followLinks=*/false);
    if (!status || !status->isRegularFile()) {
        return nullptr;
    }
    const QStringList sideFiles = sideFilesOf(database);
    Connection connection =
        sideFiles.isEmpty() ? openImmutable(database) : openPrivateCopy(database, sideFiles);
    if (!connection) {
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
