#pragma once

#include <functional>
#include <memory>

#include "ui/models/BoardControlBar.h"
#include "ui/models/BoardLayoutPicker.h"
#include "ui/models/BoardNotices.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/BoardSavedWindowRecords.h"

namespace quorvane {

// The models behind one board's control bar, layout picker, notices and saved-window rows, with the
// board operations they start. Their widgets share them, so a rebuild of the board's sections keeps a
// running operation, the picker's state and the "Layout arranged" mark. Main thread.
class BoardControlSectionModels {
public:
    BoardControlSectionModels(ProjectBoardView& board, AppearancePreferenceSetting& appearance,
                              BoardWindowHandoff handoff, std::function<void()> quit);

    ProjectBoardView& board;
    std::shared_ptr<BoardOperations> operations;
    BoardControlBarModel controlBar;
    BoardLayoutPickerModel picker;
    BoardSavedRecordsModel records;
    BoardNoticeActions notices;
};

}  // namespace quorvane
