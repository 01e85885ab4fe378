/*
 * Ties the tray icon, the presenter and the popup panel together. A click on the icon goes to the
 * presenter's toggle, and the presenter gets the shell itself as the host that builds a panel
 * window around a board. The panel in turn asks the icon for its rectangle.
 */
#include "ui/board/QtBoardShell.h"

#include "ui/QtDesktopCoordinates.h"
#include "ui/board/QtBoardPanelWindow.h"
#include "ui/board/QtBoardStatusItem.h"

namespace quorvane {

QtBoardShell::QtBoardShell(Collaborators c, BoardSectionWidgets sections)
    : desktopAppearance_(c.desktopAppearance), sections_(std::move(sections)) {
    // The icon is made before the presenter, which takes a reference to it, so the check covers a
    // click that comes while there is no presenter.
    statusItem_ = std::make_unique<QtBoardStatusItem>([this] {
        if (presenter_) presenter_->togglePanel();
    });
    presenter_ = std::make_unique<BoardMenuBarController>(BoardMenuBarController::Collaborators{
        c.runtime, c.router, *statusItem_, *this, input_, c.screens, c.pointer, c.desktopAppearance,
        c.appearance, c.timers, c.main});
}

QtBoardShell::~QtBoardShell() {
    // The presenter's board goes before the windows it lives in.
    presenter_.reset();
}

std::unique_ptr<BoardPanelWindowing> QtBoardShell::makePanelWindow(ProjectBoardView& board,
                                                                   const Rect& frame) {
    auto widget = std::make_unique<QtBoardPanelWidget>(
        input_, desktopAppearance_, [this] { return statusItem_->iconRectangle(); }, board.isPlacementOnly());
    widget->setContent(new ProjectBoardWidget(board, sections_));
    widget->setGeometry(qtRootRect(frame));
    return std::make_unique<QtBoardPanelWindow>(std::move(widget));
}

}  // namespace quorvane
