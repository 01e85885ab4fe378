#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Signal.h"
#include "ui/board/BoardQtLook.h"
#include "ui/board/ProjectBoardWidget.h"
#include "ui/board/WindowCardWidget.h"
#include "ui/models/BoardControlSectionModels.h"

namespace quorvane {

class BoardLeavingNotice;
class BoardNoticeRow;

// The update and crash-report notices at the top of the board, update first; follows the update
// controller and the crash-report centre. A notice the user dismisses leaves with motion; one that goes
// any other way goes at once.
class BoardNoticesView : public QWidget {
public:
    explicit BoardNoticesView(std::shared_ptr<BoardControlSectionModels> models, QWidget* parent = nullptr);

    const std::vector<BoardNoticeRow*>& rows() const { return rows_; }
    const std::vector<BoardLeavingNotice*>& leaving() const { return leaving_; }
    void refresh();

private:
    void dismiss(BoardNotice::Kind kind);
    // The picture of `row` that leaves in its place once started.
    BoardLeavingNotice* leavingPicture(BoardNoticeRow& row);
    // Lays out the rows and the leaving notices, each kind in the board's order.
    void relayout();

    std::shared_ptr<BoardControlSectionModels> models_;
    std::vector<BoardNoticeRow*> rows_;
    std::vector<BoardLeavingNotice*> leaving_;
    std::optional<BoardNotice::Kind> dismissing_;
    std::vector<BoardNotice> shown_;
    bool shownDark_ = false;
    CoalescedRefresh refreshSoon_;
    std::vector<Connection> connections_;
};

// What the board's control sections need of the application.
struct BoardControlSectionsContext {
    AppearancePreferenceSetting& appearance;
    // Closes the board's panel and brings the application forward; settings open as the board does.
    BoardWindowHandoff handoff;
    std::function<void()> quit;
};

// Fills the control bar and notices slots of the board's sections. The widgets of one board share one
// set of models, so the board's rebuilds keep them.
void addBoardControlSections(BoardSectionWidgets& sections, BoardControlSectionsContext context);

// The content of a window's actions popover: the actions menu, rebuilt as the board changes.
WindowActionsContent boardWindowActionsContent();

}  // namespace quorvane
