#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayTopology.h"
#include "model/WindowDescriptor.h"

namespace quorvane {

// What the proof cell of a window's row reads, besides the window.
struct WindowProofInputs {
    bool trusted = false;
    bool isBusy = false;
    bool compatibilityRunning = false;
    bool isSwitching = false;
    bool hasDisplays = false;
    bool isReadyForEdits = false;
    bool isDisplayArrangementEditable = false;
    // The window is bound to a record of a project.
    bool hasProject = false;
    std::optional<DisplayTopologySnapshot> settledSnapshot;
};

// One display of the intended-display menu.
struct IntendedDisplayItem {
    std::uint32_t displayID = 0;
    std::string title;
    bool enabled = false;

    friend bool operator==(const IntendedDisplayItem&, const IntendedDisplayItem&) = default;
};

// The proof actions of one row: the busy indicator, the round-trip and focus buttons and the
// intended-display menu.
struct WindowProofCell {
    bool showsBusyIndicator = false;
    bool proofsEnabled = false;
    bool menuEnabled = false;
    std::string menuAccessibleLabel;
    std::vector<IntendedDisplayItem> displays;

    friend bool operator==(const WindowProofCell&, const WindowProofCell&) = default;

    static constexpr const char* roundTripSymbol = "arrow.up.left.and.arrow.down.right";
    static constexpr const char* roundTripHelp = "Move and resize, then restore the original frame";
    static constexpr const char* focusSymbol = "macwindow.badge.plus";
    static constexpr const char* focusHelp = "Activate the app, raise this window, and focus it";
    static constexpr const char* menuSymbol = "display.2";
    static constexpr const char* menuHelp =
        "Adopt an intended display for working state. Update arrangement to save it for reconnect. "
        "Inactive/minimized members wait until eligible.";
};

WindowProofCell windowProofCell(const WindowDescriptor& window, const WindowProofInputs& inputs);

}  // namespace quorvane
