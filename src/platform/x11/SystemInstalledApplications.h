#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InstalledApplicationsReading.h"
#include "platform/linux/DesktopEntry.h"

namespace quorvane {

// The applications of the XDG desktop entries, named as window discovery names their windows: the
// entry's id when it is a reverse-DNS identifier, else "x11.<class>" of its StartupWMClass.
class SystemInstalledApplications final : public InstalledApplicationsReading {
public:
    SystemInstalledApplications(std::vector<std::filesystem::path> applicationFolders, std::string locale);

    std::optional<std::string> localizedName(std::string_view identifier) override;
    std::filesystem::path applicationsFolder() override;
    std::optional<std::string> identifierOfDesktopFile(const std::filesystem::path& file) override;

private:
    std::vector<std::filesystem::path> folders_;
    std::string locale_;
    DesktopEntryIndex entries_;
};

}  // namespace quorvane
