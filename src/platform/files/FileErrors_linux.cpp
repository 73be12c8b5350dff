/*
 * Fills a QORError with a domain, a code, a sentence for the user and the path of the item
 * concerned. An errno value either goes out unchanged in the POSIX domain, or is first mapped to a
 * Cocoa code, which picks the reason in the sentence while the errno travels along as the
 * underlying error. Refusals to trash an item have no errno and share one code. A null error means
 * the caller wants no details, so nothing is written.
 */
#include "platform/files/FileErrors.h"

#include "platform/files/FilePaths.h"
#include "platform/foundation/QORError.h"

#include <cerrno>
#include <cstring>

namespace qor::files {

namespace {

QString systemSentence(int code) {
    // The description is null for a code the C library doesn't know; the bare number is shown
    // then, so the sentence isn't left blank.
    const char* description = ::strerrordesc_np(code); // unlike strerror, safe from any thread
    return description ? QString::fromLocal8Bit(description) : QString::number(code);
}

// The item's name as a user sees it in the sentence: its last component ("/" for the root).
QString displayName(const QString& path) {
    const QString name = lastPathComponent(path);
    return name.isEmpty() ? path : name;
}

QString verbPhrase(FileOperation operation) {
    switch (operation) {
    case FileOperation::Move:
        return QStringLiteral("moved");
    case FileOperation::MoveToTrash:
        return QStringLiteral("moved to the Trash");
    case FileOperation::Remove:
        return QStringLiteral("removed");
    }
    return QStringLiteral("changed");
}

// Several errno values fold into one code: ENOENT and ENOTDIR both say that the path leads to no
// item. A code added here needs a case in reasonFor too, else the sentence falls back to the
// system's wording.
qint64 cocoaCodeFor(int posixCode) {
    switch (posixCode) {
    case ENOENT:
    case ENOTDIR:
        return FileNoSuchFileError;
    case EACCES:
    case EPERM:
        return FileWriteNoPermissionError;
    case EEXIST:
        return FileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT:
        return FileWriteOutOfSpaceError;
    case EROFS:
        return FileWriteVolumeReadOnlyError;
    default:
        return FileWriteUnknownError;
    }
}

// The reason part of the sentence, after "because"; empty when the system's own sentence is
// shown instead.
QString reasonFor(qint64 cocoaCode) {
    switch (cocoaCode) {
    case FileNoSuchFileError:
        return QStringLiteral("it doesn’t exist");
    case FileWriteNoPermissionError:
        return QStringLiteral("you don’t have permission to access it");
    case FileWriteFileExistsError:
        return QStringLiteral("an item with the same name already exists");
    case FileWriteOutOfSpaceError:
        return QStringLiteral("there isn’t enough space");
    case FileWriteVolumeReadOnlyError:
        return QStringLiteral("the volume is read only");
    default:
        return QString();
    }
}

QString refusalReason(TrashRefusal reason) {
    switch (reason) {
    case TrashRefusal::VolumeRoot:
        return QStringLiteral("it is the root of the file system");
    case TrashRefusal::MountPoint:
        return QStringLiteral("it is a mount point");
    case TrashRefusal::TrashItself:
        return QStringLiteral("it is the Trash");
    case TrashRefusal::AlreadyInTrash:
        return QStringLiteral("it is already in the Trash");
    case TrashRefusal::NoTrashOnVolume:
        return QStringLiteral("its volume has no Trash that can be used");
    }
    return QString();
}

} // namespace

void fillPosixError(QORError* error, int code, const QString& path) {
    if (error == nullptr) {
        return;
    }
    error->domain = QStringLiteral("NSPOSIXErrorDomain");
    error->code = code;
    error->localizedDescription = systemSentence(code);
    error->userInfo = {{QStringLiteral("NSFilePath"), path}};
}

void fillFileError(QORError* error, int posixCode, FileOperation operation, const QString& path) {
    if (error == nullptr) {
        return;
    }
    const qint64 code = cocoaCodeFor(posixCode);
    const QString reason = reasonFor(code);
    // Both values go in with one arg call, which doesn't scan inserted text again: a file named
    // "%2" keeps its name. Chained calls would replace it.
    const QString start = QStringLiteral("“%1” couldn’t be %2").arg(displayName(path), verbPhrase(operation));
    error->domain = kCocoaErrorDomain;
    error->code = code;
    // EBUSY, for instance, maps to FileWriteUnknownError, has no reason and ends in a colon and
    // the system's sentence; EROFS ends in "because the volume is read only."
    error->localizedDescription = reason.isEmpty()
                                      ? QStringLiteral("%1: %2.").arg(start, systemSentence(posixCode))
                                      : QStringLiteral("%1 because %2.").arg(start, reason);
    // Keeps the exact errno, which the mapping loses: EACCES and EPERM share one code above.
    const QVariantMap underlying{{QStringLiteral("domain"), QStringLiteral("NSPOSIXErrorDomain")},
                                 {QStringLiteral("code"), posixCode},
                                 {QStringLiteral("localizedDescription"), systemSentence(posixCode)}};
    error->userInfo = {{QStringLiteral("NSFilePath"), path},
                       {QStringLiteral("NSUnderlyingError"), underlying}};
}

void fillTrashRefusal(QORError* error, TrashRefusal reason, const QString& path) {
    if (error == nullptr) {
        return;
    }
    error->domain = kCocoaErrorDomain;
    // One code serves each TrashRefusal, so only the sentence tells them apart.
    error->code = FeatureUnsupportedError;
    error->localizedDescription = QStringLiteral("“%1” couldn’t be moved to the Trash because %2.")
                                      .arg(displayName(path), refusalReason(reason));
    error->userInfo = {{QStringLiteral("NSFilePath"), path}};
}

} // namespace qor::files
