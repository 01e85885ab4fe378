/*
 * Drives the save operations of the workspace controller against a temporary folder and checks
 * three places: the returned error, the store and the file on disk. breakSaves() is the main
 * probe: with the folder unusable, a persistence error shows that a save was attempted, and
 * success shows that there was nothing to save. A counter on the drag hook tells whether a save
 * interrupted a window drag. A layout controller is installed just in the tests that need a layout
 * pass or a planned window order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "model/ProjectLayoutDraft.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

// Saves of routing rules, layout drafts and slider proportions, and moves in a project's member order.
namespace quorvane::testing {
namespace {

using Result = WorkspaceController::OperationResult;
using ValidationKind = WorkspaceValidationError::Kind;

// Returns nothing for success and equally for an error of another type, so an empty answer alone
// does not prove that the operation succeeded.
std::optional<ValidationKind> validationKind(const Result& result) {
    const auto* error = result ? std::get_if<WorkspaceValidationError>(&*result) : nullptr;
    return error ? std::optional(error->kind) : std::nullopt;
}

bool isPersistenceError(const Result& result) {
    return result && std::holds_alternative<WorkspacePersistenceError>(*result);
}

// Compares the kind of error and ignores which window it names.
bool isUnknownWindow(const Result& result) {
    const auto* error = result ? std::get_if<ProjectStoreError>(&*result) : nullptr;
    return error && error->kind == ProjectStoreError::Kind::unknownWindow;
}

class LayoutSettings : public WorkspaceSim {
protected:
    LayoutSettings() {
        controller().hooks().cancelWindowLayoutDrag = [this] { ++dragCancellations; };
    }
    // Puts a plain file where the workspace folder was: every save fails until `repairSaves`.
    void breakSaves() {
        // Deletes the folder with everything in it, including a workspace file saved earlier. The
        // plain file then takes the same path, so no file can be created beneath it.
        std::filesystem::remove_all(temporary.path());
        std::ofstream(temporary.path()) << "not a folder";
    }
    void repairSaves() {
        // Brings back an empty folder. Earlier contents are not restored, so savedFile() gives an
        // empty text until the next successful save.
        std::filesystem::remove(temporary.path());
        std::filesystem::create_directory(temporary.path());
    }
    std::string savedFile() const {
        std::ifstream file(temporary.path() / "workspace-v1.json");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    ProjectLayoutConfiguration configuration(const ProjectID& project) const {
        // Returns a copy that a test can edit or keep for comparison. If the project has no
        // layout, the test is marked as failed and continues with a default configuration.
        for (const auto& layout : rig.store.projectLayouts().get())
            if (layout.projectID == project) return layout;
        ADD_FAILURE() << "no layout for " << project.rawValue;
        return {};
    }
    WindowRecordID record(const AccessibilityElement& element) {
        return *store().recordID(managed(element).id);
    }

    ApplicationRoutingRule rule(const std::string& bundleIdentifier, const ProjectID& project, bool enabled) {
        // Every rule gets a fresh identifier, so two rules for the same application stay distinct
        // and a particular rule can be found in the saved file.
        return ApplicationRoutingRule{uuids.makeRandom(), bundleIdentifier, project, enabled};
    }

    void expectFreeFramesRestored(LayoutPreset from, LayoutPreset to,
                                  const std::vector<std::string>& expected);

    int dragCancellations = 0;
};

TEST_F(LayoutSettings, RuleSavesAreValidatedWholeAndNeverRouteOrLayOut) {
    open();
    const auto mail = addAssigned("Mail", school);
    struct Case {
        std::string name;
        std::vector<ApplicationRoutingRule> rules;
        std::optional<ValidationKind> failure;
    };
    // The limit is one enabled rule per application: an enabled and a disabled rule for the same
    // one pass, two enabled ones do not, even if they point to different projects.
    const std::vector<Case> cases = {
        {"one enabled rule", {rule("org.example.Mail", development, true)}, std::nullopt},
        {"a disabled duplicate",
         {rule("org.example.Mail", development, true), rule("org.example.Mail", school, false)},
         std::nullopt},
        {"two enabled rules for one application",
         {rule("org.example.Mail", development, true), rule("org.example.Mail", school, true)},
         ValidationKind::duplicateEnabledRule},
        {"an unstable identifier",
         {rule("unknown.42", development, true)},
         ValidationKind::invalidRuleBundleIdentifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases build on each other, so the rules to fall back to are those of the last
        // accepted case, not an empty list.
        const auto before = store().applicationRules().get();
        const Result result = run(controller().saveApplicationRules(c.rules));
        EXPECT_EQ(validationKind(result), c.failure);
        // A rejected list is dropped as a whole. In the third case the first rule would be valid
        // by itself, yet the store keeps the earlier rules.
        EXPECT_EQ(store().applicationRules().get(), c.failure ? before : c.rules);
        if (!c.failure) {
            // The identifier was made for this case, so finding it in the file shows that this
            // very save was written.
            EXPECT_NE(savedFile().find(c.rules.back().id.uuidString()), std::string::npos);
        }
        // The accepted rules send this application to the development project, but the window that
        // is already assigned stays in school.
        EXPECT_EQ(store().projectID(managed(mail).id), school) << "saving rules routes nothing";
        EXPECT_FALSE(minimized(mail));
        EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
    }
    EXPECT_EQ(message(WorkspaceValidationError{ValidationKind::duplicateEnabledRule}),
              "Only one enabled rule is allowed for each application.");
}

TEST_F(LayoutSettings, AFailedSaveKeepsTheChangeInTheStoreAndReportsIt) {
    open();
    const std::vector<ApplicationRoutingRule> rules = {rule("org.example.Mail", development, true)};
    ProjectLayoutDraft draft(configuration(development));
    draft.ratio = "0.35";
    breakSaves();
    EXPECT_TRUE(isPersistenceError(run(controller().saveApplicationRules(rules))));
    // The store is changed before the file is written and is not rolled back when writing fails. A
    // caller that sees the error must expect the new rules to be in force.
    EXPECT_EQ(store().applicationRules().get(), rules);
    EXPECT_TRUE(isPersistenceError(run(controller().saveProjectLayout(development, draft))));
    EXPECT_EQ(configuration(development).ratio, 0.35);
    repairSaves();
}

TEST_F(LayoutSettings, AProjectWithoutConfigurationOrABadDraftChangesNothing) {
    open();
    const ProjectID nowhere{"nowhere"};
    ProjectLayoutDraft draft(configuration(development));
    // The draft itself is valid here; the unknown project alone causes the refusal, and it is
    // reported with the same kind as a bad layout value.
    EXPECT_EQ(validationKind(run(controller().saveProjectLayout(nowhere, draft))),
              ValidationKind::invalidLayoutConfiguration);
    EXPECT_EQ(validationKind(run(controller().saveLayoutProportions(nowhere, draft))),
              ValidationKind::invalidLayoutConfiguration);
    EXPECT_EQ(message(WorkspaceValidationError{ValidationKind::invalidLayoutConfiguration}),
              "Layout ratios must be 0.20–0.80 and gaps/margins 0–200 finite points, with unique floating "
              "applications.");

    const auto before = configuration(school);
    // Each attempt starts from a new draft of the stored configuration, so exactly one field is
    // wrong at a time: first a ratio of 0.9, above the limit of 0.80, then the application
    // identifier.
    draft = ProjectLayoutDraft(before);
    draft.ratio = "0.9";
    EXPECT_EQ(validationKind(run(controller().saveProjectLayout(school, draft))),
              ValidationKind::invalidLayoutConfiguration);
    draft = ProjectLayoutDraft(before);
    draft.primaryApplication = "unknown.7";
    EXPECT_EQ(validationKind(run(controller().saveProjectLayout(school, draft))),
              ValidationKind::invalidRuleBundleIdentifier);
    EXPECT_EQ(configuration(school), before);
    // School is the active project, for which a valid save would cancel a drag. The count of 0
    // shows that validation comes before the cancellation.
    EXPECT_EQ(dragCancellations, 0);
}

TEST_F(LayoutSettings, ALayoutSaveCancelsADragOnlyForTheActiveProjectThenStoresAndSaves) {
    open();
    struct Case {
        ProjectID project;
        int dragCancellations;
    };
    int index = 0;
    // The inactive project comes with an expected count of 0, the active one with 1. The counter
    // is reset in each round, so the rounds do not add up.
    for (const Case& c : {Case{development, 0}, Case{school, 1}}) {
        SCOPED_TRACE(c.project.rawValue);
        dragCancellations = 0;
        // Moved by the user since the last scan: the save records where it is now.
        const auto moved = addAssigned("Moved" + std::to_string(index++), c.project);
        const WindowIdentifier movedID = managed(moved).id;
        // Moves the window on the desktop without a refresh. The store can learn the position
        // (310, 220) only if the save itself captures the frame.
        desktop.moveWindow(moved, {310, 220});
        ProjectLayoutDraft draft(configuration(c.project));
        // The preset and the gap are edited together, and the gap is text in the draft: "17.5"
        // must arrive in the configuration as the number 17.5.
        draft.preset = LayoutPreset::grid;
        draft.innerGap = "17.5";
        EXPECT_FALSE(run(controller().saveProjectLayout(c.project, draft)).has_value());
        EXPECT_EQ(configuration(c.project).preset, LayoutPreset::grid);
        EXPECT_EQ(configuration(c.project).innerGap, 17.5);
        EXPECT_NE(savedFile().find("17.5"), std::string::npos);
        EXPECT_EQ(dragCancellations, c.dragCancellations);
        EXPECT_EQ(store().activeProjectID().get(), school);
        const auto& frames = store().framesByWindowID().get();
        const auto captured = frames.find(movedID);
        ASSERT_NE(captured, frames.end());
        EXPECT_EQ(captured->second.x, 310);
        EXPECT_EQ(captured->second.y, 220);
    }
}

TEST_F(LayoutSettings, ASaveKeepsItsDraftWhenTheCallersCopyIsGoneBeforeItRuns) {
    open();
    // The lambda is called at once and its draft is destroyed when it returns, before run() drives
    // the task. The task must therefore own a copy; a reference to the caller's draft would dangle
    // by then.
    Task<WorkspaceController::OperationResult> save = [&] {
        ProjectLayoutDraft draft(configuration(development));
        draft.innerGap = "13";
        return controller().saveProjectLayout(development, draft);
    }();
    EXPECT_FALSE(run(std::move(save)).has_value());
    EXPECT_EQ(configuration(development).innerGap, 13);
}

TEST_F(LayoutSettings, LayoutSavesLayTheActiveProjectOutAgainAndOtherSavesDoNot) {
    open();
    useLayoutController();
    // Both projects begin with a tiled preset written straight to the store, so the later
    // differences come from the saves under test.
    for (const ProjectID& project : {school, development}) {
        auto split = configuration(project);
        split.preset = LayoutPreset::split;
        ASSERT_FALSE(store().updateProjectLayout(split));
    }
    const auto notes = addAssigned("Notes", school);
    const auto mail = addAssigned("Mail", school);
    addAssigned("Files", development);
    // Refers to the observable holder and not to a result, so each get() below reads the latest
    // pass.
    const auto& lastResult = controller().state().layoutController.get()->lastResult();

    struct Case {
        std::string name;
        std::function<Result()> save;
        std::optional<LayoutPreset> laidOutWith;  // none: no pass
    };
    const auto layoutSave = [this](const ProjectID& project, LayoutPreset preset) {
        return [this, project, preset] {
            // The draft is built when the case runs, not when the table is made, so it starts from
            // what the earlier cases have saved.
            ProjectLayoutDraft draft(configuration(project));
            draft.preset = preset;
            return run(controller().saveProjectLayout(project, draft));
        };
    };
    const auto proportionsSave = [this](const ProjectID& project, const char* ratio) {
        return [this, project, ratio] {
            ProjectLayoutDraft draft(configuration(project));
            draft.ratio = ratio;
            return run(controller().saveLayoutProportions(project, draft));
        };
    };
    // The order matters: the proportions are saved while school still uses split, and the second
    // case then changes it to grid. Swapped, the proportions case would be laid out with grid.
    const std::vector<Case> cases = {
        {"proportions of the active project", proportionsSave(school, "0.3"), LayoutPreset::split},
        {"layout of the active project", layoutSave(school, LayoutPreset::grid), LayoutPreset::grid},
        {"layout of an inactive project", layoutSave(development, LayoutPreset::masterAndStack),
         std::nullopt},
        {"proportions of an inactive project", proportionsSave(development, "0.7"), std::nullopt},
        {"routing rules",
         [this] {
             return run(controller().saveApplicationRules({rule("org.example.Files", development, true)}));
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A pass is recognised by a new result ID. Before the first pass there is no ID, and then
        // any result counts as new.
        const std::optional<Uuid> before =
            lastResult.get() ? std::optional(lastResult.get()->id) : std::nullopt;
        const Rect notesBefore = desktop.window(notes)->frame;
        EXPECT_FALSE(c.save().has_value());
        const auto& after = lastResult.get();
        const bool laidOut = after && after->id != before;
        ASSERT_EQ(laidOut, c.laidOutWith.has_value());
        if (!laidOut) {
            // Without a pass the window must not have moved either, which would reveal a layout
            // that left no result.
            EXPECT_EQ(desktop.window(notes)->frame, notesBefore);
            continue;
        }
        EXPECT_EQ(after->plan.projectID, school);
        EXPECT_EQ(after->plan.requestedPreset, *c.laidOutWith);
        // The project's two windows, Notes and Mail; Files belongs to development and must not
        // appear in the pass.
        ASSERT_EQ(after->windows.size(), 2u);
        for (const auto& window : after->windows)
            EXPECT_EQ(window.outcome.kind, ProjectLayoutWindowResult::Outcome::Kind::applied);
        EXPECT_NE(desktop.window(notes)->frame, desktop.window(mail)->frame);
    }
}

TEST_F(LayoutSettings, SlidersTakeOnlyTheSixNumbersAndSaveNothingWhenUnchanged) {
    open();
    const auto saved = configuration(school);
    ProjectLayoutDraft draft(saved);
    draft.preset = LayoutPreset::focus;  // not a slider field: ignored
    breakSaves();
    // Nothing to save: no save is attempted, so the broken folder goes unnoticed.
    EXPECT_FALSE(run(controller().saveLayoutProportions(school, draft)).has_value());
    // School is active, yet an unchanged draft does not cancel a drag.
    EXPECT_EQ(dragCancellations, 0);
    draft.ratio = "0.45";
    // With a changed ratio the save is attempted, and the broken folder now shows. Together with
    // the silent call before it, this separates saving from skipping.
    EXPECT_TRUE(isPersistenceError(run(controller().saveLayoutProportions(school, draft))));
    repairSaves();
    EXPECT_FALSE(run(controller().saveLayoutProportions(school, draft)).has_value());
    // Built from the original configuration with the ratio as the sole difference, so the
    // comparison also proves that the focus preset in the draft was not stored.
    auto expected = saved;
    expected.ratio = 0.45;
    EXPECT_EQ(configuration(school), expected);
}

// Development holds four windows: Alpha and Beta of floating applications (Beta forced tiled), Gamma forced
// floating and Delta left to the layout.
void LayoutSettings::expectFreeFramesRestored(LayoutPreset from, LayoutPreset to,
                                              const std::vector<std::string>& expected) {
    open();
    std::map<std::string, AccessibilityElement> windows;
    for (const std::string name : {"Alpha", "Beta", "Gamma", "Delta"})
        windows[name] = addAssigned(name, development);
    EXPECT_FALSE(store().setLayoutOverride(managed(windows["Beta"]).id, WindowLayoutOverride::tiled));
    EXPECT_FALSE(store().setLayoutOverride(managed(windows["Gamma"]).id, WindowLayoutOverride::floating));
    auto start = configuration(development);
    start.preset = from;
    ASSERT_FALSE(store().updateProjectLayout(start));
    // Starts from an empty pending set, so whatever it holds at the end was put there by the save.
    ASSERT_TRUE(store().freeformRestorationPending().get().empty());

    ProjectLayoutDraft draft(start);
    draft.preset = to;
    // The window's own choice outranks the application list. Alpha floats because it is listed,
    // Beta is listed but stays tiled through its override, Gamma floats by override without being
    // listed, and Delta has neither.
    draft.floatingApplications = "org.example.Alpha, org.example.Beta";
    EXPECT_FALSE(run(controller().saveProjectLayout(development, draft)).has_value());
    ProjectStore::RecordSet expectedRecords;
    // The expected names are turned into records and compared as a set, so a missing record fails
    // as much as an extra one, and order plays no part.
    for (const std::string& name : expected) expectedRecords.insert(record(windows[name]));
    EXPECT_EQ(store().freeformRestorationPending().get(), expectedRecords);
}

// Changing to freeform marks all four members, including Beta, whose tiled override keeps it out
// of the marks in the other two cases.
TEST_F(LayoutSettings, LeavingATiledPresetForFreeformRestoresEveryMembersFreeFrame) {
    expectFreeFramesRestored(LayoutPreset::split, LayoutPreset::freeform,
                             {"Alpha", "Beta", "Gamma", "Delta"});
}

TEST_F(LayoutSettings, BetweenTiledPresetsOnlyFloatingMembersGetTheirFreeFrames) {
    expectFreeFramesRestored(LayoutPreset::split, LayoutPreset::grid, {"Alpha", "Gamma"});
}

// The target is freeform here as well, but the project was freeform before. It is the change from
// a tiled preset that marks every member, not the target alone.
TEST_F(LayoutSettings, SavingAFreeformProjectAgainRestoresOnlyFloatingMembers) {
    expectFreeFramesRestored(LayoutPreset::freeform, LayoutPreset::freeform, {"Alpha", "Gamma"});
}

TEST_F(LayoutSettings, MembersMoveWithinTheirTiledDisplayOrder) {
    open();
    useLayoutController();
    std::vector<AccessibilityElement> windows;
    for (const std::string name : {"Alpha", "Beta", "Gamma"}) windows.push_back(addAssigned(name, school));
    // The layout puts Gamma, the primary application, in the main slot although the member order lists it
    // last: a move first brings the order in line with the screen.
    auto start = configuration(school);
    start.primaryApplicationBundleIdentifier = "org.example.Gamma";
    // The stored order is Alpha, Beta, Gamma, while the plan starts with Gamma. This gap lets the
    // test see whether a move works from the screen or from the stored list.
    start.memberOrder = {record(windows[0]), record(windows[1]), record(windows[2])};
    start.usesManualWindowOrder.reset();
    refresh();
    const auto screenOrder = [&] {
        // With one display there is one group, and its records come in the order in which the
        // layout places them.
        const auto groups = controller().displayLayoutPlans(school);
        EXPECT_EQ(groups.size(), 1u);
        return groups.empty() ? std::vector<WindowRecordID>{} : groups.front();
    };
    ASSERT_FALSE(store().updateProjectLayout(start));
    const std::vector<WindowRecordID> onScreen = screenOrder();
    ASSERT_EQ(onScreen.size(), 3u);
    EXPECT_EQ(onScreen.front(), record(windows[2]));
    const auto windowOf = [&](const WindowRecordID& id) {
        for (const auto& element : windows)
            if (record(element) == id) return managed(element);
        ADD_FAILURE() << "no window for a planned record";
        return WindowDescriptor{};
    };

    struct Case {
        std::string name;
        WindowLayoutMove move;
        // An index into `onScreen`, not into the stored member order, so 0 is Gamma here. The
        // indices in `order` are read the same way.
        int moved;                              // index in the display's order
        std::optional<std::vector<int>> order;  // indices; none: nothing saved
        std::optional<bool> manual;
    };
    using M = WindowLayoutMove;
    // With the screen order numbered 0, 1, 2, moving 0 later gives 1, 0, 2, and moving 2 to the
    // first place gives 2, 0, 1. `earlier` on the first window has no neighbour to swap with and
    // saves nothing, but `first` on it still writes the screen order and marks it as manual.
    const Case cases[] = {
        {"earlier on the first", M::earlier, 0, std::nullopt, std::nullopt},
        {"later on the last", M::later, 2, std::nullopt, std::nullopt},
        {"earlier swaps with the one before", M::earlier, 1, std::vector{1, 0, 2}, true},
        {"later swaps with the one after", M::later, 0, std::vector{1, 0, 2}, true},
        {"first takes the main slot", M::first, 2, std::vector{2, 0, 1}, true},
        {"first on the first goes to the front", M::first, 0, std::vector{0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, so every move starts from the same stored order and the same
        // plan.
        ASSERT_FALSE(store().updateProjectLayout(start));
        ASSERT_EQ(screenOrder(), onScreen);
        // Saves are broken for the move alone: a persistence error then means that a save was
        // attempted, and no error means that the move had nothing to do. The folder is repaired
        // before the results are checked.
        breakSaves();
        const Result result = run(controller().moveLayoutMember(windowOf(onScreen[c.moved]), c.move));
        repairSaves();
        if (!c.order) {
            EXPECT_FALSE(result.has_value()) << "nothing to do, so no save was attempted";
            EXPECT_EQ(configuration(school), start);
            continue;
        }
        EXPECT_TRUE(isPersistenceError(result));
        std::vector<WindowRecordID> expected;
        for (const int index : *c.order) expected.push_back(onScreen[index]);
        // The new order is in the store although the save failed, so the test can read it there.
        EXPECT_EQ(configuration(school).memberOrder, expected);
        EXPECT_EQ(configuration(school).usesManualWindowOrder, c.manual);
    }

    auto manual = configuration(school);
    manual.usesManualWindowOrder = true;
    ASSERT_FALSE(store().updateProjectLayout(manual));
    // `automatic` clears the manual mark and leaves the member order as it was, whichever member
    // it is called for.
    EXPECT_FALSE(run(controller().moveLayoutMember(windowOf(onScreen[1]), WindowLayoutMove::automatic)));
    EXPECT_EQ(configuration(school).memberOrder, manual.memberOrder);
    EXPECT_EQ(configuration(school).usesManualWindowOrder, std::nullopt);
}

TEST_F(LayoutSettings, AMoveIsRefusedForAnUnassignedOrGoneWindowOrOneReassignedWhileItWaited) {
    open();
    const auto loose = addAssigned("Loose", std::nullopt);
    const auto beta = addAssigned("Beta", school);
    WindowDescriptor gone = managed(beta);
    // Altering the hash gives a descriptor that matches no managed window, which stands for one
    // that has gone. The other window in the loop exists but belongs to no project; both are
    // refused with the same error.
    gone.id.accessibilityElementHash += 1000;
    for (const WindowDescriptor& window : {managed(loose), gone}) {
        const auto before = configuration(school);
        EXPECT_TRUE(isUnknownWindow(run(controller().moveLayoutMember(window, WindowLayoutMove::first))));
        EXPECT_EQ(configuration(school), before);
    }

    // The move reads the window's project before the gate; the window changes project while it waits.
    bool held = false;
    // Takes the controller and the flag as parameters, because a coroutine keeps its parameters in
    // its own frame, while captures would stay in the lambda object.
    auto hold = [](WorkspaceController& controller, bool& held) -> Task<void> {
        // Takes the gate and ends without releasing it, so the gate stays closed until the
        // explicit release() further down.
        co_await controller.operations().acquire();
        held = true;
    };
    run(hold(controller(), held));
    ASSERT_TRUE(held);
    std::optional<Result> moved;
    spawn(main, keep(controller().moveLayoutMember(managed(beta), WindowLayoutMove::first), moved));
    drive([] { return true; });
    // No result yet: the move has started but waits at the gate, which makes room for the
    // reassignment.
    EXPECT_FALSE(moved.has_value());
    // Goes straight to the store and so does not need the gate that the test is holding.
    ASSERT_FALSE(
        store().assignWindow(managed(beta), development, AssignmentOrigin::manual(), std::nullopt, {}));
    // Read after the reassignment, so the last comparison shows changes made by the move and not
    // those of the reassignment.
    const auto before = configuration(school);
    controller().operations().release();
    drive([&] { return moved.has_value(); });
    // Once through the gate, the move must check the window's project again. The project read
    // before the wait is out of date, so it is refused without a change and without cancelling a
    // drag.
    EXPECT_TRUE(isUnknownWindow(*moved));
    EXPECT_EQ(configuration(school), before);
    EXPECT_EQ(dragCancellations, 0);
}

}  // namespace
}  // namespace quorvane::testing
