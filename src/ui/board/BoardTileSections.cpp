#include "ui/board/BoardTileSections.h"

#include "ui/board/BoardStatusWidgets.h"
#include "ui/board/UnassignedWindowsWidgets.h"

namespace quorvane {

void addTileSections(BoardSectionWidgets& sections, TileMiniature miniature,
                     WindowActionsContent actionsContent) {
    sections.projectTile = [miniature, actionsContent](ProjectBoardView& board,
                                                       const VirtualProject& project) -> QWidget* {
        return new ProjectTileWidget(board, project, miniature, actionsContent);
    };
    sections.unassignedColumn = [actionsContent](ProjectBoardView& board) -> QWidget* {
        return new UnassignedColumnWidget(board, actionsContent);
    };
    sections.unassignedRow = [](ProjectBoardView& board) -> QWidget* {
        return new UnassignedShortcutWidget(board);
    };
    sections.accessPrompt = [](ProjectBoardView& board) -> QWidget* {
        return new BoardAccessPromptWidget(board);
    };
    sections.busyRow = [](ProjectBoardView& board) -> QWidget* { return new BoardBusyStatusWidget(board); };
}

}  // namespace quorvane
