#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "windows/WindowControlFixture.h"
#include "windows/WindowFrameSettler.h"

// The wait for frames the window manager still moves, on a window system whose frame reads take time: the
// wait lasts until the frame stops moving or about its limit in time, whatever the reads cost.
namespace quorvane::testing {
namespace {

struct SettleCase {
    std::string name;
    Duration readLatency;
    // How long the window manager moves the window, one step every 10 ms from the start of the wait.
    Duration movesFor;
    // The latest the wait may end, counted from its start.
    Duration endsBy;
};

class WindowFrameSettlerFixture : public WindowControlFixture {
protected:
    Task<void> settle(WindowDescriptor window, std::optional<WindowDescriptor>& settled) {
        // Named locals only: GCC 12 destroys temporaries of a suspending expression twice.
        std::vector<WindowDescriptor> windows;
        windows.push_back(std::move(window));
        std::function<bool(const WindowDescriptor&)> every = [](const WindowDescriptor&) { return true; };
        std::vector<WindowDescriptor> result = co_await settler.settled(std::move(windows), std::move(every));
        settled = result.front();
        ended = clock.continuousNow();
    }

    WindowFrameSettler settler{pool, desktop.accessibility(), clock, clock};
    ContinuousInstant ended{};
};

class WindowFrameSettlerTest : public WindowFrameSettlerFixture,
                               public ::testing::WithParamInterface<SettleCase> {};

TEST_P(WindowFrameSettlerTest, TheWaitEndsOnceTheFrameRestsOrAtItsLimitInTime) {
    const SettleCase& test = GetParam();
    const AccessibilityElement element = addWindow({.frame = Rect(100, 1000, 800, 600)});
    const WindowDescriptor window = describe(element);
    desktop.slowCalls({.kind = SimCallKind::copyAttributes, .element = element}, test.readLatency, sleeper);
    constexpr Duration kStep = std::chrono::milliseconds(10);
    const long steps = static_cast<long>(test.movesFor / kStep);
    for (long step = 1; step <= steps; ++step)
        clock.scheduleAfter(kStep * step, main, [this, element, step] {
            desktop.moveWindow(element, {100, 1000.0 - step});
        });

    const ContinuousInstant start = clock.continuousNow();
    std::optional<WindowDescriptor> settled;
    spawn(main, settle(window, settled));
    drive([&] { return settled.has_value(); });

    EXPECT_LE(ended - start, test.endsBy)
        << "the wait took " << std::chrono::duration_cast<std::chrono::milliseconds>(ended - start).count()
        << " ms";
    // The last reading stands; a window that came to rest is where it rests.
    ASSERT_TRUE(settled->frame.has_value());
    EXPECT_NE(settled->frame, window.frame);
    if (test.movesFor < test.endsBy) {
        EXPECT_EQ(settled->frame, Rect(100, 1000.0 - steps, 800, 600));
    }
}

// A main thread busy past the whole limit: the first timer's job runs after the deadline. The window,
// caught on its way and at rest by then, is read once and handed back where it is, not where it was
// caught; no second interval is waited for.
TEST_F(WindowFrameSettlerFixture, AFirstTimerThatFiresAfterTheLimitStillReadsTheFrameOnce) {
    const AccessibilityElement element = addWindow({.frame = Rect(100, 1000, 800, 600)});
    const WindowDescriptor window = describe(element);
    ASSERT_EQ(window.frame, Rect(100, 1000, 800, 600));
    const ContinuousInstant start = clock.continuousNow();
    std::optional<WindowDescriptor> settled;
    spawn(main, settle(window, settled));
    main.runUntilIdle();
    ASSERT_FALSE(settled.has_value());
    desktop.moveWindow(element, {100, 700});
    ASSERT_EQ(desktop.window(element)->frame, Rect(100, 700, 800, 600));
    clock.advance(std::chrono::seconds(2));
    drive([&] { return settled.has_value(); });

    ASSERT_TRUE(settled->frame.has_value());
    EXPECT_EQ(*settled->frame, Rect(100, 700, 800, 600));
    EXPECT_EQ(ended - start, std::chrono::seconds(2));
}

using std::chrono::milliseconds;

// With reads of 40 ms a round takes 65 ms; the limit is 1 s.
INSTANTIATE_TEST_SUITE_P(Reads, WindowFrameSettlerTest,
                         ::testing::Values(SettleCase{"InstantReadsOfAFrameThatNeverRests", milliseconds(0),
                                                      milliseconds(5000), milliseconds(1000)},
                                           SettleCase{"SlowReadsOfAFrameThatNeverRests", milliseconds(40),
                                                      milliseconds(5000), milliseconds(1000 + 40)},
                                           SettleCase{"SlowReadsOfAFrameThatRestsAfter300ms",
                                                      milliseconds(40), milliseconds(300),
                                                      milliseconds(300 + 2 * 65)}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvane::testing
