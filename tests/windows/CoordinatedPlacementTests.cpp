/*
 * Drives batches of window placements against a simulated desktop and checks the step lists, log
 * lines and accessibility calls they leave behind. An animated batch first checks its windows,
 * then moves them frame by frame, waits for sizes to settle and verifies the result, while a
 * direct batch writes the targets without motion. Windows in a batch share their fate during
 * preflight and motion, so one bad window can fail the others. Calls are made off the main thread
 * and time is virtual, which makes sample counts and delays exact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

using Names = std::vector<std::string>;

class CoordinatedPlacement : public testing::WindowControlFixture {
protected:
    WindowFrameRequest request(const AccessibilityElement& window, Rect target) {
        WindowFrameRequest made;
        made.window = describe(window);
        made.frame = {target.origin.x, target.origin.y, target.size.width, target.size.height};
        return made;
    }
    // Results come back in request order. The callback passed last answers true throughout, so no
    // test here ends a batch through it.
    std::vector<WindowControlResult> place(const std::vector<WindowFrameRequest>& requests, bool animated,
                                           int hz = 60, bool allowsCorrection = true) {
        return offMain([&] {
            return service.applyFrames(requests, animated, hz, allowsCorrection, [] { return true; });
        });
    }
    static Names stepNames(const WindowControlResult& result) { return names(result.steps); }
    // Finds the first step with that name, or null if the step never ran. The pointer leads into
    // the result, so the result has to outlive it.
    static const WindowControlStep* step(const WindowControlResult& result, std::string_view name) {
        const auto found =
            std::ranges::find_if(result.steps, [&](const auto& each) { return each.name == name; });
        return found == result.steps.end() ? nullptr : &*found;
    }
    // Collects the outcome word from each snap animation line, in logging order. With "outcome="
    // at position 20 and the next comma at 36, the text starts at 28 and is 36 - 20 - 8 = 8
    // characters long, as in "verified". Other performance lines are skipped.
    std::vector<std::string> snapOutcomes() const {
        std::vector<std::string> outcomes;
        for (const std::string& line : logLines("performance")) {
            const auto at = line.find("outcome=");
            if (line.starts_with("Snap animation for") && at != std::string::npos)
                outcomes.push_back(line.substr(at + 8, line.find(',', at) - at - 8));
        }
        return outcomes;
    }
};

TEST_F(CoordinatedPlacement, RequestThreeOfFourFailingPreflightWritesNothing) {
    std::vector<WindowFrameRequest> requests;
    for (int n = 0; n < 4; ++n) {
        // Only the third window refuses size changes, which leaves two windows before it that pass
        // and one after it that is never examined.
        const AccessibilityElement window = addWindow({.sizeSettable = n != 2});
        requests.push_back(request(window, Rect(100 + n * 10, 100, 500, 400)));
    }
    // Drops the calls made during setup, so the later search for attribute writes covers the
    // placement alone.
    desktop.clearCallLog();
    const auto results = place(requests, true);

    ASSERT_EQ(results.size(), 4u);
    const Names preflight{"Validate retained window", "Check animated position is writable",
                          "Check animated size is writable", "Read drop position", "Read drop size"};
    // Windows that passed their own checks still end with the batch's step, which carries the
    // shared failure.
    Names passed = preflight;
    passed.push_back("Preflight coordinated placement");
    EXPECT_EQ(stepNames(results[0]), passed);
    EXPECT_EQ(stepNames(results[1]), passed);
    EXPECT_EQ(stepNames(results[2]),
              (Names{"Validate retained window", "Check animated position is writable",
                     "Check animated size is writable", "Preflight coordinated placement"}));
    EXPECT_EQ(results[2].steps[2].message, "not writable");
    // The fourth window has no checks of its own, because the batch stopped at the third; it gets
    // only the shared failure step.
    EXPECT_EQ(stepNames(results[3]), Names{"Preflight coordinated placement"});
    EXPECT_EQ(results[3].steps[0].message,
              "A window changed or could not be safely placed. No animation started.");
    for (const auto& result : results) {
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.frameWriteEvidence, std::nullopt);
    }
    // Preflight reads but does not write, so a refused batch leaves every window where it was.
    EXPECT_TRUE(desktop.calls({.kind = SimCallKind::setAttribute}).empty());
    EXPECT_EQ(logLines("performance")[0], "Snap animation preflight failed: windows=4, preflight_ms=0.0");
}

TEST_F(CoordinatedPlacement, DuplicateWindowsAndEmptyBatches) {
    const AccessibilityElement window = addWindow();
    desktop.clearCallLog();
    const auto twice =
        place({request(window, Rect(0, 0, 300, 300)), request(window, Rect(10, 0, 300, 300))}, false);
    ASSERT_EQ(twice.size(), 2u);
    // The repeated window is caught before the first accessibility call. There is still one result
    // per request, but the second has no steps.
    EXPECT_TRUE(twice[1].steps.empty());
    EXPECT_TRUE(desktop.callLog().empty());
    EXPECT_TRUE(logLines("performance").empty());

    // An empty animated batch gives no results, yet it is logged as a failed preflight with a
    // count of zero, unlike the duplicate case above, which logs nothing.
    EXPECT_TRUE(place({}, true).empty());
    EXPECT_EQ(logLines("performance"),
              (std::vector<std::string>{"Snap animation preflight failed: windows=0, preflight_ms=0.0"}));
}

TEST_F(CoordinatedPlacement, OneFailedWriteMidMotionFailsTheWholeBatch) {
    const AccessibilityElement first = addWindow({.frame = Rect(0, 0, 400, 300)});
    const AccessibilityElement second = addWindow({.frame = Rect(500, 0, 400, 300)});
    // Only position writes to the second window fail. Its reads still work, so it passes preflight
    // and the failure comes once motion has begun.
    desktop.failCalls(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::position), .element = second},
        AXError::cannotComplete);
    const auto results =
        place({request(first, Rect(0, 400, 400, 300)), request(second, Rect(500, 400, 400, 300))}, true);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_FALSE(results[1].succeeded);
    EXPECT_NE(step(results[1], "Write animated position"), nullptr);
    // The batch never reaches its normal settling step once motion has failed.
    EXPECT_EQ(step(results[0], "Settle coordinated placement"), nullptr);
    // The window whose writes worked is put at its target directly.
    EXPECT_NE(step(results[0], "Settle interrupted motion"), nullptr);
    EXPECT_EQ(desktop.window(first)->frame, Rect(0, 400, 400, 300));
    // Both windows carry the failed outcome, although the first one did reach its target.
    EXPECT_EQ(snapOutcomes(), (std::vector<std::string>{"motion_failed", "motion_failed"}));
}

TEST_F(CoordinatedPlacement, FrameCountsFollowTheClampedRateWhileThePacingStepKeepsTheAskedOne) {
    struct Rate {
        int hz;
        const char* pacing;
    };
    // The intervals show the rate actually used: 1000 / 120 is about 8.3 ms and 1000 / 30 about
    // 33.3 ms, so 144 Hz runs as 120 and 0 Hz as 30. The target in the text is still the number
    // that was asked for.
    for (const Rate rate : {Rate{60, "17 samples; longest interval 16 ms; target 60 Hz"},
                            Rate{144, "34 samples; longest interval 8 ms; target 144 Hz"},
                            Rate{0, "9 samples; longest interval 33 ms; target 0 Hz"}}) {
        SCOPED_TRACE(rate.hz);
        const AccessibilityElement window = addWindow({.frame = Rect(0, 0, 400, 300)});
        const auto results = place({request(window, Rect(300, 200, 400, 300))}, true, rate.hz);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].succeeded);
        ASSERT_NE(step(results[0], "Animation frame pacing"), nullptr);
        EXPECT_EQ(step(results[0], "Animation frame pacing")->message, rate.pacing);
        // No size was written: the settle wait is its 80 ms floor.
        EXPECT_EQ(step(results[0], "Settle coordinated placement")->message, "one-shot 80 ms settle delay");
        EXPECT_EQ(desktop.window(window)->frame, Rect(300, 200, 400, 300));
    }
    // One outcome per rate, since the log keeps growing through the loop.
    EXPECT_EQ(snapOutcomes(), (std::vector<std::string>{"verified", "verified", "verified"}));
}

// The wait is shared by the batch and recorded in the first result only. It is the full 300 ms
// here because the last size write has only just been made.
TEST_F(CoordinatedPlacement, ADirectBatchWaitsForItsLastSizeWriteOnceInTheFirstResult) {
    const AccessibilityElement first = addWindow();
    const AccessibilityElement second = addWindow();
    const auto results =
        place({request(first, Rect(0, 0, 500, 400)), request(second, Rect(600, 0, 500, 400))}, false);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].succeeded && results[1].succeeded);
    ASSERT_NE(step(results[0], "Settle coordinated placement"), nullptr);
    EXPECT_EQ(step(results[0], "Settle coordinated placement")->message, "one-shot 300 ms settle delay");
    EXPECT_EQ(step(results[1], "Settle coordinated placement"), nullptr);
    EXPECT_EQ(results[0].frameWriteEvidence,
              (WindowFrameWriteEvidence{true, true, Rect(0, 0, 500, 400), true}));
}

// The windows ignore resizing, so they stay 640, 630 and 620 wide against a target of 650. A miss
// of 10 gets a corrective size write, a miss of 20 is accepted as it is, and a miss of 30 fails
// without a correction. Position is free to change, so width alone decides each case.
TEST_F(CoordinatedPlacement, DirectBatchesWithoutCorrectionCorrectOnlyNearMisses) {
    struct Miss {
        double narrower;
        bool corrected;
        bool succeeded;
    };
    for (const Miss miss : {Miss{10, true, true}, Miss{20, false, true}, Miss{30, false, false}}) {
        SCOPED_TRACE(miss.narrower);
        const AccessibilityElement window =
            addWindow({.frame = Rect(0, 0, 650 - miss.narrower, 480), .behaviour = {.ignoresResizes = true}});
        const auto results = place({request(window, Rect(200, 150, 650, 480))}, false, 60, false);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].operation, WindowControlOperation::restoreFrame);
        EXPECT_EQ(step(results[0], "Restore saved size") != nullptr, miss.corrected);
        EXPECT_EQ(results[0].succeeded, miss.succeeded);
    }
}

TEST_F(CoordinatedPlacement, AnAnimatedWindowThatMissedIsPlacedAgainByANestedBatch) {
    const AccessibilityElement window = addWindow({.frame = Rect(0, 0, 400, 300)});
    // Something moves the window just before its verification read.
    desktop.onCall(
        {.kind = SimCallKind::copyAttribute, .name = std::string(ax::attribute::position)},
        [&] {
            desktop.moveWindow(window, {250, 200});
        },
        3);
    const auto results = place({request(window, Rect(300, 200, 400, 300))}, true);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].succeeded);
    EXPECT_EQ(results[0].operation, WindowControlOperation::restoreFrame);
    // The outer steps, then the nested batch's own preflight.
    const auto preflights = std::ranges::count_if(
        results[0].steps, [](const WindowControlStep& each) { return each.name == "Read drop position"; });
    // Each batch reads the drop position once during preflight, so two such steps in one result
    // show that the nested batch's steps were appended to the outer ones.
    EXPECT_EQ(preflights, 2);
    EXPECT_EQ(snapOutcomes(), (std::vector<std::string>{"verified", "verified"}));
    EXPECT_EQ(desktop.window(window)->frame, Rect(300, 200, 400, 300));
}

TEST_F(CoordinatedPlacement, APositionOnlyWindowWhoseWidthChangedIsNeitherVerifiedNorCorrected) {
    const AccessibilityElement window = addWindow({.frame = Rect(0, 0, 400, 300)});
    WindowFrameRequest moved = request(window, Rect(100, 0, 400, 300));
    moved.positionOnly = true;
    // The second size read finds 401 instead of 400. One unit is enough to fail a position-only
    // move, because its width was never meant to change.
    desktop.onCall(
        {.kind = SimCallKind::copyAttribute, .name = std::string(ax::attribute::size)},
        [&] {
            desktop.resizeWindow(window, {401, 300});
        },
        2);
    const auto results = place({moved}, true);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].operation, WindowControlOperation::restorePosition);
    EXPECT_FALSE(results[0].succeeded);
    EXPECT_EQ(step(results[0], "Check animated size is writable"), nullptr);
    // The size is neither checked for writability nor written, even after the mismatch, so a
    // position-only request leaves the width to whoever changed it.
    EXPECT_TRUE(
        desktop.calls({.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::size)}).empty());
    // Compares the first 30 characters only, which end two letters into the window's name.
    EXPECT_EQ(logLines("windowing").back().substr(0, 30), "Animated frame mismatch for Ed");
}

// Leases are taken in ascending process order and given back in reverse, whatever the order of the
// requests.
TEST_F(CoordinatedPlacement, EnhancedUserInterfaceLeasesAreReleasedInDescendingProcessOrder) {
    const std::int32_t low = desktop.addApplication({.name = "Low", .enhancedUserInterface = true}).pid();
    const std::int32_t high = desktop.addApplication({.name = "High", .enhancedUserInterface = true}).pid();
    const AccessibilityElement a = desktop.addWindow(low, {});
    const AccessibilityElement b = desktop.addWindow(low, {.frame = Rect(300, 300, 400, 300)});
    const AccessibilityElement c = desktop.addWindow(high, {});
    desktop.clearCallLog();
    // The request for the higher process comes first, so ascending writes cannot simply follow the
    // request order. The two windows of the lower process share one lease and cause one pair of
    // writes.
    const auto results = place({request(c, Rect(0, 0, 500, 400)), request(a, Rect(500, 0, 500, 400)),
                                request(b, Rect(0, 500, 500, 400))},
                               true);
    ASSERT_EQ(results.size(), 3u);
    for (const auto& result : results) EXPECT_TRUE(result.succeeded);
    std::vector<std::string> writes;
    // Filtered to this one attribute, because the placement also writes positions and sizes.
    for (const SimCallRecord& call : desktop.calls({.kind = SimCallKind::setAttribute,
                                     .name = std::string(ax::attribute::enhancedUserInterface)})) {
        writes.push_back(std::to_string(call.element.processIdentifier) + "=" +
                         (std::get<bool>(*call.value) ? "true" : "false"));
    }
    const std::string lo = std::to_string(low);
    const std::string hi = std::to_string(high);
    EXPECT_EQ(writes, (std::vector<std::string>{lo + "=false", hi + "=false", hi + "=true", lo + "=true"}));
}

// Forwards to the fixture's sleeper and counts joins that returned while their thread still made the
// announced work look asleep: virtual time could then move on while that thread runs.
class JoinCheckingSleeper final : public ThreadSleeping {
public:
    explicit JoinCheckingSleeper(VirtualThreadSleeper& inner) : inner_(inner) {}

    void sleep(Duration duration) override { inner_.sleep(duration); }
    void enterWork() override { inner_.enterWork(); }
    void leaveWork() override { inner_.leaveWork(); }
    // Wraps the wait so the check runs inside the inner sleeper's waitForWork, right after the
    // join returns and before the inner call finishes its own bookkeeping.
    void waitForWork(const std::function<void()>& wait) override {
        inner_.waitForWork([&] {
            wait();
            // Work counts as asleep when sleepers are at least as many as announced workers. With
            // 2 workers and 2 sleepers time could advance, so the join is counted; with 2 and 1 it
            // is not.
            if (inner_.sleepingCount() >= inner_.workCount()) ++quietAfterJoin;
        });
    }

    // Atomic because joins may return on a thread other than the one that reads the total.
    std::atomic<int> quietAfterJoin = 0;

private:
    // Held by reference, so the wrapped sleeper must outlive this object.
    VirtualThreadSleeper& inner_;
};

TEST_F(CoordinatedPlacement, APlacementNeverLooksAsleepOnceItsJoinReturns) {
    JoinCheckingSleeper checking(sleeper);
    // A second service sharing the fixture's leases, desktop and clock, with only the sleeper
    // replaced. The sleeper is declared first, so it is destroyed after the service that uses it.
    WindowControlService checked{leases, {&desktop.accessibility(), &clock, &checking, &uuids}};
    const AccessibilityElement a = addWindow();
    const AccessibilityElement b = addWindow({.frame = Rect(300, 300, 400, 300)});
    const AccessibilityElement c = addWindow({.frame = Rect(600, 100, 400, 300)});
    // Three applications (the other two placed on threads of their own), then one alone.
    const std::vector<std::vector<WindowFrameRequest>> batches = {
        {request(a, Rect(0, 0, 500, 400)), request(b, Rect(500, 0, 500, 400)),
         request(c, Rect(0, 500, 500, 400))},
        {request(a, Rect(100, 100, 500, 400))}};
    // Each batch runs animated and direct, since both ways wait on work and either could leave a
    // gap.
    for (const auto& batch : batches)
        for (const bool animated : {true, false}) {
            const auto results =
                offMain([&] { return checked.applyFrames(batch, animated, 60, true, [] { return true; }); });
            ASSERT_EQ(results.size(), batch.size());
            for (const auto& result : results) EXPECT_TRUE(result.succeeded);
        }
    EXPECT_EQ(checking.quietAfterJoin.load(), 0);
}

TEST(AnimationMath, EasingSettleIntervalsAndDisplayEntry) {
    // Progress outside 0 to 1 is clamped. In between, the curve starts fast and slows down: a
    // tenth of the time covers about 40% of the way and half of it about 97%.
    EXPECT_EQ(easeSnapProgress(-0.1), 0);
    EXPECT_EQ(easeSnapProgress(1.1), 1);
    EXPECT_NEAR(easeSnapProgress(0.5), 0.966, 0.001);
    EXPECT_NEAR(easeSnapProgress(0.1), 0.398, 0.001);
    // The wait is what remains of 0.3 s since the last size write, but at least 0.08 s. At 0.1 s
    // elapsed 0.2 remains; at 0.25 s only 0.05 would remain, so the floor applies, as it does when
    // no size was written.
    EXPECT_NEAR(WindowControlService::sizeWriteSettleInterval(10.0, 10.1), 0.2, 1e-9);
    EXPECT_EQ(WindowControlService::sizeWriteSettleInterval(10.0, 10.25), 0.08);
    EXPECT_EQ(WindowControlService::sizeWriteSettleInterval(10.0, 10.5), 0.08);
    EXPECT_EQ(WindowControlService::sizeWriteSettleInterval(std::nullopt, 10.0), 0.08);
    // A write stamped later than the current time counts as just made, so the wait never exceeds
    // 0.3 s.
    EXPECT_EQ(WindowControlService::sizeWriteSettleInterval(11.0, 10.0), 0.3);
    // The frame at x = 200 ends at 1200, left of the display that starts at 1440. The entry frame
    // at 1190 ends at 2190, which puts 750 of its 1000 width on the display and leaves 250
    // outside.
    const Rect entry =
        displayEntryFrame(Rect(1500, 0, 1000, 800), Rect(200, 0, 1000, 800), Rect(1440, 0, 1920, 1080));
    EXPECT_EQ(entry.origin.x, 1190);
    EXPECT_EQ(entry.origin.y, 0);
    AnimationCallAggregate aggregate;
    aggregate.record(6);
    aggregate.record(4);
    aggregate.record(2.5);
    // The summary is count, total and largest value: three calls, 6 + 4 + 2.5 = 12.5, and a
    // maximum of 6.0.
    EXPECT_EQ(aggregate.summary(), "3/12.5/6.0");
}

}  // namespace
}  // namespace quorvane
