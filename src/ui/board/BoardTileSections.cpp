/*
 * Fills the board's section table with factories for the tile, Unassigned, access prompt and busy
 * widgets. The board calls them later, while it rebuilds, and passes the parent for the new
 * widget; makers not assigned here keep what the caller put in them.
 */
#include "ui/board/BoardTileSections.h"

#include "ui/board/BoardStatusWidgets.h"
#include "ui/board/UnassignedWindowsWidgets.h"

namespace quorvane {

void addTileSections(BoardSectionWidgets& sections, TileMiniature miniature,
                     WindowActionsContent actionsContent) {
    // Captured by value because the maker runs after this call has returned. An empty miniature or
    // actionsContent is passed on as it is.
    sections.projectTile = [miniature, actionsContent](ProjectBoardView& board, const VirtualProject& project,
                                                       QWidget* parent) -> QWidget* {
        return new ProjectTileWidget(board, project, miniature, actionsContent, parent);
    };
    sections.unassignedColumn = [actionsContent](ProjectBoardView& board, QWidget* parent) -> QWidget* {
        return new UnassignedColumnWidget(board, actionsContent, parent);
    };
    sections.unassignedRow = [](ProjectBoardView& board, QWidget* parent) -> QWidget* {
        return new UnassignedShortcutWidget(board, parent);
    };
    sections.accessPrompt = [](ProjectBoardView& board, QWidget* parent) -> QWidget* {
        return new BoardAccessPromptWidget(board, parent);
    };
    sections.busyRow = [](ProjectBoardView& board, QWidget* parent) -> QWidget* {
        return new BoardBusyStatusWidget(board, parent);
    };
}

}  // namespace quorvane
