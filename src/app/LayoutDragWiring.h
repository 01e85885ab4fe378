#pragma once

#include <memory>

#include "workspace/WorkspaceController.h"

namespace quorvane {

struct AppPlatform;
struct AppObjectGraph;
class WindowLayoutDragController;

// Binds the drag's closures to the workspace controller's drag operations, each holding it weakly.
void connectLayoutDrag(WindowLayoutDragController& drag, const std::weak_ptr<WorkspaceController>& workspace,
                       const WorkspaceController::WindowFrameReader& readFrames, Executor& main);

// Connects the layout drag controller to the workspace controller's drag operations, the snap preview
// surface and the platform's input; without desktop-wide input the drag follows no pointer.
void wireLayoutDrag(AppPlatform& platform, AppObjectGraph& graph);
// Gives the snapshot animator its window images, frame reads and canvases; without them every move is
// animated live.
void wireSnapshotCapture(AppPlatform& platform, AppObjectGraph& graph);

}  // namespace quorvane
