#include "platform/linux/SystemXdgPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace quorvane {

std::filesystem::path systemHomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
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
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    return XdgPaths::resolve(environment, systemHomeFolder());
}

std::error_code createPrivateFolder(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) return std::make_error_code(std::errc::invalid_argument);
    std::filesystem::path partial;
    for (const auto& component : folder.lexically_normal()) {
        if (component.empty()) continue;  // the trailing slash of "a/b/"
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        const int mkdirError = errno;
        // Existing components (also in folders we may not write to, like /home) are fine when they are
        // folders.
        struct stat info {};
        if (::stat(partial.c_str(), &info) != 0) return {mkdirError, std::generic_category()};
        if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    }
    return {};
}

}  // namespace quorvane
