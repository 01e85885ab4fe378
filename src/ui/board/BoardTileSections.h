#pragma once

#include "ui/board/ProjectBoardWidget.h"
#include "ui/board/ProjectTileWidget.h"

namespace quorvane {

// Fills the board's project tiles, the Unassigned row and column, the access prompt and the busy row.
// `miniature` draws a tile's miniature and `actionsContent` a window's actions popover; either may be
// none.
void addTileSections(BoardSectionWidgets& sections, TileMiniature miniature = {},
                     WindowActionsContent actionsContent = {});

}  // namespace quorvane
