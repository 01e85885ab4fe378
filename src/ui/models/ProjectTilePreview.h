#pragma once

#include <optional>

#include "display/DisplayTopology.h"
#include "model/VirtualProject.h"
#include "ui/models/SpatialPreviewInteraction.h"

namespace quorvane {

class ProjectBoardView;

// What a project tile gives its miniature: the inputs read from the board, the workspace and the
// displays, and the actions that reach them. Main thread.
SpatialPreviewInputs projectTilePreviewInputs(const ProjectBoardView& board, const VirtualProject& project);
SpatialPreviewActions projectTilePreviewActions(ProjectBoardView& board, const ProjectID& project);

// The snapshot the miniature's move-to-display menu offers, and whether it may move a window now.
std::optional<DisplayTopologySnapshot> projectTilePreviewDisplaySnapshot(const ProjectBoardView& board);
bool projectTileCanMoveToDisplay(const ProjectBoardView& board);

}  // namespace quorvane
