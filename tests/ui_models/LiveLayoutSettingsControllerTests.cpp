/*
 * Drives the live slider saver with a hand-run executor and a virtual clock, so an interval of 100
 * ms can be checked to the millisecond. A test schedules drafts per project, moves time forward,
 * and each save the controller starts is recorded and then suspends until the test answers it.
 * That makes three moments separately visible: a draft waiting, a save in progress and a save
 * finished. What is watched is the number and order of saves, the updating flag and the error
 * message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "async/OneShot.h"
#include "support/VirtualTimeSteps.h"
#include "ui/models/LiveLayoutSettingsController.h"
#include "workspace/WorkspaceController.h"

// Live slider saving in virtual time, with a save operation whose calls stay pending until the test answers.
namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Failure = std::optional<WorkspaceOperationError>;

// One started save. `answer` is a copy of the one the coroutine awaits, and resuming the copy
// wakes that coroutine.
struct Save {
    ProjectID project;
    ProjectLayoutDraft draft;
    OneShot<Failure> answer;
};

struct LiveRig {
    LiveLayoutSettingsController::SaveOperation operation() {
        // The lambda is not a coroutine itself; it passes everything on to `record`. A coroutine
        // lambda would reach its captures through the closure object, which may be gone by the
        // time it resumes, whereas parameters are kept in the coroutine's own frame.
        return [this](ProjectLayoutDraft draft, ProjectID project) -> Task<Failure> {
            return record(this, std::move(draft), std::move(project));
        };
    }
    static Task<Failure> record(LiveRig* rig, ProjectLayoutDraft draft, ProjectID project) {
        OneShot<Failure> answer;
        // Recorded before suspending, so the size of `saves` counts started saves, answered or
        // not.
        rig->saves.push_back(Save{std::move(project), std::move(draft), answer});
        Failure failure = co_await answer;
        co_return failure;
    }
    void change(const std::string& project, const std::string& ratio) {
        ProjectLayoutDraft draft;
        draft.ratio = ratio;
        controller->schedule(std::move(draft), ProjectID{project}, operation());
    }
    void advance(std::chrono::milliseconds span) {
        virtual_time::advanceInMillisecondSteps(main, clock, span);
    }
    // Runs the executor until idle, so the controller has dealt with the result by the time this
    // returns. An index with no started save throws.
    void answer(std::size_t index, Failure failure = std::nullopt) {
        saves.at(index).answer.resume(failure);
        main.runUntilIdle();
    }

    // Executor and clock are declared before the controller because its initialiser uses them.
    ManualExecutor main;
    VirtualClock clock;
    std::shared_ptr<LiveLayoutSettingsController> controller =
        LiveLayoutSettingsController::make(main, clock, 100ms);
    std::vector<Save> saves;
};

TEST(LiveLayoutSettingsControllerTest, CoalescesPerProjectAndSavesOneAtATimeEachAfterAnInterval) {
    LiveRig rig;
    EXPECT_FALSE(rig.controller->isUpdating().get());
    std::vector<bool> updating;
    auto watch = const_cast<Observable<bool>&>(rig.controller->isUpdating()).subscribe([&](bool value) {
        updating.push_back(value);
    });

    // Changes come at 0, 9, up to 81 ms, and the clock stands at 90 ms afterwards. The interval
    // runs from the first change and is not restarted by later ones, or a steady drag would never
    // be saved.
    for (int step = 0; step < 10; ++step) {
        rig.change("school", "0." + std::to_string(step + 1));
        rig.advance(9ms);
    }
    rig.change("home", "0.7");
    EXPECT_TRUE(rig.controller->isUpdating().get());
    rig.advance(10ms);  // 100 ms after the first change
    ASSERT_EQ(rig.saves.size(), 1u);
    EXPECT_EQ(rig.saves[0].project, ProjectID{"school"});
    // "0.10" is the text of the tenth change: the newest draft replaces those before it, and one
    // save covers all ten.
    EXPECT_EQ(rig.saves[0].draft.ratio, "0.10");

    // A change during the save waits for one more interval; `home` keeps its place ahead of it.
    rig.change("school", "0.3");
    rig.advance(300ms);
    EXPECT_EQ(rig.saves.size(), 1u);
    // The next interval starts when the save ends, not when it began: 300 ms have already passed,
    // yet `home` still needs a full 100 ms from here.
    rig.answer(0);
    rig.advance(99ms);
    EXPECT_EQ(rig.saves.size(), 1u);
    rig.advance(1ms);
    ASSERT_EQ(rig.saves.size(), 2u);
    EXPECT_EQ(rig.saves[1].project, ProjectID{"home"});
    rig.answer(1);
    rig.advance(100ms);
    ASSERT_EQ(rig.saves.size(), 3u);
    EXPECT_EQ(rig.saves[2].draft.ratio, "0.3");
    // The flag stays on between saves and goes off after the last answer, which is why the
    // observer sees one true and one false and no flicker.
    EXPECT_TRUE(rig.controller->isUpdating().get());
    rig.answer(2);
    rig.advance(500ms);
    EXPECT_EQ(rig.saves.size(), 3u);
    EXPECT_FALSE(rig.controller->isUpdating().get());
    EXPECT_EQ(updating, (std::vector<bool>{true, false}));
}

// The `school` save is in progress and `home` is waiting when the failure arrives.
TEST(LiveLayoutSettingsControllerTest, AFailureDropsWaitingDraftsAndTheNextChangeClearsTheMessage) {
    LiveRig rig;
    rig.change("school", "0.4");
    rig.advance(100ms);
    rig.change("home", "0.6");
    ASSERT_EQ(rig.saves.size(), 1u);
    rig.answer(0, WorkspaceOperationError{WorkspaceControllerError::recoveryUnavailable()});
    EXPECT_FALSE(rig.controller->isUpdating().get());
    // The message joins a fixed sentence with the error's type name and the number of its kind, so
    // the expected code is taken from the enum rather than written out.
    EXPECT_EQ(rig.controller->errorMessage().get(),
              "Couldn’t save the slider change. Try adjusting it again or choose Save changes. "
              "Quorvane.WorkspaceControllerError, code " +
                  std::to_string(static_cast<int>(WorkspaceControllerError::Kind::recoveryUnavailable)));
    rig.advance(500ms);
    // The waiting `home` draft was dropped with the failure, so no amount of time brings a second
    // save.
    EXPECT_EQ(rig.saves.size(), 1u);

    rig.change("home", "0.5");
    // The message goes as soon as a change is scheduled, before its save has started.
    EXPECT_EQ(rig.controller->errorMessage().get(), std::nullopt);
    EXPECT_TRUE(rig.controller->isUpdating().get());
    rig.advance(100ms);
    ASSERT_EQ(rig.saves.size(), 2u);
    EXPECT_EQ(rig.saves[1].draft.ratio, "0.5");
    rig.answer(1);
    EXPECT_FALSE(rig.controller->isUpdating().get());
}

}  // namespace
}  // namespace quorvane
