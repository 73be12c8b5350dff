#pragma once

#include <QString>

struct QORError;

namespace qor::files {

// Fills the error (when one is asked for) with a POSIX failure: domain "NSPOSIXErrorDomain",
// the errno code, the system's sentence for it and the path under "NSFilePath". Any thread.
void fillPosixError(QORError* error, int code, const QString& path);

// ----- File errors of moves, removals and the Trash -----
// The domain and codes of the platform's file errors, as callers compare them.
inline const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
enum FileErrorCode : qint64 {
    FileNoSuchFileError = 4,
    FileWriteUnknownError = 512,
    FileWriteNoPermissionError = 513,
    FileWriteFileExistsError = 516,
    FileWriteOutOfSpaceError = 640,
    FileWriteVolumeReadOnlyError = 642,
    FeatureUnsupportedError = 3328,
};

// What was being done to the item when it failed; it names the failure in the sentence.
enum class FileOperation { Move, MoveToTrash, Remove };

// Why a move to the Trash was refused before anything was touched.
enum class TrashRefusal {
    VolumeRoot,     // "/"
    MountPoint,     // the top of a mounted file system
    TrashItself,    // the Trash folder (or its files or info folder)
    AlreadyInTrash, // an item inside the Trash
    NoTrashOnVolume // the item's volume has no Trash that can be used, and nothing is copied
};

// Fills the error (when one is asked for) with the file error for a failed system call:
// domain kCocoaErrorDomain, the code for errno (no such file, no permission, file exists,
// volume read-only, out of space, else the unknown write error), a sentence a screen shows
// as it stands ("“report.pdf” couldn’t be moved to the Trash because you don’t have
// permission to access it.") and userInfo "NSFilePath" plus "NSUnderlyingError" (the POSIX
// error as a map of domain, code and description). Any thread.
void fillFileError(QORError* error, int posixCode, FileOperation operation, const QString& path);

// Fills the error (when one is asked for) with the refusal of a move to the Trash:
// kCocoaErrorDomain, FeatureUnsupportedError, a sentence such as "“report.pdf” couldn’t be
// moved to the Trash because it is a mount point." and "NSFilePath". Any thread.
void fillTrashRefusal(QORError* error, TrashRefusal reason, const QString& path);

} // namespace qor::files
