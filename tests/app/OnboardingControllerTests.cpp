/*
 * Runs OnboardingController over simulated preferences and a hand-set clock, and compares what it
 * shows with what a second reader finds stored. The fixture builds a controller as a launch would,
 * walks it through the steps in order and counts the reports of changed completion across
 * launches. Tests arm a write failure just before an operation to show that state moves only after
 * the save. During a rerun two records exist, the rerun shown and the earlier one stored, and much
 * of the checking is about keeping them apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/OnboardingController.h"
#include "async/VirtualClock.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimUserDefaults.h"

namespace quorvane::testing {
namespace {

using Step = OnboardingStep;
using nlohmann::json;

// Member order matters: the log sink is installed before the rest is built, and the controller is
// declared after the store, clock and preferences it is built from, so it is destroyed before
// them.
class OnboardingControllerTest : public ::testing::Test {
protected:
    std::shared_ptr<CaptureLogSink> logs = std::make_shared<CaptureLogSink>();
    ScopedLogSink scoped{logs};
    VirtualClock clock;
    SimUserDefaults defaults;
    std::optional<UserDefaultsOnboardingProgressStore> store;
    std::optional<OnboardingController> controller;
    int completionChanges = 0;

    // A controller as after a launch, over whatever the preferences hold.
    OnboardingController& launch() {
        // The old controller goes first, because emplacing the store destroys the one that
        // controller was built on.
        controller.reset();
        store.emplace(defaults);
        controller.emplace(*store, clock);
        // Set after construction, so nothing that happens while the record loads is counted. The
        // counter is not cleared here and runs on over several launches in one test.
        controller->onCompletionChanged = [this] { ++completionChanges; };
        return *controller;
    }
    // Reads through a new store object, so the answer comes from the preferences and not from
    // anything the controller or its store holds in memory. An unreadable record makes this throw.
    OnboardingProgress stored() {
        UserDefaultsOnboardingProgressStore reader(defaults);
        return reader.load();
    }
    // Completes the remaining steps in order up to, not including, `until`; every step without one.
    void walkTo(std::optional<Step> until) {
        // The stop is tested before the check for completed steps, so the walk ends at `until`
        // even if that step is done. An empty `until` equals no step and lets the loop run out.
        // With the steps before firstSwitch done, walkTo(Step::finish) completes firstSwitch
        // alone.
        for (const Step step : OnboardingProgress::stepOrder) {
            if (step == until) return;
            // Read anew on each pass, since one call can complete two steps: completing projects
            // with shortcuts adds both. Passing over what is done also lets a walk start midway.
            if (controller->progress().get().completedSteps.contains(step)) continue;
            if (step == Step::projects)
                controller->completeStepWithShortcuts(step);
            else if (step == Step::firstSwitch)
                controller->completeStepMarkingWorkspaceUsable(step);
            else
                controller->completeStep(step);
        }
    }
};

// True only for the out-of-order kind. No exception, or a progress error of another kind, gives
// false, while an exception of another type passes through and fails the test.
bool throwsOutOfOrder(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const OnboardingProgressError& error) {
        return error.kind == OnboardingProgressError::Kind::stepsCompletedOutOfOrder;
    }
    return false;
}

TEST_F(OnboardingControllerTest, StepsCompleteOnlyInOrderAndEveryChangeIsStoredFirst) {
    OnboardingController& onboarding = launch();
    EXPECT_EQ(onboarding.progress().get(), OnboardingProgress::fresh());
    EXPECT_EQ(defaults.writeCount(), 0) << "a fresh record is not saved at launch";

    // A fresh record has welcome next, so each of these is refused. The write count must still be
    // 0 after each, which shows the order is checked before anything is saved.
    const struct {
        const char* name;
        std::function<void()> operation;
    } outOfOrder[] = {
        {"a later step", [&] { onboarding.completeStep(Step::privacy); }},
        {"shortcuts is never next", [&] { onboarding.completeStepWithShortcuts(Step::shortcuts); }},
        {"first switch source outside its step", [&] { onboarding.recordFirstSwitchSource(ProjectID{"a"}); }},
    };
    for (const auto& c : outOfOrder) {
        EXPECT_TRUE(throwsOutOfOrder(c.operation)) << c.name;
        EXPECT_EQ(defaults.writeCount(), 0) << c.name;
    }

    onboarding.completeStep(Step::welcome);
    EXPECT_EQ(onboarding.progress().get().nextStep(), Step::privacy);
    walkTo(Step::projects);
    // One call completes projects and shortcuts together, so the next step is applications and
    // shortcuts never has to be completed by itself.
    onboarding.completeStepWithShortcuts(Step::projects);
    EXPECT_TRUE(onboarding.progress().get().completedSteps.contains(Step::shortcuts));
    EXPECT_EQ(onboarding.progress().get().nextStep(), Step::applications);
    EXPECT_EQ(stored(), onboarding.progress().get());

    // The record survives a restart.
    const OnboardingProgress before = onboarding.progress().get();
    // The copy in `before` is needed because launch() destroys the controller whose progress is
    // being compared.
    EXPECT_EQ(launch().progress().get(), before);
    EXPECT_FALSE(controller->errorMessage().get());
}

TEST_F(OnboardingControllerTest, CompletionIsReportedEachTimeItChanges) {
    OnboardingController& onboarding = launch();
    struct Case {
        const char* name;
        std::function<void()> operation;
        int reports;  // after the operation, counted from the start
        std::optional<Step> next;
        // A rerun keeps the record from before it stored.
        bool reruns = false;
    };
    // The rows run in sequence on one controller, each starting where the last one ended, so they
    // cannot be reordered. The count rises only when completion flips: skip makes it 1, a second
    // skip leaves it, resume makes it 2, the walk to finish leaves it, and finishing makes it 3.
    const std::vector<Case> cases{
        {"skip at privacy", [&] { onboarding.skip(); }, 1, std::nullopt},
        {"skip again", [&] { onboarding.skip(); }, 1, std::nullopt},
        {"resume returns to the first step not done", [&] { onboarding.resume(); }, 2, Step::privacy},
        {"walk to the end", [&] { walkTo(Step::finish); }, 2, Step::finish},
        {"finish", [&] { onboarding.completeStep(Step::finish); }, 3, std::nullopt},
        {"restart", [&] { onboarding.restart(); }, 4, Step::welcome, true},
        {"restart again", [&] { onboarding.restart(); }, 4, Step::welcome, true},
        {"finish the rerun", [&] { walkTo(std::nullopt); }, 5, std::nullopt},
    };
    // With welcome done before the first row, resume must return to privacy, which tells it apart
    // from a restart.
    onboarding.completeStep(Step::welcome);
    OnboardingProgress beforeRerun;
    for (const Case& c : cases) {
        c.operation();
        EXPECT_EQ(completionChanges, c.reports) << c.name;
        EXPECT_EQ(onboarding.progress().get().nextStep(), c.next) << c.name;
        EXPECT_EQ(onboarding.isRerunning(), c.reruns) << c.name;
        // Taken before the comparison below, and only outside a rerun. In the two restart rows the
        // stored record is therefore held against the one from the finish row, and after the last
        // row against the finished rerun.
        if (!c.reruns) beforeRerun = onboarding.progress().get();
        EXPECT_EQ(stored(), beforeRerun) << c.name;
    }
}

// A rerun is stored only once finished. Closed, put off or cut short by a quit, it leaves the record from
// before it stored and shown; what the record observes meanwhile is stored at once all the same.
TEST_F(OnboardingControllerTest, ARerunIsStoredOnlyOnceFinished) {
    // The endings reach the controller through the fixture and not through a captured reference,
    // because the quit replaces it with a new one.
    const struct {
        const char* name;
        std::function<void()> leave;
        bool quits = false;
    } endings[] = {
        {"closed", [&] { controller->leaveRerun(); }},
        {"put off", [&] { controller->skip(); }},
        {"cut short by a quit", [&] { launch(); }, true},
    };
    for (const auto& c : endings) {
        SCOPED_TRACE(c.name);
        // Each ending starts from nothing stored, so the decision saved by the ending before it
        // cannot leak into this one.
        defaults.removeObject(UserDefaultsOnboardingProgressStore::key);
        OnboardingController& onboarding = launch();
        onboarding.setPermissionTrusted(true);
        walkTo(std::nullopt);
        const OnboardingProgress finished = onboarding.progress().get();
        ASSERT_FALSE(finished.nextStep());
        // Completion reports add up over the endings, so only the difference from here on means
        // anything.
        const int reportsBefore = completionChanges;

        onboarding.restart();
        walkTo(Step::firstSwitch);
        onboarding.recordFirstSwitchSource(ProjectID{"a"});
        onboarding.setTurnsOnAutomaticAssignment(false);
        // Only the decision differs from the finished record. Its firstSwitchSource is still
        // empty, so the equality also proves that the source recorded during the rerun was not
        // stored.
        OnboardingProgress expected = finished;
        expected.turnsOnAutomaticAssignment = false;
        EXPECT_EQ(stored(), expected) << "the decision is stored, the rerun's steps are not";
        EXPECT_EQ(onboarding.progress().get().turnsOnAutomaticAssignment, false);
        EXPECT_FALSE(onboarding.progress().get().completedSteps.contains(Step::firstSwitch));

        c.leave();
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(controller->progress().get(), expected);
        EXPECT_FALSE(controller->isRerunning());
        // The restart gives one report and leaving gives the second. A quit is left out because
        // the new controller gets its callback only once it has loaded.
        if (!c.quits) {
            EXPECT_EQ(completionChanges, reportsBefore + 2) << "incomplete at the restart, complete again";
        }
    }

    // A finished rerun replaces the record; a save refused at its end keeps the rerun at its last step.
    OnboardingController& onboarding = *controller;
    // Goes on with the controller the quit left behind, which has loaded a finished record.
    onboarding.restart();
    walkTo(Step::firstSwitch);
    onboarding.recordFirstSwitchSource(ProjectID{"b"});
    walkTo(Step::finish);
    const OnboardingProgress standing = stored();
    // Just one write fails, so the same call can succeed when repeated below. The refused save
    // must leave finish as the next step and the rerun open, or its progress would be lost.
    defaults.failNextWrites(1);
    EXPECT_THROW(onboarding.completeStep(Step::finish), UserDefaultsFileError);
    EXPECT_EQ(onboarding.progress().get().nextStep(), Step::finish);
    EXPECT_TRUE(onboarding.isRerunning());
    EXPECT_EQ(stored(), standing);
    onboarding.completeStep(Step::finish);
    EXPECT_FALSE(onboarding.isRerunning());
    EXPECT_EQ(stored(), onboarding.progress().get());
    EXPECT_FALSE(stored().nextStep());
    EXPECT_EQ(stored().firstSwitchSource, ProjectID{"b"}) << "the rerun's own record";

    // A rerun of an unfinished setup put off puts that setup off: no step of the rerun is stored.
    defaults.removeObject(UserDefaultsOnboardingProgressStore::key);
    // Only welcome is stored before the restart. The rerun then gets further than that, yet
    // putting it off must store welcome and the skip mark alone.
    launch().completeStep(Step::welcome);
    controller->restart();
    walkTo(Step::demonstration);
    controller->skip();
    OnboardingProgress putOff;
    putOff.completedSteps = {Step::welcome};
    putOff.didSkip = true;
    EXPECT_EQ(stored(), putOff);
    EXPECT_EQ(controller->progress().get(), putOff);
    EXPECT_FALSE(controller->isRerunning());
}

TEST_F(OnboardingControllerTest, RestartKeepsWhatWasObservedAndTheFirstUsableDate) {
    OnboardingController& onboarding = launch();
    onboarding.setPermissionTrusted(true);
    onboarding.setTurnsOnAutomaticAssignment(true);
    clock.setWallNow(WallTime{1000});
    walkTo(Step::firstSwitch);
    // A source is accepted only while firstSwitch is the next step, hence the walk up to it first.
    // A second source is ignored without an error until the first is cleared.
    onboarding.recordFirstSwitchSource(ProjectID{"a"});
    onboarding.recordFirstSwitchSource(ProjectID{"b"});
    EXPECT_EQ(onboarding.progress().get().firstSwitchSource, ProjectID{"a"}) << "the first source stays";
    onboarding.clearFirstSwitchSource();
    onboarding.recordFirstSwitchSource(ProjectID{"b"});
    EXPECT_EQ(onboarding.progress().get().firstSwitchSource, ProjectID{"b"});
    onboarding.completeStepMarkingWorkspaceUsable(Step::firstSwitch);
    EXPECT_EQ(onboarding.progress().get().usableWorkspaceDate, WallTime{1000});

    // The relaunch makes the restart work on a record read back from the preferences, so what it
    // keeps must have been stored.
    launch().restart();
    const OnboardingProgress& restarted = controller->progress().get();
    EXPECT_TRUE(restarted.completedSteps.empty());
    EXPECT_FALSE(restarted.firstSwitchSource);
    EXPECT_TRUE(restarted.permissionWasObserved);
    EXPECT_EQ(restarted.turnsOnAutomaticAssignment, true);

    // The walk passes firstSwitch again and asks for a new date at 5000, but the date from 1000
    // must stay.
    clock.setWallNow(WallTime{5000});
    walkTo(Step::finish);
    EXPECT_EQ(controller->progress().get().usableWorkspaceDate, WallTime{1000}) << "stamped once";
}

TEST_F(OnboardingControllerTest, TrustIsRecordedOnceAndAFailedSaveShowsItsMessage) {
    OnboardingController& onboarding = launch();
    onboarding.setPermissionTrusted(true);
    onboarding.setPermissionTrusted(true);
    EXPECT_EQ(defaults.writeCount(), 1) << "trust true twice saves once";
    // Losing trust changes the current state only. That trust was once observed stays in the
    // record.
    onboarding.setPermissionTrusted(false);
    EXPECT_FALSE(onboarding.permissionIsCurrentlyTrusted().get());
    EXPECT_TRUE(onboarding.progress().get().permissionWasObserved);

    defaults.removeObject(UserDefaultsOnboardingProgressStore::key);
    launch();
    defaults.failNextWrites(1);
    // Unlike the step operations, this one does not throw when its save fails: it shows a message.
    // Current trust is still updated, while the record stays as it was.
    controller->setPermissionTrusted(true);
    EXPECT_TRUE(controller->permissionIsCurrentlyTrusted().get());
    EXPECT_FALSE(controller->progress().get().permissionWasObserved);
    EXPECT_EQ(controller->errorMessage().get(), std::string(OnboardingController::trustNotSavedMessage));
    // The value is the same as before, so a retry must depend on the record still lacking the
    // observation and not on trust having changed.
    controller->setPermissionTrusted(true);
    EXPECT_TRUE(controller->progress().get().permissionWasObserved) << "the next trusted report tries again";
    EXPECT_FALSE(controller->errorMessage().get());
}

TEST_F(OnboardingControllerTest, AFailedWriteThrowsAndChangesNothing) {
    OnboardingController& onboarding = launch();
    onboarding.completeStep(Step::welcome);
    const OnboardingProgress before = onboarding.progress().get();
    int notifications = 0;
    // Subscribed after welcome is completed, so that step's own change is not counted.
    const Connection watching = onboarding.subscribe([&] { ++notifications; });
    const struct {
        const char* name;
        std::function<void()> operation;
    } operations[] = {
        {"complete", [&] { onboarding.completeStep(Step::privacy); }},
        {"skip", [&] { onboarding.skip(); }},
        {"restart", [&] { onboarding.restart(); }},
        {"decide", [&] { onboarding.setTurnsOnAutomaticAssignment(true); }},
    };
    for (const auto& c : operations) {
        // Armed anew for each operation, as one failure is used up by one write. Since nothing
        // changes, all four start from the same record. Restart belongs here too: it has to save
        // before a rerun begins.
        defaults.failNextWrites(1);
        EXPECT_THROW(c.operation(), UserDefaultsFileError) << c.name;
        EXPECT_EQ(onboarding.progress().get(), before) << c.name;
        EXPECT_EQ(stored(), before) << c.name;
    }
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(completionChanges, 0);
    EXPECT_FALSE(onboarding.isRerunning()) << "a refused restart starts no rerun";
}

TEST_F(OnboardingControllerTest, AnUnreadableRecordRestartsSetupAndIsKeptAsideOnTheFirstSave) {
    // The unknown step "tour" is what makes this record unreadable, though its version is
    // supported.
    const json damaged = json::parse(R"({"version":1,"completedSteps":["welcome","tour"]})");
    defaults.setObject(UserDefaultsOnboardingProgressStore::key, damaged);
    OnboardingController& onboarding = launch();
    EXPECT_EQ(onboarding.progress().get(), OnboardingProgress::fresh());
    EXPECT_EQ(onboarding.errorMessage().get(), std::string(OnboardingController::unreadableMessage));
    // The damaged value must outlive the launch, since it is copied aside only when a save is
    // about to replace it.
    EXPECT_EQ(defaults.object(UserDefaultsOnboardingProgressStore::key), damaged) << "nothing saved at load";

    // The runtime's launch-time trust report is the first save.
    onboarding.setPermissionTrusted(true);
    EXPECT_EQ(defaults.object(UserDefaultsOnboardingProgressStore::unreadableKey), damaged);
    EXPECT_TRUE(stored().permissionWasObserved);
    EXPECT_FALSE(onboarding.errorMessage().get());
    const auto entries = logs->entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LogEntry& entry) {
        return entry.message == "Kept the unreadable setup progress under onboarding.progress.v1.unreadable";
    }));
}

TEST_F(OnboardingControllerTest, AutomaticAssignmentAfterSetupNeedsCompletionAndTheMark) {
    OnboardingController& onboarding = launch();
    EXPECT_FALSE(onboarding.turnsOnAutomaticAssignmentAfterSetup()) << "absent";
    onboarding.setTurnsOnAutomaticAssignment(true);
    EXPECT_FALSE(onboarding.turnsOnAutomaticAssignmentAfterSetup()) << "a step is next";
    // Skipping counts as completion here, so the stored decision takes effect though most steps
    // are not done. It can still be changed afterwards.
    onboarding.skip();
    EXPECT_TRUE(onboarding.turnsOnAutomaticAssignmentAfterSetup());
    onboarding.setTurnsOnAutomaticAssignment(false);
    EXPECT_FALSE(onboarding.turnsOnAutomaticAssignmentAfterSetup());
}

}  // namespace
}  // namespace quorvane::testing
