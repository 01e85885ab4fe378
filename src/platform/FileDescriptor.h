#pragma once

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvane {

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now and reports a failed close (a late write error on some file systems); EINTR counts as
    // closed, as the descriptor is gone on Linux either way.
    std::error_code close() {
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return {errno, std::generic_category()};
        return {};
    }

private:
    int fd_;
};

}  // namespace quorvane
