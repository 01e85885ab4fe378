/*
 * Applies display recovery on a simulated desktop with two displays and checks when a pass counts
 * as done, then moves a single window between the displays. A clean pass leaves the topology
 * remembered and the project's primary windows learned; a pass overtaken by another change leaves
 * neither. Hooks on simulated attribute writes inject those changes in the middle of a pass. The
 * move cases share one parameterized test, in which each case prepares the controller and supplies
 * the snapshot the caller claims to have seen.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "workspace/LayoutApplicationSim.h"
#include "workspace/WorkspaceTestProjects.h"

namespace quorvane::testing {
namespace {

// Display-recovery application and moving a window to another display, on displays A and B.
class DisplayRecoveryApplicationTests : public LayoutApplicationSim {
protected:
    // Runs before a test adds windows or opens the workspace, so the tests can settle straight
    // after opening.
    DisplayRecoveryApplicationTests() {
        connect(true);
        useDisplayRecovery();
    }

    // Copies the whole display state and changes one flag, so the other fields are written back as
    // they were. A failed assertion leaves only this helper; the test goes on.
    void setAutomaticRecovery(bool on) {
        DisplayWorkspaceState state = store().displayState().get();
        state.automaticRecoveryEnabled = on;
        ASSERT_EQ(store().setDisplayState(state), std::nullopt);
    }

    // Refers to the controller's current value, so each call shows the state at that moment.
    const std::optional<DisplayTopologyKey>& restoredTopology() {
        return controller().state().restoredDisplayTopology.get();
    }

    // Reads the file on disk and not the store's memory, so it shows what has really been written.
    // A file that cannot be opened gives an empty string, in which no search succeeds.
    std::string workspaceFile() const {
        std::ifstream file(temporary.path() / "workspace-v1.json");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(DisplayRecoveryApplicationTests, ACleanFirstPassRemembersTheTopology) {
    addAssigned("Notes", school);
    addAssigned("Mail", school);
    setPreset(LayoutPreset::split);
    // Set before opening, so that the first pass already runs with recovery switched on.
    setAutomaticRecovery(true);
    open();
    settle();
    EXPECT_EQ(restoredTopology(), topology.topologyKey);
    EXPECT_FALSE(layouts->primaries(school).empty());
    ASSERT_TRUE(layouts->lastResult().get());
    EXPECT_TRUE(layouts->lastResult().get()->displayPlan);
    // Nothing may be left over for later: a deferred layout would mean that the pass was not
    // complete.
    EXPECT_FALSE(controller().state().deferredLayout.get());
}

TEST_F(DisplayRecoveryApplicationTests, RecoverySwitchedOffDuringThePassLeavesTheTopologyToBeRecovered) {
    const auto notes = addAssigned("Notes", school);
    addAssigned("Mail", school);
    setPreset(LayoutPreset::split);
    setAutomaticRecovery(true);
    open();
    // The first window's size write serves as a point inside the pass. The change is posted, so it
    // happens after the simulated call returns and before the pass is judged.
    desktop.onCall(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::size), .element = notes},
        [this] { main.post([this] { setAutomaticRecovery(false); }); });
    settle();
    // With nothing remembered, this topology still counts as not recovered, although windows had
    // already been written to.
    EXPECT_FALSE(restoredTopology());
    EXPECT_TRUE(layouts->primaries(school).empty());
}

TEST_F(DisplayRecoveryApplicationTests, ASwitchQueuedDuringThePassMakesItStale) {
    const auto notes = addAssigned("Notes", school);
    addAssigned("Mail", school);
    setPreset(LayoutPreset::split);
    setAutomaticRecovery(true);
    open();
    bool switched = false;
    // Keeps the task handle beyond the posted lambda that creates it, and shows later that the
    // hook really ran.
    std::optional<TaskHandle<void>> queued;
    desktop.onCall(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::size), .element = notes}, [&] {
            main.post([&] {
                queued = start(controller().switchProject(ProjectID{"development"}, std::nullopt,
                                                          std::make_shared<GeometryWriteLease>()),
                               switched);
            });
        });
    controller().admitSettledDisplay(topology);
    bool admitted = false;
    // Admission is started and driven by hand, so the checks below run when it ends, without first
    // waiting for the queued switch to finish.
    start(controller().completeDisplayAdmission(topology), admitted);
    drive([&] { return admitted; });
    // Without this check the test could pass for the wrong reason if no size write ever triggered
    // the hook.
    EXPECT_TRUE(queued.has_value());
    EXPECT_TRUE(layouts->primaries(school).empty()) << "a stale pass teaches no primary windows";
    EXPECT_NE(restoredTopology(), topology.topologyKey);
    // The switch reports into a local variable, so it has to finish before the test returns.
    drive([&] { return switched; });
}

TEST_F(DisplayRecoveryApplicationTests, CurrencyFollowsGenerationsSnapshotAndTheAutomaticRecoverySwitch) {
    open();
    settle();
    const std::uint64_t generation = store().topologyGeneration().get();
    const int runtime = controller().state().runtimeGeneration.get();
    DisplayTopologySnapshot other = topology;
    // The same displays under a different generation, which is enough to make the snapshot a
    // different one.
    other.generation += 10;
    // The baseline. Each refusal that follows changes a single argument, so it can be put down to
    // that argument.
    EXPECT_TRUE(controller().isDisplayRecoveryCurrent(generation, runtime, topology, false));
    EXPECT_FALSE(controller().isDisplayRecoveryCurrent(generation + 1, runtime, topology, false));
    EXPECT_FALSE(controller().isDisplayRecoveryCurrent(generation, runtime + 1, topology, false));
    EXPECT_FALSE(controller().isDisplayRecoveryCurrent(generation, runtime, other, false));
    // The last argument asks for automatic recovery to be on as well. It is off here, so the
    // answer is no; after the switch the same call answers yes.
    EXPECT_FALSE(controller().isDisplayRecoveryCurrent(generation, runtime, topology, true));
    setAutomaticRecovery(true);
    // Uses the generations read at the start, which shows that saving the flag has not made them
    // outdated.
    EXPECT_TRUE(controller().isDisplayRecoveryCurrent(generation, runtime, topology, true));

    ProjectLayoutResult result;
    result.plan.projectID = ProjectID{"no such project"};
    // The project has no stored configuration and the result carries no display plan, so there is
    // nothing to disagree. For school a configuration is stored, and a result without a plan is
    // refused.
    EXPECT_TRUE(controller().isDisplayPlanConfigurationCurrent(result));
    result.plan.projectID = school;
    EXPECT_FALSE(controller().isDisplayPlanConfigurationCurrent(result));
    DisplayRecoveryPlan plan;
    // Takes over the configuration as it is stored now, so plan and store agree until the preset
    // changes below.
    for (const auto& configuration : store().projectLayouts().get())
        if (configuration.projectID == school) plan.configuration = configuration;
    result.displayPlan = plan;
    EXPECT_TRUE(controller().isDisplayPlanConfigurationCurrent(result));
    setPreset(LayoutPreset::grid);
    EXPECT_FALSE(controller().isDisplayPlanConfigurationCurrent(result));
}

// Moving a window to another display. The guard every display control uses answers first, so a mirrored
// topology, a pending admission and withdrawn geometry writes are a stale topology.
struct MoveCase {
    const char* name;
    // Runs after the window has been settled and may change the fixture through its argument. It
    // returns the snapshot handed to the move, which can be empty.
    std::function<std::optional<DisplayTopologySnapshot>(DisplayRecoveryApplicationTests&)> prepare;
    std::uint32_t display;
    bool assigned;
    // Used only when the window is assigned; otherwise the test builds the expected error itself.
    std::optional<WorkspaceOperationError> error;
};

// The using declarations make protected fixture members public, because the case functions are not
// members of the class and need them to prepare a case.
class MoveToDisplay : public DisplayRecoveryApplicationTests, public ::testing::WithParamInterface<MoveCase> {
public:
    using DisplayRecoveryApplicationTests::controller;
    using LayoutApplicationSim::connect;
    using LayoutApplicationSim::settle;
    using LayoutApplicationSim::topology;
    using WorkspaceSim::store;
};

TEST_P(MoveToDisplay, AnswersOrSavesTheIntentBeforeMoving) {
    const MoveCase& c = GetParam();
    const auto notes = addAssigned("Notes", c.assigned ? std::optional(school) : std::nullopt);
    setPreset(LayoutPreset::freeform);
    open();
    settle();
    const WindowDescriptor window = managed(notes);
    const std::optional<DisplayTopologySnapshot> expected = c.prepare(*this);
    // Starts as true and is set by the hook when a position is written. It is checked only where
    // the window is expected to move.
    bool intentSavedBeforeWrite = true;
    // Installed after the case has been prepared, so position writes made while preparing do not
    // count.
    desktop.onCall(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::position), .element = notes},
        [&] { intentSavedBeforeWrite = workspaceFile().find("pendingTarget") != std::string::npos; });

    // The error for an unassigned window contains its id, which is not known when the table is
    // written, so that case leaves its own error empty.
    const std::optional<WorkspaceOperationError> expectedError =
        c.assigned ? c.error
                   : std::optional<WorkspaceOperationError>(ProjectStoreError::unassignedWindow(window.id));
    const auto error = run(controller().moveWindowToDisplay(window, c.display, expected));
    EXPECT_EQ(error, expectedError);
    const auto& states = store().displayState().get().recoveryStates;
    // Two outcomes leave the window where it is: a refusal, and a move to display 1, where it
    // already stands. Neither may leave a recovery state behind.
    if (expectedError || c.display == 1) {
        EXPECT_TRUE(states.empty());
        // A left edge below 1440 counts as still being on the first display; a moved window is
        // expected at 2000.
        EXPECT_LT(frameOf(notes).minX(), 1440);
        return;
    }
    // Carried out at once: the intent is now the record's working placement on these displays.
    const auto& working = store().displayState().get().workingPlacements;
    ASSERT_EQ(working.size(), 1u);
    const WindowDisplayPlacement& placement = working.front().checkpoint.placement;
    EXPECT_EQ(placement.intendedDisplayID, identityB);
    // The same numbers are expected from the real window at the end, so the saved intent and the
    // frame on screen must agree.
    EXPECT_EQ(placement.desiredFrame, (CodableFrame{2000, 240, 800, 600}));
    EXPECT_DOUBLE_EQ(placement.horizontalFraction, 0.5);
    EXPECT_DOUBLE_EQ(placement.verticalFraction, 0.5);
    // Checks the order: when the position was written, the file already held the pending target,
    // so the intent is on disk before the window moves.
    EXPECT_TRUE(intentSavedBeforeWrite);
    EXPECT_EQ(frameOf(notes), Rect(2000, 240, 800, 600));
}

// For cases that need no preparation. The cast is valid because only the parameterized test calls
// it, and there the object is a MoveToDisplay.
std::optional<DisplayTopologySnapshot> settledAsShown(DisplayRecoveryApplicationTests& t) {
    return static_cast<MoveToDisplay&>(t).topology;
}

const WorkspaceOperationError stale = DisplayControlsError::staleTopology;
// Expected once the snapshot has been accepted but the display number is not in it, unlike the
// stale error, which refuses the snapshot itself.
const WorkspaceOperationError unavailable = WorkspaceControllerError::recoveryUnavailable();

// The name field becomes part of the test name, so names must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveToDisplay,
    ::testing::Values(MoveCase{"movedToB", settledAsShown, 2, true, std::nullopt},
                      MoveCase{"alreadyOnA", settledAsShown, 1, true, std::nullopt},
                      MoveCase{"noSnapshot", [](auto&) { return std::optional<DisplayTopologySnapshot>(); },
                               2, true, stale},
                      MoveCase{"snapshotSuperseded",
                               [](auto& t) {
                                   auto& m = static_cast<MoveToDisplay&>(t);
                                   // Copied before reconnecting, because connect and settle give
                                   // the fixture a newer topology and this one is then outdated,
                                   // even with the same displays.
                                   const auto shown = m.topology;
                                   m.connect(true);
                                   m.settle();
                                   return std::optional(shown);
                               },
                               2, true, stale},
                      MoveCase{"mirrored",
                               [](auto& t) {
                                   auto& m = static_cast<MoveToDisplay&>(t);
                                   m.connect(true);
                                   // Changed before settling, so the controller holds exactly the
                                   // snapshot that is returned and only the mirrored mode can
                                   // cause the refusal.
                                   m.topology.topologyKey->mode = DisplayTopologyKey::Mode::mirrored;
                                   m.settle();
                                   return std::optional(m.topology);
                               },
                               2, true, stale},
                      MoveCase{"admissionPending",
                               [](auto& t) {
                                   auto& m = static_cast<MoveToDisplay&>(t);
                                   // Admits the snapshot without completing the admission. The
                                   // returned snapshot is the one admitted, yet the move must
                                   // still be refused.
                                   m.controller().admitSettledDisplay(m.topology);
                                   return std::optional(m.topology);
                               },
                               2, true, stale},
                      MoveCase{"geometryWithdrawn",
                               [](auto& t) {
                                   auto& m = static_cast<MoveToDisplay&>(t);
                                   // Only the permission to write geometry is withdrawn; the
                                   // topology stays the settled one.
                                   m.store().pauseGeometry();
                                   return std::optional(m.topology);
                               },
                               2, true, stale},
                      MoveCase{"unknownDisplay", settledAsShown, 9, true, unavailable},
                      MoveCase{"unassignedWindow", settledAsShown, 2, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::testing
