/*
 * Turns the results of a layout pass into sentences for the user. `problemMessage` is the
 * outermost step: it either reports failed geometry or defers to `outcomeMessage`, which in turn
 * asks one of the `message` overloads for an exclusion reason or an oversized window. The
 * functions keep no state and depend only on their arguments.
 */
#include "layout/LayoutOutcomeText.h"

namespace quorvane {
namespace {

// Shared by a failed result without an oversize case and by `notMoved`, so both read the same.
constexpr const char* kFrameFailed = "Frame failed verification or was refused. Reapply to retry.";

}  // namespace

std::string message(const LayoutExclusionReason& reason) {
    using Kind = LayoutExclusionReason::Kind;
    switch (reason.kind) {
        case Kind::safety:
            // The reason only wraps another exclusion here; the overload for that type supplies
            // the sentence.
            return message(reason.exclusion);
        case Kind::floating:
            // Every floating reason other than `applicationDefault` reads as a window override, so
            // a new reason would silently get that text.
            return reason.floatingReason == WindowLayoutDecision::Reason::applicationDefault
                       ? "Floating by application default; excluded from tiles."
                       : "Floating by window override; excluded from tiles.";
        case Kind::displayRecovery:
            return reason.displayRecoveryReason;
        case Kind::restorationFailed:
            return "Restore failed; excluded from tiles. Retry active project.";
        case Kind::offscreen:
            return "No intersecting display; window left untouched.";
        case Kind::missingFreeformFrame:
            return "No remembered window position for Keep my layout.";
        case Kind::invalidFreeformFrame:
            return "Remembered window position for Keep my layout is invalid.";
        case Kind::passiveFreeform:
            return "Keep my layout keeps this window\u2019s current placement.";
        case Kind::insufficientSpace:
            return "No room in the layout at the size this app accepts, or margins and gaps leave no tile "
                   "area; the window stays outside the layout.";
        case Kind::missingDestination:
            return "The resolved destination is no longer available; window left untouched.";
    }
    // The switch has no default, which lets compilers warn when a new kind has no case. A value
    // outside the enumeration ends here with an empty string.
    return {};
}

std::string message(OversizedWindowOutcome outcome) {
    using Outcome = OversizedWindowOutcome;
    switch (outcome) {
        case Outcome::movedInside:
            return std::string(kTooLargeForPlace);
        case Outcome::staysInside:
            return "Too large for its place: the app kept a larger size than its tile; "
                   "the window stays where it is, inside the display\u2019s work area.";
        case Outcome::widerThanWorkArea:
            return "Too large for its place: the app kept a size wider than the display\u2019s work area; "
                   "the window\u2019s left edge is at the work area\u2019s left edge.";
        case Outcome::tallerThanWorkArea:
            return "Too large for its place: the app kept a size taller than the display\u2019s work area; "
                   "the window\u2019s top edge is at the work area\u2019s top edge.";
        case Outcome::largerThanWorkArea:
            return "Too large for its place: the app kept a size larger than the display\u2019s work area "
                   "in both directions; the window\u2019s top-left corner is at the work area\u2019s "
                   "top-left corner.";
        case Outcome::notMoved:
            return kFrameFailed;
    }
    return {};
}

std::string outcomeMessage(const ProjectLayoutWindowResult& result) {
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    switch (result.outcome.kind) {
        case Kind::applied:
            return "Applied and verified.";
        case Kind::stale:
            return "Skipped stale plan: workspace, display, or window changed. Reapply to retry.";
        case Kind::failed:
            // A window that kept too large a size gets the more specific sentence, which tells
            // where it ended up.
            return result.tooLargeForPlace ? message(*result.tooLargeForPlace) : kFrameFailed;
        case Kind::skipped:
            // The reason is a full sentence of its own, giving for example "Skipped: Floating by
            // window override; excluded from tiles."
            return "Skipped: " + message(result.outcome.reason);
    }
    return {};
}

std::string problemMessage(const ProjectLayoutWindowResult& result, bool failedGeometry) {
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    // Stale and failed outcomes take precedence over the geometry, since they already say what
    // went wrong. An applied or skipped window with failed geometry falls through to the sentence
    // below; without failed geometry, an applied one still reads "Applied and verified."
    if (result.outcome.kind == Kind::stale || result.outcome.kind == Kind::failed || !failedGeometry)
        return outcomeMessage(result);
    return "Frame failed the layout\u2019s geometric verification. Reapply to retry.";
}

}  // namespace quorvane
