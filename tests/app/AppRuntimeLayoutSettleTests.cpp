#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "layout/LayoutOutcomeText.h"
#include "layout/ProjectLayoutController.h"
#include "platform/AccessibilityNames.h"

// Switches on the simulated desktop under a window manager that, as openbox does by default, slides a
// restored window up from below the screen to its place after the restore has been confirmed: the
// layout plans from where the windows come to rest, every window ends in its tile, and the switch counts
// no failure. A window that cannot shrink to its tile ends inside the display, as one failure that says
// why.
namespace quorvane::testing {
namespace {

constexpr int kSlideSteps = 9;
constexpr auto kSlideStep = 20ms;
constexpr double kBelowScreen = 1145;

class AppRuntimeLayoutSettleTest : public AppRuntimeSim, public ::testing::WithParamInterface<LayoutPreset> {
protected:
    // "school" laid out by `preset` with one window of its own application per frame, "development" with
    // one window; both laid out once.
    // `count` terminals of 700 x 500, each a little below and right of the one before.
    static std::vector<SimWindow> terminals(int count) {
        std::vector<SimWindow> windows;
        for (int index = 0; index < count; ++index)
            windows.push_back({.title = "Term " + std::to_string(index),
                               .frame = Rect(40.0 * index, 30.0 * index, 700, 500)});
        return windows;
    }

    void launchWith(LayoutPreset preset, const std::vector<SimWindow>& windows) {
        for (std::size_t index = 0; index < windows.size(); ++index) {
            SimApplication application;
            application.name = "App " + std::to_string(index);
            application.identifier = "org.example.app" + std::to_string(index);
            schoolWindows.push_back(addWindow(windows[index], application));
        }
        SimApplication other;
        other.name = "Other";
        other.identifier = "org.example.other";
        developmentWindow = addWindow({.title = std::string("Elsewhere")}, other);
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        ProjectStore& store = runtime->projectStore();
        for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
            if (configuration.projectID == school) {
                configuration.preset = preset;
                EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
            }
        runtime->discovery().refresh(true);
        advance(1s);
        for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get()))
            run(putInProject(
                window, window.accessibilityElement.rawValue == developmentWindow ? development : school));
        advance(5s);
        runSwitch(development);
        runSwitch(school);
    }

    // From the next restore of each school window on, the window manager slides it back from below the
    // screen in steps, the first before the restore is answered.
    void slideRestoredWindows() {
        for (const AccessibilityElement& element : schoolWindows) slideOnRestore(element, kSlideSteps);
    }
    void slideOnRestore(const AccessibilityElement& element, int steps) {
        desktop.onCall({.kind = SimCallKind::setAttribute,
                        .name = std::string(ax::attribute::minimized),
                        .element = element},
                       [this, element, steps] {
                           const Rect home = desktop.window(element)->frame;
                           desktop.moveWindow(element, {home.minX(), kBelowScreen});
                           for (int step = 1; step <= steps; ++step) {
                               const double y = kBelowScreen + (home.minY() - kBelowScreen) * step / steps;
                               clock.scheduleAfter(kSlideStep * step, main, [this, element, home, y] {
                                   desktop.moveWindow(element, {home.minX(), y});
                               });
                           }
                       });
    }

    Task<void> makeMain(AccessibilityElement element) {
        EXPECT_EQ(co_await runtime->workspace().moveLayoutMember(describe(element), WindowLayoutMove::first),
                  std::nullopt);
    }
    Task<void> arrange() { EXPECT_EQ(co_await runtime->workspace().arrangeWindowsNow(), std::nullopt); }

    const ProjectSwitchResult& lastSwitch() const {
        return runtime->workspace().state().results.get().back();
    }
    Rect frameOf(const AccessibilityElement& element) { return desktop.window(element)->frame; }
    // The window's entry in the last switch's layout reads `text`.
    void expectLayoutEntrySaying(const AccessibilityElement& element, const std::string& text) {
        ASSERT_TRUE(lastSwitch().layoutResult.has_value());
        const ProjectLayoutResult& layout = *lastSwitch().layoutResult;
        const auto record = runtime->projectStore().recordID(describe(element).id);
        ASSERT_TRUE(record.has_value());
        const auto entry = std::ranges::find_if(
            layout.windows, [&](const ProjectLayoutWindowResult& each) { return each.recordID == *record; });
        ASSERT_NE(entry, layout.windows.end());
        EXPECT_EQ(outcomeMessage(*entry), text);
    }

    // A window of at least 900 x 1100, starting at `start`, among two that fit.
    void expectTallerThanTheWorkArea(const Rect& start) {
        launchWith(GetParam(),
                   {{.title = std::string("Main"), .frame = Rect(0, 0, 800, 600)},
                    {.title = std::string("Tall"), .frame = start, .minimumSize = Size(900, 1100)},
                    {.title = std::string("Small"), .frame = Rect(100, 100, 500, 400)}});
        const Rect tall = frameOf(schoolWindows[1]);
        EXPECT_EQ(tall.minY(), 25) << "the top of the work area, under the panel";
        EXPECT_LE(tall.maxX(), 1920);
        const std::string text = message(OversizedWindowOutcome::tallerThanWorkArea);
        expectLayoutEntrySaying(schoolWindows[1], text);
        EXPECT_EQ(lastSwitch().windowFailureCount(), 1);
        const auto record = runtime->projectStore().recordID(describe(schoolWindows[1]).id);
        ASSERT_TRUE(record.has_value());
        const auto& failures = runtime->collaborators().mutations.recoveryDiagnostics().failures().get();
        ASSERT_TRUE(failures.contains(*record));
        EXPECT_EQ(failures.at(*record).reasons.at(RecoveryFailureKind::frame), text);
    }

    const ProjectID school{"school"};
    const ProjectID development{"development"};
    std::vector<AccessibilityElement> schoolWindows;
    AccessibilityElement developmentWindow{};
};

TEST_P(AppRuntimeLayoutSettleTest, WindowsTheWindowManagerStillSlidesBackEndInTheirTilesWithoutFailures) {
    launchWith(GetParam(), terminals(5));
    ASSERT_EQ(runtime->projectStore().activeProjectID().get(), school);
    std::vector<Rect> tiles;
    for (const AccessibilityElement& element : schoolWindows) tiles.push_back(frameOf(element));

    for (int round = 0; round < 2; ++round) {
        runSwitch(development);
        slideRestoredWindows();
        runSwitch(school);
        EXPECT_EQ(lastSwitch().windowFailureCount(), 0);
        for (std::size_t index = 0; index < schoolWindows.size(); ++index)
            EXPECT_EQ(frameOf(schoolWindows[index]), tiles[index]) << "window " << index;
    }
}

// Frame reads take 40 ms, as on a busy X server, and the window manager slides one window for 3 s: the
// layout waits for it about a second from the last restore, the limit of that wait, before it moves the
// windows.
TEST_P(AppRuntimeLayoutSettleTest, OnASlowWindowSystemALongSlideHoldsTheLayoutOnlyAboutASecond) {
    launchWith(GetParam(), terminals(3));
    runSwitch(development);
    desktop.slowCalls({.kind = SimCallKind::copyAttributes, .name = std::string(ax::attribute::position)},
                      40ms, sleeper);
    slideOnRestore(schoolWindows[0], 150);
    desktop.clearCallLog();

    runSwitch(school);

    std::optional<UptimeInstant> restored;
    std::optional<UptimeInstant> laidOut;
    const auto isSchoolWindow = [&](const AccessibilityElement& element) {
        return std::ranges::find(schoolWindows, element) != schoolWindows.end();
    };
    for (const SimCallRecord& call : desktop.callLog()) {
        if (call.kind != SimCallKind::setAttribute || !isSchoolWindow(call.element)) continue;
        if (call.names.front() == ax::attribute::minimized && !laidOut) restored = call.at;
        if (call.names.front() == ax::attribute::position && restored && !laidOut) laidOut = call.at;
    }
    ASSERT_TRUE(restored && laidOut);
    EXPECT_LE(*laidOut - *restored, 1500ms)
        << "the first layout write came "
        << std::chrono::duration_cast<std::chrono::milliseconds>(*laidOut - *restored).count()
        << " ms after the last restore";
}

// The second window cannot shrink below 1910 x 700, wider than any tile: it ends wholly inside the display,
// and the switch counts it once; its diagnostics say it is too large for its place.
TEST_P(AppRuntimeLayoutSettleTest, AWindowThatCannotShrinkToItsTileEndsInsideTheDisplay) {
    launchWith(
        GetParam(),
        {{.title = std::string("Main"), .frame = Rect(0, 0, 800, 600)},
         {.title = std::string("Large"), .frame = Rect(300, 200, 1910, 700), .minimumSize = Size(1910, 700)},
         {.title = std::string("Small"), .frame = Rect(100, 100, 500, 400)}});
    const Rect large = frameOf(schoolWindows[1]);
    EXPECT_GE(large.minX(), 0);
    EXPECT_GE(large.minY(), 0);
    EXPECT_LE(large.maxX(), 1920);
    EXPECT_LE(large.maxY(), 1080);
    EXPECT_EQ(large.size.width, 1910);
    EXPECT_EQ(lastSwitch().windowFailureCount(), 1);
    ProjectStore& store = runtime->projectStore();
    const auto record = store.recordID(describe(schoolWindows[1]).id);
    ASSERT_TRUE(record.has_value());
    const auto& failures = runtime->collaborators().mutations.recoveryDiagnostics().failures().get();
    ASSERT_TRUE(failures.contains(*record));
    EXPECT_EQ(failures.at(*record).reasons.at(RecoveryFailureKind::frame), kTooLargeForPlace);
}

// Taller than the work area: its top edge at the work area's top (under the simulated top panel), and
// words that say it cannot fit, whether it had to move there or was there already; the switch counts it
// once (not the display that had no room for it), and its diagnostics keep its words.
TEST_P(AppRuntimeLayoutSettleTest, AWindowTallerThanTheWorkAreaSaysSo) {
    expectTallerThanTheWorkArea(Rect(300, 200, 900, 1100));
}

TEST_P(AppRuntimeLayoutSettleTest, AWindowTallerThanTheWorkAreaAlreadyAtItsTopSaysSo) {
    expectTallerThanTheWorkArea(Rect(0, 25, 900, 1100));
}

// The window manager ignores the move inside: the window is a refused frame, and still the only failure.
TEST_P(AppRuntimeLayoutSettleTest, AWindowThatRefusesTheMoveInsideIsARefusedFrame) {
    launchWith(GetParam(), {{.title = std::string("Main"), .frame = Rect(0, 0, 800, 600)},
                            {.title = std::string("Large"),
                             .frame = Rect(300, 600, 1910, 700),
                             .minimumSize = Size(1910, 700),
                             .behaviour = {.ignoresMoves = true}},
                            {.title = std::string("Small"), .frame = Rect(100, 100, 500, 400)}});
    EXPECT_EQ(frameOf(schoolWindows[1]).origin, (Point{300, 600}));
    EXPECT_EQ(lastSwitch().windowFailureCount(), 1);
    expectLayoutEntrySaying(schoolWindows[1], "Frame failed verification or was refused. Reapply to retry.");
}

// Make Main on each window in turn, an arrangement, a switch away and back, the other preset and a restart:
// the window taller than the work area never keeps the others from their tiles, and stays the only failure.
TEST_P(AppRuntimeLayoutSettleTest, AWindowTooLargeForAnyTileNeverKeepsTheOthersFromTheirTiles) {
    launchWith(
        GetParam(),
        {{.title = std::string("Term 0"), .frame = Rect(0, 0, 800, 600)},
         {.title = std::string("Tall"), .frame = Rect(300, 200, 900, 1100), .minimumSize = Size(900, 1100)},
         {.title = std::string("Term 2"), .frame = Rect(100, 100, 500, 400)},
         {.title = std::string("Term 3"), .frame = Rect(200, 150, 500, 400)}});
    const auto expectOthersLaidOut = [&](const std::string& after) {
        SCOPED_TRACE(after);
        const auto layouts = runtime->workspace().state().layoutController.get();
        ASSERT_TRUE(layouts);
        const auto result = layouts->lastResult().get();
        ASSERT_TRUE(result);
        ProjectStore& store = runtime->projectStore();
        const auto groups = runtime->workspace().displayLayoutPlans(school);
        for (std::size_t index = 0; index < schoolWindows.size(); ++index) {
            const auto record = store.recordID(describe(schoolWindows[index]).id);
            ASSERT_TRUE(record.has_value());
            const auto entry = std::ranges::find_if(
                result->windows,
                [&](const ProjectLayoutWindowResult& each) { return each.recordID == *record; });
            ASSERT_NE(entry, result->windows.end()) << "window " << index;
            const bool placed = std::ranges::any_of(
                groups, [&](const auto& group) { return std::ranges::find(group, *record) != group.end(); });
            if (index == 1) {
                EXPECT_EQ(outcomeMessage(*entry), message(OversizedWindowOutcome::tallerThanWorkArea));
            } else {
                EXPECT_EQ(outcomeMessage(*entry), "Applied and verified.") << "window " << index;
                EXPECT_TRUE(placed) << "window " << index << " is in no tiled group";
            }
        }
        EXPECT_EQ(result->issueCount(), 1u);
    };
    expectOthersLaidOut("the switch");
    // The last used window is the main one while the order is automatic.
    ASSERT_TRUE(runtime->projectStore().recordFocus(describe(schoolWindows[1]).id));
    run(arrange());
    advance(5s);
    expectOthersLaidOut("an arrangement with the tall window used last");
    for (std::size_t index : {2, 1, 3, 0, 1}) {
        run(makeMain(schoolWindows[index]));
        advance(5s);
        expectOthersLaidOut("Make Main on window " + std::to_string(index));
        if (index == 1) continue;
        const auto record = runtime->projectStore().recordID(describe(schoolWindows[index]).id);
        const auto groups = runtime->workspace().displayLayoutPlans(school);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups.front().front(), record) << "window " << index << " is not first";
    }
    run(arrange());
    advance(5s);
    expectOthersLaidOut("an arrangement");
    runSwitch(development);
    runSwitch(school);
    expectOthersLaidOut("a switch away and back");
    ProjectStore& store = runtime->projectStore();
    for (ProjectLayoutConfiguration configuration : std::vector(store.projectLayouts().get()))
        if (configuration.projectID == school) {
            configuration.preset =
                GetParam() == LayoutPreset::grid ? LayoutPreset::masterAndStack : LayoutPreset::grid;
            EXPECT_EQ(store.updateProjectLayout(configuration), std::nullopt);
        }
    run(arrange());
    advance(5s);
    expectOthersLaidOut("the other preset");
    run(runtime->stop());
    runtime.reset();
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    advance(5s);
    run(arrange());
    advance(5s);
    expectOthersLaidOut("a restart");
}

INSTANTIATE_TEST_SUITE_P(SchoolLayouts, AppRuntimeLayoutSettleTest,
                         ::testing::Values(LayoutPreset::grid, LayoutPreset::masterAndStack),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

}  // namespace
}  // namespace quorvane::testing
