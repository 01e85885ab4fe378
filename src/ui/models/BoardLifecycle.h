#pragma once

#include <optional>

// What the board does each time it is shown and hidden, and the background layers it draws.
namespace quorvane {

class AppRuntimeController;
class ProjectBoardView;

// Counts one scene, refreshes the window list (told whether the trust is there) and, unless the board is
// placement-only, has the crash reports scanned.
void boardDidAppear(const ProjectBoardView& board);
// Ends a row drag and uncounts the scene.
void boardDidDisappear(ProjectBoardView& board);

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
