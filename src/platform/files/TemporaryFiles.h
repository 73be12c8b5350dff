#pragma once

#include "platform/files/FileDescriptor.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace qor::files {

// The files a write keeps beside its target until the target is complete. Their names are this
// program's own: "." + the target's name + "." + 16 hexadecimal digits + "." + the kind's
// suffix ("rir-edivazuze-tmp", "rir-edivazuze-partial"), the target's name cut short where the
// whole would not fit in a name. So what a killed write leaves is told apart from every other
// program's file, and a later write clears it once its writer is gone.
enum class TemporaryKind {
    AtomicWrite, // the new contents of a file replaced in one step; left over once a day old
    Archive      // an archive being written, moved to its name once complete; its writer holds
                 // its lock while it writes, so it is left over once the lock is free
};

// An atomic-write temporary older than this (by its modification date, on the environment's
// clock) is left over from a write that ended without clearing it; one still being written is
// younger. So is an archive temporary on a file system that refuses locks.
inline constexpr qint64 kStaleTemporaryAgeSeconds = 24 * 60 * 60;

// A new temporary file for targetName in the folder open at folderFd, created exclusively (an
// existing file is never opened) without following links, opened read-write with mode 0666
// less the umask; its name is put in *name. An archive temporary comes with its exclusive lock
// (tryLockExclusively) taken while its name was still this file's, held until the descriptor
// is closed, so no clearing removes it while it is written. Invalid, errno set, on failure.
// Any thread.
FileDescriptor createTemporaryFile(int folderFd, QByteArrayView targetName, TemporaryKind kind,
                                   QByteArray* name);

// Whether the name has the shape of this kind's temporaries, of targetName when one is given.
bool isTemporaryName(QByteArrayView name, TemporaryKind kind,
                     std::optional<QByteArrayView> targetName = std::nullopt);

// Removes from the folder open at folderFd every regular file whose name is a temporary of this
// kind (of targetName when given) and that is left over: an atomic-write temporary older than
// kStaleTemporaryAgeSeconds; an archive temporary, whatever its age, whose lock this call can
// take (it is removed while locked). Nothing else is touched: no other name, no link, no folder,
// no young atomic-write temporary, no archive temporary whose lock is held. Failures are passed
// over. Any thread; blocks on the listing.
void removeStaleTemporaryFiles(int folderFd, TemporaryKind kind,
                               std::optional<QByteArrayView> targetName = std::nullopt);

} // namespace qor::files
