#pragma once

// What the board does each time it is shown and hidden.
namespace quorvane {

class AppRuntimeController;
class ProjectBoardView;

// Counts one scene, refreshes the window list (told whether the trust is there) and, unless the board is
// placement-only, has the crash reports scanned.
void boardDidAppear(const ProjectBoardView& board);
// Ends a row drag and uncounts the scene.
void boardDidDisappear(ProjectBoardView& board);

}  // namespace quorvane
