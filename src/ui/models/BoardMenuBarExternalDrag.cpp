// The presenter's part that follows windows dragged in other applications towards a display's top
// centre, opens a placement-only board there and hands the drop to it.
#include <cmath>
#include <utility>

#include "app/AppRuntimeController.h"
#include "async/TaskContext.h"
#include "layout/WindowLayoutDragController.h"
#include "observation/WindowObservationController.h"
#include "platform/PointerLocating.h"
#include "platform/ScreenListing.h"
#include "platform/SystemSleepObserving.h"
#include "platform/WindowListReading.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/BoardMenuBarController.h"
#include "ui/models/BoardNotchZone.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

// The zone of the first screen (in the system's order) whose drop zone holds `point`.
std::optional<std::pair<BoardPanelScreen, Rect>> zoneAt(const std::vector<BoardPanelScreen>& screens,
                                                        Point point) {
    // Where zones overlap, the earlier screen wins; a screen without a drop zone is passed over.
    for (const BoardPanelScreen& screen : screens) {
        if (const auto zone = boardNotchDropZone(screen, screens); zone && zone->contains(point))
            return std::pair{screen, *zone};
    }
    return std::nullopt;
}

// The candidates' current frames; none without a reader.
Task<WindowFrameTable> readCandidateFrames(
    std::function<Task<WindowFrameTable>(std::vector<WindowDescriptor>)> reader,
    std::vector<WindowDescriptor> candidates) {
    if (!reader) co_return WindowFrameTable{};
    // The parameters are taken by value, so the coroutine frame keeps the reader alive while its
    // task is awaited.
    Task<WindowFrameTable> read = reader(std::move(candidates));
    co_return co_await std::move(read);
}

}  // namespace

void BoardMenuBarController::setExternalDragSources(ExternalDragSources sources) {
    // The old monitors go before the sources are swapped, so that observeNotchboard finds
    // dragInput_ inactive and installs monitors on the new ones.
    removeDragMonitors();
    dragSources_ = std::move(sources);
    notchboardConnection_ = const_cast<Observable<bool>&>(c_.runtime.notchboardEnabled())
                                .subscribe([this, alive = std::weak_ptr<bool>(alive_)](const bool&) {
                                    // Applied in a new main-thread job, after the change is complete.
                                    c_.main.post([this, alive] {
                                        if (alive.lock()) observeNotchboard();
                                    });
                                });
    observeNotchboard();
}

void BoardMenuBarController::observeNotchboard() {
    if (c_.runtime.notchboardEnabled().get()) {
        // The test makes repeated calls harmless: a second notification with the preference still
        // on does not install the monitors twice.
        if (!dragInput_.isActive()) installDragMonitors();
        return;
    }
    cancelExternalDrag(false, false);
    removeDragMonitors();
}

void BoardMenuBarController::installDragMonitors() {
    // Without an input source dragInput_ stays inactive, and the desktop and sleep monitors are
    // not installed either.
    if (!dragSources_.input) return;
    const auto alive = std::weak_ptr<bool>(alive_);
    const GlobalInputMask mask = GlobalInputMask::leftDown | GlobalInputMask::leftUp |
                                 GlobalInputMask::leftDragged | GlobalInputMask::keyDown;
    dragInput_ = dragSources_.input->monitorInput(mask, [this, alive](const GlobalInputEvent& event) {
        if (alive.lock()) handleDragEvent(event);
    });
    // A desktop switch or the system going to sleep counts as a cancelled drag, just as Escape
    // does.
    const auto cancel = [this, alive] {
        if (alive.lock()) cancelExternalDrag(false, true);
    };
    if (dragSources_.desktops) dragDesktops_ = dragSources_.desktops->observeDesktopSwitches(cancel);
    if (dragSources_.sleep) {
        dragSleep_ = dragSources_.sleep->observeSleep([cancel](SystemSleepEvent event) {
            if (event == SystemSleepEvent::willSleep) cancel();
        });
    }
}

// Stops the event sources only. Candidates and a running hover check remain until
// cancelExternalDrag clears them.
void BoardMenuBarController::removeDragMonitors() {
    dragInput_.cancel();
    dragDesktops_.cancel();
    dragSleep_.cancel();
}

WindowLayoutDragController* BoardMenuBarController::layoutDrag() const {
    const auto& observation = c_.runtime.collaborators().observation;
    return observation ? observation->layoutDragController().get() : nullptr;
}

std::vector<BoardPanelScreen> BoardMenuBarController::panelScreens() const {
    const auto screens = c_.screens.screens();
    std::vector<BoardPanelScreen> converted;
    // front() below needs at least one screen.
    if (screens.empty()) return converted;
    // The first screen's top edge is the common reference for converting all the screens, so their
    // positions relative to each other are kept.
    const double primaryTop = screens.front().frame.maxY();
    for (const PlatformScreen& screen : screens) converted.push_back(boardPanelScreen(screen, primaryTop));
    return converted;
}

// Tested on mouse events and again after the frames have been read, since a pause or a workspace
// switch can begin in between. Without a workspace controller, no switch is assumed.
bool BoardMenuBarController::dragGatesHold() const {
    const auto& workspace = c_.runtime.collaborators().workspace;
    return c_.runtime.notchboardEnabled().get() &&
           c_.runtime.capabilityPolicy().get().admitsExplicitCommands && !c_.runtime.isPaused().get() &&
           !(workspace && workspace->state().isSwitching.get());
}

void BoardMenuBarController::handleDragEvent(const GlobalInputEvent& event) {
    using Kind = GlobalInputEvent::Kind;
    if (event.kind == Kind::keyDown) {
        if (event.isEscape) cancelExternalDrag(false, true);
        return;
    }
    if (event.kind == Kind::rightDown) return;
    // A press in one of our own windows is not a drag of another application's window.
    if (event.kind == Kind::leftDown && event.inOwnWindow) return;
    // The button is tracked before the gates are tested, so it stays right even for events that
    // the gates turn away; confirmHoverDrag relies on it.
    if (event.kind == Kind::leftDown) leftButtonDown_ = true;
    if (event.kind == Kind::leftUp) leftButtonDown_ = false;
    if (!dragGatesHold()) {
        cancelExternalDrag(false, false);
        return;
    }
    const Point at = event.location;
    switch (event.kind) {
        case Kind::leftDown:
            pressForExternalDrag(at);
            return;
        case Kind::leftUp:
            if (const auto window = externalDrag_->windowID()) {
                // The drop comes first, while the board is still open and the layout drag is
                // intact; the calls after it tear both down. `window` is a copy, so it stays valid
                // whatever the drop does to externalDrag_.
                if (externalDrag_->drop) externalDrag_->drop(*window, at);
                if (auto* drag = layoutDrag()) drag->reset();
            }
            // Also runs for a release without an opened board, to stop a hover check that is still
            // under way.
            cancelExternalDrag(false, false);
            return;
        case Kind::leftDragged:
            // Empty when the press hit no window that discovery knows, so the rest of that drag is
            // ignored.
            if (dragCandidates_.empty()) return;
            if (externalDrag_->windowID()) {
                dragOverBoard(at);
            } else {
                dragOutsideBoard(at);
            }
            return;
        case Kind::keyDown:
        case Kind::rightDown:
            return;
    }
}

void BoardMenuBarController::pressForExternalDrag(Point location) {
    cancelExternalDrag(false, false);
    std::vector<WindowListEntry> list;
    int dockLayer = 0;
    if (dragSources_.windowList) {
        // A failed read leaves the list empty, so there are no frames to make candidates from.
        if (auto read = dragSources_.windowList->onScreenWindows()) list = std::move(*read);
        dockLayer = dragSources_.windowList->dockLayer();
    }
    const auto& discovery = c_.runtime.collaborators().discovery;
    if (!discovery) return;
    // The drag starts from the frames this list holds: a read after the press can answer when the window
    // manager has already moved the window off the pressed point. The press reaches this thread late on a
    // busy machine, when the window may already have moved with the pointer, or not yet: the windows under
    // the pressed point and those under the pointer as the list was read are both candidates.
    for (const Point at : {location, c_.pointer.pointerLocation()}) {
        const auto pid = windowOwnerProcessIdentifier(list, at, dockLayer);
        if (!pid) continue;
        for (const auto& window : discovery->windows().get()) {
            if (window.processIdentifier != *pid || window.isMinimized) continue;
            const auto frame = listedWindowFrame(list, window);
            // emplace reports true only for a new key, so a window that holds both points becomes
            // a candidate once. Several windows of one process can hold the point;
            // confirmHoverDrag finds out which of them moved.
            if (frame && frame->contains(at) && dragStartFrames_.emplace(window.id, *frame).second)
                dragCandidates_.push_back(window);
        }
    }
}

void BoardMenuBarController::dragOutsideBoard(Point location) {
    const auto hit = zoneAt(panelScreens(), location);
    if (!hit) {
        if (hoverTask_) hoverTask_->cancel();
        hoverTask_.reset();
        hoverScreen_.reset();
        // Raising the generation makes a check that has already read its frames discard its
        // result, even if the cancellation reaches it too late.
        ++dragGeneration_;
        return;
    }
    // One check per entry into a zone: further drag events on the same screen neither restart the
    // running check nor start another.
    if (hoverScreen_ == hit->first) return;
    if (hoverTask_) hoverTask_->cancel();
    hoverScreen_ = hit->first;
    const std::int64_t generation = ++dragGeneration_;
    // The check receives copies of the candidates and start frames, so a new press that clears the
    // members does not change what it compares.
    hoverTask_ = spawn(
        c_.main, confirmHoverDrag(this, alive_, dragCandidates_, generation, dragStartFrames_, hit->first));
}

void BoardMenuBarController::dragOverBoard(Point location) {
    if (panel_ && hoverScreen_) {
        // The hover screen must still be there.
        std::optional<Rect> zone;
        const std::vector<BoardPanelScreen> screens = panelScreens();
        for (const BoardPanelScreen& screen : screens)
            if (screen.frame == hoverScreen_->frame) zone = boardNotchDropZone(screen, screens);
        if (zone) {
            const Rect panelFrame = panel_->window().frame();
            // The bridge covers the way between zone and panel, so the board does not close while
            // the pointer crosses from one to the other.
            if (panelFrame.contains(location) || zone->contains(location) ||
                boardNotchBridge(*zone, panelFrame).contains(location)) {
                externalDrag_->setScreenPoint(location);
                return;
            }
        }
    }
    // The pointer left the board: it closes, and a layout drag it had taken over shows its preview again.
    cancelExternalDrag(true, false);
    if (auto* drag = layoutDrag(); drag && drag->isSuspended()) {
        // Suspension is lifted before the pointer is passed on, so the layout drag handles that
        // position as an active drag.
        drag->setSuspended(false);
        drag->pointerMoved(location);
    }
}

Task<void> BoardMenuBarController::confirmHoverDrag(BoardMenuBarController* self, std::weak_ptr<bool> alive,
                                                    std::vector<WindowDescriptor> candidates,
                                                    std::int64_t generation, WindowFrameTable startFrames,
                                                    BoardPanelScreen screen) {
    Task<WindowFrameTable> read = readCandidateFrames(self->dragSources_.readFrames, candidates);
    WindowFrameTable frames = co_await std::move(read);
    const bool cancelled = co_await isTaskCancelled();
    // alive is tested first because `self` may be gone after the wait; only then may its members
    // be read. The other tests drop a result whose drag has ended, left the zone or been shut out
    // by the gates.
    if (!alive.lock() || cancelled || self->dragGeneration_ != generation || !self->leftButtonDown_ ||
        !self->dragGatesHold())
        co_return;
    std::vector<const WindowDescriptor*> moved;
    for (const WindowDescriptor& candidate : candidates) {
        const auto read = frames.find(candidate.id);
        // A window missing from the read falls back to the frame in its descriptor; with neither,
        // or without a start frame, it cannot be judged and is skipped.
        const std::optional<Rect> now = read != frames.end() ? std::optional(read->second) : candidate.frame;
        const auto start = startFrames.find(candidate.id);
        if (!now || start == startFrames.end()) continue;
        const Rect& s = start->second;
        const bool sameSize = std::abs(now->size.width - s.size.width) <= resizeTolerance &&
                              std::abs(now->size.height - s.size.height) <= resizeTolerance;
        // From (100, 100) to (118, 116) is about 24.1 and counts as moved; to (110, 110) is about
        // 14.1 and does not. A window that grew 3 wider is ruled out however far its origin went,
        // which keeps resizing by an edge from opening the board.
        if (sameSize && std::hypot(now->minX() - s.minX(), now->minY() - s.minY()) >= movedDistance)
            moved.push_back(&candidate);
    }
    // Exactly one window must have moved: with none the drag is not a window move yet, and with
    // several the dragged one is unclear.
    if (moved.size() != 1) {
        // The next drag event inside the zone checks again.
        self->hoverScreen_.reset();
        co_return;
    }
    self->showPlacementOnlyBoard(moved.front()->id, screen);
}

void BoardMenuBarController::showPlacementOnlyBoard(const WindowIdentifier& window,
                                                    const BoardPanelScreen& screen) {
    // The layout drag is suspended and not reset, so dragOverBoard can resume it if the pointer
    // leaves the board without dropping.
    if (auto* drag = layoutDrag(); drag && drag->isMouseDown() && drag->pending() && !drag->isSuspended()) {
        drag->hidePreview();
        drag->setMouseDown(true);
        drag->setSuspended(true);
    }
    if (panel_) {
        // Hidden first, the dismissal closes it at once.
        panel_->window().hide();
        panel_->dismiss();
    }
    // The drag's window and point are set before showPanel, so the new board starts out with them.
    // The pointer is read afresh because it may have moved while the frames were being read.
    externalDrag_->setWindowID(window);
    externalDrag_->setScreenPoint(c_.pointer.pointerLocation());
    const double inset = boardNotchTopInset(screen);
    // The anchor is an empty rectangle at the screen's middle, below the inset: a screen 1920 wide
    // at the origin with an inset of 32 gives (960, 32).
    showPanel(Rect(screen.frame.midX(), screen.frame.minY() + inset, 0, 0), true);
}

void BoardMenuBarController::cancelExternalDrag(bool keepCandidates, bool cancelled) {
    ++dragGeneration_;
    if (hoverTask_) hoverTask_->cancel();
    hoverTask_.reset();
    hoverScreen_.reset();
    if (!keepCandidates) {
        dragCandidates_.clear();
        dragStartFrames_.clear();
    }
    // Without a window no placement-only board was opened for this drag, so an ordinary board and
    // a layout drag elsewhere are left untouched.
    if (!externalDrag_->windowID()) return;
    if (auto* drag = layoutDrag()) {
        if (cancelled) {
            // Both values are read before reset, which may clear them. Only a layout drag that the
            // board had taken over is told to await the release.
            const bool suspended = drag->isSuspended();
            const bool hadDrag = drag->pending().has_value();
            drag->reset();
            if (suspended && hadDrag) drag->setCancelledMoveAwaitingRelease(true);
        } else if (!keepCandidates) {
            // Leaving the board keeps the layout drag alive.
            drag->reset();
        }
    }
    // Cleared before the dismissal, so a further call returns early and does not dismiss again.
    externalDrag_->setWindowID(std::nullopt);
    if (panel_) panel_->dismiss();
}

}  // namespace quorvane
