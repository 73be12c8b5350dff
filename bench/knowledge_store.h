#pragma once

// A generated Knowledge usage store: the ZOBJECT table of application-use intervals the weekly
// activity data and the system report query, filled with many rows over many applications and
// streams. Shared by the weekly-activity benchmark and the report's benchmarks.
//
//   bench::writeKnowledgeStore(path, {.rows = 500000});

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTimeZone>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

struct KnowledgeStoreShape {
    int rows = 500000;      // intervals in the table
    int applications = 400; // distinct bundle identifiers
    int days = 60;          // the intervals spread over this many days before the end
    QDateTime end = QDateTime::currentDateTimeUtc();
    bool indexed = false; // an index on (ZSTREAMNAME, ZSTARTDATE), as some stores have
};

// Seconds since 1 January 2001 UTC, the store's own epoch.
inline double knowledgeStoreTime(const QDateTime& instant) {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return static_cast<double>(reference.msecsTo(instant)) / 1000.0;
}

// Writes a new store at path (replacing a file there): one row in five belongs to another
// stream than "/app/usage", one in ten thousand has no identifier, the rest are intervals of 1 s
// to about 40 minutes. The same shape gives the same rows. Exits loudly when SQLite fails.
inline void writeKnowledgeStore(const QString& path, const KnowledgeStoreShape& shape = {}) {
    QFile::remove(path);
    sqlite3* db = nullptr;
    const auto check = [&db](int code, const char* what) {
        if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
            std::fprintf(stderr, "bench: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
            std::exit(1);
        }
    };
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), "open");
    check(sqlite3_exec(
              db,
              "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
              "CREATE TABLE ZOBJECT (Z_PK INTEGER PRIMARY KEY, ZSTREAMNAME VARCHAR, ZVALUESTRING VARCHAR,"
              " ZSTARTDATE TIMESTAMP, ZENDDATE TIMESTAMP); BEGIN",
              nullptr, nullptr, nullptr),
          "schema");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(
              db, "INSERT INTO ZOBJECT (ZSTREAMNAME, ZVALUESTRING, ZSTARTDATE, ZENDDATE) VALUES (?, ?, ?, ?)",
              -1, &insert, nullptr),
          "prepare");
    const double end = knowledgeStoreTime(shape.end);
    const double span = static_cast<double>(shape.days) * 86400.0;
    quint64 state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int row = 0; row < shape.rows; ++row) {
        const quint64 draw = next();
        const char* stream = draw % 5 == 0 ? "/app/inFocus" : "/app/usage";
        const QByteArray identifier =
            "com.example.app" + QByteArray::number(int(next() % quint64(shape.applications)));
        const double start = end - span * static_cast<double>(next() % 1000000) / 1000000.0;
        const double length = 1.0 + static_cast<double>(next() % 2400);
        sqlite3_bind_text(insert, 1, stream, -1, SQLITE_STATIC);
        if (draw % 10000 == 1) {
            sqlite3_bind_null(insert, 2);
        } else {
            sqlite3_bind_text(insert, 2, identifier.constData(), int(identifier.size()), SQLITE_TRANSIENT);
        }
        sqlite3_bind_double(insert, 3, start);
        sqlite3_bind_double(insert, 4, start + length);
        check(sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    if (shape.indexed) {
        check(sqlite3_exec(db, "CREATE INDEX ZOBJECT_STREAM_START ON ZOBJECT (ZSTREAMNAME, ZSTARTDATE)",
                           nullptr, nullptr, nullptr),
              "index");
    }
    check(sqlite3_close(db), "close");
}

} // namespace bench
