#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace qor::files {

// How writing an encrypted archive ended.
struct EncryptedZipResult {
    enum class Outcome {
        Written,    // the archive is at its path
        NotStarted, // the item, the archive's folder or a free name was not there; nothing was created
        Failed      // the archive could not be written; what this call created is gone
    };
    Outcome outcome = Outcome::Failed;
    QString errorText; // for people; empty when Written
};

// Writes a standard ZIP archive at archivePath holding the item at sourcePath under its own
// name (a folder with everything in it, hidden entries included, under "<name>/"), every file
// encrypted with traditional PKWARE encryption keyed by the password's bytes, as the common
// unzip tools open it. Entries keep their Unix mode and modification time and carry no owner
// ids and no extended time stamps; each file's size is told before it is written, so one under
// 4 GiB carries no Zip64 field and needs version 2.0 to extract.
//
// The item's folder is resolved once (links included); the item itself is opened beneath it,
// a link followed as the zip tool follows a named item (one that leads nowhere: NotStarted).
// Below a chosen folder everything is walked by descriptor to any depth (EncryptedZipWalk.h),
// names kept as their bytes: a symbolic link is stored as a link (its target text) and never
// followed; FIFOs, sockets and devices are left out; a folder that cannot be opened or listed,
// or a file that is no longer the regular file the walk met, makes the archive fail.
//
// An existing item at archivePath is never changed (NotStarted). The archive is written to a
// partial file of this program's own beside it (TemporaryKind::Archive), whose lock the write
// holds, flushed, and only then moved to archivePath without replacing anything, so a write
// killed part-way leaves nothing at the final name; the partial files there that no write holds,
// left by such writes, are removed first. On failure the partial file is removed, nothing else.
// The password is handed to the ZIP library only, never to a child process. Any thread; blocks.
EncryptedZipResult writeEncryptedZip(const QString& sourcePath, const QString& archivePath,
                                     const QByteArray& password);

// For the program's end: stops every archive being written in this process and removes its
// partial file at once, without waiting for its writer, which then ends Failed ("The archive was
// stopped.") having written nothing more; an archive being moved to its name at that moment is
// placed first. Every later write ends NotStarted and creates nothing. Any thread.
void stopEncryptedZipWrites();

namespace detail {

// Lets archives be written again after stopEncryptedZipWrites (tests only).
void resumeEncryptedZipWritesForTesting();

// Called before each piece of the archive is written; returning false stops the writer there as
// if the program were killed: nothing more is written and nothing is cleaned up. Set it while
// no archive is written; empty by default.
void setArchiveWriteHookForTesting(std::function<bool()> hook);

} // namespace detail

} // namespace qor::files
