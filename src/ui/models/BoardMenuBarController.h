#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Signal.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "platform/EventSubscription.h"
#include "platform/Geometry.h"
#include "platform/GlobalInputMonitoring.h"
#include "ui/models/BoardExternalDrag.h"
#include "ui/models/BoardInputMonitoring.h"
#include "ui/models/BoardMenuPanel.h"
#include "ui/models/BoardNavigationActions.h"
#include "ui/models/BoardPanelPlacement.h"
#include "ui/models/BoardStatusItem.h"
#include "ui/models/ProjectBoardView.h"
#include "windows/WindowFrameReading.h"

namespace quorvane {

class AppRuntimeController;
class AppearancePreferenceSetting;
class DesktopAppearanceReading;
class Executor;
class PointerLocating;
class ScreenListing;
class SettingsRouter;
class SystemSleepObserving;
class TimerScheduling;
class WindowLayoutDragController;
class WindowListReading;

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
// whether the board is on screen. While "notchboardEnabled" holds it also follows windows that the user
// drags in other applications: one that really moves into a display's top-centre area (where the
// display's top edge is the top of the desktop) opens a placement-only board there, which takes the drop and
// closes when the pointer leaves it. One per application. Main thread.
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

    // What the presenter watches for windows dragged in other applications; without `input` it follows
    // no such drag.
    struct ExternalDragSources {
        GlobalInputMonitoring* input = nullptr;
        DesktopSwitchObserving* desktops = nullptr;
        SystemSleepObserving* sleep = nullptr;
        WindowListReading* windowList = nullptr;
        std::function<Task<WindowFrameTable>(std::vector<WindowDescriptor>)> readFrames;
    };

    // A window counts as moved when its origin travelled this far without its size changing by more
    // than `resizeTolerance`.
    static constexpr double movedDistance = 24;
    static constexpr double resizeTolerance = 2;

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
    // tallest miniature (`ProjectBoardView::tilePreviewHeight`) plus 72, or 168 without projects.
    double boardPanelHeight(const ProjectBoardView& board) const;

    // Starts following external drags now and whenever the preference turns on.
    void setExternalDragSources(ExternalDragSources sources);
    // One event of an external drag.
    void handleDragEvent(const GlobalInputEvent& event);
    // Ends an external drag; `keepCandidates` keeps the pressed window's candidates for a later return
    // to the top centre, `cancelled` tells a cancelled layout drag to put its layout back at the release.
    void cancelExternalDrag(bool keepCandidates, bool cancelled);

    BoardMenuPanel* panel() const { return panel_.get(); }
    ProjectBoardView* board() const { return board_.get(); }
    const std::shared_ptr<BoardExternalDrag>& externalDrag() const { return externalDrag_; }
    const std::vector<WindowDescriptor>& dragCandidates() const { return dragCandidates_; }
    const std::optional<BoardPanelScreen>& hoverScreen() const { return hoverScreen_; }
    std::int64_t dragGeneration() const { return dragGeneration_; }
    bool isFollowingExternalDrags() const { return dragInput_.isActive(); }

private:
    void observeNotchboard();
    void installDragMonitors();
    void removeDragMonitors();
    bool dragGatesHold() const;
    void pressForExternalDrag(Point location);
    void dragOutsideBoard(Point location);
    void dragOverBoard(Point location);
    void showPlacementOnlyBoard(const WindowIdentifier& window, const BoardPanelScreen& screen);
    WindowLayoutDragController* layoutDrag() const;
    std::vector<BoardPanelScreen> panelScreens() const;
    static Task<void> confirmHoverDrag(BoardMenuBarController* self, std::weak_ptr<bool> alive,
                                       std::vector<WindowDescriptor> candidates, std::int64_t generation,
                                       WindowFrameTable startFrames, BoardPanelScreen screen);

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

    ExternalDragSources dragSources_;
    std::shared_ptr<BoardExternalDrag> externalDrag_ = std::make_shared<BoardExternalDrag>();
    Connection notchboardConnection_;
    EventSubscription dragInput_;
    EventSubscription dragDesktops_;
    EventSubscription dragSleep_;
    std::vector<WindowDescriptor> dragCandidates_;
    std::optional<TaskHandle<void>> hoverTask_;
    WindowFrameTable dragStartFrames_;
    std::optional<BoardPanelScreen> hoverScreen_;
    std::int64_t dragGeneration_ = 0;
    bool leftButtonDown_ = false;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvane
