/*
 * Builds the verdict for one window and turns the reason inside a verdict into a sentence. The
 * named constructors start from a default decision and fill just the fields their kind uses. The
 * rest stay at their defaults, so two verdicts with the same kind and payload compare equal under
 * the member-by-member operator==.
 */
#include "model/WindowRouting.h"

#include <utility>

namespace quorvane {
namespace {

// Leaves membership, origin and projectID at their defaults. preserve() adds the first two
// afterwards; the other callers return the result as it is.
WindowRoutingDecision withReason(WindowRoutingDecision::Kind kind, WindowRoutingReason reason) {
    WindowRoutingDecision decision;
    decision.kind = kind;
    decision.reason = std::move(reason);
    return decision;
}

}  // namespace

std::string explanation(const WindowRoutingReason& reason) {
    using Kind = WindowRoutingReason::Kind;
    switch (reason.kind) {
        case Kind::recovery:
            switch (reason.recoveryState) {
                case WindowRoutingRecoveryState::reservedCandidate:
                    return "Waiting for recovery: this window may belong to an unresolved saved record.";
                case WindowRoutingRecoveryState::matchedRecordAwaitingBinding:
                    return "Waiting for the recovered record to be bound before routing.";
                // These states leave the inner switch only and share the general sentence below
                // it. For example, recovery(awaitingReconciliation) breaks here and returns the
                // text about a reconciled snapshot.
                case WindowRoutingRecoveryState::clear:
                case WindowRoutingRecoveryState::awaitingReconciliation:
                case WindowRoutingRecoveryState::unresolvedApplication:
                    break;
            }
            return "Waiting for a reconciled recovery snapshot before routing.";
        case Kind::ineligible:
            // The exclusion field has meaning for this kind alone; the other kinds carry a
            // value-initialized one.
            return message(reason.exclusion);
        case Kind::manualOverride:
            return "The manual assignment or Unassigned exclusion is preserved.";
        case Kind::existingAutomaticAssignment:
            return "The existing automatic assignment is preserved until explicitly reapplied.";
        case Kind::routingDisabled:
            return "Automatic routing is off; existing assignments remain unchanged.";
        case Kind::unstableApplicationIdentity:
            return "A stable application ID is required for automatic routing. Manage this window manually "
                   "for this session.";
        case Kind::conflictingEnabledRules:
            return "Multiple enabled rules match this application; no assignment was chosen.";
    }
    // Reached only when kind holds a value outside the enumerators, since each enumerator above
    // returns.
    return {};
}

WindowRoutingDecision WindowRoutingDecision::preserve(WindowMembership membership, AssignmentOrigin origin,
                                                      WindowRoutingReason reason) {
    WindowRoutingDecision decision = withReason(Kind::preserve, std::move(reason));
    decision.membership = std::move(membership);
    decision.origin = std::move(origin);
    return decision;
}

WindowRoutingDecision WindowRoutingDecision::assign(ProjectID project, AssignmentOrigin origin) {
    WindowRoutingDecision decision;
    // The reason keeps its default kind, manualOverride, so passing an assign verdict's reason to
    // explanation() would yield an unrelated sentence. Check the decision's kind first.
    decision.kind = Kind::assign;
    decision.projectID = std::move(project);
    decision.origin = std::move(origin);
    return decision;
}

WindowRoutingDecision WindowRoutingDecision::leaveUnmanaged(WindowRoutingReason reason) {
    return withReason(Kind::leaveUnmanaged, std::move(reason));
}

WindowRoutingDecision WindowRoutingDecision::deferred(WindowRoutingReason reason) {
    return withReason(Kind::deferred, std::move(reason));
}

WindowRoutingDecision WindowRoutingDecision::skip(WindowRoutingReason reason) {
    return withReason(Kind::skip, std::move(reason));
}

}  // namespace quorvane
