#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "ui/models/BoardControlBar.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

TEST(BoardControlBar, PauseAndThemeTextsFollowTheState) {
    EXPECT_EQ(boardPauseControl(false), (BoardPauseControl{"Pause", "Pause window management"}));
    EXPECT_EQ(boardPauseControl(true), (BoardPauseControl{"Resume", "Resume window management"}));
    // A dark board (also a `system` preference on a dark desktop) offers light and stores it.
    EXPECT_EQ(boardThemeToggle(true), (BoardThemeToggle{"Switch to light theme", true, false}));
    EXPECT_EQ(boardThemeToggle(false), (BoardThemeToggle{"Switch to dark theme", false, true}));
}

class BoardArrangementFeedbackTest : public ::testing::Test {
protected:
    Uuid uuid(std::uint8_t n) {
        Uuid made;
        made.bytes[15] = n;
        return made;
    }
    void advance(Duration span) {
        for (Duration done{}; done < span; done += 10ms) {
            clock.advance(10ms);
            main.runUntilIdle();
        }
    }

    ManualExecutor main;
    VirtualClock clock;
    Observable<std::optional<Uuid>> reapplySuccessID{uuid(1)};
    Observable<std::optional<Uuid>> feedbackID;
};

TEST_F(BoardArrangementFeedbackTest, ShowsForTwoSecondsFromTheLastSuccess) {
    auto feedback = std::make_unique<BoardArrangementFeedback>(reapplySuccessID, feedbackID, main, clock);
    // The success found when the control appears shows nothing.
    EXPECT_FALSE(feedback->isArranged());
    EXPECT_EQ(feedback->accessibilityValue(), "");
    EXPECT_DOUBLE_EQ(feedback->checkmarkScale(false), 0.7);
    EXPECT_DOUBLE_EQ(feedback->checkmarkScale(true), 1.0);

    reapplySuccessID.set(uuid(2));
    EXPECT_EQ(feedbackID.get(), uuid(2));
    EXPECT_EQ(feedback->accessibilityValue(), "Layout arranged");
    advance(1s);
    // A second success 1 s later restarts the period.
    reapplySuccessID.set(uuid(3));
    advance(1990ms);
    EXPECT_EQ(feedbackID.get(), uuid(3));
    advance(20ms);
    EXPECT_FALSE(feedbackID.get());

    // The control going away clears a showing check mark, and its timer fires into nothing.
    reapplySuccessID.set(uuid(4));
    feedback.reset();
    EXPECT_FALSE(feedbackID.get());
    advance(3s);
    reapplySuccessID.set(uuid(5));
    EXPECT_FALSE(feedbackID.get());
}

}  // namespace
}  // namespace quorvane
