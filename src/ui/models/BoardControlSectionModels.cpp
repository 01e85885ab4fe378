/*
 * Builds a board's section models around one board reference and its operations; the window
 * handoff is copied into the control bar and moved only in the last initializer, because both need
 * it.
 */
#include "ui/models/BoardControlSectionModels.h"

#include "ui/models/ProjectBoardView.h"

namespace quorvane {

BoardControlSectionModels::BoardControlSectionModels(ProjectBoardView& board,
                                                     AppearancePreferenceSetting& appearance,
                                                     BoardWindowHandoff handoff, std::function<void()> quit)
    : board(board),
      controlBar(board, appearance, handoff, std::move(quit)),
      picker(board, board.operations()),
      records(board, board.operations()),
      notices(boardNoticeActions(board, std::move(handoff))) {}

}  // namespace quorvane
