/*
 * Offers two ways to a known result: writeDatedFile() puts real files on disk for a scan to find,
 * while makeGroup() and makeResult() build records in memory that showResult() feeds to a screen.
 * The remaining helpers read widgets back, from a stack's direct children down to the labels and
 * checkbox inside a row.
 */
#pragma once

// What the Duplicate Files screen tests share: fixture files with chosen dates, and synthetic snapshots.

#include "engine/duplicates/QORDuplicateRecords.h"
#include "kit/KitViews.h"
#include "screens/duplicates/QORDuplicatesViewController.h"
#include "tests/support/RecordingInteraction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Waits.h"

#include <QCheckBox>
#include <QFile>
#include <QLayout>

namespace qor::test {

inline QString writeDatedFile(const QString& path, const QByteArray& contents, qint64 modifiedSecs) {
    writeFile(path, contents);
    QFile file(path);
    // ReadWrite keeps the contents just written, where WriteOnly would truncate them. The date is
    // set last, because a later write would replace it.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::fromSecsSinceEpoch(modifiedSecs, Qt::UTC), QFileDevice::FileModificationTime);
    return path;
}

// Follows the layout, so an index into the result names a position in the stack. Spacers and
// widgets of another type are skipped; the stack must have a layout.
template <typename T> QList<T*> stackChildren(QWidget* stack) {
    QList<T*> found;
    for (int i = 0; i < stack->layout()->count(); ++i) {
        if (auto* widget = qobject_cast<T*>(stack->layout()->itemAt(i)->widget())) {
            found << widget;
        }
    }
    return found;
}

inline QList<QWidget*> rowsNamed(QWidget* stack, const QString& name) {
    QList<QWidget*> rows;
    for (QWidget* widget : stackChildren<QWidget>(stack)) {
        if (widget->objectName() == name) {
            rows << widget;
        }
    }
    return rows;
}

inline QStringList labelTexts(QWidget* widget) {
    QStringList texts;
    for (auto* label : widget->findChildren<qor::Label*>()) {
        texts << label->text();
    }
    return texts;
}

inline QCheckBox* checkboxOf(QWidget* row) {
    return row->findChild<QCheckBox*>();
}

// A group of `copies` records of `size` bytes each under /fixture, newest first.
inline QORDuplicateGroup makeGroup(const QString& key, const QString& category, int copies,
                                   quint64 size = 1024) {
    QORDuplicateGroup group;
    group.hashKey = key.leftJustified(64, u'0');
    group.categoryType = category;
    group.fileSize = size;
    for (int i = 0; i < copies; ++i) {
        QORDuplicateFileRecord record;
        record.path = QStringLiteral("/fixture/%1/copy-%2").arg(key).arg(i);
        record.bytes = size;
        record.modificationDate = QDateTime::fromSecsSinceEpoch(1700000000 - i * 86400, Qt::UTC);
        group.files << record;
    }
    group.fileName = QStringLiteral("copy-0");
    // One copy is kept, so three copies of 2048 bytes give 4096. copies must be at least 1, or the
    // unsigned value wraps around.
    group.reclaimableBytes = quint64(copies - 1) * size;
    return group;
}

// A finished snapshot with the six categories; groups go to the categories their types name.
inline QORDuplicateSnapshot makeResult(const QList<QORDuplicateGroup>& groups) {
    QORDuplicateSnapshot snapshot;
    // Tests rely on this order when they pick a chip or category by index. A group whose type is
    // not listed here is dropped and counts in no total.
    for (const char* key : {"images", "photos", "videos", "audios", "archives", "others"}) {
        QORDuplicateCategorySummary summary;
        summary.categoryType = QString::fromLatin1(key);
        summary.name = summary.categoryType;
        summary.symbol = QStringLiteral("doc");
        for (const QORDuplicateGroup& group : groups) {
            if (group.categoryType == summary.categoryType) {
                summary.groups << group;
                summary.reclaimableBytes += group.reclaimableBytes;
            }
        }
        summary.groupCount = quint64(summary.groups.size());
        snapshot.totalGroupCount += summary.groupCount;
        snapshot.totalReclaimableBytes += summary.reclaimableBytes;
        snapshot.categories << summary;
    }
    if (groups.isEmpty()) {
        snapshot.statusText = QStringLiteral("No duplicate files found");
    }
    return snapshot;
}

// Shows the results screen with a finished snapshot after a scan's first progress snapshot
// (which has no categories), as if a scan had just ended.
inline void showResult(QORDuplicatesViewController& screen, const QORDuplicateSnapshot& result) {
    screen.view();
    screen.showResultsScreen();
    QORDuplicateSnapshot progress;
    progress.isScanning = true;
    screen.applySnapshot(progress);
    screen.applySnapshot(result);
    // The screen rebuilds its lists later on the main queue; both snapshots arrive in one turn, so
    // they lead to a single rebuild, which has run when this returns.
    drainMainQueue();
}

} // namespace qor::test
