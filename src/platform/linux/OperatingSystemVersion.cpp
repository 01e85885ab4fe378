#include "platform/linux/OperatingSystemVersion.h"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace quorvane {

std::optional<std::string> osReleasePrettyName(std::string_view osRelease) {
    std::istringstream lines{std::string(osRelease)};
    std::string line;
    while (std::getline(lines, line)) {
        constexpr std::string_view key = "PRETTY_NAME=";
        if (!line.starts_with(key)) continue;
        std::string_view value = std::string_view(line).substr(key.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        // Shell escapes of the quoted form: a backslash keeps the next character.
        std::string unescaped;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i;
            unescaped += value[i];
        }
        if (unescaped.empty()) return std::nullopt;
        return unescaped;
    }
    return std::nullopt;
}

std::string currentOperatingSystemVersion() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        if (!file) continue;
        std::stringstream text;
        text << file.rdbuf();
        if (auto name = osReleasePrettyName(text.str())) return *name;
    }
    utsname system{};
    if (uname(&system) == 0) return std::string("Linux ") + system.release;
    return "Linux";
}

}  // namespace quorvane
