#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "async/WallTime.h"
#include "model/RawValueEnum.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Uuid.h"
#include "platform/UuidGenerating.h"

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

// The evidence of one attempt to minimise or restore a window.
struct WindowVisibilityResult {
    Uuid id;
    WindowVisibilityOperation operation = WindowVisibilityOperation::read;
    WindowVisibilityOutcome outcome = WindowVisibilityOutcome::observed;
    WindowIdentifier windowID;
    std::string applicationName;
    std::string bundleIdentifier;
    // "Untitled" or the privacy-safe title.
    std::string windowTitle;
    // The descriptor's window type, empty ones included.
    std::string windowType;
    // Read before any write; absent when it was never read.
    std::optional<bool> initialMinimizedState;
    // Last read after the write; the initial state when nothing was written; absent when never read, when
    // the write failed or when the last read gave no value.
    std::optional<bool> finalMinimizedState;
    double elapsedMilliseconds = 0;
    // Every step in the order it ran.
    std::vector<WindowVisibilityStep> steps{};
    WallTime completedAt;
    // A minimised-state write was issued, accepted or not.
    bool writeAttempted = false;

    friend bool operator==(const WindowVisibilityResult&, const WindowVisibilityResult&) = default;

    // The unattempted results: a minimise whose admission was lost, a restore of a window whose minimised
    // state the system does not own, a minimise of an unassigned window.
    static WindowVisibilityResult admissionFailure(const WindowDescriptor& window, WallTime now,
                                                   UuidGenerating& uuids);
    static WindowVisibilityResult ownershipSkip(const WindowDescriptor& window, WallTime now,
                                                UuidGenerating& uuids);
    static WindowVisibilityResult assignmentSkip(const WindowDescriptor& window, WallTime now,
                                                 UuidGenerating& uuids);

    // A result with the window's fields (identity, names, "Untitled" or the privacy-safe title, the type
    // as given) and nothing else.
    static WindowVisibilityResult forWindow(const WindowDescriptor& window, Uuid id,
                                            WindowVisibilityOperation operation,
                                            WindowVisibilityOutcome outcome);
};

// outcome · application · title · operation · elapsed ms (one fraction digit, current locale), e.g.
// "changed · Notes · Plan · Restore · 312.4 ms".
std::string summary(const WindowVisibilityResult& result);
// name: message, the status in words with its code ("timed out (-25204)", "no error"), elapsed ms.
std::string summary(const WindowVisibilityStep& step);

// The outcomes of one minimise or restore batch, in the order the windows were handled.
struct WindowVisibilityBatchResult {
    WindowVisibilityOperation operation = WindowVisibilityOperation::read;
    std::vector<WindowVisibilityResult> results;
    double elapsedMilliseconds = 0;
    WallTime completedAt;

    friend bool operator==(const WindowVisibilityBatchResult&, const WindowVisibilityBatchResult&) = default;

    // The results whose outcome is failed.
    int failureCount() const;
};

}  // namespace quorvane
