#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "async/WallTime.h"
#include "model/RawValueEnum.h"
#include "platform/Uuid.h"
#include "windows/WindowIdentifier.h"

// The outcome of minimising or restoring one window.
namespace quorvane {

enum class WindowVisibilityOperation { read, minimize, restore };

constexpr RawValueTable<WindowVisibilityOperation, 3> rawValueTable(
    std::type_identity<WindowVisibilityOperation>) {
    return {"WindowVisibilityOperation",
            {{{WindowVisibilityOperation::read, "Read minimized state"},
              {WindowVisibilityOperation::minimize, "Minimize"},
              {WindowVisibilityOperation::restore, "Restore"}}}};
}

enum class WindowVisibilityOutcome {
    observed,
    changed,
    alreadySatisfied,
    skippedNotOwned,
    skippedUnassigned,
    failed
};

constexpr RawValueTable<WindowVisibilityOutcome, 6> rawValueTable(
    std::type_identity<WindowVisibilityOutcome>) {
    return {"WindowVisibilityOutcome",
            {{{WindowVisibilityOutcome::observed, "observed"},
              {WindowVisibilityOutcome::changed, "changed"},
              {WindowVisibilityOutcome::alreadySatisfied, "alreadySatisfied"},
              {WindowVisibilityOutcome::skippedNotOwned, "skippedNotOwned"},
              {WindowVisibilityOutcome::skippedUnassigned, "skippedUnassigned"},
              {WindowVisibilityOutcome::failed, "failed"}}}};
}

// One named accessibility call or check of a minimise or restore.
struct WindowVisibilityStep {
    Uuid id;
    std::string name;
    // The accessibility error code the call returned (0 included); absent for a step that made no call.
    std::optional<int> axErrorCode;
    std::string message;
    double elapsedMilliseconds = 0;

    friend bool operator==(const WindowVisibilityStep&, const WindowVisibilityStep&) = default;
};

struct WindowVisibilityResult {
    WindowIdentifier windowID;
    WindowVisibilityOperation operation = WindowVisibilityOperation::read;
    WindowVisibilityOutcome outcome = WindowVisibilityOutcome::observed;
    // A minimised-state write was attempted.
    bool writeAttempted = false;
    // The minimised state read back at the end; absent when it was not read.
    std::optional<bool> finalMinimizedState;
    // Every step in the order it ran.
    std::vector<WindowVisibilityStep> steps{};

    friend bool operator==(const WindowVisibilityResult&, const WindowVisibilityResult&) = default;
};

// The outcomes of one minimise or restore batch, in the order the windows were handled.
struct WindowVisibilityBatchResult {
    WindowVisibilityOperation operation = WindowVisibilityOperation::read;
    std::vector<WindowVisibilityResult> results;
    double elapsedMilliseconds = 0;
    WallTime completedAt;

    friend bool operator==(const WindowVisibilityBatchResult&, const WindowVisibilityBatchResult&) = default;
};

}  // namespace quorvane
