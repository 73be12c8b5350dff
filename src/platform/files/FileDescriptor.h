#pragma once

#include <cerrno>
#include <utility>

namespace qor {

// An owned file descriptor: closed when its owner goes, moved but never copied. Every platform
// file that opens a descriptor keeps it in this type. Safe to hand between threads; one owner
// at a time.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd < 0 ? -1 : fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const noexcept { return fd_; }
    bool isValid() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the held descriptor (a close interrupted by a signal has still closed it, so it is
    // never repeated) and holds fd instead.
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// Takes the exclusive advisory lock (flock) of the open file at fd without waiting. The lock
// belongs to the open file, not to the process: every descriptor duplicated from it holds it,
// until it is unlocked or the last of them is closed (a killed process's locks go with it), and a
// file opened again, in this process too, is refused it meanwhile. True when taken; false with
// EWOULDBLOCK when another open file holds a lock on it, or the errno of the failure. Any thread.
bool tryLockExclusively(int fd) noexcept;

// Calls a system call again for as long as a signal interrupts it (-1 with EINTR) and returns
// its first other result, errno as that call left it. Not for close(): see reset() above.
template <typename Call> auto retryOnInterrupt(Call&& call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR)) {
            return result;
        }
    }
}

} // namespace qor
