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
// entry's id when it is a reverse-DNS identifier, else "x11.<class>" of its StartupWMClass. The file
// chooser's folders follow `environment` and `home`.
class SystemInstalledApplications final : public InstalledApplicationsReading {
public:
    SystemInstalledApplications(EnvironmentLookup environment, std::filesystem::path home);

    std::optional<std::string> localizedName(std::string_view identifier) override;
    ApplicationFolders applicationFolders() override;
    std::optional<std::string> identifierOfDesktopFile(const std::filesystem::path& file) override;

private:
    EnvironmentLookup environment_;
    std::filesystem::path home_;
    std::string locale_;
    DesktopEntryIndex entries_;
};

}  // namespace quorvane
