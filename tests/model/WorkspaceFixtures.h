/*
 * Builds ready-made workspaces, and the parts they are made of, for tests that need input that
 * passes validation. The constants give identities that the records, rules, layouts and display
 * state then share, so that references between those sections agree. Both workspace functions
 * return a fresh value, which a test may alter without affecting another. Moving a record to
 * another project or dropping a rule or display here usually calls for a matching change in the
 * layouts and display state.
 */
#pragma once

#include <ostream>
#include <string>

#include "model/PersistedWorkspace.h"

namespace quorvane {

// Lets test failures show the case and its message instead of bytes.
inline void PrintTo(const WorkspaceValidationError& error, std::ostream* out) {
    *out << static_cast<int>(error.kind) << " \"" << message(error) << "\"";
}

}  // namespace quorvane

// Workspaces shared by the model tests: a valid one with every optional field present, and the
// smallest valid one.
namespace quorvane::testing {

// The text must be a well-formed UUID, because the parse result is dereferenced without a check.
inline Uuid uuid(const char* text) {
    return *Uuid::parse(text);
}

inline const ProjectID kSchool{"school"};
inline const ProjectID kDevelopment{"development"};
inline const ProjectID kPersonal{"personal"};

inline const WindowRecordID kEditorRecord{uuid("6F9619FF-8B86-D011-B42D-00CF4FC964FF")};
inline const WindowRecordID kTerminalRecord{uuid("0A000000-0000-0000-0000-000000000002")};
inline const WindowRecordID kExcludedRecord{uuid("0B000000-0000-0000-0000-000000000003")};

inline const Uuid kEditorRule = uuid("11111111-2222-3333-4444-555555555555");
inline const Uuid kDisabledRule = uuid("22222222-2222-3333-4444-555555555555");
inline const Uuid kDeskArrangement = uuid("12345678-1234-1234-1234-123456789ABC");

inline const DisplayIdentityID kLeftDisplay{uuid("1A2B3C4D-0000-0000-0000-000000000001")};
inline const DisplayIdentityID kRightDisplay{uuid("9F000000-0000-0000-0000-000000000002")};
// Built from the two display constants, so it has to stay below them: they are initialised in
// order of definition.
inline const DisplayTopologyKey kBothDisplays{{kLeftDisplay, kRightDisplay},
                                              DisplayTopologyKey::Mode::extended};
inline const DisplayTopologyKey kLeftOnly{{kLeftDisplay}, DisplayTopologyKey::Mode::extended};

// The two fractions are the window's offset divided by the room left beside it: 100 / (1920 - 800)
// = 0.0892857 across and 50 / (1080 - 600) = 0.1041667 down. Change a rectangle and they need
// working out again.
inline WindowDisplayPlacement placementOn(DisplayIdentityID display) {
    return {display,
            {0, 0, 1920, 1080},
            {100, 50, 800, 600},
            0.0892857142857143,
            0.1041666666666667,
            WindowDisplayPlacement::Provenance::explicit_};
}

inline PersistedWindowRecord memberRecord(WindowRecordID id, const ProjectID& project,
                                          std::string bundleIdentifier = "com.example.terminal") {
    PersistedWindowRecord record;
    record.id = id;
    record.membership = WindowMembership::project(project);
    record.assignmentOrigin = AssignmentOrigin::currentProject();
    record.fingerprint.bundleIdentifier = std::move(bundleIdentifier);
    // A half has an exact binary form, so the value can survive a round trip through text and
    // still compare equal.
    record.lastSeenAt = 787000000.5;
    return record;
}

// An exclusion has to be manual, unfocused and free of Quorvane-owned minimization, so the origin
// is set to manual and the focus and minimize fields keep their defaults.
inline PersistedWindowRecord excludedRecord(WindowRecordID id) {
    PersistedWindowRecord record;
    record.id = id;
    record.membership = WindowMembership::unassigned();
    record.assignmentOrigin = AssignmentOrigin::manual();
    record.fingerprint.bundleIdentifier = "x11.XTerm";
    return record;
}

// Valid; every optional field of every stored type appears at least once.
inline PersistedWorkspace maximalWorkspace() {
    PersistedWorkspace workspace;
    workspace.projects = VirtualProject::defaultProjects();
    workspace.activeProjectID = kSchool;

    PersistedWindowRecord editor = memberRecord(kEditorRecord, kSchool, "com.example.editor");
    // An automatic assignment needs a rule for the same application, so this ID and the bundle
    // identifier must match the first entry of applicationRules below.
    editor.assignmentOrigin = AssignmentOrigin::applicationRule(kEditorRule);
    editor.layoutOverride = WindowLayoutOverride::tiled;
    editor.freeformFrame = CodableFrame{-10.5, 20, 800, 600};
    editor.fingerprint = {"com.example.editor", "main",     "/home/ana/notes.txt",
                          "notes.txt",          "AXWindow", "AXStandardWindow"};
    editor.savedFrame = CodableFrame{0, 25, 1024.25, 768};
    editor.lastFocusedAt = 787000000.125;
    editor.quorvaneOwnedMinimizedState = true;
    editor.pendingMinimize = PendingMinimize{kSchool, 787000001};
    editor.closedInProcess = ClosedWindowProcess{4242, 786999999.5};
    // Covers a negative number and 4294967295, the largest unsigned 32-bit value, so a narrower or
    // wrongly signed field would show up.
    editor.windowServerIdentity = WindowServerIdentity{-7, 786999000, 4294967295u};
    // The editor is copied here, so changes made to it after this line would not reach the
    // workspace.
    workspace.windows = {editor, memberRecord(kTerminalRecord, kDevelopment),
                         excludedRecord(kExcludedRecord)};

    workspace.savedAt = 787000003.25;
    workspace.automaticRoutingEnabled = true;
    // Both rules name the same application, which is allowed because just one of them is enabled.
    workspace.applicationRules = {{kEditorRule, "com.example.editor", kSchool, true},
                                  {kDisabledRule, "com.example.editor", kPersonal, false}};

    ProjectLayoutConfiguration school = ProjectLayoutConfiguration::defaultConfiguration(kSchool);
    school.primaryApplicationBundleIdentifier = "com.example.editor";
    school.floatingApplicationBundleIdentifiers = {"com.example.calculator", "com.example.player"};
    // A layout order must list each member of its project exactly once. The editor is the one
    // school record and the terminal the one development record; the excluded record belongs to no
    // project and appears in neither.
    school.memberOrder = {kEditorRecord};
    school.usesManualWindowOrder = true;
    ProjectLayoutConfiguration development = ProjectLayoutConfiguration::defaultConfiguration(kDevelopment);
    development.preset = LayoutPreset::grid;
    development.memberOrder = {kTerminalRecord};
    workspace.projectLayouts = {school, development,
                                ProjectLayoutConfiguration::defaultConfiguration(kPersonal)};

    // A reference, so the assignments below write straight into the workspace, unlike the layouts
    // and the arrangement, which are built apart and copied in.
    DisplayWorkspaceState& display = workspace.displayState;
    display.automaticRecoveryEnabled = true;
    // The topologies, placements and defaults refer to these two identities, so both must be in
    // the catalog. One has its optional UUID and the other goes without.
    display.knownIdentities = {
        {kLeftDisplay, {uuid("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"), true, 1552, 41002, 7}},
        {kRightDisplay, {std::nullopt, false, 0, 0, 0}}};
    SavedDisplayArrangement desk{kDeskArrangement, "Desk", kBothDisplays, {}, {}};
    // Walks the workspace's own projects, so the arrangement gets one settings entry for each of
    // them, in the same order.
    for (const VirtualProject& project : workspace.projects) {
        ProjectLayoutConfiguration layout = ProjectLayoutConfiguration::defaultConfiguration(project.id);
        desk.projects.push_back({layout, {project.id, std::nullopt, std::nullopt}});
    }
    desk.projects[0].layout.primaryApplicationBundleIdentifier = "com.example.editor";
    // Index 0 has to be the school project, because its entry is overwritten with kSchool as the
    // project ID.
    desk.projects[0].displays = {kSchool, kLeftDisplay, kRightDisplay};
    desk.placements = {{kEditorRecord, kSchool, placementOn(kLeftDisplay)}};
    // Copies the arrangement, so its projects and placements must be complete by now.
    display.arrangements = {desk};
    display.projectDefaults = {{kSchool, kRightDisplay, std::nullopt},
                               {kPersonal, std::nullopt, kLeftDisplay}};
    // The editor's placement names the arrangement it came with and the terminal's has none. The
    // terminal's topology holds the left display alone, which is also the display it is placed on.
    display.workingPlacements = {
        {kEditorRecord, kSchool, {kBothDisplays, placementOn(kLeftDisplay), kDeskArrangement}},
        {kTerminalRecord, kDevelopment, {kLeftOnly, placementOn(kLeftDisplay), std::nullopt}}};
    WindowDisplayPlacement inferred = placementOn(kRightDisplay);
    inferred.provenance = WindowDisplayPlacement::Provenance::inferred;
    // Pairs an explicit placement that has an arrangement with an inferred one that has none, so
    // both forms occur in one recovery entry.
    display.recoveryStates = {{kEditorRecord,
                               kSchool,
                               {kBothDisplays, placementOn(kLeftDisplay), kDeskArrangement},
                               {kBothDisplays, inferred, std::nullopt},
                               true}};
    return workspace;
}

// Valid: one project without shortcut, nothing else.
inline PersistedWorkspace minimalWorkspace() {
    PersistedWorkspace workspace;
    workspace.projects = {
        {ProjectID{"work"}, "Work", "briefcase.fill", ProjectColor::green, std::nullopt, 0}};
    workspace.activeProjectID = ProjectID{"work"};
    // A layout is required for each project, so even the smallest workspace has one, and the
    // active project must be one that exists.
    workspace.projectLayouts = {ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"work"})};
    return workspace;
}

}  // namespace quorvane::testing
