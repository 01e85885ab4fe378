/*
 * Checks what a finished layout drag leaves behind in a running application: window frames, saved
 * frames, recorded failures and the calls made to the desktop. Each test goes through launchWith,
 * takes the resulting frames as its tiles, begins a drag at the centre of one and completes it at
 * a chosen pointer position. The put-back test also carries the window itself and runs once per
 * travel, while the swap test moves only the pointer and then reads the desktop's call log. Time
 * passes only as the simulation is advanced, so the waits between steps are part of the setup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/RecoveryDiagnostics.h"
#include "platform/AccessibilityNames.h"
#include "tracking/WindowDiscoveryController.h"

// Windows dragged inside a tiled layout of the running application on the simulated desktop: drops that
// put the window back, and swaps that write their windows together.
namespace quorvane::testing {
namespace {

Point centre(const Rect& rect) {
    return {rect.midX(), rect.midY()};
}

class AppRuntimeLayoutDragTest : public AppRuntimeSim {
protected:
    // "school" with `preset`, holding one window of its own application per frame, laid out.
    std::vector<AccessibilityElement> launchWith(LayoutPreset preset, const std::vector<Rect>& frames) {
        std::vector<AccessibilityElement> elements;
        for (std::size_t index = 0; index < frames.size(); ++index) {
            SimWindow window;
            window.title = "Window " + std::to_string(index);
            window.frame = frames[index];
            SimApplication application;
            application.name = "App " + std::to_string(index);
            application.identifier = "org.example.app" + std::to_string(index);
            elements.push_back(addWindow(window, application));
        }
        launch();
        // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
        // returns the elements.
        EXPECT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        ProjectStore& store = runtime->projectStore();
        // Loops over a copy, so that updating the store inside the loop cannot disturb the list
        // being walked.
        for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
            if (configuration.projectID == school) {
                configuration.preset = preset;
                EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
            }
        runtime->discovery().refresh(true);
        advance(1s);
        for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
            run(assign(window));
        advance(5s);
        // By now every discovered window is assigned, so this pass lays out the full set; the wait
        // after it lets the frames settle before a test takes them as tiles.
        runtime->reapplyLayout();
        advance(5s);
        return elements;
    }
    // The descriptor comes by value so that the coroutine holds its own copy while suspended,
    // whatever becomes of the caller's.
    Task<void> assign(WindowDescriptor window) {
        std::optional<ProjectID> project = school;
        EXPECT_EQ(co_await runtime->workspace().assignWindow(std::move(window), std::move(project)),
                  std::nullopt);
    }

    Rect frameOf(const AccessibilityElement& element) { return desktop.window(element)->frame; }
    // Empty when the window has no record or the record no saved frame, so a comparison with a
    // tile then fails as an ordinary expectation instead of dereferencing nothing.
    std::optional<Rect> savedFrameOf(const AccessibilityElement& element) {
        ProjectStore& store = runtime->projectStore();
        const auto record = store.recordID(describe(element).id);
        if (!record) return std::nullopt;
        const auto stored = store.record(*record);
        if (!stored || !stored->savedFrame) return std::nullopt;
        return stored->savedFrame->validatedRect();
    }
    // A window without a record takes the same path as one without failures: both end at end() and
    // give an empty map.
    std::map<RecoveryFailureKind, std::string> failuresOf(const AccessibilityElement& element) {
        ProjectStore& store = runtime->projectStore();
        const auto record = store.recordID(describe(element).id);
        const auto& failures = runtime->collaborators().mutations.recoveryDiagnostics().failures().get();
        const auto found = record ? failures.find(*record) : failures.end();
        return found == failures.end() ? std::map<RecoveryFailureKind, std::string>{} : found->second.reasons;
    }

    const ProjectID school{"school"};
};

struct PutBackCase {
    const char* name;
    // Added to both the window's origin and the pointer: {60, 40} shifts each 60 right and 40
    // down, so the pointer keeps its place over the window's centre.
    Point travel;  // how far the user carried the window from the centre of its tile
};

class AppRuntimeLayoutPutBackTest : public AppRuntimeLayoutDragTest,
                                    public ::testing::WithParamInterface<PutBackCase> {};

// The user drags a tile by hand and lets it go where the layout has nothing to do: the window goes back to
// its tile, and that correct put-back is neither reported as a failure nor left unsaved.
TEST_P(AppRuntimeLayoutPutBackTest, AWindowPutBackAfterADropThatChangesNothingIsVerifiedAndSaved) {
    const auto windows =
        launchWith(LayoutPreset::split, {Rect(100, 100, 600, 400), Rect(800, 100, 600, 400)});
    const AccessibilityElement dragged = windows[0];
    const Rect tile = frameOf(dragged);
    ASSERT_EQ(savedFrameOf(dragged), tile);
    // Begun while the window still stands in its tile, since the pointer given is that tile's
    // centre.
    auto drag = runtime->workspace().beginLayoutDrag(std::nullopt, centre(tile));
    ASSERT_TRUE(drag.has_value());

    const Point travel = GetParam().travel;
    desktop.moveWindow(dragged, Point{tile.minX() + travel.x, tile.minY() + travel.y});
    const Point pointer{centre(tile).x + travel.x, centre(tile).y + travel.y};
    run(runtime->workspace().completeLayoutDrag(*drag, false, pointer));
    advance(2s);

    EXPECT_EQ(frameOf(dragged), tile);
    // The message is evaluated only when the expectation fails, that is when the map has an entry,
    // so begin() is valid there.
    EXPECT_TRUE(failuresOf(dragged).empty()) << failuresOf(dragged).begin()->second;
    EXPECT_EQ(savedFrameOf(dragged), tile);
    const auto layouts = runtime->workspace().state().layoutController.get();
    ASSERT_TRUE(layouts);
    const auto result = layouts->lastResult().get();
    ASSERT_TRUE(result);
    const auto source = std::ranges::find_if(result->windows, [&](const ProjectLayoutWindowResult& window) {
        return window.recordID == drag->source.recordID;
    });
    ASSERT_NE(source, result->windows.end());
    EXPECT_EQ(source->outcome.kind, ProjectLayoutWindowResult::Outcome::Kind::applied);
    EXPECT_EQ(runtime->workspace().state().lastLayoutDragMessage.get(), std::nullopt);
    EXPECT_FALSE(runtime->workspace().state().layoutDragRecoveryPending.get());
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Drops, AppRuntimeLayoutPutBackTest,
                         ::testing::Values(PutBackCase{"OverItsOwnTile", {60, 40}},
                                           PutBackCase{"OverNoTile", {-1200, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A swap in a grid is one coordinated placement: both windows are written before the window list is read
// again, not one by one with a scan of every window between them.
TEST_F(AppRuntimeLayoutDragTest, ASwapInAGridWritesBothWindowsTogether) {
    const auto windows = launchWith(LayoutPreset::grid, {Rect(100, 100, 600, 400), Rect(800, 100, 600, 400)});
    const Rect left = frameOf(windows[0]);
    const Rect right = frameOf(windows[1]);
    // With equal frames the checks after the swap would pass without any window having moved.
    ASSERT_NE(left, right);
    auto drag = runtime->workspace().beginLayoutDrag(std::nullopt, centre(left));
    ASSERT_TRUE(drag.has_value());

    // Drops the calls made by launching and by beginning the drag, leaving only those from the
    // drop on.
    desktop.clearCallLog();
    run(runtime->workspace().completeLayoutDrag(*drag, true, centre(right)));
    EXPECT_EQ(frameOf(windows[0]), right);
    EXPECT_EQ(frameOf(windows[1]), left);
    EXPECT_EQ(runtime->workspace().state().lastLayoutDragMessage.get(), std::nullopt);

    const std::vector<SimCallRecord> calls = desktop.callLog();
    const auto isWrite = [](const SimCallRecord& call) {
        return call.kind == SimCallKind::setAttribute &&
               std::ranges::find(call.names, std::string(ax::attribute::position)) != call.names.end();
    };
    const auto first = std::ranges::find_if(calls, isWrite);
    ASSERT_NE(first, calls.end());
    // base() of the reverse match points one past the last position write. With writes at calls 3
    // and 7, the range searched is 3 to 7: a read of the window list at 5 counts, one at 2 or 9
    // does not.
    const auto last = std::find_if(calls.rbegin(), calls.rend(), isWrite).base();
    const bool scannedBetween = std::any_of(first, last, [](const SimCallRecord& call) {
        return std::ranges::find(call.names, std::string(ax::attribute::windows)) != call.names.end();
    });
    EXPECT_FALSE(scannedBetween) << "the window list was read between the two windows' writes";
}

}  // namespace
}  // namespace quorvane::testing
