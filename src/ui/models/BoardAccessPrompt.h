#pragma once

#include <string>

// The board's two views that say why it cannot act yet: the prompt that stands in for the strip while
// the window manager's trust is missing, and the busy row under the strip.
namespace quorvane {

class AccessibilityPermissionController;

namespace access_prompt {

inline constexpr const char* title = "Quorvane needs a window manager";
inline constexpr const char* detail =
    "Quorvane manages your windows through the window manager. Start a window manager that follows the "
    "EWMH standard, then check again.";
inline constexpr const char* checkAgainTitle = "Check again";
inline constexpr const char* symbolName = "lock.shield";

}  // namespace access_prompt

// Asks, without a prompt, whether the trust is there now and records the answer with the source "user".
void checkAccessibilityAgain(AccessibilityPermissionController& permission);

// "Switching projects…" during a switch, else "Updating workspace…".
std::string busyStatusText(bool isSwitching);

}  // namespace quorvane
