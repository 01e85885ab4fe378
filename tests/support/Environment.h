#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace quorvane::testing {

// This process's environment with `extra` added: a variable of `extra` replaces one of the same name (a later
// one an earlier one), and a name alone, without '=', leaves that variable out.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    const auto nameOf = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> result;
    for (char** variable = environ; *variable != nullptr; ++variable) result.emplace_back(*variable);
    for (const std::string& variable : extra) {
        std::erase_if(result, [&](const std::string& entry) { return nameOf(entry) == nameOf(variable); });
        if (variable.find('=') != std::string::npos) result.push_back(variable);
    }
    return result;
}

// The value of variable `name` in a list of "NAME=value" entries; empty when it is not there.
inline std::string valueIn(const std::vector<std::string>& environment, const std::string& name) {
    const std::string prefix = name + '=';
    for (const std::string& entry : environment)
        if (entry.starts_with(prefix)) return entry.substr(prefix.size());
    return {};
}

// The variables that give a process a user's home, runtime, cache, configuration, data and state folders of
// its own below `folder` ("home", "run", "cache", "config", "data", "state"), so that nothing it or what
// it starts writes or mounts lands in the real user's. Creates the home and the runtime folder where they
// are missing, the latter private to the user.
inline std::vector<std::string> privateUserFolders(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "home");
    if (std::filesystem::create_directories(folder / "run"))
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    return {"HOME=" + (folder / "home").string(),
            "XDG_RUNTIME_DIR=" + (folder / "run").string(),
            "XDG_CACHE_HOME=" + (folder / "cache").string(),
            "XDG_CONFIG_HOME=" + (folder / "config").string(),
            "XDG_DATA_HOME=" + (folder / "data").string(),
            "XDG_STATE_HOME=" + (folder / "state").string()};
}

}  // namespace quorvane::testing
