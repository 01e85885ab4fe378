#pragma once

#include "ui/board/ProjectTileWidget.h"

namespace quorvane {

// A project tile's miniature on the board: the project's windows across the displays, fed from the board
// and the workspace, publishing its display shapes and window tiles into the board's frame maps.
QWidget* makeBoardTileMiniature(ProjectBoardView& board, const VirtualProject& project);

}  // namespace quorvane
