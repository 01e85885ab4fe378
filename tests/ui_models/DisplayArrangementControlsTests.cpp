/*
 * Drives saving, updating, renaming, restoring and deleting of named display setups and checks the
 * exact lines shown to the user. The fixture launches the simulated runtime and builds the
 * controls on top of it. A test then starts an action on the controls, runs virtual time until
 * they are no longer busy, and reads the outcome from the view state and from the project store.
 * The row model is not wired to the controls here: the tests carry its edited name and arrangement
 * over to them by hand. Results are read after finish(), because an action is still running when
 * its call returns.
 */
#include "ui/models/DisplayArrangementControls.h"

#include <gtest/gtest.h>

#include "app/AppRuntimeSimFixture.h"
#include "display/DisplayFixtures.h"
#include "store/ProjectStore.h"
#include "ui/models/ArrangementEditorRowModel.h"

// The display arrangement controls over the whole simulated runtime with two identified displays side by
// side, in virtual time.
namespace quorvane::testing {
namespace {

class DisplayArrangementControlsTest : public AppRuntimeSim {
protected:
    // The displays are set in the constructor so that they are there before SetUp launches the
    // runtime. The second starts at x = 1920, where the first ends, so they touch without
    // overlapping.
    DisplayArrangementControlsTest() {
        displays.setDisplays(
            {simDisplay(1, Rect(0, 0, 1920, 1080), 1), simDisplay(2, Rect(1920, 0, 1920, 1080), 2)});
    }

    // A failed assertion in here keeps the test body from running, so a test can rely on
    // `controls` being set and editable.
    void SetUp() override {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        advance(3s);  // the displays settle and are admitted
        controls = DisplayArrangementControls::make(*runtime);
        ASSERT_TRUE(controls->canEdit());
    }

    ProjectStore& store() { return runtime->projectStore(); }
    // Read from the store at each call. A test that needs a setup as it was before a change takes
    // a copy first, as `desk` does below.
    const std::vector<SavedDisplayArrangement>& arrangements() {
        return store().displayState().get().arrangements;
    }
    const DisplayArrangementControls::ViewState& state() { return controls->viewState().get(); }

    // Runs the controls' action to its end (at most a minute of virtual time). How much virtual time a
    // restore takes depends on how its background reads interleave: a partial one ends after 1, 5 or 13 s.
    void finish() {
        // 6000 steps of 10 ms make 60 s. The loop stops at the first step that finds the controls
        // idle, so a quick action costs little virtual time.
        for (int step = 0; step < 6000 && state().busy; ++step) advance(10ms);
        // A fatal assertion in a helper leaves only the helper: the calling test is marked failed
        // but goes on.
        ASSERT_FALSE(state().busy);
    }

    // The sentences around the error are pinned literally; the middle one comes from
    // message(error), so rewording an error does not break these tests.
    std::string failure(DisplayControlsError error) {
        return "Could not complete or save this change. " + std::string(message(error)) +
               " Review recovery save status before retrying.";
    }

    // Saves the current setup as `name` through the section.
    void saveAs(const std::string& name) {
        // The name goes in first because saveSetup() takes no argument and works on the draft.
        // Success is not checked here; callers look at the state or the store.
        controls->setName(name);
        controls->saveSetup();
        finish();
    }

    std::shared_ptr<DisplayArrangementControls> controls;
};

TEST_F(DisplayArrangementControlsTest, SavesTheCurrentSetupOnceAndRecognisesIt) {
    EXPECT_FALSE(controls->statusLine());
    EXPECT_EQ(controls->currentSetupStatus().text, "This display setup hasn\u2019t been saved yet.");
    EXPECT_FALSE(controls->currentSetupStatus().name);

    // Names count user-perceived characters after trimming: 80 pass, 81 or blank do not.
    std::string eighty;
    // An e followed by a combining acute accent is one perceived character but two code points and
    // three UTF-8 bytes. Eighty of them are 160 code points and 240 bytes, so a limit counted in
    // either of those would refuse a name that must pass.
    for (int i = 0; i < 80; ++i) eighty += "e\u0301";
    for (const auto& [name, valid] : std::vector<std::pair<std::string, bool>>{
             {"  " + eighty + "\n", true}, {eighty + "x", false}, {" \n\t", false}, {"", false}}) {
        controls->setName(name);
        EXPECT_EQ(controls->canSave(), valid) << name;
        // The draft flag looks at the raw text: blanks alone cannot be saved, yet they still count
        // as a draft.
        EXPECT_EQ(controls->reportsDraft(), !name.empty());
    }

    saveAs(" Desk ");
    EXPECT_EQ(state().message, "Setup saved.");
    EXPECT_FALSE(state().failed);
    EXPECT_EQ(state().name, "");
    ASSERT_EQ(arrangements().size(), 1u);
    EXPECT_EQ(arrangements()[0].name, "Desk");
    EXPECT_EQ(controls->currentSetupStatus().name, "Desk");
    EXPECT_FALSE(controls->currentSetupStatus().text.empty());
    controls->setName("Another");
    EXPECT_FALSE(controls->canSave());  // this setup already has one

    const std::vector<DisplayArrangementControls::Row> rows = controls->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].matches);
    EXPECT_FALSE(rows[0].disabled);
}

TEST_F(DisplayArrangementControlsTest, SixteenSetupsAreTheCap) {
    // Setups of other displays, each of its own remembered display.
    const auto addSetups = [&](int count) {
        // The whole state is copied, extended and written back in one call, so the store checks
        // the new setups together with the identities they refer to.
        DisplayWorkspaceState state = store().displayState().get();
        for (int n = 0; n < count; ++n) {
            const DisplayIdentityID other{uuids.makeRandom()};
            state.knownIdentities.push_back({other, {uuids.makeRandom(), false, 9, 9, 100u + n}});
            SavedDisplayArrangement setup;
            for (const ProjectLayoutConfiguration& layout : store().projectLayouts().get())
                setup.projects.push_back(store().savedProjectConfiguration(layout));
            setup.id = uuids.makeRandom();
            // Numbered from the current size, so names stay distinct across calls: the first call
            // gives Other 0 to Other 14, the second Other 15.
            setup.name = "Other " + std::to_string(state.arrangements.size());
            // A topology of one foreign display cannot match the two connected ones. The refusal
            // below therefore comes from the count, not from this setup being saved already.
            setup.topology = DisplayTopologyKey{{other}, DisplayTopologyKey::Mode::extended};
            state.arrangements.push_back(setup);
        }
        // The store returns an error if it refuses the state, so an empty result means that it was
        // accepted.
        ASSERT_FALSE(store().setDisplayState(state).has_value());
    };
    // Fifteen setups leave room for one more; the sixteenth fills the list, and the same valid
    // name is then refused.
    addSetups(15);
    controls->setName("Desk");
    EXPECT_TRUE(controls->canSave());
    addSetups(1);
    EXPECT_FALSE(controls->canSave());
}

TEST_F(DisplayArrangementControlsTest, RowActionsRunThroughTheirConfirmationsWithExactLines) {
    saveAs("Desk");
    const SavedDisplayArrangement desk = arrangements().at(0);
    ArrangementEditorRowModel row(desk);

    struct Step {
        ArrangementRowAction action;
        std::string title, confirm, message, result;
    };
    const std::vector<Step> steps = {
        {ArrangementRowAction::update, "Update Desk?", "Update setup",
         "Replace this setup with your current layouts and window positions. Positions for unavailable "
         "windows "
         "are kept.",
         "Updated Desk."},
        {ArrangementRowAction::restore, "Restore Desk?", "Restore setup",
         "Restore the saved layouts and window positions. Windows in other projects will move when you "
         "switch to "
         "them.",
         "Finished restoring Desk. Check the project board for windows that couldn\u2019t be moved."},
    };
    for (const Step& step : steps) {
        row.requestConfirmation(step.action);
        const auto confirmation = row.confirmation();
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->title, step.title);
        EXPECT_EQ(confirmation->confirmTitle, step.confirm);
        EXPECT_EQ(confirmation->message, step.message);
        // Asking for a confirmation and dismissing it runs nothing. The row only supplies the
        // texts; the action starts with the call to the controls.
        row.dismissConfirmation();
        controls->handleRowAction(step.action, row.editedName(), row.arrangement());
        finish();
        EXPECT_EQ(state().message, step.result);
        EXPECT_FALSE(state().failed) << *state().message;
    }

    // Rename: a name equal after trimming is no change; a new name closes the field once stored.
    row.startRenaming();
    row.setEditedName(" Desk ");
    EXPECT_FALSE(row.canSaveName());
    // Unlike the name field for a new setup, a row compares the trimmed text with its stored name,
    // so added blanks are not a draft.
    EXPECT_FALSE(row.reportsDraft());
    row.setEditedName("Home ");
    EXPECT_TRUE(row.canSaveName());
    EXPECT_TRUE(row.reportsDraft());
    controls->handleRowAction(ArrangementRowAction::rename, row.editedName(), row.arrangement());
    finish();
    EXPECT_EQ(state().message, "Setup renamed.");
    // The row keeps its own copy of the setup, so the renamed one has to be handed to it.
    // Receiving it is what ends the renaming.
    row.setArrangement(arrangements().at(0));
    EXPECT_EQ(row.arrangement().name, "Home");
    EXPECT_FALSE(row.isRenaming());

    row.requestConfirmation(ArrangementRowAction::remove);
    EXPECT_EQ(row.confirmation()->title, "Delete Home?");
    EXPECT_EQ(row.confirmation()->message,
              "Quorvane will delete this saved setup. Your windows will stay where they are.");
    EXPECT_TRUE(row.confirmation()->destructive);
    controls->handleRowAction(ArrangementRowAction::remove, row.editedName(), row.arrangement());
    finish();
    EXPECT_EQ(state().message, "Deleted Home. Your windows haven\u2019t moved.");
    EXPECT_TRUE(arrangements().empty());
}

// A window of the setup that no longer takes a position: the restore runs and says it was partial.
TEST_F(DisplayArrangementControlsTest, ARestoreThatCannotMoveAWindowSaysItWasPartial) {
    const AccessibilityElement element =
        addWindow(SimWindow{.title = "Notes", .frame = Rect(100, 100, 600, 400)});
    advance(1s);
    // The window must belong to a project for the setup to hold a position for it. An empty result
    // means that the assignment succeeded.
    ASSERT_EQ(store().assignWindow(describe(element), store().activeProjectID().get(),
                                   AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    advance(1s);
    saveAs("Desk");
    ASSERT_FALSE(state().failed) << *state().message;
    // x = 2400 lies on the second display, away from the saved place at x = 100. The window is
    // moved first and made to ignore moves afterwards, so the restore has something to put back
    // and cannot.
    desktop.moveWindow(element, {2400, 300});
    desktop.configureWindow(element, [](SimWindow& window) { window.behaviour.ignoresMoves = true; });
    advance(1s);

    controls->handleRowAction(ArrangementRowAction::restore, "Desk", arrangements().at(0));
    finish();
    EXPECT_EQ(state().message, failure(DisplayControlsError::partialRecovery));
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(arrangements().size(), 1u) << "the saved setup stays";
}

TEST_F(DisplayArrangementControlsTest, OneActionAtATimeAndStaleSetupsAreRefused) {
    saveAs("Desk");
    const SavedDisplayArrangement desk = arrangements().at(0);

    // A second request while one runs is dropped.
    controls->handleRowAction(ArrangementRowAction::rename, "First", desk);
    // Busy is set before the call returns, without the executor having run, and that is what shuts
    // out the second request. It is not queued either: the name ends as First.
    EXPECT_TRUE(state().busy);
    EXPECT_TRUE(controls->reportsOperation());
    controls->handleRowAction(ArrangementRowAction::rename, "Second", desk);
    finish();
    EXPECT_EQ(arrangements().at(0).name, "First");

    // The displays change while the save reads the windows: the setup it expects is stale.
    controls->handleRowAction(ArrangementRowAction::remove, "First", arrangements().at(0));
    finish();
    // The setup has to be gone before the next save, because displays that already have a saved
    // setup cannot be saved again.
    ASSERT_TRUE(arrangements().empty());
    controls->setName("Desk");
    controls->saveSetup();
    main.runOne();  // the save starts and waits for the window list
    // The snapshot keeps the same displays and only raises the generation, which is enough to make
    // the waiting save stale.
    DisplayTopologySnapshot changed = *runtime->workspace().state().settledDisplaySnapshot.get();
    ++changed.generation;
    runtime->workspace().pauseForDisplayChange();
    runtime->workspace().admitSettledDisplay(changed);
    finish();
    EXPECT_EQ(state().message, failure(DisplayControlsError::staleTopology));
    EXPECT_TRUE(arrangements().empty());
    // Completing the admission ends the pause begun above, so that the next save can go through.
    run(runtime->workspace().completeDisplayAdmission(changed));
    saveAs("First");
    ASSERT_EQ(arrangements().size(), 1u);

    // The displays start changing between the click and the operation: the controls are paused.
    controls->handleRowAction(ArrangementRowAction::rename, "Third", arrangements().at(0));
    runtime->workspace().pauseForDisplayChange();
    displays.setDisplays({simDisplay(1, Rect(0, 0, 1920, 1080), 1)});
    displays.postScreenParametersChanged();
    finish();
    EXPECT_TRUE(state().failed);
    EXPECT_EQ(state().message, failure(DisplayControlsError::unavailable));
    EXPECT_EQ(arrangements().at(0).name, "First");

    // With one display the row no longer matches.
    advance(3s);
    // The setup of two displays stays listed although one is connected; it just stops matching.
    const auto rows = controls->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].matches);
    EXPECT_EQ(ArrangementEditorRowModel::subtitle(rows[0].matches),
              "Connect these displays to restore this setup");
    // The controls check the match themselves, so a restore requested for such a row ends in an
    // error instead of moving windows.
    controls->handleRowAction(ArrangementRowAction::restore, "First", arrangements().at(0));
    finish();
    EXPECT_EQ(state().message, failure(DisplayControlsError::noMatchingArrangement));
}

TEST_F(DisplayArrangementControlsTest, AutomaticRestorationAndProjectDefaultsSaveThroughTheWorkspace) {
    EXPECT_FALSE(controls->automaticRecoveryEnabled());
    controls->setAutomaticRecoveryEnabled(true);
    finish();
    EXPECT_EQ(state().message, "Display preference saved.");
    EXPECT_TRUE(controls->automaticRecoveryEnabled());

    const VirtualProject project = store().projects().get().front();
    const DisplayIdentityID second = store().displayState().get().knownIdentities.at(1).id;
    controls->applyProjectDefaults(project, ProjectDisplayDefaults{project.id, second, std::nullopt});
    finish();
    // rfind with position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(state().message->rfind(project.name + " display defaults saved to working settings.", 0), 0u);
    const auto& defaults = store().displayState().get().projectDefaults;
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].defaultDisplayID, second);
    EXPECT_FALSE(defaults[0].fallbackDisplayID);
}

TEST_F(DisplayArrangementControlsTest, WhileNotReadyTheSectionWaitsInOrange) {
    // The pause shows at once, with no virtual time run in between.
    runtime->workspace().pauseForDisplayChange();
    EXPECT_FALSE(controls->canEdit());
    const auto status = controls->statusLine();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "Waiting for Quorvane and your displays to be ready.");
    EXPECT_TRUE(status->orange);
    controls->setName("Desk");
    // Desk is a valid name that can be saved when the runtime is ready, so the refusal comes from
    // the pause.
    EXPECT_FALSE(controls->canSave());
    for (const auto& row : controls->rows()) EXPECT_TRUE(row.disabled);
}

}  // namespace
}  // namespace quorvane::testing
