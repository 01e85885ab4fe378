/*
 * Runs the controller's display operations: saving, renaming, replacing, deleting and restoring
 * arrangements, setting project defaults, switching automatic recovery and binding a display
 * identity. Apart from binding, which passes a generation number, these calls carry the topology
 * snapshot the caller believes is current, and the controller compares it with the one it has
 * settled. The fixture settles two displays before each test, and the tests then read the store's
 * display state to see what was kept or refused.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/DisplayCoordinator.h"
#include "display/DisplayFixtures.h"
#include "display/DisplayPlatformAdapters.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "store/DisplayFixture.h"
#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

namespace quorvane::testing {
namespace {

// The workspace controller with two identified displays side by side settled and admitted, and a third
// display that the catalog knows but that is not connected.
class DisplayArrangementOperations : public WorkspaceSim {
protected:
    // The identities used here are members declared before the snapshot, so they are ready when
    // this body runs. Right starts at x 1920, exactly where Left ends, so the displays touch
    // without overlapping.
    DisplayArrangementOperations() {
        settled.generation = 4;
        settled.signature.primaryScreenTop = 1080;
        settled.signature.displays = {topologyDisplay(1, "Left", DisplayIdentityResolution::resolved(left),
                                                      Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080)),
                                      topologyDisplay(2, "Right", DisplayIdentityResolution::resolved(right),
                                                      Rect(1920, 0, 1920, 1080), Rect(1920, 0, 1920, 1080))};
        // Arrangements are saved under this key. It lists only the two connected displays, so an
        // arrangement for left and away does not fit it.
        settled.topologyKey = DisplayTopologyKey{{left, right}, DisplayTopologyKey::Mode::extended};
    }

    void SetUp() override {
        open();
        DisplayWorkspaceState state;
        std::uint32_t serial = 0;
        // The serial is raised before use, giving 1, 2 and 3. The third identity, away, is known
        // to the store but is in no settled snapshot, which makes it the disconnected display.
        for (const DisplayIdentityID& id : {left, right, away})
            state.knownIdentities.push_back({id, {id.rawValue, false, 1, 1, ++serial}});
        ASSERT_FALSE(store().setDisplayState(state).has_value());
        // The known identities are stored before this, so the setup is admitted with all three
        // already in the catalog.
        settle(settled);
        addAssigned("Terminal", development, SimWindow{.title = "Shell", .frame = Rect(100, 100, 800, 600)});
    }

    // Takes the controller through a whole display change in the order it needs: pause, admit the
    // snapshot, then complete the admission. Stopping after the second step would leave the
    // admission pending.
    void settle(const DisplayTopologySnapshot& snapshot) {
        controller().pauseForDisplayChange();
        controller().admitSettledDisplay(snapshot);
        run(controller().completeDisplayAdmission(snapshot));
    }

    // Returns a copy, so a result already taken does not change with later operations.
    std::vector<SavedDisplayArrangement> arrangements() const {
        return rig.store.displayState().get().arrangements;
    }

    // Every operation that takes the expected setup, with its error.
    std::vector<std::optional<WorkspaceOperationError>> everyOperation(
        const DisplayTopologySnapshot& expected, const Uuid& arrangement) {
        // The order matters to the caller, which reads the last entry as the answer of the
        // recovery switch.
        std::vector<std::optional<WorkspaceOperationError>> errors;
        const auto saved = run(controller().saveDisplayArrangement("Desk", std::nullopt, expected));
        // Saving returns either an id or an error, while the other calls return an optional error;
        // this brings it into the same form.
        errors.push_back(saved ? std::nullopt : std::optional(saved.error()));
        errors.push_back(run(controller().renameDisplayArrangement(arrangement, "Home", expected)));
        errors.push_back(run(controller().deleteDisplayArrangement(arrangement, expected)));
        errors.push_back(run(controller().restoreDisplayArrangement(arrangement, expected)));
        errors.push_back(run(controller().saveProjectDisplayDefaults({development, left, {}}, expected)));
        errors.push_back(run(controller().setAutomaticDisplayRecoveryEnabled(true, expected)));
        return errors;
    }

    Uuid saveDesk() {
        // The blanks and the line break around the name are there on purpose: the saving test
        // expects plain "Desk" in the store.
        const auto saved = run(controller().saveDisplayArrangement(" Desk \n", std::nullopt, settled));
        EXPECT_TRUE(saved.hasValue());
        // A failed save is reported by the check above, but the function goes on and returns a
        // default id, because a fatal assertion cannot be used in a function that returns a value.
        return saved ? *saved : Uuid{};
    }

    const DisplayIdentityID left = displayID("00000000000A");
    const DisplayIdentityID right = displayID("00000000000B");
    const DisplayIdentityID away = displayID("00000000000C");
    // The setup that SetUp settles and that tests pass as the expected one. Tests that need a
    // different setup change a copy.
    DisplayTopologySnapshot settled;
};

TEST_F(DisplayArrangementOperations, SavingAndRenamingTrimTheNameAndSaveTheWorkspace) {
    ASSERT_TRUE(controller().isDisplayArrangementEditable());
    const Uuid desk = saveDesk();

    ASSERT_EQ(arrangements().size(), 1u);
    EXPECT_EQ(arrangements()[0].id, desk);
    EXPECT_EQ(arrangements()[0].name, "Desk");
    EXPECT_EQ(arrangements()[0].topology, *settled.topologyKey);

    EXPECT_EQ(run(controller().renameDisplayArrangement(desk, "\tHome\n ", settled)), std::nullopt);
    EXPECT_EQ(arrangements()[0].name, "Home");
    // Passing an existing id replaces that arrangement: the same id comes back and the count stays
    // at one. Its own name, Home, is no conflict.
    const auto replaced = run(controller().saveDisplayArrangement("Home", desk, settled));
    ASSERT_TRUE(replaced.hasValue());
    EXPECT_EQ(*replaced, desk);
    EXPECT_EQ(arrangements().size(), 1u);

    EXPECT_EQ(run(controller().deleteDisplayArrangement(desk, settled)), std::nullopt);
    EXPECT_TRUE(arrangements().empty());
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

TEST_F(DisplayArrangementOperations, ASetupOtherThanTheSettledOneIsStaleOrUnavailable) {
    // Saved while the setup is still good, so the operations below have a real target and are
    // refused for the setup, not for a missing arrangement.
    const Uuid desk = saveDesk();
    const WorkspaceOperationError stale{DisplayControlsError::staleTopology};
    const WorkspaceOperationError unavailable{DisplayControlsError::unavailable};

    // The same displays in a later reading: only the generation differs.
    DisplayTopologySnapshot later = settled;
    // Generation 4 becomes 5 while displays and key stay equal, which shows that equal geometry is
    // not enough.
    later.generation += 1;
    EXPECT_EQ(controller().requireSettledDisplaySetup(later), DisplayControlsError::staleTopology);
    for (const auto& error : everyOperation(later, desk)) EXPECT_EQ(error, stale);

    // Mirrored displays, and displays with an issue, are never editable.
    DisplayTopologySnapshot mirrored = settled;
    mirrored.topologyKey->mode = DisplayTopologyKey::Mode::mirrored;
    DisplayTopologySnapshot troubled = settled;
    troubled.signature.issues = {DisplayTopologyIssue::invalidGeometry(2)};
    for (const DisplayTopologySnapshot& odd : {mirrored, troubled}) {
        // The odd setup is itself settled, so the refusals below come from its mirroring or its
        // issue and not from a mismatch with the controller's snapshot.
        settle(odd);
        EXPECT_FALSE(controller().isDisplayArrangementEditable());
        EXPECT_EQ(controller().requireSettledDisplaySetup(odd), DisplayControlsError::staleTopology);
        const auto errors = everyOperation(odd, desk);
        // Covers the entries before the last: of six errors, indexes 0 to 4. Adding to i instead
        // of subtracting from the unsigned size avoids wrapping if the list were empty.
        for (std::size_t i = 0; i + 1 < errors.size(); ++i) EXPECT_EQ(errors[i], unavailable) << i;
        EXPECT_EQ(errors.back(), stale) << "the recovery switch has no pre-check";
    }

    // Nothing was changed or saved by the refused calls.
    ASSERT_EQ(arrangements().size(), 1u);
    EXPECT_EQ(arrangements()[0].name, "Desk");
    EXPECT_FALSE(store().displayState().get().automaticRecoveryEnabled);
    EXPECT_TRUE(store().displayState().get().projectDefaults.empty());
}

TEST_F(DisplayArrangementOperations, RestoringNeedsTheExactSetupAndAWholeRecovery) {
    const Uuid desk = saveDesk();
    const WorkspaceOperationError noMatch{DisplayControlsError::noMatchingArrangement};

    // An unknown arrangement; one saved for other displays; no display recovery at all.
    DisplayWorkspaceState state = store().displayState().get();
    // A copy of the saved arrangement with its own id and name. Its identities are then changed to
    // include away, so it exists in the store but belongs to a setup that is not connected.
    SavedDisplayArrangement elsewhere = state.arrangements[0];
    elsewhere.id = *Uuid::parse("20000000-0000-4000-8000-000000000001");
    elsewhere.name = "Office";
    elsewhere.topology.identities = {left, away};
    elsewhere.placements.clear();
    state.arrangements.push_back(elsewhere);
    ASSERT_FALSE(store().setDisplayState(state).has_value());
    EXPECT_EQ(run(controller().restoreDisplayArrangement(*Uuid::parse("20000000-0000-4000-8000-0000000000FF"),
                                                         settled)),
              noMatch);
    EXPECT_EQ(run(controller().restoreDisplayArrangement(elsewhere.id, settled)), noMatch);
    // The arrangement and the setup are both right here; what is lacking is a recovery controller
    // to carry the restore out.
    EXPECT_EQ(run(controller().restoreDisplayArrangement(desk, settled)), noMatch);

    // With display recovery configured and no window to move, the recovery completes cleanly.
    LayoutSizeConstraints sizes;
    controller().setDisplayRecoveryController(std::make_shared<DisplayRecoveryController>(
        rig.store, rig.mutations, *rig.discovery, rig.frames, &rig.frames,
        DisplayRecoveryPlanner{WindowEligibilityPolicy{desktop.processes().ownPid()}}, sizes, nullptr,
        DisplayRecoveryController::Environment{&clock, &uuids}));
    // The same call failed above, so the recovery controller set in between is what makes it
    // succeed.
    EXPECT_EQ(run(controller().restoreDisplayArrangement(desk, settled)), std::nullopt);
    EXPECT_EQ(arrangements().size(), 2u) << "the saved arrangement stays";
    // Taken off again while the local sizes it was built with still exists.
    controller().setDisplayRecoveryController(nullptr);
}

TEST_F(DisplayArrangementOperations, ProjectDefaultsMayKeepADisconnectedDisplayButNotChooseOne) {
    // Written straight to the store, so that the controller's first call meets a default that
    // already names the disconnected display.
    ASSERT_FALSE(store().setProjectDisplayDefaults({development, away, {}}).has_value());

    EXPECT_EQ(run(controller().saveProjectDisplayDefaults({development, away, right}, settled)),
              std::nullopt);
    EXPECT_EQ(store().displayState().get().projectDefaults,
              (std::vector<ProjectDisplayDefaults>{{development, away, right}}));

    // The second value is the stored one and may stay. The third would change from right to away,
    // a new choice of a disconnected display, so the call is refused.
    EXPECT_EQ(run(controller().saveProjectDisplayDefaults({development, away, away}, settled)),
              WorkspaceOperationError{DisplayControlsError::staleTopology});
    EXPECT_EQ(run(controller().saveProjectDisplayDefaults({development, {}, left}, settled)), std::nullopt);
    // Comparing the whole list also shows that saving replaces the project's entry and does not
    // add another.
    EXPECT_EQ(store().displayState().get().projectDefaults,
              (std::vector<ProjectDisplayDefaults>{{development, {}, left}}));
}

TEST_F(DisplayArrangementOperations, TurningRecoveryOnSurvivesDisplaysChangingDuringTheSave) {
    // Starts from off, so that the later call really turns the flag on.
    EXPECT_EQ(run(controller().setAutomaticDisplayRecoveryEnabled(false, settled)), std::nullopt);
    EXPECT_FALSE(store().displayState().get().automaticRecoveryEnabled);

    // The displays begin to change while the flag is being saved: the flag stays saved and the call
    // succeeds; only the immediate recovery is skipped.
    const Connection changing =
        const_cast<ProjectStore::Field<DisplayWorkspaceState>&>(store().displayState())
            .subscribe([this](const DisplayWorkspaceState& state) {
                // Reacts only to the flag being on. The pause is posted and not called here, so it
                // runs after this notification has returned.
                if (state.automaticRecoveryEnabled)
                    main.post([this] { controller().pauseForDisplayChange(); });
            });
    EXPECT_EQ(run(controller().setAutomaticDisplayRecoveryEnabled(true, settled)), std::nullopt);
    EXPECT_TRUE(store().displayState().get().automaticRecoveryEnabled);
    // The missing snapshot proves that the pause took effect and that the success above was not
    // simply an undisturbed run.
    EXPECT_FALSE(controller().state().settledDisplaySnapshot.get().has_value());
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

TEST_F(DisplayArrangementOperations, BindingAnIdentityNeedsAReadyOrWaitingCoordinator) {
    // Each object below is built from ones declared before it, so the order of these declarations
    // cannot be changed freely.
    SimDisplays displays{main};
    displays.setDisplays({simDisplay(1, Rect(0, 0, 1920, 1080), 1)});
    SystemDisplayTopologyReader reader{displays.screenListing(), displays};
    SystemDisplayReconfigurationObserver observer{displays};
    DisplayInventoryController inventory{reader, observer, uuids};
    RecoveryDeadlineScheduler scheduler{clock, main, uuids};
    const auto coordinator =
        std::make_shared<DisplayCoordinator>(main, inventory, controller(), scheduler, displays);
    const WorkspaceOperationError unavailable{DisplayControlsError::unavailable};
    // Reads the generation anew at each call, because it can change as the coordinator works; 0 is
    // used while the inventory has no snapshot.
    const auto bind = [&] {
        const auto& shown = inventory.snapshot().get();
        return run(controller().bindDisplayIdentity(*coordinator, inventory, 1, away,
                                                    shown ? shown->generation : 0));
    };

    EXPECT_EQ(bind(), unavailable) << "stopped";
    coordinator->start();
    ASSERT_EQ(coordinator->state().get(), DisplayCoordinator::State::settling);
    EXPECT_EQ(bind(), unavailable) << "settling";
    // Waits for the coordinator to settle by itself. From here on the refusal has a different
    // error, which tells the inventory's answer from the coordinator check above.
    drive([&] { return coordinator->state().get() == DisplayCoordinator::State::ready; });
    // Ready: the inventory decides, and its refusal passes through unchanged.
    EXPECT_EQ(bind(), WorkspaceOperationError{
                          WorkspaceValidationError{WorkspaceValidationError::Kind::invalidDisplayReference}});
    // Stopped explicitly, so the coordinator is no longer at work when the locals it was built
    // with are torn down.
    coordinator->stop();
}

}  // namespace
}  // namespace quorvane::testing
