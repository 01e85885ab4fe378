#pragma once

#include <optional>
#include <string>
#include <vector>

#include "layout/ProjectLayoutResult.h"
#include "windows/SavedWindowMatcher.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowVisibilityResult.h"

namespace quorvane {

// What start-up recovery is doing. Two values are equal when they are the same case and, for `failed`,
// carry the same message.
struct WorkspaceRecoveryState {
    enum class Kind { failed, loading, waitingForPermission, matching, restoring, ready };

    Kind kind = Kind::loading;
    std::string message{};  // failed only

    static WorkspaceRecoveryState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static WorkspaceRecoveryState loading() { return {Kind::loading}; }
    static WorkspaceRecoveryState waitingForPermission() { return {Kind::waitingForPermission}; }
    static WorkspaceRecoveryState matching() { return {Kind::matching}; }
    static WorkspaceRecoveryState restoring() { return {Kind::restoring}; }
    static WorkspaceRecoveryState ready() { return {Kind::ready}; }

    // The sentence shown to the user for this state.
    std::string label() const;

    friend bool operator==(const WorkspaceRecoveryState&, const WorkspaceRecoveryState&) = default;
};

// The results of one complete recovery pass.
struct WorkspaceRecoverySummary {
    WindowRecoveryResult matching;
    WindowVisibilityBatchResult minimizeResult;
    WindowVisibilityBatchResult restoreResult;
    // Saved-frame restores, or the control results of the layout.
    std::vector<WindowControlResult> frameResults;
    std::optional<WindowControlResult> focusResult;
    std::optional<ProjectLayoutResult> layoutResult;
};

}  // namespace quorvane
