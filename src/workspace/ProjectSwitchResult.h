#pragma once

#include <optional>
#include <string>

#include "async/WallTime.h"
#include "layout/ProjectLayoutResult.h"
#include "model/ProjectID.h"
#include "model/WindowIdentifier.h"
#include "platform/Uuid.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowVisibilityResult.h"

namespace quorvane {

// The evidence of one completed project switch. Told apart by `id` (no equality).
struct ProjectSwitchResult {
    Uuid id;
    ProjectID sourceProjectID;
    ProjectID targetProjectID;
    // The focused window of the source project when the switch began.
    std::optional<WindowIdentifier> outgoingFocusedWindowID;
    // The window focused at the end; present only when focusing it succeeded.
    std::optional<WindowIdentifier> focusedWindowID;
    WindowVisibilityBatchResult minimizeResult;
    WindowVisibilityBatchResult restoreResult;
    // Absent when there was no window to focus.
    std::optional<WindowControlResult> focusResult;
    int managedWindowCountBefore = 0;
    int managedWindowCountAfter = 0;
    // Wall clock, from the start of the switch to the building of the result.
    double elapsedMilliseconds = 0;
    WallTime completedAt;
    std::optional<ProjectLayoutResult> layoutResult;
    // Why the switch could act on no window at all (the window manager lists none); none when it could.
    std::optional<std::string> notActedReason;
    // Why the other projects' windows stayed where they were (the window manager cannot minimise); none
    // when there were none, or they were put away.
    std::optional<std::string> windowsKeptReason;

    // Failures of both batches plus the layout result's issues.
    int windowFailureCount() const;
};

}  // namespace quorvane
