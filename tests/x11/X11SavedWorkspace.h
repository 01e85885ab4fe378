#pragma once

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A saved record as a reader of the file sees it: its title, its membership (as JSON text) and the
// process of the window it was last bound to, if any.
struct SavedRecord {
    std::string title;
    std::string membership;
    std::optional<std::int32_t> processIdentifier;
};

// The saved records of one application, in file order.
inline std::vector<SavedRecord> savedRecords(const std::filesystem::path& dataFolder,
                                             const std::string& bundleIdentifier) {
    const auto json = savedWorkspace(dataFolder);
    std::vector<SavedRecord> records;
    if (json.is_discarded() || !json.contains("windows")) return records;
    for (const auto& window : json["windows"]) {
        const auto& fingerprint = window["fingerprint"];
        if (fingerprint.value("bundleIdentifier", "") != bundleIdentifier) continue;
        SavedRecord record{fingerprint.value("normalizedTitle", ""), window["membership"].dump(), {}};
        if (window.contains("windowServerIdentity"))
            record.processIdentifier =
                window["windowServerIdentity"]["processIdentifier"].get<std::int32_t>();
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace quorvane::x11test
