/*
 * Turns settings state into what the general settings page shows: the reason onboarding cannot
 * restart, the launch at login switch and the window manager row. The functions keep no state and
 * work from their arguments alone.
 */
#include "ui/models/GeneralSettingsContent.h"

namespace quorvane {

std::optional<std::string> onboardingRestartBlocker(const SettingsWorkState& work) {
    // Unapplied changes come first because the user can settle them. With both a draft and a
    // switch under way, the draft message is the one shown.
    if (work.hasUnappliedDraft) return "Apply or discard your settings changes before restarting onboarding.";
    if (work.hasPendingOperation || work.isLiveLayoutUpdating || work.isUpdatingAssignment ||
        work.isSwitching)
        return "Wait for the current workspace update to finish, then try again.";
    return std::nullopt;
}

LaunchAtLoginRows launchAtLoginRows(LaunchAtLoginStatus status,
                                    const std::optional<std::string>& errorMessage, bool isUpdating) {
    LaunchAtLoginRows rows;
    // An autostart entry never waits for approval, so "enabled" is the only on state.
    rows.isOn = status == LaunchAtLoginStatus::enabled;
    rows.toggleEnabled = !isUpdating;
    // An error adds text only; the switch still follows the reported status.
    if (errorMessage) rows.errorText = "Could not update launch at login. " + *errorMessage;
    return rows;
}

PermissionRow permissionRow(AccessibilityPermissionController::Status status,
                            const std::optional<std::string>& windowManagerName) {
    PermissionRow row;
    // Any status other than trusted counts as not granted, and the window manager's name is then
    // ignored.
    row.granted = status == AccessibilityPermissionController::Status::trusted;
    row.title = row.granted ? windowManagerManagingText(windowManagerName) : "No window manager is running";
    row.symbol = row.granted ? "checkmark.circle.fill" : "exclamationmark.triangle.fill";
    row.showsButtons = !row.granted;
    return row;
}

}  // namespace quorvane
