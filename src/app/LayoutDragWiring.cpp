/*
 * Fills in the callbacks and services that layout dragging and window snapshots run on, taking
 * them from the platform and the object graph. The drag callbacks lock a weak pointer to the
 * workspace controller on each call, so one that outlives the workspace does nothing or answers
 * that there is no drag. Platform objects are captured as plain pointers and must therefore
 * outlive the callbacks wired here.
 */
#include "app/LayoutDragWiring.h"

#include <memory>
#include <utility>

#include "app/AppObjectGraph.h"
#include "app/AppPlatform.h"
#include "platform/GlobalInputMonitoring.h"
#include "platform/WindowImageCapturing.h"
#include "platform/WindowListReading.h"
#include "windows/WindowFrameReading.h"

namespace quorvane {

void wireLayoutDrag(AppPlatform& p, AppObjectGraph& g) {
    const std::shared_ptr<WindowLayoutDragController>& drag = g.observation->layoutDragController();
    drag->setEventSources({p.input, p.desktopSwitches, &p.sleep});
    // Without a window list or a panel factory no surface is assigned here, but the drag callbacks
    // below are still connected.
    if (p.windowList != nullptr && p.makeGhostPanel) {
        WindowListReading* windowList = p.windowList;
        g.snapPreview = std::make_shared<WindowSnapPreviewSurface>(
            [windowList] { return readWindowServerWindows(*windowList); }, p.makeGhostPanel);
        drag->previewSurface = g.snapPreview;
    }

    BackgroundPool* pool = &p.pool;
    AccessibilityClient* accessibility = &p.accessibility;
    // The reader holds two pointers and nothing local to this call, because copies of it live on
    // in the preview and sourceMoved callbacks.
    const WorkspaceController::WindowFrameReader readFrames =
        [pool, accessibility](std::vector<WindowDescriptor> windows) {
            return readWindowFrames(*pool, *accessibility, std::move(windows));
        };
    connectLayoutDrag(*drag, g.workspace, readFrames, p.main);
}

void connectLayoutDrag(WindowLayoutDragController& drag, const std::weak_ptr<WorkspaceController>& workspace,
                       const WorkspaceController::WindowFrameReader& readFrames, Executor& main) {
    drag.begin = [workspace](Point location) -> std::optional<WindowLayoutDrag> {
        const auto strong = workspace.lock();
        return strong ? strong->beginLayoutDrag(std::nullopt, location) : std::nullopt;
    };
    drag.preview = [workspace, readFrames](WindowLayoutDrag dragged,
                                           Point location) -> Task<std::optional<WindowSnapPreview>> {
        // The strong pointer is a local of the coroutine, so the controller stays alive until the
        // awaited preview is done.
        const auto strong = workspace.lock();
        if (!strong) co_return std::nullopt;
        co_return co_await strong->layoutDragPreview(std::move(dragged), readFrames, location);
    };
    drag.previewIsCurrent = [workspace](const WindowLayoutDrag& dragged) {
        const auto strong = workspace.lock();
        // False while the workspace is switching, even if the drag itself is still the current
        // one.
        return strong && strong->isLayoutDragCurrent(dragged) && !strong->state().isSwitching.get();
    };
    drag.complete = [workspace](WindowLayoutDrag dragged, Point location) -> Task<void> {
        const auto strong = workspace.lock();
        if (!strong) co_return;
        co_await strong->completeLayoutDrag(std::move(dragged), false, location);
    };
    drag.sourceMoved = [workspace, readFrames](WindowLayoutDrag dragged) -> Task<bool> {
        const auto strong = workspace.lock();
        if (!strong) co_return false;
        co_return co_await strong->layoutDragSourceMoved(std::move(dragged), readFrames);
    };
    Executor* executor = &main;
    drag.restoreAfterCancelledMove = [workspace, executor] {
        const auto strong = workspace.lock();
        // This callback cannot await, so the restore is started as a task of its own on the main
        // executor.
        if (strong) spawn(*executor, strong->restoreLayoutAfterCancelledMove());
    };
}

void wireSnapshotCapture(AppPlatform& p, AppObjectGraph& g) {
    // Both the window images and a canvas factory are needed; with only one of them the animator
    // is left as it was.
    if (p.windowImages == nullptr || !p.makeSnapshotCanvas) return;
    BackgroundPool* pool = &p.pool;
    AccessibilityClient* accessibility = &p.accessibility;
    WindowSnapshotAnimator::Capturing capturing;
    capturing.mainExecutor = &p.main;
    capturing.timers = &p.timers;
    capturing.clock = &p.clock;
    capturing.images = p.windowImages;
    capturing.windowList = p.windowList;
    capturing.readFrames = [pool, accessibility](std::vector<WindowDescriptor> windows) {
        return readWindowFrames(*pool, *accessibility, std::move(windows));
    };
    // The values are matched by position, so their order must follow the declaration of the
    // sessions type.
    capturing.sessions = {&p.main, &p.timers,         &p.clock, p.makeSnapshotCanvas,
                          p.input, p.desktopSwitches, &p.sleep, &p.displayEvents};
    g.snapshots->setCapturing(std::move(capturing));
}

}  // namespace quorvane
