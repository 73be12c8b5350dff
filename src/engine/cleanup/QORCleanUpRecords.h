#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

// One row of the Clean Up screen that can be removed.
struct QORCleanUpItem {
    // What the row stands for. Plain rows are one item, moved to the Trash; the others are
    // made only by the scan: the user's Trash (its contents emptied for good), the installer
    // packages of the Downloads folder (moved one by one, never the folder) and the aggregate
    // of the failed downloads (never removed itself: the screen replaces it by its rows).
    enum class Kind { Plain, TrashContents, InstallerPackages, FailedDownloadsPreview };

    QString name;        // the row's title
    QString displayPath; // shown after the name: a "~" path, "/", a folder name or ""
    QString filePath;    // what removal acts on and the row's identity; empty on placeholders
    quint64 bytes = 0;
    bool nameOnlyInList = false; // shown by its name alone, without the display path
    Kind kind = Kind::Plain;     // what the row is; removal and the screen decide by it, never by name
    // The item the scan saw at the row's path (pathBytes), its device and inode (0 when
    // unknown): a plain row moves only while that item is still there.
    quint64 device = 0, inode = 0;
    // The path's bytes as the file system names them, set by the finders that list names: a
    // name that is not UTF-8 has no text (filePath then only shows it, with replacement
    // characters), so sizing and removal act on these bytes. Empty on the other rows.
    QByteArray rawPath = QByteArray();

    // The bytes of the row's path: rawPath, or filePath's encoding when there is none.
    QByteArray pathBytes() const { return rawPath.isEmpty() ? QFile::encodeName(filePath) : rawPath; }
};

// One category card of a clean-up snapshot.
struct QORCleanUpCategory {
    QString categoryType; // "systemJunk", "trashes", "largeFiles" or "removable"
    QString name;
    QString categoryDescription;
    QList<QORCleanUpItem> items;                   // the rows the card shows
    std::optional<QList<QORCleanUpItem>> allItems; // every row; never set for "removable" and placeholders
    quint64 totalBytes = 0;

    // The rows to review, select and remove: allItems when it holds a row, else items.
    QList<QORCleanUpItem> reviewItems() const { return allItems && !allItems->isEmpty() ? *allItems : items; }
};

// One clean-up scan result, or the placeholder shown while the scan runs.
struct QORCleanUpSnapshot {
    QList<QORCleanUpCategory> categories; // always "systemJunk", "trashes", "largeFiles", "removable"
    quint64 totalReclaimableBytes = 0;
    quint64 storageTotalBytes = 0; // capacity of the boot volume; 0 on the placeholder
    quint64 filesAnalyzed = 0;     // an estimate, at least 1 when complete; 0 on the placeholder
    QDateTime scanDate;
    bool isPartial = false;
};
