#pragma once

#include <optional>

#include "async/Observable.h"
#include "windows/WindowIdentifier.h"

// What the board does each time it is shown and hidden, and the background layers it draws.
namespace quorvane {

class AppRuntimeController;

// Counts one scene, refreshes the window list (told whether the trust is there) and, unless the board is
// placement-only, has the crash reports scanned.
void boardDidAppear(AppRuntimeController& runtime, bool isPlacementOnly);
// Ends a row drag and uncounts the scene.
void boardDidDisappear(AppRuntimeController& runtime, Observable<std::optional<WindowIdentifier>>& dragging);

enum class BoardBackgroundBase { windowBackground, glass, none };

struct BoardBackground {
    BoardBackgroundBase base = BoardBackgroundBase::glass;
    // The light appearance's tint of sRGB (0.94, 0.95, 0.965) at this opacity; none when dark.
    std::optional<double> lightTintOpacity;

    friend bool operator==(const BoardBackground&, const BoardBackground&) = default;
};

BoardBackground boardBackground(bool reduceTransparency, bool usesWindowGlass, bool isDark,
                                bool isPlacementOnly);

}  // namespace quorvane
