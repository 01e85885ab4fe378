#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Where the application picker's file chooser opens, and the other folders of desktop entries it offers
// as places beside it.
struct ApplicationFolders {
    std::filesystem::path start;
    std::vector<std::filesystem::path> places;

    friend bool operator==(const ApplicationFolders&, const ApplicationFolders&) = default;
};

// The applications installed on the desktop, by the identifiers that window discovery gives their windows.
class InstalledApplicationsReading {
public:
    virtual ~InstalledApplicationsReading() = default;

    // The localised name of the installed application with this identifier; none when none is installed.
    virtual std::optional<std::string> localizedName(std::string_view identifier) = 0;

    // The folders of the application picker's file chooser, as they are now.
    virtual ApplicationFolders applicationFolders() = 0;

    // The identifier of the application that a chosen desktop file describes; none when the file cannot
    // be read or names no application. The file is only read, never run.
    virtual std::optional<std::string> identifierOfDesktopFile(const std::filesystem::path& file) = 0;
};

}  // namespace quorvane
