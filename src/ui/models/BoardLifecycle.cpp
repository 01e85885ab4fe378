#include "ui/models/BoardLifecycle.h"

#include "app/AppRuntimeController.h"
#include "app/CrashReportCenter.h"
#include "windows/WindowDiscoveryController.h"

namespace quorvane {

void boardDidAppear(AppRuntimeController& runtime, bool isPlacementOnly) {
    runtime.sceneDidAppear();
    runtime.discovery().refresh(runtime.permission().status().get() ==
                                AccessibilityPermissionController::Status::trusted);
    if (!isPlacementOnly)
        if (CrashReportCenter* reports = runtime.collaborators().crashReports) reports->refresh();
}

void boardDidDisappear(AppRuntimeController& runtime, Observable<std::optional<WindowIdentifier>>& dragging) {
    dragging.set(std::nullopt);
    runtime.sceneDidDisappear();
}

BoardBackground boardBackground(bool reduceTransparency, bool usesWindowGlass, bool isDark,
                                bool isPlacementOnly) {
    BoardBackground background;
    if (reduceTransparency)
        background.base = BoardBackgroundBase::windowBackground;
    else
        background.base = usesWindowGlass ? BoardBackgroundBase::none : BoardBackgroundBase::glass;
    if (!isDark) background.lightTintOpacity = reduceTransparency ? 1.0 : isPlacementOnly ? 0.12 : 0.24;
    return background;
}

}  // namespace quorvane
