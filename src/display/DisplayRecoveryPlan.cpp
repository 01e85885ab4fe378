/*
 * Renders exclusion reasons as text and compares them. description picks the text for the outer
 * kind and hands a payload to the describe overloads, which nest: a layout reason may hold an
 * eligibility exclusion, which may hold a window state. Both description and the equality operator
 * read only the payload that belongs to the kind.
 */
#include "display/DisplayRecoveryPlan.h"

namespace quorvane {
namespace {

// The overloads stand in order of use, innermost first, since each must be declared before another
// calls it.
std::string describe(const WindowBooleanState& state) {
    switch (state.kind) {
        case WindowBooleanState::Kind::known:
            return state.value ? "known(true)" : "known(false)";
        case WindowBooleanState::Kind::failed:
            return "failed(" + std::to_string(state.code) + ")";
        case WindowBooleanState::Kind::unknown:
            return "unknown";
        case WindowBooleanState::Kind::unsupported:
            return "unsupported";
    }
    // Taken when kind matches no case above, so the function still returns a string; the other
    // overloads end the same way with a fixed fallback.
    return "unknown";
}

std::string describe(const WindowEligibilityExclusion& exclusion) {
    using Kind = WindowEligibilityExclusion::Kind;
    switch (exclusion.kind) {
        // The first three kinds carry the state that led to the exclusion, and it goes into the
        // text: cannotResize with an unknown state gives "cannotResize(unknown)". The rest print
        // the name alone and ignore the state.
        case Kind::unverifiedFullScreen:
            return "unverifiedFullScreen(" + describe(exclusion.state) + ")";
        case Kind::cannotMove:
            return "cannotMove(" + describe(exclusion.state) + ")";
        case Kind::cannotResize:
            return "cannotResize(" + describe(exclusion.state) + ")";
        case Kind::ownApplication:
            return "ownApplication";
        case Kind::nonstandardWindow:
            return "nonstandardWindow";
        case Kind::missingFrame:
            return "missingFrame";
        case Kind::invalidFrame:
            return "invalidFrame";
        case Kind::unsupportedVisibility:
            return "unsupportedVisibility";
        case Kind::nativeFullScreen:
            return "nativeFullScreen";
        case Kind::minimized:
            return "minimized";
    }
    return "ownApplication";
}

std::string describe(WindowLayoutDecision::Reason reason) {
    switch (reason) {
        case WindowLayoutDecision::Reason::windowOverride:
            return "windowOverride";
        case WindowLayoutDecision::Reason::applicationDefault:
            return "applicationDefault";
        case WindowLayoutDecision::Reason::automatic:
            return "automatic";
    }
    return "automatic";
}

std::string describe(const LayoutExclusionReason& reason) {
    using Kind = LayoutExclusionReason::Kind;
    switch (reason.kind) {
        case Kind::safety:
            return "safety(" + describe(reason.exclusion) + ")";
        case Kind::floating:
            return "floating(" + describe(reason.floatingReason) + ")";
        // This payload is already text and is inserted as it stands, without a describe call.
        case Kind::displayRecovery:
            return "displayRecovery(" + reason.displayRecoveryReason + ")";
        case Kind::restorationFailed:
            return "restorationFailed";
        case Kind::offscreen:
            return "offscreen";
        case Kind::missingFreeformFrame:
            return "missingFreeformFrame";
        case Kind::invalidFreeformFrame:
            return "invalidFreeformFrame";
        case Kind::passiveFreeform:
            return "passiveFreeform";
        case Kind::insufficientSpace:
            return "insufficientSpace";
        case Kind::missingDestination:
            return "missingDestination";
    }
    return "insufficientSpace";
}

}  // namespace

// A layout reason of kind safety, with cannotMove and a state that failed with code 3, passes
// through all three levels and gives "layout(safety(cannotMove(failed(3))))".
std::string DisplayRecoveryExclusionReason::description() const {
    switch (kind) {
        case Kind::safety:
            return "safety(" + describe(exclusion) + ")";
        case Kind::geometry:
            // Only invalidGeometry is tested, so any other failure value reads as
            // fixedSizeDoesNotFit; a further value would need its own branch.
            return geometryFailure == DisplayPlacementGeometry::Failure::invalidGeometry
                       ? "geometry(invalidGeometry)"
                       : "geometry(fixedSizeDoesNotFit)";
        case Kind::layout:
            return "layout(" + describe(layoutReason) + ")";
        case Kind::unassigned:
            return "unassigned";
        case Kind::inactiveProject:
            return "inactiveProject";
        case Kind::pendingBinding:
            return "pendingBinding";
        case Kind::restorationFailed:
            return "restorationFailed";
        case Kind::unresolvedCurrentDisplay:
            return "unresolvedCurrentDisplay";
    }
    return "unassigned";
}

// Payloads of other kinds are ignored: two unassigned reasons are equal even if their layoutReason
// fields differ.
bool operator==(const DisplayRecoveryExclusionReason& a, const DisplayRecoveryExclusionReason& b) {
    using Kind = DisplayRecoveryExclusionReason::Kind;
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::safety:
            return a.exclusion == b.exclusion;
        case Kind::geometry:
            return a.geometryFailure == b.geometryFailure;
        case Kind::layout:
            return a.layoutReason == b.layoutReason;
        // Covers the kinds without a payload, where the equal kind already decides. A new kind
        // that carries one needs its own case, or two different payloads would compare equal.
        default:
            return true;
    }
}

}  // namespace quorvane
