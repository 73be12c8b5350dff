#pragma once

#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qor {

// One compiled statement of a read-only connection. Outside values always go in through the
// bind functions, never into the SQL text. Finalized in its destructor; it keeps its
// connection open while it exists. Used on one thread at a time.
class SqliteStatement {
public:
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameter indexes are 1-based, like SQLite's. False when the index is out of range or the
    // statement is running (call reset() first).
    bool bindText(int index, const QString& value);
    bool bindInt64(int index, qint64 value);
    bool bindDouble(int index, double value);

    enum class Step { Row, Done, Error };
    Step step();
    // Back to before the first step, keeping the bound values.
    bool reset();

    // Columns of the current row, 0-based. A NULL reads as 0 or a null QString.
    int columnCount() const;
    bool columnIsNull(int column) const;
    qint32 columnInt(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(std::shared_ptr<sqlite3> connection, sqlite3_stmt* statement);

    std::shared_ptr<sqlite3> connection_;
    sqlite3_stmt* statement_;
};

// A read-only SQLite connection. Used on one thread at a time.
class SqliteDatabase {
public:
    // Opens the database read-only and changes nothing on disk: no lock, no file beside it
    // created, changed or removed, whatever its journal mode. The path is a plain path (never
    // read as a URI); a link is followed. Only a regular file is opened, so a FIFO or a device
    // gives nullptr at once.
    //
    // With no write-ahead log and no rollback journal beside it, the file itself is opened
    // with SQLite's immutable flag, which takes no lock; a writer that starts meanwhile can
    // make a read fail. With either beside it, a writer is at work or stopped halfway, and
    // SQLite would create or change files there to read it: the database and those files are
    // copied (each at most files::kDefaultReadLimit bytes, taken again when they change while
    // copied) into a private temporary folder, the copy takes in what the log commits (or
    // drops what the journal undoes), and the copy is opened instead; the folder goes when the
    // connection closes.
    //
    // nullptr when the file cannot be opened or is not a database. Closed when the last of it
    // and its statements is gone. Any thread.
    static std::unique_ptr<SqliteDatabase> openReadOnly(const QString& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Compiles the first statement of the text; nullptr on an error (bad SQL, missing table).
    std::unique_ptr<SqliteStatement> prepare(const QString& sql);
    // SQLite's message for the last failure of this connection, for logs.
    QString lastErrorMessage() const;

private:
    explicit SqliteDatabase(std::shared_ptr<sqlite3> connection);

    std::shared_ptr<sqlite3> connection_;
};

} // namespace qor
