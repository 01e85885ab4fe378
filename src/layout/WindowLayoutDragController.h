#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "async/Duration.h"
#include "async/Executor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "layout/WindowLayoutDrag.h"
#include "layout/WindowSnapPreview.h"
#include "model/WindowIdentifier.h"
#include "platform/EventSubscription.h"
#include "platform/GlobalInputMonitoring.h"
#include "platform/SystemSleepObserving.h"

namespace quorvane {

// Follows the user's drag of a tiled window, in the application that owns it, from the press to the
// release: asks `begin` whether a press starts a layout drag, keeps a snap preview on screen while the
// button is down (one `preview` request at a time, for the newest pointer location), and after the
// release waits `releaseDelay`, confirms the window really moved and hands the drop to `complete`. Escape,
// a click in one of the program's own windows, a desktop switch, sleep, a drag that no longer matches the
// workspace and a destroyed window of the drag cancel it; a cancelled drag whose window had moved has its
// layout put back at the release. It never moves a window itself.
//
// Main thread only. Shared-owned: its subscriptions and tasks hold it weakly.
class WindowLayoutDragController final : public std::enable_shared_from_this<WindowLayoutDragController> {
public:
    struct Environment {
        Executor* mainExecutor;
        TimerScheduling* timers;
    };
    // Where presses, releases, drags, Escape, desktop switches and sleep come from; any may be absent.
    struct EventSources {
        GlobalInputMonitoring* input = nullptr;
        DesktopSwitchObserving* desktops = nullptr;
        SystemSleepObserving* sleep = nullptr;
    };

    // Pause between two preview requests of one run when a newer location is waiting.
    static constexpr Duration previewPause = durationFromSeconds(0.016);

    static std::shared_ptr<WindowLayoutDragController> create(Duration releaseDelay, Environment environment);

    WindowLayoutDragController(const WindowLayoutDragController&) = delete;
    WindowLayoutDragController& operator=(const WindowLayoutDragController&) = delete;

    // ---- Installed by the program's assembly ----
    std::function<std::optional<WindowLayoutDrag>(Point)> begin;
    std::function<Task<std::optional<WindowSnapPreview>>(WindowLayoutDrag, Point)> preview;
    std::function<bool(const WindowLayoutDrag&)> previewIsCurrent;
    std::function<Task<void>(WindowLayoutDrag, Point)> complete;
    std::function<Task<bool>(WindowLayoutDrag)> sourceMoved;
    std::function<void()> restoreAfterCancelledMove;
    std::shared_ptr<WindowSnapPreviewPresenting> previewSurface;
    // Takes effect at the next `start`.
    void setEventSources(EventSources sources) { sources_ = sources; }

    // Subscribes to the event sources; does nothing while already following.
    void start();
    // Ends any drag and drops the subscriptions.
    void stop();
    // Ends the current drag (a cancellation) and hands it back from the board.
    void reset();
    // The board has taken the drag over: the controller's own preview stays hidden meanwhile, and the
    // release belongs to the board (it ends the drag with `reset`). Only the pointer leaving the board,
    // `reset` and a new press clear it.
    void setSuspended(bool suspended) { isSuspended_ = suspended; }
    void setMouseDown(bool down) { isMouseDown_ = down; }
    void setCancelledMoveAwaitingRelease(bool awaiting) { cancelledMoveAwaitingRelease_ = awaiting; }
    // Follows the pointer of a pending drag.
    void pointerMoved(Point location);
    // Removes the preview and ends the preview run.
    void hidePreview();
    // A window moved (`isResize` false) or was resized.
    void windowGeometryChanged(const WindowIdentifier& window, bool isResize);
    // A window was destroyed; ends a drag it takes part in.
    void windowDestroyed(const WindowIdentifier& window);
    // Press and release in another application.
    void mouseDown(Point location);
    void mouseUp(Point location);

    // ---- Inspection ----
    Duration releaseDelay() const { return releaseDelay_; }
    bool isFollowing() const { return isFollowing_; }
    const std::optional<WindowLayoutDrag>& pending() const { return pending_; }
    bool isMouseDown() const { return isMouseDown_; }
    bool isSuspended() const { return isSuspended_; }
    bool didMove() const { return didMove_; }
    bool windowMoved() const { return windowMoved_; }
    bool cancelledMoveAwaitingRelease() const { return cancelledMoveAwaitingRelease_; }
    bool hasCancelledDrag() const { return cancelledDrag_.has_value(); }
    const std::optional<WindowSnapPreview>& presentedPreview() const { return presentedPreview_; }

private:
    WindowLayoutDragController(Duration releaseDelay, Environment environment)
        : releaseDelay_(releaseDelay), environment_(environment) {}

    void handleInput(const GlobalInputEvent& event);
    void schedulePreviewUpdate();
    void present(const WindowSnapPreview& result, Point point);
    void refreshPreview();
    bool isDragCurrent() const { return !pending_ || !previewIsCurrent || previewIsCurrent(*pending_); }

    static Task<void> runPreviewUpdates(std::weak_ptr<WindowLayoutDragController> weak,
                                        std::uint64_t generation);
    static Task<void> completeRelease(std::weak_ptr<WindowLayoutDragController> weak, Point location);
    static Task<void> checkCancelledMove(std::weak_ptr<WindowLayoutDragController> weak,
                                         WindowLayoutDrag drag);

    Duration releaseDelay_;
    Environment environment_;
    EventSources sources_;
    bool isFollowing_ = false;
    EventSubscription inputSubscription_;
    EventSubscription desktopSubscription_;
    EventSubscription sleepSubscription_;

    std::optional<TaskHandle<void>> previewTask_;
    std::uint64_t previewGeneration_ = 0;
    std::uint64_t previewRequestID_ = 0;
    std::optional<Point> previewPoint_;
    std::optional<Point> lastPointer_;
    std::optional<WindowSnapPreview> presentedPreview_;
    bool isMouseDown_ = false;
    bool isSuspended_ = false;
    bool cancelledMoveAwaitingRelease_ = false;
    std::optional<WindowLayoutDrag> pending_;
    bool didMove_ = false;
    bool windowMoved_ = false;
    std::optional<WindowLayoutDrag> cancelledDrag_;
    std::optional<TaskHandle<void>> completionTask_;
};

}  // namespace quorvane
