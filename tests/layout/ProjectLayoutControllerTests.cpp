/*
 * Pins the behaviour of a layout controller in two ways. Plain tests feed tables of cases to its
 * static helpers, which convert screens to displays, compare frames and pick out landed window
 * results, so these need no windows or store. The fixture tests act on a shared controller and
 * store: windows are added, a request, result or plan is built from that state, and the
 * controller's answer is checked. Because that state persists through a test, the order of steps
 * matters, and a case that changes it affects later ones unless they capture afresh or it is
 * restored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LayoutApplyFixture.h"
#include "LayoutTestSupport.h"
#include "platform/sim/SimScreenListing.h"

namespace quorvane {
namespace {

using Kind = ProjectLayoutWindowResult::Outcome::Kind;

// The number is optional because a screen may lack one; the name stays empty, so the expected
// displays depend on the number and the two rectangles alone.
PlatformScreen screenNumbered(std::optional<std::uint32_t> number, Rect frame, Rect visible) {
    return {.number = number, .name = "", .frame = frame, .visibleFrame = visible};
}

// Screens measure y upwards from the primary's bottom and displays measure it downwards from the
// primary's top, so a rectangle converts as top - (y + height), with x and size unchanged. For the
// panel and dock case, the visible area at y 70 with height 805 becomes 900 - 875 = 25.
TEST(ProjectLayoutDisplays, MirrorsEveryNumberedScreenAboutThePrimaryTopAndSortsByNumber) {
    struct Case {
        const char* name;
        std::vector<PlatformScreen> screens;
        std::vector<LayoutDisplay> displays;
    };
    // A primary at y 0 maps to itself, since 900 - (0 + 900) = 0, which is why the same constant
    // serves as input and as expected output.
    const Rect primary(0, 0, 1440, 900);
    // Negative results are legitimate: a 1080-high screen resting on the primary's top edge gives
    // 900 - 1980 = -1080. In the last case the unnumbered screen yields no display, yet its height
    // of 1000 is still the top used for screen 3: 1000 - 600 = 400.
    const std::vector<Case> cases{
        {"no screens", {}, {}},
        {"panel above, dock below",
         {screenNumbered(1, primary, Rect(0, 70, 1440, 805))},
         {{1, primary, Rect(0, 25, 1440, 805), std::nullopt}}},
        {"a screen above the primary",
         {screenNumbered(1, primary, primary),
          screenNumbered(2, Rect(0, 900, 1920, 1080), Rect(0, 900, 1920, 1080))},
         {{1, primary, primary, std::nullopt},
          {2, Rect(0, -1080, 1920, 1080), Rect(0, -1080, 1920, 1080), std::nullopt}}},
        {"a screen to the left",
         {screenNumbered(1, primary, primary),
          screenNumbered(2, Rect(-1920, -180, 1920, 1080), Rect(-1920, -180, 1920, 1080))},
         {{1, primary, primary, std::nullopt},
          {2, Rect(-1920, 0, 1920, 1080), Rect(-1920, 0, 1920, 1080), std::nullopt}}},
        {"numbers 5, 2, 9 come out 2, 5, 9",
         {screenNumbered(5, primary, primary),
          screenNumbered(2, Rect(1440, 0, 100, 100), Rect(1440, 0, 100, 100)),
          screenNumbered(9, Rect(1540, 0, 100, 100), Rect(1540, 0, 100, 100))},
         {{2, Rect(1440, 800, 100, 100), Rect(1440, 800, 100, 100), std::nullopt},
          {5, primary, primary, std::nullopt},
          {9, Rect(1540, 800, 100, 100), Rect(1540, 800, 100, 100), std::nullopt}}},
        {"an unnumbered primary still sets the top",
         {screenNumbered(std::nullopt, Rect(0, 0, 1440, 1000), Rect(0, 0, 1440, 1000)),
          screenNumbered(3, Rect(1440, 0, 800, 600), Rect(1440, 0, 800, 600))},
         {{3, Rect(1440, 400, 800, 600), Rect(1440, 400, 800, 600), std::nullopt}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SimScreenListing screens(each.screens);
        EXPECT_EQ(ProjectLayoutController::currentDisplays(screens), each.displays);
        // Two calls on an unchanged listing must agree, so callers can compare display lists to
        // detect a real change.
        EXPECT_EQ(ProjectLayoutController::currentDisplays(screens),
                  ProjectLayoutController::currentDisplays(screens));
    }
}

// The comparison is strict and works on the size of each difference. The 0.5 boundary check is
// reliable because 10.5 and 0.5 are exact in binary, so the difference is exactly the tolerance.
TEST(ProjectLayoutTests, FramesDifferBeyondTheToleranceOnSomeEdge) {
    const Rect base(10, 10, 100, 100);
    EXPECT_FALSE(ProjectLayoutController::framesDiffer(base, base, 0.001));
    // The tolerance itself is not a difference; anything beyond it is.
    EXPECT_FALSE(ProjectLayoutController::framesDiffer(base, Rect(10.5, 10, 100, 100), 0.5));
    EXPECT_TRUE(ProjectLayoutController::framesDiffer(base, Rect(10.5001, 10, 100, 100), 0.5));
    EXPECT_FALSE(ProjectLayoutController::framesDiffer(base, Rect(10.0005, 10, 100, 100), 0.001));
    EXPECT_TRUE(ProjectLayoutController::framesDiffer(base, Rect(10.0011, 10, 100, 100), 0.001));
    // Size counts as well as position: here the origin matches and a height off by 0.01 is enough.
    EXPECT_TRUE(ProjectLayoutController::framesDiffer(base, Rect(10, 10, 100, 100.01), 0.001));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A comparison with NaN is false, so an edge that is not a number never counts as beyond the
    // tolerance. Rewriting the test as "not within tolerance" would flip this answer.
    EXPECT_FALSE(ProjectLayoutController::framesDiffer(base, Rect(nan, 10, 100, 100), 0.001));
}

// A failed outcome can still count as landed if the window ended up close enough. The origin may
// be 2 off but not 4, and growth of 3 passes while 4 does not. Shrinking is judged differently: 40
// narrower still lands.
TEST(ProjectLayoutTests, LandedResultsAreAppliedOrFailedAtTheOriginAndNotLarger) {
    struct Case {
        const char* name;
        Kind kind;
        std::optional<Rect> observed;
        bool landed;
    };
    const Rect requested(100, 100, 500, 400);
    // The last two rows guard the limits of that leniency: without an observed frame there is
    // nothing to judge a failure by, and a stale outcome is rejected even when the observed frame
    // equals the requested one.
    const std::vector<Case> cases{
        {"applied", Kind::applied, std::nullopt, true},
        {"failed 2 right and 40 narrower", Kind::failed, Rect(102, 100, 460, 400), true},
        {"failed 4 lower", Kind::failed, Rect(100, 104, 500, 400), false},
        {"failed 3 wider", Kind::failed, Rect(100, 100, 503, 400), true},
        {"failed 4 taller", Kind::failed, Rect(100, 100, 500, 404), false},
        {"failed without an observed frame", Kind::failed, std::nullopt, false},
        {"stale at the frame", Kind::stale, requested, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The fields are filled by position, and the requested frame comes before the observed
        // one; both are rectangles, so swapping them could compile unnoticed.
        ProjectLayoutWindowResult result{
            layout_test::record(1), {each.kind, {}}, std::nullopt, requested, each.observed};
        EXPECT_EQ(ProjectLayoutController::landedWindowResults({result}).size(), each.landed ? 1u : 0u);
    }
}

class ProjectLayoutControllerTest : public testing::LayoutApplyFixture {
protected:
    // Builds a result for project "school" with a single display numbered 1. Each call draws a new
    // random id, so two results with equal contents are still distinct to code that matches by id.
    ProjectLayoutResult resultWith(std::vector<ProjectLayoutWindowResult> windows,
                                   std::optional<WindowRecordID> primary) {
        ProjectLayoutResult result;
        result.id = uuids.makeRandom();
        result.plan.projectID = ProjectID{"school"};
        DisplayLayoutPlan display;
        display.display = layout_test::display(1, Rect(0, 0, 1440, 900));
        display.primaryRecordID = primary;
        result.plan.displays.push_back(display);
        result.windows = std::move(windows);
        return result;
    }
};

// Each case captures a request that is current, changes one thing, and expects the request to
// lapse. The request holds copies of what was planned with, so a change in the store or controller
// shows up as a mismatch.
TEST_F(ProjectLayoutControllerTest, TheRequestLapsesWithAnyChangeOfWhatItPlannedWith) {
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    // A second window is needed for the reordering case, since reversing a single-entry order
    // would change nothing.
    const auto b = addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta");
    const auto capture = [&] {
        PlannedLayoutRequest request;
        request.isCurrent = [] { return true; };
        request.generation = controller.generation().get();
        request.project = store.activeProjectID().get();
        request.membership = store.projectIDsByWindowID();
        request.configuration = layoutOf("school");
        request.displays = controller.displays();
        for (const auto& element : {a, b}) {
            request.plannedWindows.emplace(recordOf(element), idOf(element));
            // The lifetime is kept beside the window id because the id alone cannot reveal a
            // window that was unbound and then bound again to the same record.
            request.plannedBindingLifetimes.emplace(recordOf(element), *store.bindingLifetime(idOf(element)));
        }
        return request;
    };
    EXPECT_TRUE(controller.isRequestCurrent(capture()));

    struct Case {
        const char* name;
        std::function<void(PlannedLayoutRequest&)> change;
    };
    // Only the first case edits the request itself; the others leave it alone and alter the live
    // state. An ASSERT inside these lambdas leaves just the lambda, so the expectation after the
    // change still runs.
    const std::vector<Case> cases{
        {"the caller's check fails", [](PlannedLayoutRequest& r) { r.isCurrent = [] { return false; }; }},
        {"the generation was raised",
         [&](PlannedLayoutRequest&) { controller.setGeneration(controller.generation().get() + 1); }},
        {"another project is active",
         [&](PlannedLayoutRequest&) { store.setActiveProjectID(ProjectID{"personal"}); }},
        {"the member order changed",
         [&](PlannedLayoutRequest&) {
             auto configuration = *layoutOf("school");
             std::reverse(configuration.memberOrder.begin(), configuration.memberOrder.end());
             configuration.usesManualWindowOrder = true;
             ASSERT_EQ(store.updateProjectLayout(configuration), std::nullopt);
         }},
        {"a display frame changed", [&](PlannedLayoutRequest&) { setVisibleFrame(Rect(0, 0, 1440, 870)); }},
        {"a window was unassigned",
         [&](PlannedLayoutRequest&) { ASSERT_TRUE(store.unassignWindow(idOf(b))); }},
        {"a window was bound anew",
         [&](PlannedLayoutRequest&) {
             // The record is read while the window is still bound, then reused, so the new binding
             // joins the same pair and differs only in its lifetime.
             const auto record = recordOf(a);
             store.unbindWindow(idOf(a));
             ASSERT_TRUE(store.bindWindow(idOf(a), record));
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Capturing inside the loop takes in the raised generation and reversed order left by
        // earlier cases, which is why those two are not put back below.
        PlannedLayoutRequest request = capture();
        each.change(request);
        EXPECT_FALSE(controller.isRequestCurrent(request));
        // Put the world back for the next case.
        store.setActiveProjectID(ProjectID{"school"});
        setVisibleFrame(Rect(0, 0, 1440, 875));
        // True only after the unassigning case; reassigning unconditionally would touch the store
        // in cases that never moved the window.
        if (store.record(recordOf(b))->membership != WindowMembership::project(ProjectID{"school"})) {
            ASSERT_EQ(store.assignWindow(describeWindow(b), ProjectID{"school"}, AssignmentOrigin::manual(),
                                         std::nullopt, {}),
                      std::nullopt);
        }
    }
}

// Follows one controller through its history, so each block relies on the results recorded before
// it.
TEST_F(ProjectLayoutControllerTest, RecordingKeepsAHundredNewestFirstAndPrimariesOnlyFromCleanResults) {
    int notifications = 0;
    const auto connection =
        controller.subscribe(controller.generation(), [&](const std::int64_t&) { ++notifications; });
    // Neither subscribing nor setting an equal value notifies; the count moves only when the
    // generation goes from 0 to 1.
    controller.setGeneration(0);
    EXPECT_EQ(notifications, 0);
    controller.setGeneration(1);
    EXPECT_EQ(notifications, 1);

    const WindowRecordID primary = layout_test::record(1);
    // A stale window keeps its primary from being remembered, though the result itself still
    // becomes the last one.
    auto stale = resultWith({{primary, ProjectLayoutWindowResult::Outcome::stale(), {}, {}, {}}}, primary);
    controller.record(stale, true);
    EXPECT_TRUE(controller.primaries(ProjectID{"school"}).empty());
    EXPECT_EQ(controller.lastResult().get()->id, stale.id);

    auto clean = resultWith({{primary, ProjectLayoutWindowResult::Outcome::applied(), {}, {}, {}}}, primary);
    controller.record(clean, true);
    // The key 1 is the display number set in resultWith.
    EXPECT_EQ(controller.primaries(ProjectID{"school"}),
              (ProjectLayoutController::PrimariesByDisplay{{1, primary}}));

    // With the stale and clean results and the one below, 103 are recorded in total, so the oldest
    // three drop out, the clean one among them.
    for (int n = 0; n < 100; ++n) controller.record(resultWith({}, std::nullopt), false);
    const auto newest = resultWith({}, std::nullopt);
    controller.record(newest, false);
    ASSERT_EQ(controller.results().get().size(), 100u);
    EXPECT_EQ(controller.results().get().front().id, newest.id);
    EXPECT_TRUE(
        std::ranges::none_of(controller.results().get(), [&](const auto& r) { return r.id == clean.id; }));

    // Replacing an unknown result changes nothing; a known one is replaced in place.
    auto unknown = resultWith({}, std::nullopt);
    controller.replaceResult(unknown);
    EXPECT_EQ(controller.lastResult().get()->id, newest.id);
    // The copy keeps its id, which is how the stored result is found. The edit must show in both
    // the last result and the list.
    auto edited = newest;
    edited.elapsedMilliseconds = 42;
    controller.replaceResult(edited);
    EXPECT_EQ(controller.lastResult().get()->elapsedMilliseconds, 42);
    EXPECT_EQ(controller.results().get().front().elapsedMilliseconds, 42);

    controller.clearResults();
    EXPECT_TRUE(controller.results().get().empty());
    EXPECT_FALSE(controller.lastResult().get());
}

// Offers three windows to the planner: one in "school", one in "personal" and one without a
// record. Just the first may be placed.
TEST_F(ProjectLayoutControllerTest, PlanningTakesOnlyTheProjectsBoundWindowsWithTheirLiveFrames) {
    setPreset(LayoutPreset::split);
    const auto a = addManagedWindow({.frame = Rect(40, 60, 500, 400)}, "Alpha");
    addManagedWindow({.frame = Rect(80, 90, 500, 400)}, "Beta", "personal");
    const auto loose =
        addWindow({.frame = Rect(0, 0, 300, 300)}, {.identifier = "com.example.loose", .name = "Loose"});
    std::vector<WindowDescriptor> windows = liveWindows();
    // Appended by hand so that the unmanaged window is certainly among the candidates and its
    // absence from the plan means something.
    windows.push_back(describeWindow(loose));

    const LayoutPlan plan = controller.plan(*layoutOf("school"), windows, true);
    ASSERT_EQ(plan.displays.size(), 1u);
    ASSERT_EQ(plan.displays[0].placements.size(), 1u);
    EXPECT_EQ(plan.displays[0].placements[0].recordID, recordOf(a));

    // A member takes its freeform frame from the described window. The lookup gives nothing when
    // the window belongs to another project or is not bound to a record.
    const auto member = controller.member(describeWindow(a), *layoutOf("school"), {});
    ASSERT_TRUE(member);
    EXPECT_EQ(member->freeformFrame, Rect(40, 60, 500, 400));
    EXPECT_FALSE(controller.member(describeWindow(a), *layoutOf("personal"), {}));
    EXPECT_FALSE(controller.member(describeWindow(loose), *layoutOf("school"), {}));
}

}  // namespace
}  // namespace quorvane
