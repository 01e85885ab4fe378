#pragma once

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The saved memberships (as JSON text) of the records of windows titled so, case aside: one per record.
inline std::vector<std::string> savedMemberships(const std::filesystem::path& dataFolder,
                                                 const std::string& title) {
    const auto lowered = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    const auto json = savedWorkspace(dataFolder);
    std::vector<std::string> memberships;
    if (json.is_discarded() || !json.contains("windows")) return memberships;
    for (const auto& window : json["windows"])
        if (lowered(window["fingerprint"].value("normalizedTitle", "")) == lowered(title))
            memberships.push_back(window["membership"].dump());
    return memberships;
}

}  // namespace quorvane::x11test
