/*
 * Tests changes to the project list in two stages. The planning functions take a list and return
 * either a ProjectListPlan or a ProjectMutationPlanningError, and
 * PersistedWorkspace::applyingProjectPlan then turns a plan and a time into a new workspace or a
 * validation error. The planning tests run as tables of callbacks whose outcomes are compared as
 * short text or as an error. The application tests start from the maximal workspace or from
 * deletableSchool() and follow the effects into records, rules, layouts and display state.
 */
#include "model/ProjectListPlanning.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "WorkspaceFixtures.h"
#include "model/PersistedWorkspace.h"

namespace quorvane {

// Lets GoogleTest print the kind and message of a failed comparison. It is found by
// argument-dependent lookup, so it has to stand in the namespace of the error type; inside the
// unnamed namespace below it would not be found.
inline void PrintTo(const ProjectMutationPlanningError& error, std::ostream* out) {
    *out << static_cast<int>(error.kind) << " \"" << message(error) << "\"";
}

namespace {

using namespace quorvane::testing;
using P = ProjectMutationPlanningError;
using PlanningKind = P::Kind;

// The modifiers shared by the chords in these tests, so that most collisions hinge on the key code
// alone.
constexpr ShortcutModifiers kControlOptionKeys = ShortcutModifiers::control() | ShortcutModifiers::option();
constexpr ShortcutModifiers kFunction = ShortcutModifiers::function();
// An identity that the default projects do not use. It serves as the project to add and as the
// unknown or foreign one.
const ProjectID kWork{"work"};

// A new copy on each call, so a test may alter its list freely. The tests rely on its order:
// school, development, personal, numbered 0 to 2.
std::vector<VirtualProject> threeProjects() {
    return VirtualProject::defaultProjects();
}

// The sort order is a value that planning has to ignore: an added project goes to the end whether
// it brings 42 or -5. The chord is one that the default projects leave free, otherwise the plain
// addition would fail.
VirtualProject workProject(std::int64_t sortOrder = 42) {
    return {kWork,    "Work", "briefcase.fill", ProjectColor::red, ShortcutChord{21, kControlOptionKeys, "4"},
            sortOrder};
}

std::vector<std::string> identities(const std::vector<VirtualProject>& projects) {
    std::vector<std::string> ids;
    for (const VirtualProject& project : projects) ids.push_back(project.id.rawValue);
    return ids;
}

// Messages are compared in full because they do not include the project or chord concerned. The
// two inequalities at the end cover what the texts cannot show.
TEST(ProjectMutationPlanningErrorTest, EveryCaseHasItsFixedMessage) {
    const std::pair<P, std::string> cases[] = {
        {P::duplicateIdentifier(kWork),
         "That project could not be added because its internal identifier is already in use. Create a new "
         "project and try again."},
        {P::unknownProject(kWork), "That project no longer exists. Reselect a project and try again."},
        {P::invalidDestination(kWork),
         "The deletion destination is no longer available. Choose another destination and try again."},
        {P::duplicateShortcut(ShortcutChord{18, kControlOptionKeys, "1"}),
         "That shortcut is already assigned to another project. Record a different shortcut or clear it."},
        {P::invalidDefinition(kWork),
         "The project contains an invalid name, symbol, color, or shortcut. Correct the highlighted fields "
         "and "
         "try again."},
        {P{PlanningKind::activeProjectCannotBeDeleted},
         "The active project cannot be deleted. Switch to another project first."},
        {P{PlanningKind::lastProjectCannotBeDeleted},
         "Quorvane needs at least one project. Add another project before deleting this one."},
        {P{PlanningKind::incompleteOrder},
         "The project order changed before it could be saved. Try moving the project again."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(message(error), text);
    // Errors compare by their details too: the chords differ only in key text, and that is enough
    // to make the errors unequal.
    EXPECT_NE(P::duplicateShortcut(ShortcutChord{18, kControlOptionKeys, "1"}),
              P::duplicateShortcut(ShortcutChord{18, kControlOptionKeys, "!"}));
    // The same identity under another kind is another error.
    EXPECT_NE(P::unknownProject(kWork), P::invalidDestination(kWork));
}

// A collision needs the same key code and the same modifiers. The key text does not count, and for
// function keys neither does the function bit: F5 with and without it collide, while the letter
// with and without it remain two shortcuts.
TEST(ProjectListPlanningTest, ShortcutsCollideOnKeyAndModifiersWithTheFunctionBitOfFunctionKeysIgnored) {
    const ShortcutChord f5{96, kControlOptionKeys, "\uF708"};
    const ShortcutChord f5WithFunction{96, kControlOptionKeys | kFunction, "\uF708"};
    const ShortcutChord letter{0, kControlOptionKeys, "a"};
    const ShortcutChord letterWithFunction{0, kControlOptionKeys | kFunction, "a"};
    struct Case {
        const char* name;
        std::optional<ShortcutChord> first;
        std::optional<ShortcutChord> second;
        // Empty when the two chords may stand side by side.
        std::optional<P> expected;
    };
    const Case cases[] = {
        {"same key, other key text", ShortcutChord{18, kControlOptionKeys, "1"},
         ShortcutChord{18, kControlOptionKeys, "!"},
         P::duplicateShortcut(ShortcutChord{18, kControlOptionKeys, "!"})},
        {"function key with and without the bit", f5, f5WithFunction, P::duplicateShortcut(f5WithFunction)},
        {"function key without and with the bit", f5WithFunction, f5, P::duplicateShortcut(f5)},
        {"letter with and without the bit", letter, letterWithFunction, std::nullopt},
        {"other modifiers", ShortcutChord{18, kControlOptionKeys, "1"},
         ShortcutChord{18, ShortcutModifiers::option(), "1"}, std::nullopt},
        {"without shortcuts", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VirtualProject> projects = threeProjects();
        // Cleared so that the first default shortcut cannot collide with a chord under test; only
        // the pair set below can.
        projects[0].shortcut = std::nullopt;
        projects[1].shortcut = c.first;
        projects[2].shortcut = c.second;
        // The error holds the later project's chord exactly as given. For "1" followed by "!" it
        // names "!", and the function bit is ignored for the comparison but not removed from the
        // reported chord.
        EXPECT_EQ(validateUniqueProjectShortcuts(projects), c.expected);
    }
}

// Three steps in a fixed order: validate each project, look for colliding shortcuts, then sort by
// order.
TEST(ProjectListPlanningTest, NormalizingValidatesProjectsFirstThenShortcutsThenSortsStably) {
    std::vector<VirtualProject> projects = threeProjects();
    // Two faults are planted together, a shared shortcut and an empty name. The first call must
    // report the name, and once it is mended the second call must report the shortcut.
    projects[2].shortcut = projects[0].shortcut;
    projects[1].name = "";
    EXPECT_EQ(normalizeProjectList(projects).error(), P::invalidDefinition(kDevelopment));
    projects[1].name = "Development";
    EXPECT_EQ(normalizeProjectList(projects).error(), P::duplicateShortcut(*projects[0].shortcut));

    projects = threeProjects();
    projects[0].sortOrder = 1;  // ties keep their list order
    projects[1].sortOrder = 0;
    projects[2].sortOrder = 1;
    const auto plan = normalizeProjectList(projects);
    ASSERT_TRUE(plan.hasValue());
    // Orders 1, 0, 1 put development first; school and personal tie and stay as they were.
    // Repeated orders are thus no error at this stage, although validate() refuses them in a
    // stored workspace.
    EXPECT_EQ(identities(plan->projects), (std::vector<std::string>{"development", "school", "personal"}));
    // Both deletion fields stay empty unless the plan comes from a deletion, and applying a plan
    // depends on that difference.
    EXPECT_EQ(plan->deletedProjectID, std::nullopt);
    EXPECT_EQ(plan->deletionDestination, std::nullopt);
}

// A plan's projects as "id:order" in list order.
std::string describe(const ProjectListPlan& plan) {
    // Shows identity and order only, for example "school:0 development:1". Other fields need their
    // own check.
    std::string text;
    for (const VirtualProject& project : plan.projects)
        text += (text.empty() ? "" : " ") + project.id.rawValue + ":" + std::to_string(project.sortOrder);
    return text;
}

// One planning call and its outcome.
struct PlanCase {
    const char* name;
    // A callback instead of a finished result, so that the call runs under the trace that names
    // its row.
    std::function<ProjectListPlanResult()> plan;
    // The planned projects as describe() gives them, or the error.
    std::variant<std::string, P> expected;
};

// Shared by the addition, reorder and deletion tests. The rows capture local variables by
// reference, which is sound because they are run before this function returns.
void runPlanCases(const std::vector<PlanCase>& cases) {
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectListPlanResult result = c.plan();
        // Folds success and failure into one variant, so a single comparison covers both. A plan
        // where an error was expected holds the other alternative, compares unequal, and shows up
        // in the failure output.
        const std::variant<std::string, P> outcome =
            result ? std::variant<std::string, P>(describe(*result)) : result.error();
        EXPECT_EQ(outcome, c.expected);
    }
}

// An addition is checked for identity, validity and shortcut, and an update for an existing
// identity.
TEST(ProjectListPlanningTest, PlansAdditionsAndUpdates) {
    const auto projects = threeProjects();
    VirtualProject renamedSchool = projects[0];
    renamedSchool.name = "University";
    // Order 2 would put school level with personal. The update must ignore it and keep the stored
    // 0, because orders change only through a reorder.
    renamedSchool.sortOrder = 2;
    VirtualProject shortcutTaken = workProject();
    // Key 19 with these modifiers already belongs to a default project. The text "@" differs from
    // the taken chord's, and the error must carry the chord with that text.
    shortcutTaken.shortcut = ShortcutChord{19, kControlOptionKeys, "@"};
    VirtualProject sameIdentity = workProject();
    // Only the identity clashes here; the shortcut stays the free one, so duplicateIdentifier is
    // the only possible fault.
    sameIdentity.id = kSchool;
    VirtualProject blank = workProject();
    blank.name = " ";
    runPlanCases({
        {"addition goes last", [&] { return planProjectAddition(workProject(-5), projects); },
         "school:0 development:1 personal:2 work:3"},
        {"addition of an existing identity", [&] { return planProjectAddition(sameIdentity, projects); },
         P::duplicateIdentifier(kSchool)},
        {"addition of an invalid project", [&] { return planProjectAddition(blank, projects); },
         P::invalidDefinition(kWork)},
        {"addition with a taken shortcut", [&] { return planProjectAddition(shortcutTaken, projects); },
         P::duplicateShortcut(*shortcutTaken.shortcut)},
        {"update keeps the stored order", [&] { return planProjectUpdate(renamedSchool, projects); },
         "school:0 development:1 personal:2"},
        {"update of an unknown identity", [&] { return planProjectUpdate(workProject(), projects); },
         P::unknownProject(kWork)},
    });
    const auto updated = planProjectUpdate(renamedSchool, projects);
    ASSERT_TRUE(updated.hasValue());
    // The table compares identities and orders, which a rename does not touch, so the new name is
    // checked here.
    EXPECT_EQ(updated->projects[0].name, "University");
}

// The given identities must be exactly those of the list, each once; their positions then become
// the new orders from 0 on.
TEST(ProjectListPlanningTest, PlansReorders) {
    const auto projects = threeProjects();
    const std::vector<ProjectID> all{kPersonal, kSchool, kDevelopment};
    runPlanCases({
        {"complete order", [&] { return planProjectReorder(all, projects); },
         "personal:0 school:1 development:2"},
        {"missing identity",
         [&] {
             return planProjectReorder({kPersonal, kSchool}, projects);
         },
         P{PlanningKind::incompleteOrder}},
        {"extra identity",
         [&] {
             return planProjectReorder({kPersonal, kSchool, kDevelopment, kWork}, projects);
         },
         P{PlanningKind::incompleteOrder}},
        {"repeated identity",
         [&] {
             // Three identities for three projects, so the count alone looks right. This row and
             // the foreign one below fail only if the contents are compared as well.
             return planProjectReorder({kPersonal, kSchool, kSchool}, projects);
         },
         P{PlanningKind::incompleteOrder}},
        {"foreign identity",
         [&] {
             // The count is right and nothing repeats, but development is missing and work is not
             // in the list.
             return planProjectReorder({kPersonal, kSchool, kWork}, projects);
         },
         P{PlanningKind::incompleteOrder}},
    });
}

// The expected order of checks is: the project exists, it is not the last one, it is not active,
// and the destination is another existing project. Early rows break later rules too, so swapping
// checks changes their result.
TEST(ProjectListPlanningTest, PlansDeletionsWithChecksInOrder) {
    const auto projects = threeProjects();
    // A list of one, for the checks that come before the active project is looked at.
    const std::vector<VirtualProject> onlySchool{projects[0]};
    const auto toPersonal = ProjectDeletionDestination::project(kPersonal);
    const auto unassigned = ProjectDeletionDestination::unassigned();
    runPlanCases({
        {"unknown before anything else",
         [&] { return planProjectDeletion(kWork, onlySchool, kWork, toPersonal); }, P::unknownProject(kWork)},
        {"the only project, also active",
         [&] {
             // School is the only project, is active, and its destination does not exist. The
             // last-project error must be the one reported.
             return planProjectDeletion(kSchool, onlySchool, kSchool,
                                        ProjectDeletionDestination::project(kWork));
         },
         P{PlanningKind::lastProjectCannotBeDeleted}},
        {"the active project", [&] { return planProjectDeletion(kSchool, projects, kSchool, toPersonal); },
         P{PlanningKind::activeProjectCannotBeDeleted}},
        {"into itself",
         [&] {
             // The destination exists in the list but is the project being deleted, so its members
             // would have nowhere to go.
             return planProjectDeletion(kDevelopment, projects, kSchool,
                                        ProjectDeletionDestination::project(kDevelopment));
         },
         P::invalidDestination(kDevelopment)},
        {"into a missing project",
         [&] {
             // Here the error names the destination, work, and not the project to be deleted.
             return planProjectDeletion(kDevelopment, projects, kSchool,
                                        ProjectDeletionDestination::project(kWork));
         },
         P::invalidDestination(kWork)},
        {"the middle one renumbers the rest",
         [&] { return planProjectDeletion(kDevelopment, projects, kSchool, unassigned); },
         "school:0 personal:1"},
    });
    // The plan must carry the deleted project and the destination, because applyingProjectPlan
    // gets nothing else that says where the members go.
    const auto plan = planProjectDeletion(kDevelopment, projects, kSchool, toPersonal);
    ASSERT_TRUE(plan.hasValue());
    EXPECT_EQ(plan->deletedProjectID, kDevelopment);
    EXPECT_EQ(plan->deletionDestination, toPersonal);
}

// The maximal workspace with development active and one more record of development that the editor
// rule assigned, so that school can be deleted.
PersistedWorkspace deletableSchool() {
    PersistedWorkspace workspace = maximalWorkspace();
    // The active project cannot be deleted, so another one has to be active before school can be
    // planned away.
    workspace.activeProjectID = kDevelopment;
    // Belongs to development although the editor rule, which points to school until the deletion,
    // assigned it. It shows what becomes of a rule's reference in a record that is not itself
    // moved.
    PersistedWindowRecord routed = memberRecord(WindowRecordID{uuid("0C000000-0000-0000-0000-000000000004")},
                                                kDevelopment, "com.example.editor");
    // The record has the same application identifier as the rule. With any other, validation would
    // answer invalidRuleReference.
    routed.assignmentOrigin = AssignmentOrigin::applicationRule(kEditorRule);
    workspace.windows.push_back(routed);
    // A layout must list each member of its project once, so without this line the fixture would
    // fail with invalidMemberOrder.
    workspace.projectLayouts[1].memberOrder.push_back(routed.id);
    return workspace;
}

// A fixed time passed in by the tests, so the expected savedAt does not depend on a clock.
constexpr Timestamp kNow = 800000000.5;

// Builds the whole expected workspace by hand and compares it, so an unwanted change in any
// compared field fails as well.
TEST(ProjectPlanApplicationTest, AdditionGivesTheNewProjectDefaultSettingsEverywhere) {
    const PersistedWorkspace before = maximalWorkspace();
    const auto plan = planProjectAddition(workProject(), before.projects);
    ASSERT_TRUE(plan.hasValue());
    const auto applied = before.applyingProjectPlan(*plan, kNow);
    ASSERT_TRUE(applied.hasValue()) << message(applied.error());
    // Applying a plan returns a new workspace. The original must still equal a freshly built one.
    EXPECT_TRUE(before == maximalWorkspace());

    PersistedWorkspace expected = before;
    expected.projects = plan->projects;
    expected.projectLayouts.push_back(ProjectLayoutConfiguration::defaultConfiguration(kWork));
    // The new project also needs an entry in the saved display arrangement, with default settings
    // and both optional values empty.
    expected.displayState.arrangements[0].projects.push_back(
        {ProjectLayoutConfiguration::defaultConfiguration(kWork), {kWork, std::nullopt, std::nullopt}});
    expected.savedAt = kNow;
    EXPECT_TRUE(*applied == expected);
}

// Members of the deleted project become exclusions, and these must be manual, unfocused and
// without owned minimisation. Changing the membership alone would leave a record that validate()
// rejects.
TEST(ProjectPlanApplicationTest, DeletionToUnassignedClearsTheMovedRecordsAndTheDeletedRules) {
    const PersistedWorkspace before = deletableSchool();
    // Makes sure that the fixture is valid to begin with, so a later error must come from applying
    // the plan.
    ASSERT_EQ(before.validate(), std::nullopt);
    const auto plan = planProjectDeletion(kSchool, before.projects, before.activeProjectID,
                                          ProjectDeletionDestination::unassigned());
    ASSERT_TRUE(plan.hasValue());
    const auto applied = before.applyingProjectPlan(*plan, kNow);
    ASSERT_TRUE(applied.hasValue()) << message(applied.error());
    const PersistedWorkspace& w = *applied;

    const PersistedWindowRecord& moved = w.windows[0];
    EXPECT_EQ(moved.membership, WindowMembership::unassigned());
    EXPECT_EQ(moved.assignmentOrigin, AssignmentOrigin::manual());
    EXPECT_EQ(moved.lastFocusedAt, std::nullopt);
    EXPECT_FALSE(moved.quorvaneOwnedMinimizedState);
    EXPECT_EQ(moved.savedFrame, before.windows[0].savedFrame);  // nothing else changes
    // The rule of school is gone, and the other record it had routed keeps a rule origin without rule.
    ASSERT_EQ(w.applicationRules.size(), 1u);
    EXPECT_EQ(w.applicationRules[0].id, kDisabledRule);
    // Keeping the reference to the erased rule would be invalid, while a rule origin without an
    // identity is accepted. The record itself stays in development.
    EXPECT_EQ(w.windows[3].assignmentOrigin, AssignmentOrigin::applicationRule(std::nullopt));
    EXPECT_EQ(w.windows[3].membership, WindowMembership::project(kDevelopment));

    EXPECT_EQ(w.projectLayouts.size(), 2u);
    // The first entry, which belonged to school, is dropped and the next one is kept unchanged.
    EXPECT_EQ(w.displayState.projectDefaults,
              (std::vector<ProjectDisplayDefaults>{before.displayState.projectDefaults[1]}));
    const SavedDisplayArrangement& desk = w.displayState.arrangements[0];
    EXPECT_EQ(desk.projects.size(), 2u);
    // Placements in the arrangement and the recovery states are emptied, and of the working
    // placements only the second survives, since the first was for the deleted project.
    EXPECT_TRUE(desk.placements.empty());
    EXPECT_EQ(w.displayState.workingPlacements, std::vector{before.displayState.workingPlacements[1]});
    EXPECT_TRUE(w.displayState.recoveryStates.empty());
    EXPECT_EQ(w.savedAt, kNow);
    EXPECT_EQ(w.activeProjectID, kDevelopment);
}

// With a destination, nothing has to be given up: members, rules and working placements pass to
// personal, and references to the rule stay valid.
TEST(ProjectPlanApplicationTest, DeletionToAProjectMovesMembersRulesAndPlacements) {
    const PersistedWorkspace before = deletableSchool();
    const auto plan = planProjectDeletion(kSchool, before.projects, before.activeProjectID,
                                          ProjectDeletionDestination::project(kPersonal));
    ASSERT_TRUE(plan.hasValue());
    const auto applied = before.applyingProjectPlan(*plan, kNow);
    ASSERT_TRUE(applied.hasValue()) << message(applied.error());
    const PersistedWorkspace& w = *applied;

    // The expected record is the old one with just the membership replaced, so focus time, frames
    // and rule origin must come through unchanged.
    PersistedWindowRecord expectedMoved = before.windows[0];
    expectedMoved.membership = WindowMembership::project(kPersonal);
    EXPECT_EQ(w.windows[0], expectedMoved);
    EXPECT_EQ(w.applicationRules[0].projectID, kPersonal);
    EXPECT_EQ(w.applicationRules[0].id, kEditorRule);
    // The rule survives with its identity, so the record it had routed to development keeps the
    // full reference, unlike after a deletion to unassigned.
    EXPECT_EQ(w.windows[3].assignmentOrigin, AssignmentOrigin::applicationRule(kEditorRule));

    ASSERT_EQ(w.projectLayouts.size(), 2u);
    EXPECT_EQ(w.projectLayouts[1].projectID, kPersonal);
    // The moved record must also enter the destination's order, otherwise the layout would miss a
    // member and validation would fail.
    EXPECT_EQ(w.projectLayouts[1].memberOrder, std::vector{kEditorRecord});
    const WorkingWindowDisplayPlacement& working = w.displayState.workingPlacements[0];
    EXPECT_EQ(working.projectID, kPersonal);
    // The working placement moves to personal but loses its link to the saved arrangement, whose
    // own placements are emptied as the next line expects.
    EXPECT_EQ(working.checkpoint.arrangementID, std::nullopt);
    EXPECT_TRUE(w.displayState.arrangements[0].placements.empty());
    EXPECT_TRUE(w.displayState.recoveryStates.empty());
}

// The resulting workspace is validated before it is handed back, so a plan that would leave a
// broken reference ends in an error.
TEST(ProjectPlanApplicationTest, FailsWithTheValidationErrorAndLeavesTheWorkspace) {
    const PersistedWorkspace before = maximalWorkspace();
    // Built by hand, since the planning functions would not produce it: school is left out, yet no
    // deletion is recorded, so nothing tells the workspace to move what still refers to school.
    ProjectListPlan withoutActive{{before.projects[1], before.projects[2]}, std::nullopt, std::nullopt};
    // The remaining orders are 1 and 2. Renumbering them to 0 and 1 keeps the order rule
    // satisfied, so the missing project is the fault that gets reported.
    withoutActive.projects[0].sortOrder = 0;
    withoutActive.projects[1].sortOrder = 1;
    const auto applied = before.applyingProjectPlan(withoutActive, kNow);
    ASSERT_FALSE(applied.hasValue());
    // A WorkspaceValidationError, not a planning error: applying a plan reports in the terms of
    // validate().
    EXPECT_EQ(applied.error(), WorkspaceValidationError::unknownProject(kSchool));
    EXPECT_TRUE(before == maximalWorkspace());
}

}  // namespace
}  // namespace quorvane
