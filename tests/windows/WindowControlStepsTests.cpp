/*
 * Exercises the step records that the window control service appends to a list the caller passes
 * in. Most tests set up a simulated desktop, call one service method with the fixture's `steps`,
 * then read the records by index, so the order in which steps are added is part of what is
 * checked. A step's message gives the outcome, while its code is empty where no accessibility
 * error is involved. The last test needs no fixture and covers value conversion and write leases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

class WindowControlSteps_ : public testing::WindowControlFixture {
protected:
    // GoogleTest builds a new fixture object for every test, so this starts empty; within a test
    // it accumulates until cleared.
    WindowControlSteps steps;
};

TEST_F(WindowControlSteps_, ASuccessfulCallIsAStepWithCodeZeroAndALogLine) {
    // The start time is the simulated clock's current time, so the logged duration is exactly 0.0
    // ms.
    service.recordStep("Restore saved size", AXError::success, std::nullopt, clock.wallNow(), steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].axErrorCode, 0);
    EXPECT_EQ(steps[0].message, "success");
    EXPECT_EQ(logLines("windowing"),
              (std::vector<std::string>{"Restore saved size returned no error in 0.0 ms"}));
}

TEST_F(WindowControlSteps_, SettleDelaysSleepAndNameTheirWholeMilliseconds) {
    offMain([&] {
        service.settleDelay("Wait after saved size", 0.3, steps);
        service.settleDelay("Wait after saved position", 0.08, steps);
        return 0;
    });
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].message, "one-shot 300 ms settle delay");
    EXPECT_EQ(steps[1].message, "one-shot 80 ms settle delay");
    EXPECT_NEAR(steps[1].elapsedMilliseconds, 80, 0.01);
    // The delays run one after the other on the simulated clock: 300 + 80 = 380 ms.
    EXPECT_EQ(clock.uptime(), UptimeInstant(std::chrono::milliseconds(380)));
}

TEST_F(WindowControlSteps_, RecheckStopsAtTheFirstFailingCheck) {
    // Only the size is made unwritable, so three checks pass and the fourth ends the sequence.
    const AccessibilityElement window = addWindow({.sizeSettable = false});
    EXPECT_FALSE(service.recheckBeforeWrite([] { return true; }, window, steps));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[3].name, "Recheck writable size");
    EXPECT_EQ(steps[3].message, "not writable");
    // The query itself worked and answered no, so the failure shows in the message and not in the
    // code.
    EXPECT_EQ(steps[3].axErrorCode, 0);

    steps.clear();
    // Answers the full-screen read with a number, which fails the first check for its type.
    desktop.answerReads({.kind = SimCallKind::copyAttribute, .name = std::string(ax::attribute::fullScreen)},
                        AttributeRead::of(1.0));
    EXPECT_FALSE(service.recheckBeforeWrite([] { return true; }, window, steps));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].message, "window property had an unexpected type");
    EXPECT_EQ(steps[0].axErrorCode, std::nullopt);

    steps.clear();
    // A false predicate ends the recheck before any step is recorded.
    EXPECT_FALSE(service.recheckBeforeWrite([] { return false; }, window, steps));
    EXPECT_TRUE(steps.empty());
}

TEST_F(WindowControlSteps_, AFailedPositionReadStillReadsTheSize) {
    const AccessibilityElement window = addWindow();
    desktop.failCalls({.kind = SimCallKind::copyAttribute, .name = std::string(ax::attribute::position)},
                      AXError::cannotComplete);
    // Half a frame is no frame: the result is empty although the size was read.
    EXPECT_EQ(service.readFrame(window, "Read drop position", "Read drop size", steps), std::nullopt);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].axErrorCode, -25204);
    EXPECT_EQ(steps[0].message, "timed out");
    EXPECT_EQ(steps[1].name, "Read drop size");
    EXPECT_EQ(steps[1].axErrorCode, 0);
}

TEST_F(WindowControlSteps_, RetainedElementsOfAnotherWindowNoLongerMatch) {
    const AccessibilityElement window = addWindow();
    WindowDescriptor descriptor = describe(window);
    // Copied before the hash changes, so the last validation can fail only because the window was
    // destroyed.
    const WindowDescriptor intact = descriptor;
    EXPECT_EQ(service.validateRetainedWindow(descriptor, steps), window);
    descriptor.id.accessibilityElementHash += 1;
    EXPECT_EQ(service.validateRetainedWindow(descriptor, steps), std::nullopt);
    EXPECT_EQ(steps[1].message, "retained window identity no longer matches");
    EXPECT_EQ(steps[1].axErrorCode, std::nullopt);
    desktop.destroyWindow(window);
    EXPECT_EQ(service.validateRetainedWindow(intact, steps), std::nullopt);
    EXPECT_EQ(steps[2].axErrorCode, -25202);
    EXPECT_EQ(steps[2].message, "window is gone");
}

TEST_F(WindowControlSteps_, VerificationAcceptsTheSizeStepOnlyWhenAllowed) {
    const Rect expected(10, 20, 500, 400);
    const Rect narrower(10, 20, 490, 400);
    EXPECT_TRUE(service.verifyFrameStep(narrower, "Verify", true, steps, expected));
    EXPECT_FALSE(service.verifyFrameStep(narrower, "Verify", false, steps, expected));
    // The size allowance does not excuse a missing observation.
    EXPECT_FALSE(service.verifyFrameStep(std::nullopt, "Verify", true, steps, expected));
    EXPECT_EQ(
        steps[0].message,
        "passed at the app's size step, observed (10.0, 20.0, 490.0 × 400.0), expected (10.0, 20.0, 500.0 × "
        "400.0)");
    EXPECT_EQ(steps[1].message,
              "failed, observed (10.0, 20.0, 490.0 × 400.0), expected (10.0, 20.0, 500.0 × 400.0)");
    EXPECT_EQ(steps[2].message, "failed, observed unavailable, expected (10.0, 20.0, 500.0 × 400.0)");
    EXPECT_EQ(steps[2].elapsedMilliseconds, 0);
}

TEST(WindowControlValues, ComponentsThatAreNotFiniteMakeNoValue) {
    EXPECT_EQ(accessibilitySize({std::numeric_limits<double>::infinity(), 10}), std::nullopt);
    EXPECT_EQ(accessibilityPoint({std::numeric_limits<double>::quiet_NaN(), 0}), std::nullopt);
    EXPECT_EQ(accessibilityPoint({1, 2}), AccessibilityValue(Point{1, 2}));
    GeometryWriteLease open;
    GeometryWriteLease closed;
    closed.invalidate();
    // A null second lease imposes no restriction, but one invalid lease in either position is
    // enough to refuse.
    EXPECT_TRUE(geometryLeasesAreValid(open, nullptr));
    EXPECT_FALSE(geometryLeasesAreValid(open, &closed));
    EXPECT_FALSE(geometryLeasesAreValid(closed, &open));
}

}  // namespace
}  // namespace quorvane
