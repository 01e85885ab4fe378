#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/AppVersion.h"

namespace quorvane {

class AppUpdateController;

// What the "About Quorvane" group of the general page shows for the update controller's state.
struct AppUpdateSettingsContent {
    std::string installedVersion;  // "2.1 (214)"
    // The release on offer (also one whose banner was dismissed): "Version 2.2 (220) is available".
    std::optional<std::string> availableText;
    bool viewUpdateEnabled = false;
    // Without a service and without a release: "Update checking isn’t available in this build."
    std::optional<std::string> unavailableText;
    // With a service: the check button, the two switches and their note.
    bool showsServiceControls = false;
    bool checkEnabled = false;
    bool automaticallyChecks = false;
    bool automaticallyDownloads = false;
    bool downloadSwitchEnabled = false;
    std::optional<std::string> errorMessage;

    friend bool operator==(const AppUpdateSettingsContent&, const AppUpdateSettingsContent&) = default;
};

AppUpdateSettingsContent appUpdateSettingsContent(const AppUpdateController& updates);

// "2.1 (214)".
std::string appVersionText(const AppVersion& version);
// The banner's second line: "Version 2.2 (220) is now available.".
std::string appUpdateBannerDetail(const AppVersion& release);

inline constexpr const char* acknowledgementsMissingText =
    "The license notices are missing from this copy of Quorvane.";

// The open-source notices read afresh from `path`: none when the file is missing, unreadable or not
// valid UTF-8 (an empty file is an empty text).
std::optional<std::string> readAcknowledgementsText(const std::filesystem::path& path);

}  // namespace quorvane
