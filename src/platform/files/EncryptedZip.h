#pragma once

#include <QByteArray>
#include <QString>

namespace qor::files {

// How writing an encrypted archive ended.
struct EncryptedZipResult {
    enum class Outcome {
        Written,    // the archive is at its path
        NotStarted, // the archive's name could not be reserved; nothing was created
        Failed      // the archive could not be written; what this call created is gone
    };
    Outcome outcome = Outcome::Failed;
    QString errorText; // for people; empty when Written
};

// Writes a standard ZIP archive at archivePath holding the item at sourcePath under its own
// name (a folder with everything in it, hidden entries included, under "<name>/"), every file
// encrypted with traditional PKWARE encryption keyed by the password's bytes, as the common
// unzip tools open it. Entries keep their Unix mode and modification time and carry no owner
// ids and no extended time stamps. A symbolic link inside the item is stored as a link (its
// target text) and never followed; FIFOs, sockets and devices are left out; a file that cannot
// be opened as the regular file the walk met makes the archive fail.
//
// The archive's name is first reserved by creating the file exclusively (an existing file is
// never changed: NotStarted), the archive is written to a hidden temporary file beside it and
// then moved over the reservation, provided the reservation is still the file this call
// created. On failure the temporary file and the reservation are removed, nothing else. The
// password is handed to the ZIP library only, never to a child process. Any thread; blocks.
EncryptedZipResult writeEncryptedZip(const QString& sourcePath, const QString& archivePath,
                                     const QByteArray& password);

} // namespace qor::files
