#pragma once

#include <functional>

namespace quorvane {

// What the board may ask of the application besides the runtime's commands.
struct BoardNavigationActions {
    // Opens the settings window (on the page the router holds).
    std::function<void()> openSettings;
};

}  // namespace quorvane
