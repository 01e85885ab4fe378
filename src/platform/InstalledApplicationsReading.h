#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The applications installed on the desktop, by the identifiers that window discovery gives their windows.
class InstalledApplicationsReading {
public:
    virtual ~InstalledApplicationsReading() = default;

    // The localised name of the installed application with this identifier; none when none is installed.
    virtual std::optional<std::string> localizedName(std::string_view identifier) = 0;

    // The folder that the application picker's file chooser opens in.
    virtual std::filesystem::path applicationsFolder() = 0;

    // The identifier of the application that a chosen desktop file describes; none when the file cannot
    // be read or names no application. The file is only read, never run.
    virtual std::optional<std::string> identifierOfDesktopFile(const std::filesystem::path& file) = 0;
};

}  // namespace quorvane
