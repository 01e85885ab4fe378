/*
 * Drives a board's operations on a launched, simulated application and checks what they leave in
 * its state: the working flag, the delayed busy feedback and a message that expires. A test starts
 * an operation or sets a message, moves virtual time with advance, and reads the state between
 * steps, so the sums of the advances are what place a check before or after a deadline. The main
 * fixture launches first and then makes the board; the access prompt's fixture leaves launching to
 * its test, which has to withdraw trust beforehand.
 */
#include <gtest/gtest.h>

#include "BoardSimFixture.h"
#include "ui/models/BoardAccessPrompt.h"
#include "ui/models/BoardLifecycle.h"
#include "ui/models/BoardOperations.h"
#include "workspace/DisplayControlsError.h"

// The board's operation runner and its feedback timers over the running application, in virtual time.
namespace quorvane::testing {
namespace {

class BoardOperationsTest : public BoardSim {
protected:
    void SetUp() override {
        launchReady();
        board = makeBoard();
    }
    void TearDown() override {
        // The board goes before the base fixture tears down the application that it was made on.
        board.reset();
        BoardSim::TearDown();
    }

    void setMessage(std::optional<std::string> message) {
        board->update([&](ProjectBoardState& state) { state.message = std::move(message); });
    }

    // An operation that takes `span` of virtual time and then ends with `failure`.
    BoardOperations::Operation lasting(Duration span,
                                       BoardOperations::OperationResult failure = std::nullopt) {
        // Each call starts a new coroutine. The closure is not a coroutine itself, so a suspended
        // operation does not depend on the closure object still existing.
        return [this, span, failure] { return sleepThen(clock, span, failure); };
    }
    // The span and the failure are taken by value and so live in the coroutine's frame across the
    // sleep. The timers are a reference and must outlive the operation.
    static Task<BoardOperations::OperationResult> sleepThen(TimerScheduling& timers, Duration span,
                                                            BoardOperations::OperationResult failure) {
        co_await timers.sleep(span);
        co_return failure;
    }

    std::unique_ptr<ProjectBoardView> board;
};

TEST_F(BoardOperationsTest, TheMessageClearsThreeSecondsAfterItsLastNewText) {
    setMessage("first");
    advance(2s);
    setMessage("second");
    // This is 4990 ms after "first" but 2990 ms after "second", so a timer left over from the
    // first text would already have cleared the message.
    advance(2990ms);
    EXPECT_EQ(board->state().message, "second") << "a new text restarts the 3 s";
    advance(20ms);
    EXPECT_EQ(board->state().message, std::nullopt);

    // A message cleared early leaves no timer that would clear a later one too soon.
    setMessage("third");
    advance(1s);
    setMessage(std::nullopt);
    setMessage("fourth");
    // The timer of "third" had 2 s left when it was cleared. Had it survived, it would fire within
    // these 2900 ms.
    advance(2900ms);
    EXPECT_EQ(board->state().message, "fourth");
    advance(200ms);
    EXPECT_EQ(board->state().message, std::nullopt);
}

TEST_F(BoardOperationsTest, BusyFeedbackComesOnlyAfterContinuousWorkAndGoesAtOnce) {
    struct Case {
        const char* name;
        Duration span;
        bool feedbackDue;
    };
    // The two spans lie on either side of the feedback delay, which the checks below place between
    // 350 and 360 ms.
    for (const Case& c : {Case{"short", 340ms, false}, Case{"long", 1s, true}}) {
        SCOPED_TRACE(c.name);
        setMessage("an old message");
        board->operations().run(lasting(c.span));
        EXPECT_TRUE(board->state().working);
        EXPECT_EQ(board->state().message, std::nullopt) << "starting clears the message";
        bool sawFeedback = false;
        Duration firstFeedback{};
        for (Duration done{}; board->state().working; done += 10ms) {
            advance(10ms);
            if (board->state().showsBusyFeedback && !sawFeedback) {
                sawFeedback = true;
                // The state is sampled once per 10 ms step, and done still holds the time before
                // this step. Feedback due at 350 ms is therefore seen at 350 or 360 ms, depending
                // on which step reaches it.
                firstFeedback = done + 10ms;
            }
        }
        EXPECT_EQ(sawFeedback, c.feedbackDue);
        if (c.feedbackDue) {
            EXPECT_GE(firstFeedback, 350ms);
            EXPECT_LE(firstFeedback, 360ms);
        }
        EXPECT_FALSE(board->state().showsBusyFeedback) << "cleared as soon as the work ends";
        EXPECT_EQ(board->state().message, std::nullopt);
        advance(1s);
    }
}

TEST_F(BoardOperationsTest, AFailureBecomesTheMessageAndTheFlagsClearOnEveryPath) {
    struct Case {
        const char* name;
        BoardOperations::OperationResult failure;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases{
        {"success", std::nullopt, std::nullopt},
        {"display refusal", WorkspaceOperationError(DisplayControlsError::staleTopology),
         "The display setup changed. No stale destination was applied. Review the current displays and "
         "retry."},
        {"controller refusal", WorkspaceOperationError(WorkspaceControllerError::recoveryUnavailable()),
         "Quorvane.WorkspaceControllerError, code " +
             std::to_string(static_cast<int>(WorkspaceControllerError::Kind::recoveryUnavailable))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are set by hand, so the closing callback given to run is what has to clear
        // them, after a success as much as after a refusal.
        board->update(
            [](ProjectBoardState& state) { state.forgettingRecords = state.forgettingAllRecords = true; });
        board->operations().run(lasting(100ms, c.failure), [](ProjectBoardState& state) {
            state.forgettingRecords = false;
            state.forgettingAllRecords = false;
        });
        advance(200ms);
        EXPECT_FALSE(board->state().working);
        EXPECT_FALSE(board->state().forgettingRecords);
        EXPECT_FALSE(board->state().forgettingAllRecords);
        EXPECT_EQ(board->state().message, c.message);
        // The operation ended at 100 ms of the 200 ms above, so the message is about 3.1 s old
        // after this, past its 3 s.
        advance(3s);
        EXPECT_EQ(board->state().message, std::nullopt);
    }
}

TEST_F(BoardOperationsTest, DisplayControlsRefusalsHaveTheirFixedTexts) {
    const std::vector<std::pair<DisplayControlsError, std::string>> texts{
        {DisplayControlsError::unavailable,
         "Display controls are paused during startup, permission loss, settling, another operation, or "
         "shutdown."},
        {DisplayControlsError::noMatchingArrangement,
         "This arrangement requires its exact saved display setup. Connect or resolve the missing displays "
         "first."},
        {DisplayControlsError::partialRecovery,
         "Restore was skipped or only partially applied. Review layout results and recovery save status; "
         "saved "
         "intent is retained."},
    };
    for (const auto& [error, text] : texts) EXPECT_EQ(operationErrorText(error), text);
}

TEST_F(BoardOperationsTest, AStaleDisplayMoveReportsItsFailureWithoutTouchingWorking) {
    const WindowDescriptor window = addListedWindow("a");
    DisplayTopologySnapshot stale;
    stale.generation = 987654;
    // The refusal arrives as the staleTopology text with the failed action put in front of it. It
    // reaches the message alone: working is false both right after the call and once the answer is
    // in.
    board->operations().moveWindowToDisplay(window, 1, stale);
    EXPECT_FALSE(board->state().working);
    advance(100ms);
    EXPECT_EQ(
        board->state().message,
        "Could not move window to display: The display setup changed. No stale destination was applied. "
        "Review the current displays and retry.");
    EXPECT_FALSE(board->state().working);
}

TEST_F(BoardOperationsTest, AnOperationOutlivingItsBoardChangesNothing) {
    board->operations().run(lasting(1s));
    advance(100ms);
    // The operation still has 900 ms to sleep here. The next advance takes it past its end, when
    // there is no board left to receive the result.
    board.reset();
    advance(2s);
    // With the board gone there is no state to inspect, so getting here without a crash is the
    // result.
    SUCCEED();
}

TEST_F(BoardOperationsTest, ShowingCountsASceneAndRefreshesHidingEndsARowDrag) {
    // The count is compared with its value before showing, so scenes that the launch itself may
    // have counted do not matter.
    const int scenes = runtime->sceneCount().get();
    boardDidAppear(*board);
    EXPECT_EQ(runtime->sceneCount().get(), scenes + 1);
    board->update([](ProjectBoardState& state) { state.dragging = WindowIdentifier{1, 2}; });
    boardDidDisappear(*board);
    EXPECT_EQ(board->state().dragging, std::nullopt);
    EXPECT_EQ(runtime->sceneCount().get(), scenes);
}

class BoardAccessPromptTest : public BoardSim {};

TEST_F(BoardAccessPromptTest, CheckAgainRecordsWhatTheWindowManagerAnswersNow) {
    // Trust is withdrawn before the launch, so the application comes up waiting for accessibility
    // instead of ready.
    desktop.setTrusted(false);
    launch();
    ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::waitingForAccessibility()));
    auto board = makeBoard();
    EXPECT_TRUE(board->sections().accessibilityRequired);
    checkAccessibilityAgain(runtime->permission());
    EXPECT_EQ(runtime->permission().status().get(), AccessibilityPermissionController::Status::notTrusted);
    EXPECT_TRUE(board->sections().accessibilityRequired);

    desktop.setTrusted(true);
    checkAccessibilityAgain(runtime->permission());
    // No time passes between the check and this read, so the check itself must have recorded the
    // new answer. Readiness may follow later and is awaited.
    EXPECT_EQ(runtime->permission().status().get(), AccessibilityPermissionController::Status::trusted);
    EXPECT_FALSE(board->sections().accessibilityRequired);
    EXPECT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
    advance(1s);  // the runtime's own trust re-check after the change
    EXPECT_EQ(busyStatusText(true), "Switching projects…");
    EXPECT_EQ(busyStatusText(false), "Updating workspace…");
}

}  // namespace
}  // namespace quorvane::testing
