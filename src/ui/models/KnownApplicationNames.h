#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/InstalledApplicationsReading.h"

namespace quorvane {

struct WindowDescriptor;

// The installed applications, with the names of running applications that have no desktop entry: an
// application is named by its desktop entry, else by the name its windows give it (their window class),
// so that an identifier is shown only where nothing names it.
class KnownApplicationNames final : public InstalledApplicationsReading {
public:
    KnownApplicationNames(InstalledApplicationsReading& installed,
                          std::function<const std::vector<WindowDescriptor>&()> windows)
        : installed_(installed), windows_(std::move(windows)) {}

    std::optional<std::string> localizedName(std::string_view identifier) override;
    ApplicationFolders applicationFolders() override { return installed_.applicationFolders(); }
    std::optional<std::string> identifierOfDesktopFile(const std::filesystem::path& file) override {
        return installed_.identifierOfDesktopFile(file);
    }

private:
    InstalledApplicationsReading& installed_;
    std::function<const std::vector<WindowDescriptor>&()> windows_;
};

}  // namespace quorvane
