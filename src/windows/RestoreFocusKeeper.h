#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "async/Clocks.h"
#include "async/ThreadSleeping.h"
#include "model/WindowIdentifier.h"
#include "platform/AccessibilityClient.h"
#include "platform/WorkspaceApplicationsProviding.h"

namespace quorvane {

// The window that has the keyboard focus, of any application, the system's own included.
struct FocusedWindow {
    std::int32_t processIdentifier = 0;
    AccessibilityElement element;

    friend bool operator==(const FocusedWindow&, const FocusedWindow&) = default;
};

// Keeps the focus with the window the user is in while windows come back without a switch, under a window
// manager that focuses each window it shows again. Blocking; never on the main thread. Keeps no state; the
// environment must outlive every call.
class RestoreFocusKeeper {
public:
    struct Environment {
        AccessibilityClient* accessibility = nullptr;
        WorkspaceApplicationsProviding* applications = nullptr;
        ThreadSleeping* sleeper = nullptr;
        const ClockReading* clock = nullptr;
    };

    explicit RestoreFocusKeeper(Environment environment) : environment_(environment) {}

    // The focused window, if any (none also when the desktop did not answer).
    std::optional<FocusedWindow> focused() const;
    // Before the next restore: a focused window that is none of those restored so far is the user's.
    // Whether one was.
    bool noteUser(std::optional<FocusedWindow>& user, const std::vector<WindowIdentifier>& restored) const;
    // After the restores: waits briefly for the window manager to focus a window it showed again, and gives
    // the focus back to `user` if it did. A focus that went anywhere else is the user's and stays.
    void giveBack(const FocusedWindow& user, const std::vector<WindowIdentifier>& restored) const;

private:
    Environment environment_;
};

}  // namespace quorvane
