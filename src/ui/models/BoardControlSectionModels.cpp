#include "ui/models/BoardControlSectionModels.h"

namespace quorvane {

BoardControlSectionModels::BoardControlSectionModels(ProjectBoardView& board,
                                                     AppearancePreferenceSetting& appearance,
                                                     BoardWindowHandoff handoff, std::function<void()> quit)
    : board(board),
      operations(BoardOperations::make(board)),
      controlBar(board, appearance, handoff, std::move(quit)),
      picker(board, *operations),
      records(board, *operations),
      notices(boardNoticeActions(board, std::move(handoff))) {}

}  // namespace quorvane
