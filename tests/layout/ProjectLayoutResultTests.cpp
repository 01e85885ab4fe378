/*
 * Checks how a project layout result turns its separate failure records into one number of issues,
 * and when two window outcomes count as equal. Each parameterized case fills an empty result
 * through its own callback, and the one shared test body compares issueCount() with the number the
 * case expects. The cases lean on overlap: the same window or the same stage is reported in more
 * than one place and must still count once. A separate test covers outcome equality, where the
 * reason matters for skipped windows.
 */
#include <gtest/gtest.h>

#include <functional>

#include "layout/LayoutTestSupport.h"
#include "layout/ProjectLayoutResult.h"

namespace quorvane {
namespace {

using namespace layout_test;
using layout_test::PrintTo;
using Outcome = ProjectLayoutWindowResult::Outcome;

ProjectLayoutWindowResult windowResult(int n, Outcome outcome) {
    return {record(n), std::move(outcome), {}, {}, {}};
}

// The outcome alone varies between these results. They even share window 1, so a difference in the
// count can come from nothing but the outcome.
WindowVisibilityResult visibility(WindowVisibilityOutcome outcome) {
    WindowVisibilityResult result;
    result.windowID = window(1);
    result.operation = WindowVisibilityOperation::restore;
    result.outcome = outcome;
    result.writeAttempted = true;
    result.finalMinimizedState = false;
    return result;
}

DisplayLayoutPlan crampedDisplay() {
    DisplayLayoutPlan plan = tiledEntry(LayoutPreset::split, Rect(0, 0, 100, 100), 0, {});
    // Set by hand, since no layout is computed here.
    plan.hasInsufficientSpace = true;
    return plan;
}

struct IssueCase {
    const char* name;
    // Receives a default-constructed result, so a case sets just the parts it is about.
    std::function<void(ProjectLayoutResult&)> setUp;
    std::size_t expected;
};

class ProjectLayoutResultIssues : public ::testing::TestWithParam<IssueCase> {};

TEST_P(ProjectLayoutResultIssues, CountsEachProblemOnce) {
    ProjectLayoutResult result;
    GetParam().setUp(result);
    EXPECT_EQ(result.issueCount(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectLayoutResultIssues,
    ::testing::Values(
        IssueCase{"onlySkipped",
                  [](auto& r) {
                      // A skipped window is not a problem: one skipped and one applied window give
                      // 0.
                      r.windows = {windowResult(1, Outcome::skipped(LayoutExclusionReason::offscreen())),
                                   windowResult(2, Outcome::applied())};
                  },
                  0},
        IssueCase{"staleAndFailed",
                  [](auto& r) {
                      r.windows = {windowResult(1, Outcome::stale()), windowResult(2, Outcome::failed())};
                  },
                  2},
        IssueCase{"failedAndGeometryFailureCountOnce",
                  [](auto& r) {
                      // Record 1 has both a failed outcome and a geometry failure and counts once.
                      // Record 2 was applied but its geometry failed, which adds the second issue.
                      // Summing the two lists would give 3.
                      r.windows = {windowResult(1, Outcome::failed()), windowResult(2, Outcome::applied())};
                      r.geometryFailures = {record(1), record(2)};
                  },
                  2},
        IssueCase{"planAndDisplayFailuresCountOnce",
                  [](auto& r) {
                      // Three failures, in the plan, the display plan and the display text, fold
                      // into a single issue.
                      r.plan.failure = LayoutPlanFailure::invalidDisplayGeometry;
                      r.displayPlan =
                          DisplayRecoveryPlan{.failure = DisplayRecoveryPlan::Failure::of(
                                                  DisplayRecoveryPlan::Failure::Kind::ambiguousArrangement)};
                      r.displayFailure = "Saving failed.";
                  },
                  1},
        IssueCase{"displayPlanWithoutFailure", [](auto& r) { r.displayPlan = DisplayRecoveryPlan{}; }, 0},
        IssueCase{"displaysWithoutRoom",
                  [](auto& r) {
                      // The grid display is the smallest of the three, yet the test does not mark
                      // it as cramped and it adds nothing, so the count is 2.
                      r.plan.displays = {crampedDisplay(), crampedDisplay(),
                                         tiledEntry(LayoutPreset::grid, Rect(0, 0, 10, 10), 0, {})};
                      r.windows = {windowResult(1, Outcome::applied())};
                  },
                  2},
        IssueCase{"failedVisibilityOnly",
                  [](auto& r) {
                      r.visibilityResults = {visibility(WindowVisibilityOutcome::failed),
                                             visibility(WindowVisibilityOutcome::changed),
                                             visibility(WindowVisibilityOutcome::skippedNotOwned)};
                  },
                  1}),
    [](const ::testing::TestParamInfo<IssueCase>& info) { return std::string(info.param.name); });

TEST(ProjectLayoutWindowResultOutcome, SkippedOutcomesCompareTheirReasons) {
    using Reason = WindowLayoutDecision::Reason;
    EXPECT_EQ(Outcome::skipped(LayoutExclusionReason::floating(Reason::windowOverride)),
              Outcome::skipped(LayoutExclusionReason::floating(Reason::windowOverride)));
    EXPECT_NE(Outcome::skipped(LayoutExclusionReason::floating(Reason::windowOverride)),
              Outcome::skipped(LayoutExclusionReason::floating(Reason::automatic)));
    EXPECT_NE(Outcome::applied(), Outcome::skipped(LayoutExclusionReason::insufficientSpace()));
    // A reason left on an applied outcome takes no part in the comparison, so it still equals a
    // plain applied one.
    Outcome stray = Outcome::applied();
    stray.reason = LayoutExclusionReason::offscreen();
    EXPECT_EQ(stray, Outcome::applied());
}

}  // namespace
}  // namespace quorvane
