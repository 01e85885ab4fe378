#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Signal.h"
#include "platform/EventSubscription.h"
#include "platform/Geometry.h"
#include "ui/models/BoardInputMonitoring.h"
#include "ui/models/BoardMenuPanel.h"
#include "ui/models/BoardNavigationActions.h"
#include "ui/models/BoardStatusItem.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {

class AppRuntimeController;
class AppearancePreferenceSetting;
class DesktopAppearanceReading;
class Executor;
class PointerLocating;
class ScreenListing;
class SettingsRouter;
class TimerScheduling;

// Builds the panel window around a new board. Main thread.
class BoardPanelHosting {
public:
    virtual ~BoardPanelHosting() = default;

    // A hidden panel window at `frame` (global top-left space) that shows `board`; the board outlives it.
    virtual std::unique_ptr<BoardPanelWindowing> makePanelWindow(ProjectBoardView& board,
                                                                 const Rect& frame) = 0;
};

// The tray icon and the board: decides when the board shows and where, builds a fresh board for every
// opening, closes it on a click elsewhere, Alt+Tab or a lost grab, and tells the workspace controller
// whether the board is on screen. One per application. Main thread.
class BoardMenuBarController {
public:
    struct Collaborators {
        AppRuntimeController& runtime;
        SettingsRouter& router;
        BoardStatusItemShowing& statusItem;
        BoardPanelHosting& panels;
        BoardInputMonitoring& input;
        ScreenListing& screens;
        PointerLocating& pointer;
        DesktopAppearanceReading& desktopAppearance;
        AppearancePreferenceSetting& appearance;
        TimerScheduling& timers;
        Executor& main;
    };

    static constexpr double fullBoardHeight = 360;
    static constexpr double emptyPlacementBoardHeight = 168;

    explicit BoardMenuBarController(Collaborators collaborators);
    ~BoardMenuBarController();
    BoardMenuBarController(const BoardMenuBarController&) = delete;
    BoardMenuBarController& operator=(const BoardMenuBarController&) = delete;

    // Set by the application once it can open its settings window; the board does not open without it.
    void setNavigation(BoardNavigationActions navigation) { navigation_ = std::move(navigation); }

    // The tray icon's activation.
    void togglePanel();
    // The application's reopen (a second launch): the board opens at the pointer, with or without a tray.
    void openBoard();
    // Builds and presents a new board hung from `anchor` (global top-left space) on the screen under it.
    void showPanel(const Rect& anchor, bool isPlacementOnly);
    // Replaces a placement-only board that is going away by the full board; false otherwise.
    bool endPlacementOnlyPresentation();
    // Every event of the open board; true when consumed.
    bool handleInput(const BoardInputEvent& event);

    // The content height of a board: 360 for the full board; a placement-only board is as tall as its
    // tallest miniature (`tilePreviewHeight`) plus 72, or 168 without projects.
    double boardPanelHeight(const ProjectBoardView& board) const;
    // The height of a tile's miniature for the windows shown in it (the project tile's geometry).
    std::function<double(const std::vector<WindowDescriptor>&)> tilePreviewHeight;

    BoardMenuPanel* panel() const { return panel_.get(); }
    ProjectBoardView* board() const { return board_.get(); }

private:
    void openBoardAt(const Rect& anchor);
    Rect trayAnchor();
    Rect pointerAnchor();
    void presentAgain();
    void closeBoard();
    void panelWillClose(BoardMenuPanel& closing);
    void panelDidClose();
    void setPresented(bool presented);
    void updateStatusItem();
    ProjectBoardEnvironment boardEnvironment();

    Collaborators c_;
    std::optional<BoardNavigationActions> navigation_;
    std::unique_ptr<ProjectBoardView> board_;
    std::unique_ptr<BoardMenuPanel> panel_;
    std::vector<Connection> statusConnections_;
    std::vector<Connection> boardConnections_;
    EventSubscription appearanceSubscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvane
