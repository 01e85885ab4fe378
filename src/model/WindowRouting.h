#pragma once

#include <algorithm>
#include <string>

#include "model/ProjectID.h"
#include "model/WindowEligibilityPolicy.h"
#include "model/WindowIdentifier.h"
#include "model/WindowMembership.h"

// The window router's vocabulary (in memory only): why routing runs, where a live window stands with
// respect to start-up matching, and the verdict for one window with its reason.
namespace quorvane {

enum class WindowRoutingTrigger {
    discovery,                    // new windows were found
    applyRulesToExistingWindows,  // the user asked to apply the rules to the open windows
    followApplicationRule,        // the user asked that a window follow its application's rule again
};

enum class WindowRoutingRecoveryState {
    clear,                         // matching considered the window and no remembered record claims it
    awaitingReconciliation,        // no matching result covers it yet
    unresolvedApplication,         // never derived from a matching result
    reservedCandidate,             // held back as a candidate of a still unresolved record
    matchedRecordAwaitingBinding,  // a remembered record was matched to it and is not yet bound
};

// Where a live window stands in a matching result: a match's window, else a reserved candidate, else
// unmatched (clear), else not covered yet. `Result` is the saved-window matcher's result, read through
// its `matches` (each with a `windowID`), `reservedCandidateWindowIDs` and `unmatchedWindowIDs`.
template <class Result>
WindowRoutingRecoveryState windowRoutingRecoveryState(const WindowIdentifier& windowID,
                                                      const Result& result) {
    const auto isThisWindow = [&](const WindowIdentifier& candidate) { return candidate == windowID; };
    if (std::ranges::any_of(result.matches, [&](const auto& match) { return isThisWindow(match.windowID); }))
        return WindowRoutingRecoveryState::matchedRecordAwaitingBinding;
    if (std::ranges::any_of(result.reservedCandidateWindowIDs, isThisWindow))
        return WindowRoutingRecoveryState::reservedCandidate;
    if (std::ranges::any_of(result.unmatchedWindowIDs, isThisWindow))
        return WindowRoutingRecoveryState::clear;
    return WindowRoutingRecoveryState::awaitingReconciliation;
}

// Why a window was not simply assigned by a rule. Build with the named constructors.
struct WindowRoutingReason {
    enum class Kind {
        recovery,    // recoveryState
        ineligible,  // exclusion
        manualOverride,
        existingAutomaticAssignment,
        routingDisabled,
        unstableApplicationIdentity,
        conflictingEnabledRules,
    };

    Kind kind = Kind::manualOverride;
    WindowRoutingRecoveryState recoveryState = WindowRoutingRecoveryState::clear;
    WindowEligibilityExclusion exclusion{};

    static WindowRoutingReason recovery(WindowRoutingRecoveryState state) {
        return {Kind::recovery, state, {}};
    }
    static WindowRoutingReason ineligible(WindowEligibilityExclusion why) {
        return {Kind::ineligible, WindowRoutingRecoveryState::clear, why};
    }

    friend bool operator==(const WindowRoutingReason&, const WindowRoutingReason&) = default;
};

// The diagnostic sentence of a reason.
std::string explanation(const WindowRoutingReason& reason);

// The router's verdict for one window. Build with the named constructors.
struct WindowRoutingDecision {
    enum class Kind {
        preserve,        // membership, origin, reason: keep the record where it is
        assign,          // projectID, origin
        leaveUnmanaged,  // reason
        deferred,        // reason: decide again later
        skip,            // reason
        clearOverrideWhileRoutingDisabled,
    };

    Kind kind = Kind::clearOverrideWhileRoutingDisabled;
    WindowMembership membership{};
    AssignmentOrigin origin{};
    WindowRoutingReason reason{};
    ProjectID projectID{};

    static WindowRoutingDecision preserve(WindowMembership membership, AssignmentOrigin origin,
                                          WindowRoutingReason reason);
    static WindowRoutingDecision assign(ProjectID project, AssignmentOrigin origin);
    static WindowRoutingDecision leaveUnmanaged(WindowRoutingReason reason);
    static WindowRoutingDecision deferred(WindowRoutingReason reason);
    static WindowRoutingDecision skip(WindowRoutingReason reason);
    static WindowRoutingDecision clearOverrideWhileRoutingDisabled() { return {}; }

    friend bool operator==(const WindowRoutingDecision&, const WindowRoutingDecision&) = default;
};

}  // namespace quorvane
