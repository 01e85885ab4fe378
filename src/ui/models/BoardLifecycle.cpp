/*
 * Brackets a board's time on screen with calls to the runtime, so each boardDidAppear needs one
 * matching boardDidDisappear to keep the scene count level.
 */
#include "ui/models/BoardLifecycle.h"

#include "app/AppRuntimeController.h"
#include "app/CrashReportCenter.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {

void boardDidAppear(const ProjectBoardView& board) {
    AppRuntimeController& runtime = board.runtime();
    runtime.sceneDidAppear();
    runtime.discovery().refresh(runtime.permission().status().get() ==
                                AccessibilityPermissionController::Status::trusted);
    // Crash reporting is an optional collaborator; with a null pointer the scan is skipped.
    if (!board.isPlacementOnly())
        if (CrashReportCenter* reports = runtime.collaborators().crashReports) reports->refresh();
}

void boardDidDisappear(ProjectBoardView& board) {
    board.update([](ProjectBoardState& state) { state.dragging.reset(); });
    board.runtime().sceneDidDisappear();
}

}  // namespace quorvane
