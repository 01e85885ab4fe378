/*
 * Pins the exact wording for layout results and display-control errors. One test wraps each
 * outcome in a window result and compares the sentence it gives; the other asks directly for the
 * message of an error value. Whole strings are compared, so a change in wording or punctuation has
 * to be made here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/LayoutOutcomeText.h"
#include "workspace/DisplayControlsError.h"

namespace quorvane {
namespace {

using Outcome = ProjectLayoutWindowResult::Outcome;
using Exclusion = WindowEligibilityExclusion;

// The message is asked for a whole window result, but the table varies just the outcome; the other
// fields keep their defaults.
ProjectLayoutWindowResult resultWith(Outcome outcome) {
    ProjectLayoutWindowResult result;
    result.outcome = std::move(outcome);
    return result;
}

TEST(LayoutOutcomeTextTest, EachWindowOutcomeReadsItsSentence) {
    struct Case {
        Outcome outcome;
        std::string text;
    };
    // Used beside known(false) below, so that one exclusion is tried with two different states.
    const WindowBooleanState unknown = WindowBooleanState::unknown();
    const std::vector<Case> cases = {
        {Outcome::applied(), "Applied and verified."},
        {Outcome::stale(), "Skipped stale plan: workspace, display, or window changed. Reapply to retry."},
        {Outcome::failed(), "Frame failed verification or was refused. Reapply to retry."},
        {Outcome::skipped(LayoutExclusionReason::floating(WindowLayoutDecision::Reason::applicationDefault)),
         "Skipped: Floating by application default; excluded from tiles."},
        {Outcome::skipped(LayoutExclusionReason::floating(WindowLayoutDecision::Reason::windowOverride)),
         "Skipped: Floating by window override; excluded from tiles."},
        {Outcome::skipped(LayoutExclusionReason::displayRecovery("Kept on its display · 2 ms")),
         "Skipped: Kept on its display · 2 ms"},
        {Outcome::skipped(LayoutExclusionReason::safety(Exclusion{Exclusion::Kind::minimized})),
         "Skipped: Minimized windows do not occupy layout slots."},
        // The Boolean state a safety case carries never changes its text.
        {Outcome::skipped(
             LayoutExclusionReason::safety(Exclusion::cannotMove(WindowBooleanState::known(false)))),
         "Skipped: The window\u2019s position is not verified writable."},
        {Outcome::skipped(LayoutExclusionReason::safety(Exclusion::cannotMove(unknown))),
         "Skipped: The window\u2019s position is not verified writable."},
        {Outcome::skipped(LayoutExclusionReason::restorationFailed()),
         "Skipped: Restore failed; excluded from tiles. Retry active project."},
        {Outcome::skipped(LayoutExclusionReason::offscreen()),
         "Skipped: No intersecting display; window left untouched."},
        {Outcome::skipped(LayoutExclusionReason::missingFreeformFrame()),
         "Skipped: No remembered window position for Keep my layout."},
        {Outcome::skipped(LayoutExclusionReason::invalidFreeformFrame()),
         "Skipped: Remembered window position for Keep my layout is invalid."},
        {Outcome::skipped(LayoutExclusionReason::passiveFreeform()),
         "Skipped: Keep my layout keeps this window\u2019s current placement."},
        {Outcome::skipped(LayoutExclusionReason::insufficientSpace()),
         "Skipped: No room in the layout at the size this app accepts, or margins and gaps leave no tile "
         "area; the window stays outside the layout."},
        {Outcome::skipped(LayoutExclusionReason::missingDestination()),
         "Skipped: The resolved destination is no longer available; window left untouched."},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports each
    // sentence that differs.
    for (const Case& c : cases) EXPECT_EQ(outcomeMessage(resultWith(c.outcome)), c.text);
}

// The error value alone selects the text; no display name or other detail is filled in.
TEST(LayoutOutcomeTextTest, DisplayControlErrorsKeepTheirFixedMessages) {
    EXPECT_EQ(message(DisplayControlsError::unavailable),
              "Display controls are paused during startup, permission loss, settling, another operation, or "
              "shutdown.");
    EXPECT_EQ(message(DisplayControlsError::staleTopology),
              "The display setup changed. No stale destination was applied. Review the current displays and "
              "retry.");
    EXPECT_EQ(message(DisplayControlsError::noMatchingArrangement),
              "This arrangement requires its exact saved display setup. Connect or resolve the missing "
              "displays first.");
    EXPECT_EQ(
        message(DisplayControlsError::partialRecovery),
        "Restore was skipped or only partially applied. Review layout results and recovery save status; "
        "saved intent is retained.");
}

}  // namespace
}  // namespace quorvane
