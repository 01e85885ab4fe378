#pragma once

#include <optional>
#include <type_traits>

#include "model/RawValueEnum.h"
#include "windows/WindowIdentifier.h"

// The outcome of minimising or restoring one window.
namespace quorvane {

enum class WindowVisibilityOperation { read, minimize, restore };

constexpr RawValueTable<WindowVisibilityOperation, 3> rawValueTable(
    std::type_identity<WindowVisibilityOperation>) {
    return {"WindowVisibilityOperation",
            {{{WindowVisibilityOperation::read, "read"},
              {WindowVisibilityOperation::minimize, "minimize"},
              {WindowVisibilityOperation::restore, "restore"}}}};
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

struct WindowVisibilityResult {
    WindowIdentifier windowID;
    WindowVisibilityOperation operation = WindowVisibilityOperation::read;
    WindowVisibilityOutcome outcome = WindowVisibilityOutcome::observed;
    // A minimised-state write was attempted.
    bool writeAttempted = false;
    // The minimised state read back at the end; absent when it was not read.
    std::optional<bool> finalMinimizedState;

    friend bool operator==(const WindowVisibilityResult&, const WindowVisibilityResult&) = default;
};

}  // namespace quorvane
