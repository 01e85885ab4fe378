/*
 * Finds the user's home folder and resolves the XDG folders from it and the process environment.
 */
#include "platform/linux/SystemXdgPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvane {

std::filesystem::path systemHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit, and the buffer then takes 16384 bytes. The
    // strings in `entry` point into it, so it must outlive them.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr || result->pw_dir[0] != '/')
        return {};
    return result->pw_dir;
}

std::optional<XdgPaths> systemXdgPaths() {
    const EnvironmentLookup environment = [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    return XdgPaths::resolve(environment, systemHomeFolder());
}

}  // namespace quorvane
