/*
 * Answers application lookups from two maps and a folder value that a test fills in directly; a
 * key that is absent gives nullopt, not an empty string.
 */
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/InstalledApplicationsReading.h"

namespace quorvane {

// Installed applications as a test sets them: names by identifier and identifiers by desktop file.
class SimInstalledApplications final : public InstalledApplicationsReading {
public:
    std::optional<std::string> localizedName(std::string_view identifier) override {
        const auto found = names.find(identifier);
        if (found == names.end()) return std::nullopt;
        return found->second;
    }
    ApplicationFolders applicationFolders() override { return folders; }
    std::optional<std::string> identifierOfDesktopFile(const std::filesystem::path& file) override {
        const auto found = desktopFiles.find(file);
        if (found == desktopFiles.end()) return std::nullopt;
        return found->second;
    }

    // The transparent `std::less<>` lets `localizedName` search with a string_view without
    // building a std::string first.
    std::map<std::string, std::string, std::less<>> names;
    // Paths compare element by element as written, without a look at the disk: `/a/../b.desktop`
    // does not find an entry stored as `/b.desktop`.
    std::map<std::filesystem::path, std::string> desktopFiles;
    ApplicationFolders folders{"/usr/share/applications", {"/usr/share/applications"}};
};

}  // namespace quorvane
