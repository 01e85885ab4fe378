/*
 * Drives a termination delegate on simulated time. shouldTerminate answers now without a flush
 * action and later with one, after which the reply callback runs once, for whichever comes first,
 * the end of the flush or the deadline. The fixture counts replies and the deadline's log lines,
 * so a test can tell which of the two ended the wait. The last test installs the real runtime's
 * stop as the flush.
 */
#include <gtest/gtest.h>

#include "AppRuntimeSimFixture.h"
#include "app/WorkspaceTerminationDelegate.h"
#include "async/OneShot.h"

// Quitting: the delegate waits for the runtime's stop, but never longer than 8 s.
namespace quorvane::testing {
namespace {

using Reply = WorkspaceTerminationDelegate::TerminateReply;

class TerminationTest : public AppRuntimeSim {
protected:
    std::shared_ptr<WorkspaceTerminationDelegate> delegate =
        std::make_shared<WorkspaceTerminationDelegate>(main, clock);
    int replies = 0;
    std::function<void()> reply = [this] { ++replies; };
    const std::string deadlineLine = "Termination flush exceeded its deadline; quitting anyway.";

    // Compares whole lines, so deadlineLine must match the logged text to the letter; otherwise
    // the count stays 0.
    int deadlineLines() const {
        const auto lines = logLines("lifecycle");
        return static_cast<int>(std::count(lines.begin(), lines.end(), deadlineLine));
    }
};

TEST_F(TerminationTest, WithoutAFlushActionItQuitsAtOnce) {
    EXPECT_EQ(delegate->shouldTerminate(reply), Reply::now);
    EXPECT_FALSE(WorkspaceTerminationDelegate::shouldTerminateAfterLastWindowClosed());
    int reopened = 0;
    EXPECT_TRUE(delegate->shouldHandleReopen(false));
    // Once reopen is set, the argument decides: true leaves the action alone and returns true,
    // false runs it and returns false.
    delegate->reopen = [&] { ++reopened; };
    EXPECT_TRUE(delegate->shouldHandleReopen(true));
    EXPECT_FALSE(delegate->shouldHandleReopen(false));
    EXPECT_EQ(reopened, 1);
}

TEST_F(TerminationTest, TheEarlierOfFlushAndDeadlineRepliesOnce) {
    struct Case {
        const char* name;
        std::optional<Duration> flushTime;  // none: the flush never ends
        Duration replyAt;
        int errorLines;
    };
    for (const Case& c : {Case{"one-second flush", 1s, 1s, 0}, Case{"hung flush", std::nullopt, 8s, 1}}) {
        SCOPED_TRACE(c.name);
        // A new delegate, counter and log for each case, since both cases share one fixture.
        delegate = std::make_shared<WorkspaceTerminationDelegate>(main, clock);
        replies = 0;
        logs->clear();
        OneShot<bool> never;
        delegate->flushBeforeTermination = [&, flushTime = c.flushTime]() -> Task<void> {
            if (flushTime) {
                co_await clock.sleep(*flushTime);
            } else {
                co_await never;
            }
        };
        ASSERT_EQ(delegate->shouldTerminate(reply), Reply::later);
        settle();
        // Stops 10 ms short: at 990 ms for the one-second flush, at 7990 ms for the hung one.
        advance(c.replyAt - 10ms);
        EXPECT_EQ(replies, 0);
        // A second request while the first waits starts nothing.
        EXPECT_EQ(delegate->shouldTerminate(reply), Reply::later);
        advance(10ms);
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(deadlineLines(), c.errorLines);
        EXPECT_FALSE(delegate->isWaiting());
        // Takes the first case to 11 s, past the 8 s deadline, which must stay silent once the
        // flush has replied.
        advance(10s);
        EXPECT_EQ(replies, 1);
        EXPECT_EQ(deadlineLines(), c.errorLines);
        // Ends the hung flush while the OneShot it awaits by reference still exists.
        never.resume(true);
        settle();
    }
}

TEST_F(TerminationTest, QuittingTheRunningApplicationStopsTheRuntimeAndReplies) {
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    // Held weakly, so the flush action stored in the delegate does not keep the runtime alive.
    const std::weak_ptr<AppRuntimeController> weak = runtime;
    delegate->flushBeforeTermination = [weak]() -> Task<void> {
        if (const auto strong = weak.lock()) co_await strong->stop();
    };
    ASSERT_EQ(delegate->shouldTerminate(reply), Reply::later);
    drive([&] { return replies > 0; });
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(runtime->stopCount(), 1);
    EXPECT_EQ(deadlineLines(), 0);
    EXPECT_TRUE(std::filesystem::exists(temporary.path() / "workspace-v1.json"));
}

}  // namespace
}  // namespace quorvane::testing
