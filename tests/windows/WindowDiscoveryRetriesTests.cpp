/*
 * Runs bursts of delayed retries against a virtual clock and a manually drained executor. A burst
 * without an event kind has steps at 250, 1000, 2000, 4000, 8000 and 16000 ms, and one started by
 * an event stops after 2000 ms. The two sorts are tracked separately for each application number.
 * Tests that check step times drain the executor right after scheduling, before the clock moves,
 * so that the waits count from that moment.
 */
#include "windows/WindowDiscoveryRetries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Kind = WindowObservationEventKind;

class WindowDiscoveryRetriesTest : public ::testing::Test {
protected:
    // Cancelled bursts end as jobs; drained so that no task frame outlives the executor.
    void TearDown() override { main.runUntilIdle(); }

    // Virtual milliseconds since the test began at which `name`'s operation ran.
    std::function<void()> recorder(std::string name) {
        // The counter is read when the operation runs, not when the recorder is made, so each
        // entry holds the time of its step.
        return [this, name] { runs.emplace_back(name, elapsedMilliseconds); };
    }

    // The target is absolute, counted from the start of the test. Draining after every millisecond
    // lets a due step run while the counter still shows its time; a single jump to 20000 would
    // record that number for every step.
    void advanceTo(long milliseconds) {
        while (elapsedMilliseconds < milliseconds) {
            clock.advance(1ms);
            ++elapsedMilliseconds;
            main.runUntilIdle();
        }
    }

    ManualExecutor main;
    VirtualClock clock;
    long elapsedMilliseconds = 0;
    std::vector<std::pair<std::string, long>> runs;
};

TEST_F(WindowDiscoveryRetriesTest, FullAndEventBurstsRunTheirStepsSideBySide) {
    WindowDiscoveryRetries retries(main, clock);
    retries.schedule(7, std::nullopt, recorder("full"));
    retries.schedule(7, Kind::windowCreated, recorder("event"));
    main.runUntilIdle();
    advanceTo(20000);

    // Steps due at the same millisecond appear in scheduling order, the full burst first.
    std::vector<std::pair<std::string, long>> expected = {{"full", 250},   {"event", 250}, {"full", 1000},
                                                          {"event", 1000}, {"full", 2000}, {"event", 2000},
                                                          {"full", 4000},  {"full", 8000}, {"full", 16000}};
    EXPECT_EQ(runs, expected);
    // The second argument selects the full burst when true and the event burst when false.
    EXPECT_FALSE(retries.isPending(7, true));
    EXPECT_FALSE(retries.isPending(7, false));
}

TEST_F(WindowDiscoveryRetriesTest, OnlyWindowCreationFocusMinimiseAndRestoreStartEventBursts) {
    const struct {
        Kind kind;
        bool starts;
    } cases[] = {
        {Kind::windowCreated, true},
        {Kind::windowFocused, true},
        {Kind::windowMinimized, true},
        {Kind::windowRestored, true},
        {Kind::windowMoved, false},
        {Kind::windowResized, false},
        {Kind::windowDestroyed, false},
        {Kind::applicationLaunched, false},
        {Kind::applicationShown, false},
        {Kind::windowCreatedByReconciliation, false},
        {Kind::windowDestroyedByReconciliation, false},
        {Kind::accessibilityReconciliation, false},
        {Kind::activationReconciliation, false},
    };
    // A new owner for each kind keeps a pending burst from one case out of the next.
    for (const auto& c : cases) {
        WindowDiscoveryRetries retries(main, clock);
        retries.schedule(7, c.kind, [] {});
        EXPECT_EQ(retries.isPending(7, false), c.starts) << rawValue(c.kind);
        retries.cancelAll();
        main.runUntilIdle();
    }
}

TEST_F(WindowDiscoveryRetriesTest, APendingBurstIsNeitherRestartedNorLengthened) {
    WindowDiscoveryRetries retries(main, clock);
    retries.schedule(7, Kind::windowCreated, recorder("first"));
    main.runUntilIdle();
    // One attempt comes before the first step and two fall between the first and the second.
    for (long at : {200L, 400L, 900L}) {
        advanceTo(at);
        retries.schedule(7, Kind::windowCreated, recorder("later"));
    }
    advanceTo(3000);
    // A restart at 900 would have moved the next step to 1150.
    EXPECT_EQ(runs,
              (std::vector<std::pair<std::string, long>>{{"first", 250}, {"first", 1000}, {"first", 2000}}));

    // Finished: the same key starts a new burst.
    retries.schedule(7, Kind::windowFocused, recorder("again"));
    main.runUntilIdle();
    advanceTo(3250);
    EXPECT_EQ(runs.back(), (std::pair<std::string, long>{"again", 3250}));
}

TEST_F(WindowDiscoveryRetriesTest, CancelledBurstsRunNoFurtherStep) {
    WindowDiscoveryRetries retries(main, clock);
    retries.cancel(3);  // nothing pending: nothing happens
    retries.schedule(7, std::nullopt, recorder("seven"));
    retries.schedule(7, Kind::windowRestored, recorder("seven event"));
    retries.schedule(8, std::nullopt, recorder("eight"));
    main.runUntilIdle();
    advanceTo(300);
    retries.cancel(7);
    EXPECT_FALSE(retries.isPending(7, true));
    EXPECT_FALSE(retries.isPending(7, false));
    EXPECT_TRUE(retries.isPending(8, true));

    // Fresh bursts for the cancelled application start at once.
    retries.schedule(7, std::nullopt, recorder("seven again"));
    main.runUntilIdle();
    advanceTo(600);
    retries.cancelAll();
    advanceTo(20000);

    // The new burst begins at 300, so its first step is at 300 + 250 = 550. Everything is
    // cancelled at 600, before any step due at 1000 or later.
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, long>>{
                        {"seven", 250}, {"seven event", 250}, {"eight", 250}, {"seven again", 550}}));
    EXPECT_FALSE(retries.isPending(8, true));
}

TEST_F(WindowDiscoveryRetriesTest, AnOperationThatCancelsItsBurstEndsIt) {
    WindowDiscoveryRetries retries(main, clock);
    int calls = 0;
    // The burst is cancelled from inside its own first step, so the remaining five must not run.
    retries.schedule(7, std::nullopt, [&] {
        ++calls;
        retries.cancel(7);
    });
    main.runUntilIdle();
    advanceTo(20000);
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowDiscoveryRetriesTest, DestroyingTheOwnerCancelsEveryBurst) {
    int calls = 0;
    {
        WindowDiscoveryRetries retries(main, clock);
        retries.schedule(7, std::nullopt, [&] { ++calls; });
        // Lets the burst begin its first wait before the owner is destroyed at the end of this
        // scope.
        main.runUntilIdle();
    }
    advanceTo(20000);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quorvane
