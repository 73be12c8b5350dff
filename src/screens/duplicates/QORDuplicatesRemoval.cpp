#include "platform/files/FileStatus.h"
#include "platform/files/Trash.h"
#include "screens/duplicates/QORDuplicatesViewController.h"

#include <algorithm>

// The two removals: every checked group's copies that are not kept, followed by a new scan of the
// same folders; and the highlighted group's, which then edits the results in place. Copies go to
// the Trash one after the other on the main thread, each only while it is still the file the
// scan read and, where the user kept a copy, while a kept copy is still unchanged; failures are
// not reported, but the results keep what stayed on disk.

QStringList QORDuplicatesViewController::removablePathsForSelectedGroups() {
    if (!snapshot_) {
        return {};
    }
    QStringList paths;
    for (const QORDuplicateCategorySummary& summary : std::as_const(snapshot_->categories)) {
        for (const QORDuplicateGroup& group : summary.groups) {
            if (selectedGroupKeys_.contains(group.hashKey)) {
                paths.append(removablePathsForGroup(&group));
            }
        }
    }
    return paths;
}

namespace {

// Whether the file at the record's path is still the copy the scan read: the same file (device
// and inode) with the same size and date. An edited or replaced copy may be unique by now.
bool isUnchangedCopy(const QORDuplicateFileRecord& record) {
    const auto status = qor::files::status(record.path);
    return status && status->isRegularFile() && status->device == record.device &&
           status->inode == record.inode && status->size == record.bytes &&
           status->modificationDate == record.modificationDate;
}

} // namespace

// The group of the results that holds a copy at the path; null when none does.
const QORDuplicateGroup* QORDuplicatesViewController::groupHoldingCopyAtPath(const QString& path) const {
    for (const QORDuplicateCategorySummary& summary : snapshot_->categories) {
        for (const QORDuplicateGroup& group : summary.groups) {
            for (const QORDuplicateFileRecord& record : group.files) {
                if (record.path == path) {
                    return &group;
                }
            }
        }
    }
    return nullptr;
}

// Whether the group's copies may go now: always when the user marked every copy, else only
// while a kept copy is still unchanged on disk, so the last copy never goes.
bool QORDuplicatesViewController::mayMoveCopiesOfGroup(const QORDuplicateGroup& group) {
    const QSet<QString> kept = keptPathsForGroup(group);
    if (kept.isEmpty()) {
        return true;
    }
    return std::any_of(group.files.begin(), group.files.end(), [&](const QORDuplicateFileRecord& record) {
        return kept.contains(record.path) && isUnchangedCopy(record);
    });
}

QSet<QString> QORDuplicatesViewController::trashFilesAtPaths(const QStringList& paths) {
    QSet<QString> moved;
    if (!snapshot_) {
        return moved;
    }
    for (const QString& path : paths) {
        const QORDuplicateGroup* group = groupHoldingCopyAtPath(path);
        if (group == nullptr || !mayMoveCopiesOfGroup(*group)) {
            continue;
        }
        const auto record =
            std::find_if(group->files.begin(), group->files.end(),
                         [&](const QORDuplicateFileRecord& copy) { return copy.path == path; });
        if (isUnchangedCopy(*record) && qor::files::moveItemToTrash(path)) {
            moved.insert(path);
        }
    }
    return moved;
}

void QORDuplicatesViewController::removeAllSelectedDuplicates() {
    trashDuplicatePaths(removablePathsForSelectedGroups());
}

void QORDuplicatesViewController::trashDuplicatePaths(const QStringList& paths) {
    if (paths.isEmpty() || !snapshot_ || snapshot_->isScanning) {
        return;
    }
    trashFilesAtPaths(paths);
    startScan();
}

void QORDuplicatesViewController::removeCurrentGroupDuplicates() {
    if (!selectedGroup_ || !snapshot_ || snapshot_->isScanning) {
        return;
    }
    const QORDuplicateGroup group = *selectedGroup_;
    const QStringList removable = removablePathsForGroup(&group);
    if (removable.isEmpty()) {
        return;
    }
    const qsizetype position = positionInSelectedCategory(group.hashKey);
    const QSet<QString> moved = trashFilesAtPaths(removable);
    if (moved.isEmpty()) {
        return; // nothing left the disk, so the group stays as it is
    }
    if (moved.size() == removable.size()) {
        removeDuplicateGroupFromSnapshot(group.hashKey);
        selectNextGroupAfterRemovingAtIndex(position);
    } else {
        dropMovedCopiesFromGroup(group.hashKey, moved);
        if (groupWithHashKey(group.hashKey) == nullptr) {
            selectNextGroupAfterRemovingAtIndex(position);
        } else {
            selectedGroup_ = *groupWithHashKey(group.hashKey);
        }
    }
    rebuildResultsUI();
}

qsizetype QORDuplicatesViewController::positionInSelectedCategory(const QString& hashKey) const {
    const QList<QORDuplicateGroup> groups = groupsForSelectedCategory();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (groups.at(i).hashKey == hashKey) {
            return i;
        }
    }
    return 0;
}

void QORDuplicatesViewController::removeDuplicateGroupFromSnapshot(const QString& hashKey) {
    if (!snapshot_ || hashKey.isEmpty()) {
        return;
    }
    removeGroupFromSummaries(hashKey);
    keptPathsByGroupKey_.remove(hashKey);
    selectedGroupKeys_.remove(hashKey);
    recalculateDuplicateSnapshotTotals();
}

// Takes the group out of the first summary that holds it and refreshes that summary's figures.
bool QORDuplicatesViewController::removeGroupFromSummaries(const QString& hashKey) {
    for (QORDuplicateCategorySummary& summary : snapshot_->categories) {
        const qsizetype removed = summary.groups.removeIf(
            [&hashKey](const QORDuplicateGroup& group) { return group.hashKey == hashKey; });
        if (removed == 0) {
            continue;
        }
        summary.groupCount = quint64(summary.groups.size());
        summary.reclaimableBytes = 0;
        for (const QORDuplicateGroup& group : std::as_const(summary.groups)) {
            summary.reclaimableBytes += group.reclaimableBytes;
        }
        return true;
    }
    return false;
}

// Some copies of a group went to the Trash and some could not be moved: the group keeps the
// copies that are still on disk, and leaves the results when fewer than two are left.
void QORDuplicatesViewController::dropMovedCopiesFromGroup(const QString& hashKey,
                                                           const QSet<QString>& moved) {
    for (QORDuplicateCategorySummary& summary : snapshot_->categories) {
        for (QORDuplicateGroup& group : summary.groups) {
            if (group.hashKey != hashKey) {
                continue;
            }
            group.files.removeIf(
                [&moved](const QORDuplicateFileRecord& record) { return moved.contains(record.path); });
            if (group.files.size() < 2) {
                removeDuplicateGroupFromSnapshot(hashKey);
                return;
            }
            group.reclaimableBytes = quint64(group.files.size() - 1) * group.fileSize;
            summary.reclaimableBytes = 0;
            for (const QORDuplicateGroup& each : std::as_const(summary.groups)) {
                summary.reclaimableBytes += each.reclaimableBytes;
            }
            recalculateDuplicateSnapshotTotals();
            return;
        }
    }
}

void QORDuplicatesViewController::recalculateDuplicateSnapshotTotals() {
    if (!snapshot_) {
        return;
    }
    quint64 groups = 0;
    quint64 bytes = 0;
    for (const QORDuplicateCategorySummary& summary : std::as_const(snapshot_->categories)) {
        groups += summary.groupCount;
        bytes += summary.reclaimableBytes;
    }
    snapshot_->totalGroupCount = groups;
    snapshot_->totalReclaimableBytes = bytes;
    if (groups == 0) {
        snapshot_->statusText = QStringLiteral("No duplicate files found");
    }
}

void QORDuplicatesViewController::selectNextGroupAfterRemovingAtIndex(qsizetype index) {
    const QList<QORDuplicateGroup> groups = groupsForSelectedCategory();
    if (!groups.isEmpty()) {
        selectedGroup_ = groups.at(std::min(index, groups.size() - 1));
        return;
    }
    selectedGroup_.reset();
    selectedCategoryType_ = firstCategoryTypeWithGroupsInSnapshot(*snapshot_);
    const QList<QORDuplicateGroup> next = groupsForSelectedCategory();
    if (!next.isEmpty()) {
        selectedGroup_ = next.first();
    }
}
