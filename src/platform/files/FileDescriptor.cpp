/*
 * Closes a held descriptor before taking over another, keeps any negative one as -1, and takes
 * flock locks.
 */
#include "platform/files/FileDescriptor.h"

#include <sys/file.h>
#include <unistd.h>

namespace qor {

void FileDescriptor::reset(int fd) noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd < 0 ? -1 : fd;
}

bool tryLockExclusively(int fd) noexcept {
    return retryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

} // namespace qor
