#pragma once

// The walk of an archived folder, private to the encrypted ZIP writer (EncryptedZip.h).

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileStatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

namespace qor::files::detail {

// The folders met below a chosen folder, each by its place (the folder holding it and its name
// there) and its identity (device and inode), with one descriptor that moves among them: only the
// chosen folder and the one last asked for are open, however deep the tree. A folder is reached
// from the last one through its parents ("..", each checked to be the parent the walk met) and
// then down through its children (each opened without following a link and checked), so the
// folders the walk met are the ones read: a folder swapped for a link or another folder
// meanwhile is never entered (the one held open is read even when it was moved). One thread at
// a time.
class ArchiveFolders {
public:
    static constexpr qint64 kChosen = 0; // the chosen folder's index

    ArchiveFolders(FileDescriptor chosen, quint64 device, quint64 inode);

    // Records a folder met in `parent` under `name`; returns its index.
    qint64 add(qint64 parent, QByteArrayView name, quint64 device, quint64 inode);
    // The folder's descriptor, valid until the next call; -1 with the errno of the failure when a
    // folder on the way is no longer the one met (ENOENT when another stands in its place).
    int open(qint64 folder);

private:
    struct Node {
        qint64 parent, depth;
        QByteArray name;
        quint64 device, inode;
    };

    int current() const { return currentFd_.isValid() ? currentFd_.get() : chosenFd_.get(); }
    int step(qint64 folder, const char* name, int flags);
    int climb();               // to the current folder's parent
    int descend(qint64 child); // to a child of the current folder
    int openFromChosen(qint64 folder);

    std::vector<Node> nodes_;
    FileDescriptor chosenFd_, currentFd_; // currentFd_ is invalid while at the chosen folder
    qint64 current_ = kChosen;
};

// One item below the chosen folder, as the walk met it.
struct ArchiveItem {
    qint64 folder;            // the index of the folder holding it
    int folderFd;             // that folder's descriptor, valid during the visit
    QByteArrayView name;      // its name there, raw bytes
    QByteArrayView entryName; // its archive entry name: "<chosen>/<path>", "/" after a folder's
    FileType type;
    quint32 mode; // permission bits and type
    quint64 size;
    FileTime modified;
    quint64 device, inode;
};

// Visits everything below the chosen folder of `folders` (hidden entries included, links never
// followed) in pre-order, each folder read completely before its entries are visited in the
// order the file system lists them, with a stack of its own instead of a call per level, so any
// depth is walked. A folder met again inside itself (a bind mount of an enclosing folder) is
// visited but not entered. A folder that cannot be opened or read, or whose entry cannot be
// stat'ed, ends the walk with a sentence naming it in *failure; so does a visit that returns
// false (its own sentence in *failure). rootEntryName is the chosen folder's entry name without
// the "/". True when everything was visited.
bool walkArchivedFolder(ArchiveFolders& folders, QByteArrayView rootEntryName,
                        const std::function<bool(const ArchiveItem&)>& visit, QString* failure);

} // namespace qor::files::detail
