/*
 * Checks where and for how long the banner naming the current project is shown after a switch.
 * Each presentation takes a snapshot of the environment, picks a display, calls the surface and
 * starts a dismissal timer; a newer presentation or a dismissal makes older timers stale. Timers
 * fire on the virtual clock but their jobs run on the main executor, so a test can stop between
 * the two. The surface writes its calls down as text, which lets one comparison cover order,
 * display and animation.
 */
#include "shortcuts/ProjectSwitchOverlayController.h"

#include <gtest/gtest.h>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "shortcuts/TimerProjectSwitchOverlayScheduler.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

DisplayDescriptor display(std::uint32_t id, Rect frame) {
    return {id, "Display " + std::to_string(id), frame, frame, 1};
}

struct FixedEnvironment final : ProjectSwitchOverlayEnvironmentProviding {
    ProjectSwitchOverlayEnvironmentSnapshot value;
    // Returns the value as it is at the time of the call, so a test can change it between two
    // presentations.
    ProjectSwitchOverlayEnvironmentSnapshot snapshot() override { return value; }
};

struct RecordingSurface final : ProjectSwitchOverlaySurface {
    void show(const VirtualProject& project, const DisplayDescriptor& display, bool animated) override {
        calls.push_back("show " + project.name + " on " + std::to_string(display.id) +
                        (animated ? " animated" : ""));
    }
    void hide(bool animated) override { calls.push_back(animated ? "hide animated" : "hide"); }
    std::vector<std::string> calls;
};

// Takes a frame with its origin at the top left, as windows report it, while the displays are laid
// out from the bottom left. With the primary top at 800, a y of 700 and a height of 300 put the
// lower edge at 800 - 700 - 300 = -200.
WindowDescriptor windowAt(Rect topLeftFrame) {
    WindowDescriptor window;
    window.frame = topLeftFrame;
    return window;
}

class OverlayControllerTest : public ::testing::Test {
protected:
    OverlayControllerTest() {
        // Two 1000 × 800 screens side by side; the primary one on the left.
        environment->value.displays = {display(1, {0, 0, 1000, 800}), display(2, {1000, 0, 1000, 800})};
        environment->value.primaryScreenTop = 800;
        environment->value.mainDisplayID = 2;
        // Outside both screens, so a presentation without a window falls through to the main
        // display. This is why the later tests expect display 2.
        environment->value.pointerLocation = {-50, -50};
    }

    void advance(Duration delta) {
        // The clock only posts the expired timers' jobs; running main afterwards carries them out.
        clock.advance(delta);
        main.runUntilIdle();
    }

    static VirtualProject project(std::string name) {
        VirtualProject result;
        result.id = ProjectID{name};
        result.name = std::move(name);
        return result;
    }

    ManualExecutor main;
    VirtualClock clock;
    std::shared_ptr<FixedEnvironment> environment = std::make_shared<FixedEnvironment>();
    std::shared_ptr<RecordingSurface> surface = std::make_shared<RecordingSurface>();
    std::shared_ptr<ProjectSwitchOverlayController> controller =
        std::make_shared<ProjectSwitchOverlayController>(
            environment, surface, std::make_shared<TimerProjectSwitchOverlayScheduler>(clock, main));
};

TEST_F(OverlayControllerTest, ChoosesTheDisplayOfTheWindowThenThePointerThenTheMainThenTheFirst) {
    struct Case {
        const char* name;
        std::optional<WindowDescriptor> window;
        Point pointer;
        std::optional<std::uint32_t> mainDisplayID;
        std::uint32_t expected;
    };
    // The larger overlap decides: x from 900 to 1300 covers 100 on the left and 300 on the right,
    // so display 2 wins, while 800 to 1200 gives 200 each and the first is taken. In the window
    // rows that a display wins by overlap, the pointer and the main display both point at the
    // other screen, so a wrong fallback would show.
    const Case cases[] = {
        {"window mostly on the right", windowAt({900, 100, 400, 300}), {10, 10}, 1, 2},
        {"window mostly on the left", windowAt({700, 100, 400, 300}), {1500, 10}, 2, 1},
        {"equal overlaps: the first display", windowAt({800, 100, 400, 300}), {1500, 10}, 2, 1},
        // Top-left y of 700 with height 300 reaches below the screens only partly: still on display 2.
        {"frame converted from top-left space", windowAt({1100, 700, 100, 300}), {10, 10}, 1, 2},
        {"window on no display: the pointer's", windowAt({5000, 0, 100, 100}), {1500, 10}, 1, 2},
        {"window without a frame: the pointer's", WindowDescriptor{}, {10, 10}, 2, 1},
        {"no window, pointer between screens: the main", std::nullopt, {-5, -5}, 2, 2},
        {"no window, no main: the first", std::nullopt, {-5, -5}, std::nullopt, 1},
        {"a main that names no display: the first", std::nullopt, {-5, -5}, 9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One controller serves all rows, so the calls of the row before have to go. The clock
        // stands still, so no hide can come in between.
        surface->calls.clear();
        environment->value.pointerLocation = c.pointer;
        environment->value.mainDisplayID = c.mainDisplayID;
        controller->present(project("Work"), c.window);
        ASSERT_EQ(surface->calls.size(), 1u);
        EXPECT_EQ(surface->calls[0], "show Work on " + std::to_string(c.expected) + " animated");
    }
}

TEST_F(OverlayControllerTest, HidesWithAFadeAfterTheDisplayDurationOfTheLatestPresentation) {
    controller->present(project("A"), std::nullopt);
    advance(300ms);
    environment->value.pointerLocation = {1500, 10};
    controller->present(project("B"), std::nullopt);
    // This is 999 ms after A and 699 ms after B. A's own timer would have ended at 700 ms, so the
    // missing hide shows that B replaced it.
    advance(699ms);
    EXPECT_EQ(surface->calls, (std::vector<std::string>{"show A on 2 animated", "show B on 2 animated"}));
    EXPECT_TRUE(controller->hasPendingDismissal());
    advance(1ms);
    EXPECT_EQ(surface->calls.back(), "hide animated");
    EXPECT_FALSE(controller->hasPendingDismissal());
    advance(5s);
    // Two shows and one hide: A's replaced timer adds no second hide, however long the clock runs
    // on.
    EXPECT_EQ(surface->calls.size(), 3u);
}

TEST_F(OverlayControllerTest, DismissHidesAtOnceAndMakesEveryPendingTimerStale) {
    controller->present(project("A"), std::nullopt);
    advance(100ms);
    controller->dismiss();
    // A dismissal skips the fade even though reduced motion is off.
    EXPECT_EQ(surface->calls.back(), "hide");
    advance(2s);
    EXPECT_EQ(surface->calls.size(), 2u);

    // A timer that already fired but whose job has not run yet finds a newer presentation.
    controller->present(project("B"), std::nullopt);
    clock.advance(700ms);  // the expiry is posted, not run
    controller->present(project("C"), std::nullopt);
    // Runs B's expired job while C is on screen. It has to notice that it is out of date, or C
    // would vanish as soon as it appeared.
    main.runUntilIdle();
    EXPECT_EQ(surface->calls.back(), "show C on 2 animated");
    advance(700ms);
    EXPECT_EQ(surface->calls.back(), "hide animated");
}

TEST_F(OverlayControllerTest, ReduceMotionShowsAndHidesWithoutAnimation) {
    // Read from the snapshot, and it has to reach both the show and the later timed hide.
    environment->value.reduceMotion = true;
    controller->present(project("A"), std::nullopt);
    advance(700ms);
    EXPECT_EQ(surface->calls, (std::vector<std::string>{"show A on 2", "hide"}));
}

TEST_F(OverlayControllerTest, WithoutScreensNothingIsShownOrScheduled) {
    // An empty snapshot has no display to fall back on, so even a window with a frame leads
    // nowhere.
    environment->value = {};
    controller->present(project("A"), windowAt({0, 0, 100, 100}));
    EXPECT_TRUE(surface->calls.empty());
    EXPECT_FALSE(controller->hasPendingDismissal());
    // The number stays at 0, so an attempt without a screen does not count as a presentation.
    EXPECT_EQ(controller->presentationID(), 0u);
}

TEST_F(OverlayControllerTest, ATimerOfADestroyedControllerDoesNothing) {
    controller->present(project("A"), std::nullopt);
    // The timer is still running on the clock, so its job must not use the controller once it is
    // gone. The test's own pointer keeps the surface readable.
    controller.reset();
    advance(1s);
    EXPECT_EQ(surface->calls.size(), 1u);
}

}  // namespace
}  // namespace quorvane
