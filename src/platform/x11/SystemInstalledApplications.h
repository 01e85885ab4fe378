#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/InstalledApplicationsReading.h"
#include "platform/linux/DesktopEntry.h"

namespace quorvane {

// Installed applications as the desktop entries of the XDG application folders: the entry an identifier
// launches gives its localised name.
class SystemInstalledApplications final : public InstalledApplicationsReading {
public:
    SystemInstalledApplications(std::vector<std::filesystem::path> applicationFolders, std::string locale)
        : entries_(std::move(applicationFolders), std::move(locale)) {}

    std::optional<std::string> installedName(std::string_view bundleIdentifier) override;

private:
    DesktopEntryIndex entries_;
};

}  // namespace quorvane
