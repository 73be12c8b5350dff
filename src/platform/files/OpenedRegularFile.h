#pragma once

#include "platform/files/FileDescriptor.h"
#include "platform/files/FileStatus.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace qor::files {

class Folder;

// Which file a walk met: what a later open must find again.
struct ExpectedFile {
    quint64 device = 0, inode = 0, size = 0;
};

// A stretch [start, end) of a file's bytes.
struct FileExtent {
    qint64 start = 0, end = 0;
};

// A regular file opened for reading by a step that met it earlier in a walk (the digests of the
// duplicate scan): opened beneath a verified folder without following any link and without
// blocking, and only when it is still a regular file of the device, inode and size the walk
// recorded. Reads in chunks; movable, closed when it goes. Any thread, one user at a time.
class OpenedRegularFile {
public:
    // relativePath is below `folder` (no leading "/", no ".." component). nullopt when the file
    // cannot be opened or is no longer the expected one.
    static std::optional<OpenedRegularFile> openBeneath(const Folder& folder, const QByteArray& relativePath,
                                                        const ExpectedFile& expected);

    // Whether an open for overwriting may go through a file mounted onto the name: only when the
    // user chose that very name, never for what a walk met below a chosen item.
    enum class MountedName { Refused, Chosen };

    // The regular file `name` (exactly one component) of the folder opened for reading and
    // writing, without truncating it, to be overwritten in place (secure erase): opened beneath
    // the folder without following a link and without blocking, and only when it is still a
    // regular file of the given device and inode (what a listing said of it). Unless the name is
    // MountedName::Chosen, nothing is opened on another mount than the folder's. nullopt with the
    // errno code in *errorCode on failure: EINVAL when it is not a regular file, ENOENT when
    // another item stands there now, EXDEV when a mount stands there.
    static std::optional<OpenedRegularFile> openForOverwritingBeneath(const Folder& folder,
                                                                      QByteArrayView name, quint64 device,
                                                                      quint64 inode, MountedName mounted,
                                                                      int* errorCode);

    // The size the file had when it was opened.
    qint64 sizeAtOpen() const { return size_; }
    // How many names the file had when it was opened (1 for a file no other folder entry shares).
    quint64 linkCountAtOpen() const { return linkCount_; }
    // The first stretch at or after `from`, below sizeAtOpen(), that holds data: the holes of a
    // sparse file are passed over (SEEK_DATA and SEEK_HOLE), so writing only these stretches
    // never allocates space. Where the file system cannot tell holes, the rest of the file is one
    // stretch. An empty stretch at sizeAtOpen() when no data lies there; nullopt with errno set
    // when the file cannot be asked.
    std::optional<FileExtent> nextDataExtent(qint64 from) const;
    // Writes all `length` bytes at `offset` without moving the position; false with errno set
    // when a write fails or writes nothing.
    bool writeAllAt(const unsigned char* buffer, qint64 length, qint64 offset);
    // Flushes what was written to the device (fsync); false with errno set on failure.
    bool flushToDevice();

    // Reads up to `length` bytes from the current position; the count read (0 at the end), or
    // -1 on a read error.
    qint64 read(unsigned char* buffer, qint64 length);
    // Reads up to `length` bytes at `offset` without moving the position; as read().
    qint64 readAt(unsigned char* buffer, qint64 length, qint64 offset);
    // Tells the system the file will be read once from start to end, where it takes the advice.
    void adviseSequentialReading();
    // Whether the file still has the size and modification time it had when it was opened, so
    // what was read describes one content.
    bool isUnchangedSinceOpen() const;

private:
    OpenedRegularFile(FileDescriptor fd, qint64 size, quint64 linkCount, FileTime modified)
        : fd_(std::move(fd)), size_(size), linkCount_(linkCount), modified_(modified) {}

    FileDescriptor fd_;
    qint64 size_;
    quint64 linkCount_;
    FileTime modified_;
};

} // namespace qor::files
