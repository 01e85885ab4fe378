/*
 * Checks the texts, styles and tones that LayoutDiagnosticsModel derives from finished layout
 * passes. Small builders make a pass with a fixed time, preset and duration, and the tests vary
 * its windows, failures and display plans. The same pass can go through content for the summary
 * and group, passSummary for the one-line text, and passEntry for the detailed lines, while
 * displayPlanNotes takes a single display's plan. Entry lines are compared by position, so their
 * order is part of what is tested.
 */
#include "ui/models/LayoutDiagnosticsModel.h"

#include <gtest/gtest.h>

#include "layout/LayoutTestSupport.h"
#include "model/LocalizedText.h"

// The layout diagnostics' texts, styles and colours from kept layout passes.
namespace quorvane {
namespace {

using namespace layout_test;
using Line = LayoutDiagnosticsLine;
using DiagnosticsStyle = LayoutDiagnosticsLine::Style;
using Tone = LayoutDiagnosticsLine::Tone;
using Outcome = ProjectLayoutWindowResult::Outcome;

// Only "work" is known, so a pass for another project has no name to show and falls back to its
// identifier.
std::vector<VirtualProject> projects() {
    VirtualProject work;
    work.id = ProjectID{"work"};
    work.name = "Work";
    return {work};
}

// The preset is fixed to split, which is why the expected summaries say "Side by side". Time and
// duration are fixed too, so passes differ only by project and windows until a test changes more.
ProjectLayoutResult pass(std::string projectID, std::vector<ProjectLayoutWindowResult> windows) {
    ProjectLayoutResult result;
    result.completedAt = WallTime{800000000.0};
    result.plan.projectID = ProjectID{std::move(projectID)};
    result.plan.requestedPreset = LayoutPreset::split;
    result.windows = std::move(windows);
    result.elapsedMilliseconds = 12.34;
    return result;
}

// Builds the expected text with the localized helpers instead of literals, so the comparison does
// not depend on the machine's locale or time zone. The stored time counts from the reference date
// and needs the offset to become Unix time.
std::string timeAndElapsed(const ProjectLayoutResult& result, const std::string& middle) {
    return localizedShortTime(result.completedAt.secondsSinceReferenceDate + WallTime::unixOffsetSeconds) +
           " · " + middle + " · " + localizedDecimal(result.elapsedMilliseconds, 1) + " ms";
}

TEST(LayoutDiagnosticsModelTest, BeforeTheFirstPassOnlyTheEmptyGroupShows) {
    // The first argument is the latest pass, which may be absent, and the second is the list of
    // kept passes that the group title counts.
    const LayoutDiagnosticsContent content = LayoutDiagnosticsModel::content(std::nullopt, {}, projects());
    EXPECT_FALSE(content.summary);
    EXPECT_EQ(content.groupTitle, "Layout operations (0)");
    EXPECT_FALSE(content.clearEnabled);
    EXPECT_EQ(content.emptyText, "No completed layout pass yet.");
    EXPECT_EQ(content.passCount, 0u);
    EXPECT_FALSE(localizedShortTime(0).empty());
}

TEST(LayoutDiagnosticsModelTest, SummaryCountsOutcomesAndTurnsOrangeOnAnyProblem) {
    const Rect frame(0, 0, 100, 100);
    // One applied and one skipped window. A skip is no problem, so the summary still says
    // "Completed" and does not turn orange.
    ProjectLayoutResult clean =
        pass("work", {settledResult(1, Outcome::applied(), frame, frame),
                      {record(2), Outcome::skipped(LayoutExclusionReason::offscreen()), {}, {}, {}}});
    const LayoutDiagnosticsContent cleanContent = LayoutDiagnosticsModel::content(clean, {clean}, projects());
    ASSERT_TRUE(cleanContent.summary);
    EXPECT_EQ(
        cleanContent.summary->text,
        timeAndElapsed(clean, "Work · Side by side · Completed: 1 applied, 1 skipped, 0 failures/stale"));
    EXPECT_EQ(cleanContent.summary->tone, Tone::secondary);
    EXPECT_EQ(cleanContent.summary->style, DiagnosticsStyle::callout);
    EXPECT_EQ(cleanContent.groupTitle, "Layout operations (1)");
    EXPECT_TRUE(cleanContent.clearEnabled);
    EXPECT_FALSE(cleanContent.emptyText);
    // The same clean pass is secondary in the summary but primary as the heading of its own entry.
    EXPECT_EQ(LayoutDiagnosticsModel::passEntry(clean, projects()).front().tone, Tone::primary);

    // Records the pass left out without an entry of their own count among its skips but get no line.
    ProjectLayoutResult unlisted = clean;
    // The 45 unlisted records are added to the one skipped window that has an entry, giving 46.
    unlisted.unlistedSkips = 45;
    EXPECT_EQ(
        LayoutDiagnosticsModel::passSummary(unlisted, projects()),
        timeAndElapsed(unlisted, "Work · Side by side · Completed: 1 applied, 46 skipped, 0 failures/stale"));
    EXPECT_EQ(LayoutDiagnosticsModel::passEntry(unlisted, projects()).size(),
              LayoutDiagnosticsModel::passEntry(clean, projects()).size());

    // One stale window: orange at the top and in the entry; a deleted project is named by its identifier.
    ProjectLayoutResult stale = pass("gone", {{record(3), Outcome::stale(), {}, {}, {}}});
    const LayoutDiagnosticsContent staleContent = LayoutDiagnosticsModel::content(stale, {stale}, projects());
    EXPECT_EQ(staleContent.summary->text,
              timeAndElapsed(
                  stale, "gone · Side by side · Partial / failed: 0 applied, 0 skipped, 1 failure/stale"));
    EXPECT_EQ(staleContent.summary->tone, Tone::orange);
    EXPECT_EQ(LayoutDiagnosticsModel::passEntry(stale, projects()).front().tone, Tone::orange);
}

TEST(LayoutDiagnosticsModelTest, DisplayNotesFollowFallbacksAndMissingRoom) {
    // The flags are copied into a display plan; placements decides whether that plan has one tile
    // or none.
    struct Case {
        const char* name;
        bool split, stack, insufficient, placements;
        std::vector<Line> notes;
    };
    const std::string splitNote =
        "Display 7: Side by side overflow uses Grid for this pass; the windows do not fit in one row at the "
        "sizes "
        "their apps accept.";
    const std::string stackNote =
        "Display 7: Main and stack overflow uses Grid for this pass; the windows do not fit beside the main "
        "window at the sizes their apps accept.";
    const std::string partial =
        "Display 7: partial; 2 windows did not fit at the sizes their apps accept and stay outside the "
        "layout, "
        "moved only to free space, never onto the tiles.";
    const std::string noArea = "Display 7: skipped; margins or gaps leave no positive tile area.";
    // Insufficient space reads differently depending on the tiles: with one placed the pass is
    // partial, and with none the display was skipped. When several notes apply, the split fallback
    // comes first, then the stack fallback, then the orange one.
    const std::vector<Case> cases = {
        {"plain", false, false, false, true, {}},
        {"both fallbacks and partial",
         true,
         true,
         true,
         true,
         {{splitNote, DiagnosticsStyle::caption, Tone::standard, false},
          {stackNote, DiagnosticsStyle::caption, Tone::standard, false},
          {partial, DiagnosticsStyle::caption, Tone::orange, false}}},
        {"no tile area",
         false,
         false,
         true,
         false,
         {{noArea, DiagnosticsStyle::caption, Tone::orange, false}}},
    };
    for (const Case& c : cases) {
        DisplayLayoutPlan display = tiledEntry(
            LayoutPreset::split, Rect(0, 0, 800, 600), 0,
            c.placements ? std::vector{tile(1, Rect(0, 0, 800, 600))} : std::vector<LayoutPlacement>{});
        display.display.id = 7;
        display.usedSplitOverflowFallback = c.split;
        display.usedStackOverflowFallback = c.stack;
        display.hasInsufficientSpace = c.insufficient;
        // Two records produce the "2 windows" in the partial note. They are set in the plain case
        // as well, which expects no notes, so the list by itself does not trigger one.
        display.overflowRecordIDs = {record(2), record(3)};
        EXPECT_EQ(LayoutDiagnosticsModel::displayPlanNotes(display), c.notes) << c.name;
    }
}

TEST(LayoutDiagnosticsModelTest, PassEntryListsRecoveryPlanFailuresAndWindowLines) {
    // A failed window that keeps its control result, so it yields three lines: the outcome, the
    // two frames and the step. The width 640.5 shows that fractions are kept.
    ProjectLayoutWindowResult written =
        settledResult(1, Outcome::failed(), Rect(0, 0, 640.5, 480), Rect(10, 20, 630, 470));
    // The tiny width checks that small values appear in exponent form, as 1e-05. Clearing the
    // observed frame gives "unavailable", and clearing the control result leaves out the step
    // lines.
    ProjectLayoutWindowResult unobserved = settledResult(2, Outcome::applied(), Rect(0, 0, 1e-05, 1), Rect());
    unobserved.observedFrame.reset();
    unobserved.controlResult.reset();
    // With no frames and no control result, this window is reduced to its single outcome line.
    ProjectLayoutWindowResult bare{
        record(3), Outcome::skipped(LayoutExclusionReason::passiveFreeform()), {}, {}, {}};
    ProjectLayoutResult result = pass("work", {written, unobserved, bare});
    result.displayFailure = "Display recovery stopped.";
    DisplayRecoveryPlan recovery;
    recovery.selection =
        DisplayArrangementSelection::exact(*Uuid::parse("886313e1-3b8a-5372-9b90-0c9aee199e5d"));
    // Two default placements are enough, since only their number reaches the text, as "2 planned
    // targets".
    recovery.placements.resize(2);
    // This failure is nested inside the recovery plan's own and is printed with its qualified type
    // name, while the plan's failure set below appears as the bare case name.
    recovery.failure = DisplayRecoveryPlan::Failure::layout(LayoutPlanFailure::invalidDisplayGeometry);
    result.displayPlan = recovery;
    result.plan.failure = LayoutPlanFailure::duplicateMemberIdentity;

    const std::vector<Line> lines = LayoutDiagnosticsModel::passEntry(result, projects());
    std::vector<std::string> texts;
    for (const Line& line : lines) texts.push_back(line.text);
    // The expected step text comes from summary on the same step, so this test checks its place in
    // the entry and not its wording.
    const std::string step = summary(written.controlResult->steps.front());
    // The heading is compared with itself, because the summary test covers it. After it come the
    // pass-wide failures at indexes 1 to 4, then window 1 at 5 to 7, window 2 at 8 and 9, and
    // window 3 at 10.
    const std::vector<std::string> expected = {
        lines.front().text,
        "Display recovery stopped.",
        "Display recovery: exact(886313E1-3B8A-5372-9B90-0C9AEE199E5D) · 2 planned targets",
        "Display plan stopped: layout(Quorvane.LayoutPlanFailure.invalidDisplayGeometry)",
        "Plan could not be applied: duplicateMemberIdentity. Check configuration and display geometry.",
        "Record " + record(1).rawValue.uuidString() +
            " · Frame failed verification or was refused. Reapply to retry.",
        "Requested: (0.0, 0.0, 640.5, 480.0) · Observed: (10.0, 20.0, 630.0, 470.0)",
        step,
        "Record " + record(2).rawValue.uuidString() + " · Applied and verified.",
        "Requested: (0.0, 0.0, 1e-05, 1.0) · Observed: unavailable",
        "Record " + record(3).rawValue.uuidString() +
            " · Skipped: Keep my layout keeps this window\u2019s current placement.",
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(lines[5].style, DiagnosticsStyle::monospacedCaption);
    EXPECT_TRUE(lines[5].selectable);
    EXPECT_EQ(lines[6].style, DiagnosticsStyle::monospacedCaption2);
    EXPECT_EQ(lines[6].tone, Tone::secondary);
    EXPECT_TRUE(lines[7].selectable);
    EXPECT_EQ(lines[3].tone, Tone::orange);

    // Without a recovery plan there is no "Display recovery: " line.
    ProjectLayoutResult plain = pass("work", {});
    for (const Line& line : LayoutDiagnosticsModel::passEntry(plain, projects()))
        EXPECT_EQ(line.text.rfind("Display recovery: ", 0), std::string::npos);
    // A selection kind without a payload is printed as its bare name, unlike the exact selection
    // above, which adds its UUID in brackets.
    EXPECT_EQ(LayoutDiagnosticsModel::enumerationText(
                  DisplayArrangementSelection::of(DisplayArrangementSelection::Kind::unresolvedTopology)),
              "unresolvedTopology");

    // A window written but found elsewhere when the pass checked its geometry is not called verified.
    result.geometryFailures.insert(record(2));
    const std::vector<Line> checked = LayoutDiagnosticsModel::passEntry(result, projects());
    EXPECT_EQ(checked.at(8).text,
              "Record " + record(2).rawValue.uuidString() +
                  " \u00B7 Frame failed the layout\u2019s geometric verification. Reapply to retry.");
}

}  // namespace
}  // namespace quorvane
