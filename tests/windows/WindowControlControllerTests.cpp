/*
 * Gives focus and frame round-trip commands to the controller over a simulated desktop and checks
 * what was written, recorded and left busy. Commands finish in the background: settle() drives
 * virtual time until waitForTasks() returns, and only then are results and frames final. A lease
 * held by the fixture decides whether a command may go on; while it is null, commands run without
 * that limit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "async/TaskHandle.h"
#include "platform/AccessibilityNames.h"
#include "platform/sim/SimScreenListing.h"
#include "windows/WindowControlController.h"
#include "windows/WindowFrameReading.h"

namespace quorvane {
namespace {

using Names = std::vector<std::string>;

// Takes the controller by value, so the coroutine keeps it alive while it waits; `done` is a
// reference and has to outlive the task.
Task<void> waitFor(std::shared_ptr<WindowControlController> controller, bool& done) {
    co_await controller->waitForTasks();
    done = true;
}

class WindowCommands : public testing::WindowControlFixture {
protected:
    WindowCommands() {
        screens.setScreens({{.number = 1,
                             .name = "",
                             .frame = Rect(0, 0, 1920, 1080),
                             .visibleFrame = Rect(0, 0, 1920, 1080),
                             .maximumRefreshRate = 60}});
        // Reads the member when called, so a test can set or replace the lease after construction.
        controller->setCommandLease([this] { return commandLease; });
    }

    // Waits for every command running now.
    void settle() {
        bool done = false;
        spawn(main, waitFor(controller, done));
        drive([&] { return done; });
    }

    Rect frameOf(const WindowDescriptor& window) {
        // The frame as it is now on the desktop, unlike the copy in the descriptor, which dates
        // from describe(). The window must still exist.
        return desktop.window(window.accessibilityElement.rawValue)->frame;
    }

    SimScreenListing screens;
    std::shared_ptr<GeometryWriteLease> commandLease;
    // Declared after the screens because it is given their address; the constructor body fills in
    // the screen list afterwards.
    std::shared_ptr<WindowControlController> controller = makeControlController(screens);
};

TEST_F(WindowCommands, TheProbeMovesTwelvePointsAwayFromTheLeftEdgeAndNarrowsByTwentyFour) {
    struct Case {
        Rect current;
        CodableFrame probe;
    };
    // From x = 10 the probe goes right to 22, but from 24 it goes left to 12. Width loses 24 and
    // stops at 120: 500 gives 476, while 130 would give 106 and becomes 120. A window of 100 is
    // therefore widened.
    for (const Case& each :
         {Case{Rect(10, 50, 500, 300), {22, 50, 476, 300}}, Case{Rect(24, 50, 130, 300), {12, 50, 120, 300}},
          Case{Rect(-400, 7, 100, 90), {-388, 7, 120, 90}}}) {
        EXPECT_EQ(WindowControlController::probeFrame(each.current), each.probe);
    }
}

TEST_F(WindowCommands, ARoundTripMovesTheWindowAndPutsItBack) {
    const WindowDescriptor window = describe(addWindow({.frame = Rect(300, 200, 640, 480)}));
    // Leaves only the round-trip's own calls in the log, so the first size write found below is
    // the probe's.
    desktop.clearCallLog();
    controller->frameRoundTrip(window);
    // The mark is set inside the call, before any job has run, which is what lets the next command
    // be turned away.
    EXPECT_TRUE(controller->busyWindowIDs().get().contains(window.id));
    // A focus of a busy window does nothing.
    controller->focus(window);
    settle();

    ASSERT_EQ(controller->results().get().size(), 1u);
    const WindowControlResult& result = controller->results().get()[0];
    EXPECT_EQ(result.operation, WindowControlOperation::frameRoundTrip);
    EXPECT_TRUE(result.succeeded);
    EXPECT_FALSE(result.steps.empty());
    EXPECT_EQ(frameOf(window), Rect(300, 200, 640, 480));
    const auto sizes = callsOf(SimCallKind::setAttribute, ax::attribute::size);
    ASSERT_FALSE(sizes.empty());
    // 640 - 24 = 616, so the window was really changed before it came back; the final frame alone
    // could not tell.
    EXPECT_EQ(sizes.front().value, AccessibilityValue(Size{616, 480}));
    EXPECT_TRUE(controller->busyWindowIDs().get().empty());
    // The focus asked for during the round-trip was dropped, not queued for later.
    EXPECT_TRUE(callsOf(SimCallKind::setAttribute, ax::attribute::frontmost).empty());

    // After the round-trip the focus runs.
    controller->focus(window);
    settle();
    ASSERT_EQ(controller->results().get().size(), 2u);
    EXPECT_EQ(controller->results().get()[1].operation, WindowControlOperation::focus);
}

TEST_F(WindowCommands, AFailedProbeStillPutsTheWindowBackAndListsBothRestores) {
    const WindowDescriptor window = describe(addWindow({.frame = Rect(300, 200, 640, 480)}));
    // The probe's size write fails once; the return move runs regardless.
    desktop.failCalls({.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::size)},
                      AXError::cannotComplete, 1);
    controller->frameRoundTrip(window);
    settle();
    ASSERT_EQ(controller->results().get().size(), 1u);
    const WindowControlResult& result = controller->results().get()[0];
    // Ending at the right frame does not make up for the failed probe.
    EXPECT_FALSE(result.succeeded);
    EXPECT_GE(result.steps.size(), 2u);
    EXPECT_EQ(frameOf(window), Rect(300, 200, 640, 480));
}

TEST_F(WindowCommands, WithTheCommandLeaseLapsedNeitherCommandDoesAnything) {
    const WindowDescriptor window = describe(addWindow());
    commandLease = std::make_shared<GeometryWriteLease>();
    // An invalidated lease is not the same as none: with a null pointer the commands would run.
    commandLease->invalidate();
    desktop.clearCallLog();
    controller->focus(window);
    controller->frameRoundTrip(window);
    EXPECT_TRUE(controller->busyWindowIDs().get().empty());
    settle();
    EXPECT_TRUE(controller->results().get().empty());
    // The empty filter matches every call, so the desktop was not even read.
    EXPECT_TRUE(desktop.calls({}).empty());
}

TEST_F(WindowCommands, AFocusWhoseLeaseLapsesWhileItRunsIsNotRecorded) {
    const WindowDescriptor window = describe(addWindow());
    commandLease = std::make_shared<GeometryWriteLease>();
    // The focus starts under a valid lease and loses it halfway, at the moment its action is
    // performed.
    desktop.onCall({.kind = SimCallKind::performAction}, [&] { commandLease->invalidate(); });
    controller->focus(window);
    settle();
    EXPECT_TRUE(controller->results().get().empty());
    // The busy mark is cleared even though no result is recorded; otherwise the window would
    // refuse later commands.
    EXPECT_TRUE(controller->busyWindowIDs().get().empty());
    // The write after the lapse was skipped.
    EXPECT_TRUE(callsOf(SimCallKind::setAttribute, ax::attribute::focusedWindow).empty());
}

TEST_F(WindowCommands, TheResultListKeepsTheNewestFiveHundred) {
    for (int n = 0; n < 500; ++n) {
        WindowControlResult result;
        result.elapsedMilliseconds = n;
        controller->recordResult(result);
    }
    ASSERT_EQ(controller->results().get().size(), 500u);
    WindowControlResult newest;
    newest.elapsedMilliseconds = 500;
    controller->recordResult(newest);
    ASSERT_EQ(controller->results().get().size(), 500u);
    // The 501st result pushes out number 0, so the list runs from 1 to 500.
    EXPECT_EQ(controller->results().get().front().elapsedMilliseconds, 1);
    EXPECT_EQ(controller->results().get().back().elapsedMilliseconds, 500);

    // Results of a command still running when the list is cleared arrive afterwards.
    const WindowDescriptor window = describe(addWindow());
    controller->focus(window);
    controller->clearResults();
    EXPECT_TRUE(controller->results().get().empty());
    settle();
    EXPECT_EQ(controller->results().get().size(), 1u);
}

TEST_F(WindowCommands, StopWaitsForRunningCommandsAndReturnsAtOnceWithoutThem) {
    bool done = false;
    spawn(main, waitFor(controller, done));
    // Only ready jobs are run and the clock stands still: with no command running, the wait must
    // end by itself.
    main.runUntilIdle();
    EXPECT_TRUE(done);

    const WindowDescriptor window = describe(addWindow());
    controller->frameRoundTrip(window);
    // No compatibility run exists, so this must leave the round-trip alone to finish and record
    // its result.
    controller->cancelCompatibilityMatrix();
    settle();
    EXPECT_EQ(controller->results().get().size(), 1u);
    EXPECT_TRUE(controller->busyWindowIDs().get().empty());
    EXPECT_EQ(controller->compatibilityTask(), std::nullopt);
}

}  // namespace
}  // namespace quorvane
