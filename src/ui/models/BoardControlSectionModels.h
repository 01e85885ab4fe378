#pragma once

#include <functional>
#include <memory>

#include "ui/models/BoardControlBar.h"
#include "ui/models/BoardLayoutPicker.h"
#include "ui/models/BoardNotices.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/BoardSavedWindowRecords.h"

namespace quorvane {

// The models behind one board's control bar, layout picker, notices and saved-window rows; they start
// their work as the board's operations. Their widgets share them, so a rebuild of the board's sections
// keeps the "Layout arranged" mark and its timer. Main thread.
class BoardControlSectionModels {
public:
    BoardControlSectionModels(ProjectBoardView& board, AppearancePreferenceSetting& appearance,
                              BoardWindowHandoff handoff, std::function<void()> quit);

    ProjectBoardView& board;
    BoardControlBarModel controlBar;
    BoardLayoutPickerModel picker;
    BoardSavedRecordsModel records;
    BoardNoticeActions notices;
};

}  // namespace quorvane
