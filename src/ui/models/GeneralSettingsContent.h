#pragma once

#include <optional>
#include <string>

#include "app/AccessibilityPermissionController.h"
#include "platform/LaunchAtLoginServicing.h"

namespace quorvane {

// The work that holds the settings window back: the page's reports and the workspace controller's.
struct SettingsWorkState {
    bool hasUnappliedDraft = false;
    bool hasPendingOperation = false;
    bool isLiveLayoutUpdating = false;
    bool isSwitching = false;
    bool isUpdatingAssignment = false;

    friend bool operator==(const SettingsWorkState&, const SettingsWorkState&) = default;
};

// Why onboarding cannot restart now, first match wins; none when it can.
std::optional<std::string> onboardingRestartBlocker(const SettingsWorkState& work);

inline constexpr const char* onboardingRestartFailureText =
    "Your setup progress couldn’t be saved. Check available disk space and try again.";

// The "Launch at login" part of "Startup & window management".
struct LaunchAtLoginRows {
    bool isOn = false;
    bool toggleEnabled = true;
    // "Could not update launch at login. " and the message, in red.
    std::optional<std::string> errorText;

    friend bool operator==(const LaunchAtLoginRows&, const LaunchAtLoginRows&) = default;
};

LaunchAtLoginRows launchAtLoginRows(LaunchAtLoginStatus status,
                                    const std::optional<std::string>& errorMessage, bool isUpdating);

// The pause switch stays usable while paused, so the user can always resume; turning it on needs the
// runtime to admit explicit commands.
inline bool pauseToggleEnabled(bool isPaused, bool admitsExplicitCommands) {
    return isPaused || admitsExplicitCommands;
}

// The "Window manager" row of "Permissions & privacy".
struct PermissionRow {
    bool granted = false;
    std::string title;   // "<name> is managing windows" / "No window manager is running"
    std::string symbol;  // "checkmark.circle.fill" / "exclamationmark.triangle.fill"
    bool showsButtons = false;

    friend bool operator==(const PermissionRow&, const PermissionRow&) = default;
};

// The "Window manager" row; a found window manager is named by `windowManagerName` when it has one.
PermissionRow permissionRow(AccessibilityPermissionController::Status status,
                            const std::optional<std::string>& windowManagerName = {});

// What "Check again" records for a trust answer.
inline AccessibilityPermissionController::Status checkedPermissionStatus(bool trusted) {
    return trusted ? AccessibilityPermissionController::Status::trusted
                   : AccessibilityPermissionController::Status::notTrusted;
}

}  // namespace quorvane
