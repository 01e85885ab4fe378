/*
 * Runs the workspace controller against a layout collaborator that replays scripted results, and
 * checks how many layout passes it asks for and when. A test first calls `SetUpProject`, because
 * the result builders look up the store record of a window it adds. It then loads
 * `scripted->script`, triggers a request or an adoption, and reads back the recorded requests, the
 * apply times and the controller's retry task. Time comes from the simulated clock, so delays can
 * be compared exactly.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "workspace/LayoutApplicationSim.h"

namespace quorvane::testing {
namespace {

using Kind = ProjectLayoutWindowResult::Outcome::Kind;

// Membership layout and adoption over a layout collaborator that answers with scripted results.
class MembershipLayoutTests : public LayoutApplicationSim {
public:
    using LayoutApplicationSim::setPreset;
    using WorkspaceSim::controller;
    using WorkspaceSim::store;

protected:
    // The collaborator is installed before any test opens the workspace. Its hook stamps each
    // apply with the simulated time, which `secondsAfterFirst` later reads.
    MembershipLayoutTests() {
        controller().setLayoutController(scripted);
        scripted->onApply = [this] { applyTimes.push_back(clock.continuousNow()); };
    }

    void SetUpProject(LayoutPreset preset = LayoutPreset::split) {
        notes = addAssigned("Notes", ProjectID{"school"});
        mail = addAssigned("Mail", ProjectID{"school"});
        setPreset(preset);
        open();
        refresh();
    }

    // A result of the active project: every current member applied (clean, with its planned membership)
    // or one entry with the given outcome and accessibility error.
    ProjectLayoutResult clean() {
        // `refresh()` supplies the current window descriptors, so a result built after a window
        // changed carries the new metadata. Build it after the change it should reflect.
        ProjectLayoutResult result;
        result.plan.requestedPreset = LayoutPreset::split;
        // Engages the optional even when no window has a record, and the `emplace` inside the loop
        // dereferences it.
        result.plannedMembership.emplace();
        for (const WindowDescriptor& window : refresh())
            if (const auto record = store().recordID(window.id)) {
                result.windows.push_back(
                    {*record, ProjectLayoutWindowResult::Outcome::applied(), {}, {}, {}});
                result.plannedMembership->emplace(*record, window.automationMetadata());
            }
        return result;
    }
    // Reports on the Notes window alone and leaves `plannedMembership` unset. The record lookup is
    // dereferenced unchecked, so Notes must already be known to the store.
    ProjectLayoutResult failing(ProjectLayoutWindowResult::Outcome outcome, std::optional<int> axError = {}) {
        ProjectLayoutResult result;
        ProjectLayoutWindowResult window{*store().recordID(managed(notes).id), outcome, {}, {}, {}};
        if (axError) {
            WindowControlResult control;
            // The error code is carried by a single control step, not by the outcome itself.
            control.steps.push_back(WindowControlStep{});
            control.steps.back().axErrorCode = axError;
            window.controlResult = control;
        }
        result.windows.push_back(window);
        return result;
    }

    void request(bool allowsRetry = true) { run(controller().requestMembershipLayout(allowsRetry)); }
    std::size_t passes() const { return scripted->requests.size(); }
    // `pass` counts from zero, so 1 means the second apply. `at` throws if that pass never
    // happened. `applyTimes` is not emptied when a test clears `scripted->requests`, so the two
    // can stop lining up.
    double secondsAfterFirst(std::size_t pass) const {
        return std::chrono::duration<double>(applyTimes.at(pass) - applyTimes.front()).count();
    }
    bool retryPending() { return controller().state().membershipRetryTask.has_value(); }

    // Shared with the controller: the fixture keeps its own pointer to load scripts and read the
    // requests.
    std::shared_ptr<ScriptedLayoutApplying> scripted = std::make_shared<ScriptedLayoutApplying>(rig.store);
    std::vector<ContinuousInstant> applyTimes;
    AccessibilityElement notes{};
    AccessibilityElement mail{};
};

// Position is not part of what counts as membership, while the minimised state is. No new result
// is scripted for the move, since no pass is expected there.
TEST_F(MembershipLayoutTests, AnUnchangedMembershipRunsNoPassAndAChangedOneDoes) {
    SetUpProject();
    scripted->script = {clean()};
    request();
    EXPECT_EQ(passes(), 1u);
    EXPECT_EQ(controller().state().membershipSnapshot.get().size(), 2u);

    desktop.moveWindow(notes, Point{300, 200});
    refresh();
    request();
    EXPECT_EQ(passes(), 1u) << "a move keeps the membership";

    desktop.setMinimized(mail, true);
    refresh();
    scripted->script = {clean()};
    request();
    EXPECT_EQ(passes(), 2u) << "a minimised member changes it";
}

// One request makes three attempts, at 0, 0.1 and 0.1 + 0.2 = 0.3 seconds. The delayed retry
// starts one second after the last of them, at 1.3, and makes three attempts of its own, which
// gives six in total.
TEST_F(MembershipLayoutTests, StaleResultsRepeatAfter100And200MsThenOnceAboutOneSecondLater) {
    SetUpProject();
    const auto stale = failing(ProjectLayoutWindowResult::Outcome::stale());
    scripted->script = {stale, stale, stale};
    request();
    ASSERT_EQ(passes(), 3u);
    EXPECT_DOUBLE_EQ(secondsAfterFirst(1), 0.1);
    EXPECT_DOUBLE_EQ(secondsAfterFirst(2), 0.3);
    EXPECT_TRUE(controller().state().membershipLayoutUnresolved.get());
    ASSERT_TRUE(retryPending());

    scripted->script = {stale, stale, stale};
    // The handle is copied because the state's optional is empty once the retry has ended, as the
    // last expectation checks.
    const TaskHandle<void> retry = *controller().state().membershipRetryTask;
    drive([&] { return retry.isDone(); });
    EXPECT_DOUBLE_EQ(secondsAfterFirst(3), 1.3);
    drive([] { return true; });
    EXPECT_EQ(passes(), 6u) << "the retry's request schedules no further retry";
    EXPECT_FALSE(retryPending());
}

// Each code must end its request after one pass with no delayed retry, unlike the stale results
// above, which use up three attempts.
TEST_F(MembershipLayoutTests, PermanentAccessibilityErrorsAndMissingRoomAreNeverRepeated) {
    SetUpProject();
    for (const int code : {-25208, -25207, -25206, -25205, -25202}) {
        SCOPED_TRACE(code);
        const std::size_t before = passes();
        scripted->script = {failing(ProjectLayoutWindowResult::Outcome::failed(), code)};
        request();
        EXPECT_EQ(passes(), before + 1);
        EXPECT_FALSE(retryPending());
        controller().pauseForDisplayChange();  // a new attempt: the topology generation moved
        connect(false);
        controller().admitSettledDisplay(topology);
        run(controller().completeDisplayAdmission(topology));
        // Emptying the list lets the final check after the loop expect exactly one pass.
        scripted->requests.clear();
    }
    // The outcome is stale, which would normally be repeated. Only the insufficient space on a
    // display makes this result final.
    auto noRoom = failing(ProjectLayoutWindowResult::Outcome::stale());
    DisplayLayoutPlan crowded;
    crowded.hasInsufficientSpace = true;
    noRoom.plan.displays.push_back(crowded);
    scripted->script = {noRoom};
    request();
    EXPECT_EQ(passes(), 1u);
    EXPECT_FALSE(retryPending());
}

// One way to alter the workspace while a retry waits. `name` becomes part of the test name, so it
// must stay unique and free of spaces and punctuation. `change` runs outside the fixture class,
// which is why the fixture re-exports the members it uses as public.
struct RetryChange {
    const char* name;
    std::function<void(MembershipLayoutTests&)> change;
};

class DelayedRetryAfterChange : public MembershipLayoutTests,
                                public ::testing::WithParamInterface<RetryChange> {};

// The retry task still runs to its end after the change, but must not ask for a pass, so the count
// stays at the three attempts of the first request.
TEST_P(DelayedRetryAfterChange, DoesNothing) {
    SetUpProject();
    const auto stale = failing(ProjectLayoutWindowResult::Outcome::stale());
    scripted->script = {stale, stale, stale};
    request();
    ASSERT_TRUE(retryPending());
    GetParam().change(*this);
    // Read after the change, so each case must leave the retry task in place for this dereference
    // to be valid.
    const TaskHandle<void> retry = *controller().state().membershipRetryTask;
    drive([&] { return retry.isDone(); });
    EXPECT_EQ(passes(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayedRetryAfterChange,
    ::testing::Values(
        RetryChange{"runtimeGeneration",
                    [](MembershipLayoutTests& t) {
                        // Access ends up granted again, so the retry cannot be stopped by the
                        // current permission alone. It has to notice that access was interrupted.
                        t.controller().setAccessibilityGranted(false);
                        t.controller().setAccessibilityGranted(true);
                    }},
        RetryChange{"topologyGeneration",
                    [](MembershipLayoutTests& t) {
                        // As above, geometry is running again by the time the retry wakes.
                        t.store().pauseGeometry();
                        t.store().resumeGeometry();
                    }},
        RetryChange{"activeProject",
                    [](MembershipLayoutTests& t) { t.store().setActiveProjectID(ProjectID{"development"}); }},
        RetryChange{"configuration", [](MembershipLayoutTests& t) { t.setPreset(LayoutPreset::grid); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The first adoption finds a membership not yet laid out and asks for a passive pass. The second
// finds the same membership, and still reports the activation as handled through the shared flag.
TEST_F(MembershipLayoutTests, AdoptionOfATiledWindowRequestsTheMembershipLayout) {
    SetUpProject();
    scripted->script = {clean()};
    auto handled = std::make_shared<bool>(false);
    run(controller().adoptActivatedWindow([] { return true; }, managed(notes).processIdentifier, handled));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(passes(), 1u);
    EXPECT_EQ(scripted->requests.front().intent, LayoutApplicationIntent::passive);

    *handled = false;
    run(controller().adoptActivatedWindow([] { return true; }, managed(notes).processIdentifier, handled));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(passes(), 1u) << "nothing changed: no second pass";
}

TEST_F(MembershipLayoutTests, AdoptionInTheFocusPresetLeavesTheRememberedPrimaryAlone) {
    SetUpProject(LayoutPreset::focus);
    // Makes Notes the remembered primary of display 1. Adopting it therefore needs no pass, while
    // adopting Mail needs one that names Mail as the focused window.
    scripted->primariesByDisplay = {{1, *store().recordID(managed(notes).id)}};
    auto handled = std::make_shared<bool>(false);
    run(controller().adoptActivatedWindow([] { return true; }, managed(notes).processIdentifier, handled));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(passes(), 0u);

    run(controller().adoptActivatedWindow([] { return true; }, managed(mail).processIdentifier, handled));
    ASSERT_EQ(passes(), 1u);
    EXPECT_EQ(scripted->requests.front().focusedWindowID, managed(mail).id);
}

}  // namespace
}  // namespace quorvane::testing
