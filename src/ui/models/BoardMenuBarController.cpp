/*
 * Opens, closes and replaces the board's panel in answer to the tray icon, a reopen request and
 * input events. The ways of opening lead to showPanel, which builds the board, sizes the panel
 * from it and hooks up input; the panel's onWillClose leads back to panelDidClose, which undoes
 * that hookup. A dismissal can still be running when the next request arrives, so openBoard,
 * openBoardAt and togglePanel test for a dismissing panel as well as a visible one. The panel's
 * window refers to the board, so the panel is destroyed before the board.
 */
#include "ui/models/BoardMenuBarController.h"

#include <algorithm>

#include "app/AccessibilityPermissionController.h"
#include "app/AppRuntimeController.h"
#include "app/AppUpdateController.h"
#include "layout/WindowLayoutDragController.h"
#include "platform/AccessibilityTrustProviding.h"
#include "platform/DesktopAppearanceReading.h"
#include "platform/PointerLocating.h"
#include "platform/ScreenListing.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/BoardNotchZone.h"
#include "ui/models/BoardPanelPlacement.h"
#include "ui/models/ProjectTileModel.h"
#include "ui/models/SettingsRouter.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

constexpr double placementOnlyTileExtra = 72;

}  // namespace

BoardMenuBarController::BoardMenuBarController(Collaborators collaborators) : c_(collaborators) {
    const auto rerender = [this, alive = std::weak_ptr<bool>(alive_)] {
        // Re-rendered in a new main-thread job, after the change that asked for it is complete.
        c_.main.post([this, alive] {
            // alive_ is released with the controller, so a job still queued by then gets an empty
            // lock() and does not touch `this`.
            if (alive.lock()) updateStatusItem();
        });
    };
    statusConnections_.push_back(
        const_cast<Observable<bool>&>(c_.runtime.isPaused()).subscribe([rerender](const bool&) {
            rerender();
        }));
    if (auto* updates = c_.runtime.collaborators().updates)
        statusConnections_.push_back(updates->subscribe(rerender));
    // The first look is shown directly, since the subscriptions only ask for later updates.
    updateStatusItem();
}

BoardMenuBarController::~BoardMenuBarController() {
    *alive_ = false;
    removeDragMonitors();
    if (hoverTask_) hoverTask_->cancel();
    // A layout drag the board had taken over goes back to its controller.
    if (auto* drag = layoutDrag(); drag && drag->isSuspended()) drag->reset();
    // The callback captures `this`; clearing it keeps a close during the panel's destruction from
    // calling into a controller that is being torn down.
    if (panel_) panel_->onWillClose = nullptr;
}

void BoardMenuBarController::updateStatusItem() {
    std::optional<AppVersion> announced;
    // Without an update collaborator `announced` stays empty and the look depends on the pause
    // state alone.
    if (const auto* updates = c_.runtime.collaborators().updates) announced = updates->visibleRelease();
    c_.statusItem.show(boardStatusItemLook(c_.runtime.isPaused().get(), announced));
}

void BoardMenuBarController::setPresented(bool presented) {
    if (const auto& workspace = c_.runtime.collaborators().workspace)
        workspace->setProjectBoardPresented(presented);
}

Rect BoardMenuBarController::pointerAnchor() {
    const Point at = c_.pointer.pointerLocation();
    return Rect(at.x, at.y, 1, 1);
}

Rect BoardMenuBarController::trayAnchor() {
    const auto icon = c_.statusItem.iconRectangle();
    // A missing or empty icon rectangle gives no place to hang the board from, so the pointer's 1
    // by 1 rectangle stands in.
    return icon && !icon->isEmpty() ? *icon : pointerAnchor();
}

// Dereferences panel_ unchecked, so callers test it first. Presence is reported again because
// closeBoard may already have withdrawn it while the dismissal was still running.
void BoardMenuBarController::presentAgain() {
    setPresented(true);
    panel_->resetNotchShape(true);
}

void BoardMenuBarController::closeBoard() {
    // Absence is reported at once, without waiting for the dismissal to end; panelDidClose reports
    // it again then.
    setPresented(false);
    if (panel_) panel_->dismiss();
}

bool BoardMenuBarController::endPlacementOnlyPresentation() {
    if (!panel_ || !panel_->isPlacementOnly() || !panel_->isDismissing()) return false;
    // Emptying panel_ and clearing onWillClose keep closeWindow from coming back through
    // panelWillClose, so panelDidClose is called by hand here, exactly once.
    auto replaced = std::move(panel_);
    replaced->onWillClose = nullptr;
    panelDidClose();
    replaced->window().closeWindow();
    replaced.reset();
    board_.reset();
    // panel_ is empty by now, so this goes through to showPanel and does not revive the old panel.
    openBoardAt(trayAnchor());
    return true;
}

void BoardMenuBarController::openBoard() {
    if (endPlacementOnlyPresentation()) return;
    if (panel_ && (panel_->isVisible() || panel_->isDismissing())) {
        presentAgain();
        return;
    }
    openBoardAt(pointerAnchor());
}

void BoardMenuBarController::openBoardAt(const Rect& anchor) {
    if (panel_ && (panel_->isVisible() || panel_->isDismissing())) {
        presentAgain();
        return;
    }
    showPanel(anchor, false);
}

void BoardMenuBarController::togglePanel() {
    if (endPlacementOnlyPresentation()) return;
    // Dismissing is tested before visible: activating the icon during a dismissal brings the board
    // back instead of dismissing it a second time.
    if (panel_ && panel_->isDismissing()) {
        presentAgain();
    } else if (panel_ && panel_->isVisible()) {
        panel_->dismiss();
    } else {
        openBoardAt(trayAnchor());
    }
}

ProjectBoardEnvironment BoardMenuBarController::boardEnvironment() {
    const DesktopAppearance desktop = c_.desktopAppearance.desktopAppearance();
    ProjectBoardEnvironment environment;
    environment.desktopPrefersDark = desktop.prefersDark();
    // Translucency needs a compositing manager; without one the board draws opaque.
    environment.reduceTransparency = !desktop.compositing;
    environment.reduceMotion = desktop.reduceMotion;
    environment.appearance = c_.appearance.get();
    return environment;
}

void BoardMenuBarController::showPanel(const Rect& anchor, bool isPlacementOnly) {
    if (!navigation_) return;
    // Without a screen there is nowhere to show the board.
    const auto screen = boardPanelScreen(anchor, c_.screens.screens());
    if (!screen) return;
    auto& runtime = c_.runtime;
    const bool trusted = runtime.collaborators().trust.isTrusted(false);
    runtime.permission().update(trusted ? AccessibilityPermissionController::Status::trusted
                                        : AccessibilityPermissionController::Status::notTrusted,
                                "boardOpened");
    // Reported only after the early returns above, so an opening that fails for want of navigation
    // or a screen does not leave the workspace believing a board is shown.
    setPresented(true);

    // A replaced board goes first: its window refers to it.
    if (panel_) panel_->onWillClose = nullptr;
    panel_.reset();
    boardConnections_.clear();
    board_ = std::make_unique<ProjectBoardView>(runtime, c_.router, navigation_, true, isPlacementOnly,
                                                externalDrag_);
    board_->setEnvironment(boardEnvironment());
    boardConnections_.push_back(const_cast<Observable<AppearancePreference>&>(c_.appearance.value())
                                    .subscribe([this](const AppearancePreference&) {
                                        if (board_) board_->setEnvironment(boardEnvironment());
                                    }));
    // Assigning replaces the subscription of the previous opening; panelDidClose cancels it when
    // this board goes.
    appearanceSubscription_ =
        c_.desktopAppearance.subscribeToAppearanceChanges([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock() && board_) board_->setEnvironment(boardEnvironment());
        });

    // The design's lengths are points; the display draws each as `scale` pixels.
    const double scale = screen->scale;
    BoardPanelGeometry geometry;
    double topPadding = 0;
    if (isPlacementOnly) {
        // The board rises into the top centre's notch by up to 16 points, so it hangs from the notch.
        geometry.topInset = std::min(boardNotchTopInset(*screen) / scale, boardNotchMaximumInset);
        topPadding = ProjectBoardView::placementOnlyTopPadding + geometry.topInset;
        geometry.gap = 0;
        geometry.hangsFromNotch = true;
    }
    board_->setTopPadding(topPadding);
    // The padding is added to the height as well as set on the board, so it does not eat into the
    // room for the content.
    geometry.height = boardPanelHeight(*board_) + topPadding;
    // The anchor and the visible frame are in pixels, so the geometry is scaled from points to
    // match them.
    const Rect frame = boardPanelFrame(anchor, screen->visibleFrame, geometry.scaled(scale));

    auto window = c_.panels.makePanelWindow(*board_, frame);
    panel_ = std::make_unique<BoardMenuPanel>(std::move(window), isPlacementOnly, c_.timers, c_.main,
                                              [this] { return c_.desktopAppearance.reduceMotion(); });
    panel_->onWillClose = [this](BoardMenuPanel& closing) { panelWillClose(closing); };
    board_->installExternalDrop();
    if (isPlacementOnly) {
        // The shaped reveal is painted only with a compositing manager; else it takes the plain fade.
        const DesktopAppearance desktop = c_.desktopAppearance.desktopAppearance();
        panel_->revealFromNotch(boardNotchWidth, geometry.topInset, scale,
                                desktop.compositing && !desktop.reduceMotion);
    } else {
        panel_->resetNotchShape(true);
    }
    // A placement-only panel ignores the mouse; the pointer's position and the drop reach its
    // board through externalDrag_ instead.
    panel_->window().setIgnoresMouseEvents(isPlacementOnly);
    c_.statusItem.setHighlighted(true);
    c_.input.install([this, alive = std::weak_ptr<bool>(alive_)](const BoardInputEvent& event) {
        return alive.lock() && handleInput(event);
    });
}

// With previews 96 and 120 high the placement-only board is 120 + 72 = 192 high. Without discovery
// each project is measured with an empty window list.
double BoardMenuBarController::boardPanelHeight(const ProjectBoardView& board) const {
    if (!board.isPlacementOnly()) return fullBoardHeight;
    const auto& c = c_.runtime.collaborators();
    const auto& projects = c.projectStore.projects().get();
    if (projects.empty()) return emptyPlacementBoardHeight;
    double tallest = 0;
    for (const auto& project : projects) {
        std::vector<WindowDescriptor> windows;
        if (c.discovery) {
            for (const auto& window : boardWindows(c.discovery->managedWindows().get()))
                if (c.projectStore.projectID(window.id) == project.id) windows.push_back(window);
        }
        tallest = std::max(tallest, board.tilePreviewHeight(windows));
    }
    return tallest + placementOnlyTileExtra;
}

bool BoardMenuBarController::handleInput(const BoardInputEvent& event) {
    using Kind = BoardInputEvent::Kind;
    using Target = BoardInputEvent::Target;
    if (!panel_) return false;
    if (event.kind == Kind::grabLost) {
        closeBoard();
        return false;
    }
    if (event.kind == Kind::keyDown) {
        // Alt+Tab switches applications: the board goes, the keys pass on.
        if (event.key == BoardInputEvent::Key::tab && event.alt) {
            closeBoard();
            return false;
        }
        // Control must be the sole modifier, so Control+Shift+comma, for example, passes on
        // unconsumed.
        const bool onlyControl = event.control && !event.alt && !event.shift && !event.super;
        if (event.key == BoardInputEvent::Key::comma && onlyControl && event.target == Target::panel &&
            navigation_) {
            c_.router.select(SettingsTab::general);
            panel_->dismiss();
            if (navigation_->openSettings) navigation_->openSettings();
            return true;
        }
        if (event.key == BoardInputEvent::Key::escape && event.target == Target::panel) {
            panel_->cancelOperation();
            return true;
        }
        return false;
    }
    // A press outside closes the board yet returns false, so it is passed on; only the one on the
    // tray icon is consumed.
    switch (event.target) {
        case Target::statusItem:
            togglePanel();
            return true;
        case Target::elsewhere:
        case Target::applicationWindow:
            closeBoard();
            return false;
        case Target::panel:
        case Target::panelChild:
            return false;
    }
    return false;
}

void BoardMenuBarController::panelWillClose(BoardMenuPanel& closing) {
    // A panel that panel_ no longer holds has been replaced already, and its close must not tear
    // down the current one.
    if (&closing != panel_.get()) return;
    panelDidClose();
    // Dropped after the close has unwound: the panel is still on the call stack.
    auto closed = std::make_shared<std::unique_ptr<BoardMenuPanel>>(std::move(panel_));
    auto board = std::make_shared<std::unique_ptr<ProjectBoardView>>(std::move(board_));
    c_.main.post([closed, board] {
        closed->reset();
        board->reset();
    });
}

// Leaves panel_ and board_ alone, because both callers have their own order for destroying them.
void BoardMenuBarController::panelDidClose() {
    setPresented(false);
    c_.input.remove();
    c_.statusItem.setHighlighted(false);
    boardConnections_.clear();
    appearanceSubscription_.cancel();
    // externalDrag_ outlives each board, so the closed board's drop handler must not stay in it.
    externalDrag_->drop = nullptr;
}

}  // namespace quorvane
