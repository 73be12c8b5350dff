#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One regular file found by the duplicate scan.
struct QORDuplicateFileRecord {
    QString path;                  // root path plus the relative path, as the walk produced it
    quint64 bytes = 0;             // always greater than 0
    QDateTime modificationDate;    // content modification date (the record's creation time when unknown)
    quint64 device = 0, inode = 0; // the file the scan read, so a removal moves that file only
};

// Two or more files with identical content.
struct QORDuplicateGroup {
    QString hashKey;  // 64 lowercase hexadecimal digits of the shared digest
    QString fileName; // last path component of the newest copy (files.first())
    quint64 fileSize = 0;
    QString categoryType;
    QList<QORDuplicateFileRecord> files; // newest first, equal dates by path ascending
    quint64 reclaimableBytes = 0;        // (files - 1) * fileSize
};

// One of the six categories of a result.
struct QORDuplicateCategorySummary {
    QString categoryType;
    QString name;
    QString symbol;
    quint64 groupCount = 0;
    quint64 reclaimableBytes = 0;
    QList<QORDuplicateGroup> groups;
};

// A progress report or the result of one duplicate scan.
struct QORDuplicateSnapshot {
    QStringList scanPaths;
    QList<QORDuplicateCategorySummary> categories;
    quint64 totalGroupCount = 0;
    quint64 totalReclaimableBytes = 0;
    quint64 filesScanned = 0;
    double scanProgress = 0;
    QDateTime scanDate;
    bool isScanning = false;
    std::optional<QString> statusText; // none in a result that found groups
};
