#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace quorvane::testing {

// The fields of a /proc/<pid>/stat text after the command's name, from the state letter on; empty when the
// text holds none. The name may hold anything, ')' included.
inline std::string_view statFieldsAfterName(std::string_view stat) {
    const auto end = stat.rfind(')');
    return end != std::string_view::npos && end + 2 < stat.size() ? stat.substr(end + 2) : std::string_view{};
}

// The state letter of /proc/<pid>/stat ('T' stopped, 'Z' ended), or 0 for a process reaped meanwhile.
inline char processState(pid_t pid) {
    const int file = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char buffer[512];
    const ssize_t count = ::read(file, buffer, sizeof buffer);
    ::close(file);
    const std::string_view fields =
        statFieldsAfterName(std::string_view(buffer, count > 0 ? static_cast<std::size_t>(count) : 0));
    return fields.empty() ? 0 : fields.front();
}

}  // namespace quorvane::testing
