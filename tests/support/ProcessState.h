#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace quorvane::testing {

// The state letter of /proc/<pid>/stat ('T' stopped, 'Z' ended), or 0 for a process reaped meanwhile.
inline char processState(pid_t pid) {
    const int file = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char buffer[512];
    const ssize_t count = ::read(file, buffer, sizeof buffer);
    ::close(file);
    const std::string_view text(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    const auto end = text.rfind(')');  // the command's name may hold anything, ')' included
    return end != std::string_view::npos && end + 2 < text.size() ? text[end + 2] : 0;
}

}  // namespace quorvane::testing
