#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// What the program under test has saved, read from outside as any reader of its data folder would.
namespace quorvane::x11test {

// The workspace file of the data folder as JSON; discarded while it is missing or not whole.
inline nlohmann::json savedWorkspace(const std::filesystem::path& dataFolder) {
    std::ifstream file(dataFolder / "workspace-v1.json");
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// The saved active project's identifier; empty while there is none.
inline std::string savedActiveProject(const std::filesystem::path& dataFolder) {
    const auto json = savedWorkspace(dataFolder);
    if (json.is_discarded() || !json.contains("activeProjectID")) return {};
    return json["activeProjectID"].get<std::string>();
}

}  // namespace quorvane::x11test
