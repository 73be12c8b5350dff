/*
 * Opens regular files beneath a Folder and reads or overwrites them through the descriptor. Both
 * ways of opening examine the opened descriptor with fstat and hand out an object only when type,
 * device and inode fit; the reading one also compares the size. Size, link count and modification
 * time from that fstat are kept: the size bounds nextDataExtent, and size and time let
 * isUnchangedSinceOpen tell whether the content changed. read uses the descriptor's position,
 * while readAt and writeAllAt take their own offsets.
 */
#include "platform/files/OpenedRegularFile.h"

#include "platform/files/Folder.h"
#include "platform/files/FilePaths.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::files {

namespace {

FileTime modificationTimeOf(const struct stat& info) {
    return {static_cast<qint64>(info.st_mtim.tv_sec), static_cast<quint32>(info.st_mtim.tv_nsec)};
}

} // namespace

std::optional<OpenedRegularFile> OpenedRegularFile::openBeneath(const Folder& folder,
                                                                const QByteArray& relativePath,
                                                                const ExpectedFile& expected) {
    // Non-blocking and without a controlling terminal, so that a FIFO or a device put in the
    // file's place cannot stall the reader; the identity check then refuses it.
    FileDescriptor fd =
        detail::openBeneath(folder.descriptor(), relativePath.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (!fd.isValid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<quint64>(info.st_dev) != expected.device ||
        static_cast<quint64>(info.st_ino) != expected.inode ||
        static_cast<quint64>(info.st_size) != expected.size) {
        return std::nullopt;
    }
    return OpenedRegularFile(std::move(fd), static_cast<qint64>(info.st_size), info.st_nlink,
                             modificationTimeOf(info));
}

std::optional<OpenedRegularFile>
OpenedRegularFile::openForOverwritingBeneath(const Folder& folder, QByteArrayView name, quint64 device,
                                             quint64 inode, MountedName mounted, int* errorCode) {
    // The code arrives as an argument, so errno is read before the return closes the descriptor.
    auto fail = [&](int code) -> std::optional<OpenedRegularFile> {
        if (errorCode != nullptr) {
            *errorCode = code;
        }
        return std::nullopt;
    };
    if (!isSingleNameComponent(name)) {
        return fail(EINVAL);
    }
    // O_TRUNC is left out on purpose: the old bytes must keep their place to be overwritten there.
    FileDescriptor fd = detail::openBeneath(
        folder.descriptor(), name.toByteArray().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK,
        mounted == MountedName::Chosen ? detail::MountCrossing::Allowed : detail::MountCrossing::Refused);
    if (!fd.isValid()) {
        return fail(errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return fail(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(EINVAL);
    }
    if (static_cast<quint64>(info.st_dev) != device || static_cast<quint64>(info.st_ino) != inode) {
        return fail(ENOENT);
    }
    return OpenedRegularFile(std::move(fd), static_cast<qint64>(info.st_size), info.st_nlink,
                             modificationTimeOf(info));
}

// With 10000 bytes and data only in [4096, 8192), from 0 gives that stretch and from 8192 gives
// the empty one at 10000. Passing each end as the next `from` walks the file. The seeks move the
// position that read() uses.
std::optional<FileExtent> OpenedRegularFile::nextDataExtent(qint64 from) const {
    const FileExtent none{size_, size_};
    if (from >= size_) {
        return none;
    }
    const off_t data = ::lseek(fd_.get(), static_cast<off_t>(from), SEEK_DATA);
    if (data < 0 && errno == ENXIO) {
        return none; // only a hole from here on
    }
    if (data < 0 && errno == EINVAL) {
        return FileExtent{from, size_}; // no holes known here
    }
    if (data < 0) {
        return std::nullopt;
    }
    // The file may have grown since it was opened; data beyond the recorded size is not reported.
    if (data >= size_) {
        return none;
    }
    // The end of the file counts as a hole, so this finds an end even when data runs to the last
    // byte.
    const off_t hole = ::lseek(fd_.get(), data, SEEK_HOLE);
    if (hole < 0) {
        return std::nullopt;
    }
    return FileExtent{data, std::min<qint64>(hole, size_)};
}

// A short write is continued: if 4 of 10 bytes went out, the next call writes 6 from buffer + 4 at
// offset + 4. After a failure, the part already written stays in the file.
bool OpenedRegularFile::writeAllAt(const unsigned char* buffer, qint64 length, qint64 offset) {
    qint64 written = 0;
    while (written < length) {
        const ssize_t count = retryOnInterrupt([&] {
            return ::pwrite(fd_.get(), buffer + written, static_cast<size_t>(length - written),
                            static_cast<off_t>(offset + written));
        });
        if (count < 0) {
            return false;
        }
        // A write of nothing sets no errno and would repeat forever, so it is turned into EIO.
        if (count == 0) {
            errno = EIO;
            return false;
        }
        written += count;
    }
    return true;
}

// A successful write may have reached only the page cache, so a device error can first show up
// here.
bool OpenedRegularFile::flushToDevice() {
    return retryOnInterrupt([&] { return ::fsync(fd_.get()); }) == 0;
}

// May return fewer bytes than asked before the end is reached, so callers go on until 0.
qint64 OpenedRegularFile::read(unsigned char* buffer, qint64 length) {
    return retryOnInterrupt([&] { return ::read(fd_.get(), buffer, static_cast<size_t>(length)); });
}

qint64 OpenedRegularFile::readAt(unsigned char* buffer, qint64 length, qint64 offset) {
    return retryOnInterrupt(
        [&] { return ::pread(fd_.get(), buffer, static_cast<size_t>(length), static_cast<off_t>(offset)); });
}

// Offset 0 with length 0 covers the whole file. The result is ignored, since reading works without
// the advice.
void OpenedRegularFile::adviseSequentialReading() {
    ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Asks the open descriptor, so another file put at the same path goes unnoticed; a failing fstat
// counts as changed.
bool OpenedRegularFile::isUnchangedSinceOpen() const {
    struct stat info {};
    return ::fstat(fd_.get(), &info) == 0 && static_cast<qint64>(info.st_size) == size_ &&
           modificationTimeOf(info) == modified_;
}

} // namespace qor::files
