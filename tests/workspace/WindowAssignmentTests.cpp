/*
 * Runs the controller's assignment calls against a simulated desktop and checks three places
 * afterwards: the store's record of the window, the window's minimized state, and the flag that
 * says an assignment is under way. Every test but the last opens the workspace first, with school
 * as the active project, then creates windows and drives each controller task to its result. An
 * empty result means success, so the refusal tests look inside the result for the kind of error.
 * The last test passes hand-built values to a static function and needs no workspace.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

#include "store/ProjectStore.h"
#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

// Manual assignment of a window to a project and the visibility that follows it.
namespace quorvane::testing {
namespace {

using Result = WorkspaceController::OperationResult;

// False for success as well as for a store error, because get_if gives null when the result holds
// another alternative.
bool isControllerError(const Result& result, WorkspaceControllerError::Kind kind) {
    const auto* error = result ? std::get_if<WorkspaceControllerError>(&*result) : nullptr;
    return error != nullptr && error->kind == kind;
}

// A missing window is reported by the store's error type, not the controller's, so it needs its
// own check on the other alternative of the result.
bool isUnknownWindow(const Result& result) {
    const auto* error = result ? std::get_if<ProjectStoreError>(&*result) : nullptr;
    return error != nullptr && error->kind == ProjectStoreError::Kind::unknownWindow;
}

class Assignment : public WorkspaceSim {
protected:
    // A window without a record reads as currentProject, so a lost record cannot pass a check that
    // expects manual.
    AssignmentOrigin::Kind origin(const AccessibilityElement& element) {
        const auto record = store().recordID(managed(element).id);
        return record ? store().record(*record)->assignmentOrigin.kind
                      : AssignmentOrigin::Kind::currentProject;
    }
};

// School is active, so a window should end up visible exactly when its target is school. For
// example, the fourth row starts minimized in development, moves to school and must come back,
// while the second row leaves school and must be minimized.
TEST_F(Assignment, MovesBetweenProjectsShowAndHideForTheActiveOne) {
    struct Case {
        const char* name;
        std::optional<ProjectID> from;
        bool hiddenFirst;
        ProjectID to;
        bool minimizedAfter;
    };
    const Case cases[] = {
        {"same active project", school, false, school, false},
        {"active to inactive", school, false, development, true},
        {"inactive to inactive, already hidden", development, true, personal, true},
        {"inactive and hidden to active", development, true, school, false},
        {"no project to inactive", std::nullopt, false, personal, true},
    };
    open();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows of earlier rows stay on the desktop, so each row gets its own application, App0
        // to App4.
        const std::string application = "App" + std::to_string(index++);
        const auto element =
            c.hiddenFirst ? hiddenBySystem(application, *c.from) : addAssigned(application, c.from);
        if (c.from && !c.hiddenFirst) {  // an earlier automatic origin becomes manual
            // Writes to the store directly, without the controller, so that the manual origin
            // checked below can only come from the controller call. In the first row the project
            // stays school and the origin is all that changes. A failure here ends the whole test,
            // not just the row.
            ASSERT_FALSE(store().assignWindow(managed(element), *c.from, AssignmentOrigin::currentProject(),
                                              std::nullopt, {}));
        }
        const Result result = run(controller().assignWindow(managed(element), c.to));
        EXPECT_FALSE(result.has_value());
        EXPECT_EQ(store().projectID(managed(element).id), c.to);
        EXPECT_EQ(origin(element), AssignmentOrigin::Kind::manual);
        EXPECT_EQ(minimized(element), c.minimizedAfter);
        EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
    }
}

// The record may lose its project only once the window is visible again. Otherwise a failed
// restore would leave a minimized window that no project owns.
TEST_F(Assignment, TakingAWindowOutRestoresWhatTheSystemHidAndKeepsTheRecordWhenThatFails) {
    open();
    const auto failing = hiddenBySystem("Terminal", development);
    // The scripted failure covers only writes of the minimized attribute on this one window, so
    // all other simulated calls still work.
    desktop.failCalls({.kind = SimCallKind::setAttribute,
                       .name = std::string(ax::attribute::minimized),
                       .element = failing},
                      AXError::cannotComplete);
    const WindowDescriptor window = managed(failing);
    const Result result = run(controller().assignWindow(window, std::nullopt));
    EXPECT_TRUE(isControllerError(result, WorkspaceControllerError::Kind::assignmentRestoreFailed));
    EXPECT_EQ(store().projectID(window.id), development) << "record kept in its project";
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());

    // With the script gone, the same request is repeated from the state the failure left behind,
    // which shows that a failed attempt does not block a later one.
    desktop.clearScripts();
    EXPECT_FALSE(run(controller().assignWindow(managed(failing), std::nullopt)).has_value());
    EXPECT_FALSE(minimized(failing));
    EXPECT_EQ(store().projectID(window.id), std::nullopt);
    // The project is empty both for an unassigned record and for no record at all, so the record
    // itself has to be looked up to tell them apart.
    EXPECT_TRUE(store().recordID(window.id).has_value()) << "kept as unassigned";
}

TEST_F(Assignment, TrustLostWhileTheAssignmentIsSavedKeepsItAndLeavesTheWindowAlone) {
    open();
    const auto element = addAssigned("Notes", school);
    const WindowIdentifier id = managed(element).id;
    // The permission goes the moment the store holds the new project, before the save is written.
    bool withdrawn = false;
    // The accessor's result is cast to a mutable reference so that the test can subscribe. Nothing
    // is written through it.
    auto& records = const_cast<ProjectStore::Field<ProjectStore::RecordMap>&>(store().recordsByID());
    const Connection watch = records.subscribe([&](const ProjectStore::RecordMap&) {
        // Other record changes can reach this callback too, so it waits until the window is in
        // development. The flag is set before the permission is withdrawn, so a nested or later
        // notification returns at once.
        if (withdrawn || store().projectID(id) != development) return;
        withdrawn = true;
        controller().setAccessibilityGranted(false);
    });
    const Result result = run(controller().assignWindow(managed(element), development));
    EXPECT_TRUE(withdrawn);
    EXPECT_FALSE(result.has_value()) << "stored and saved before the change was seen";
    EXPECT_EQ(store().projectID(managed(element).id), development);
    EXPECT_EQ(origin(element), AssignmentOrigin::Kind::manual);
    // The same move from school to development minimizes the window in the table test above, so a
    // visible window here means the step after the save was skipped.
    EXPECT_FALSE(minimized(element)) << "no window work on a stale generation";
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

TEST_F(Assignment, UnderTheFocusPresetOnlyTheWindowsTheFocusLayoutPresentsMayReturn) {
    open();
    const WindowIdentifier alpha = managed(hiddenBySystem("Alpha", development)).id;
    const WindowIdentifier beta = managed(hiddenBySystem("Beta", development)).id;
    // The default is only a fallback. If the store holds a layout for development, that one is
    // used, and just its preset is changed below.
    ProjectLayoutConfiguration configuration = ProjectLayoutConfiguration::defaultConfiguration(development);
    for (const auto& layout : store().projectLayouts().get())
        if (layout.projectID == development) configuration = layout;
    // Takes a new snapshot on each call, so the results differ only through the preset, the target
    // and whether a layout controller is in use.
    const auto restorable = [&](LayoutPreset preset, std::optional<WindowIdentifier> target) {
        configuration.preset = preset;
        std::vector<WindowIdentifier> ids;
        for (const auto& window : controller().restorableWindows(refresh(), configuration, true, target))
            ids.push_back(window.id);
        // The order of the returned windows is not under test, but vectors compare in order, so
        // this list and the expected one are sorted by the same key.
        std::sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
            return a.accessibilityElementHash < b.accessibilityElementHash;
        });
        return ids;
    };
    std::vector<WindowIdentifier> both{alpha, beta};
    std::sort(both.begin(), both.end(), [](const auto& a, const auto& b) {
        return a.accessibilityElementHash < b.accessibilityElementHash;
    });

    EXPECT_EQ(restorable(LayoutPreset::focus, beta), both)
        << "without a layout controller every window returns";
    // From here on the focus preset narrows the result to the target window. The split preset with
    // the same target still returns both, so the narrowing depends on the preset and not on the
    // target alone.
    useLayoutController();
    EXPECT_EQ(restorable(LayoutPreset::focus, beta), std::vector{beta});
    EXPECT_EQ(restorable(LayoutPreset::focus, alpha), std::vector{alpha});
    EXPECT_EQ(restorable(LayoutPreset::split, beta), both);
}

// Each refusal is followed by a look at the store where the window has a record to compare. The
// windows are shared between the steps, so a refusal that changed something would upset the later
// ones.
TEST_F(Assignment, RefusalsLeaveTheStoreAsItWas) {
    open();
    const auto assigned = addAssigned("Notes", school);
    const auto loose = addAssigned("Mail", std::nullopt);
    const auto other = addAssigned("Terminal", development);

    // Onboarding accepts only a window that belongs to no project.
    EXPECT_TRUE(isControllerError(run(controller().assignWindow(managed(assigned), development, true)),
                                  WorkspaceControllerError::Kind::recoveryUnavailable));
    EXPECT_EQ(store().projectID(managed(assigned).id), school);

    // The anchor must be a window of the target project.
    EXPECT_TRUE(
        isUnknownWindow(run(controller().assignWindow(managed(loose), school, false, managed(other).id))));
    EXPECT_EQ(store().projectID(managed(loose).id), std::nullopt);

    // A window that is gone is unknown in every flow.
    WindowDescriptor gone = managed(loose);
    // Only the identifier changes, so the descriptor looks complete but matches no window.
    gone.id.accessibilityElementHash += 1000;
    EXPECT_TRUE(isUnknownWindow(run(controller().assignWindow(gone, school))));
    EXPECT_TRUE(isUnknownWindow(run(controller().assignWindow(gone, school, true))));

    // Onboarding of an eligible loose window works.
    EXPECT_FALSE(run(controller().assignWindow(managed(loose), school, true)).has_value());
    EXPECT_EQ(store().projectID(managed(loose).id), school);
}

TEST_F(Assignment, AfterRecoveryStoppedNothingIsAssigned) {
    open();
    const auto element = addAssigned("Notes", school);
    controller().stopRecovery();
    EXPECT_TRUE(isControllerError(run(controller().assignWindow(managed(element), development)),
                                  WorkspaceControllerError::Kind::recoveryUnavailable));
    // A refused call must not keep the gate, or later operations would wait behind it.
    EXPECT_FALSE(controller().operations().isOccupied());
    EXPECT_EQ(store().projectID(managed(element).id), school);
}

// Covers both states of a record: bound to a live window, where the record stays but loses its
// project, and pending without a window, where it is removed.
TEST_F(Assignment, ClearingARecordRestoresItsHiddenWindowOrDeletesAPendingRecord) {
    open();
    const auto hidden = hiddenBySystem("Terminal", development);
    const WindowIdentifier hiddenID = managed(hidden).id;
    const WindowRecordID hiddenRecord = *store().recordID(hiddenID);
    EXPECT_FALSE(run(controller().clearRecordAssignment(hiddenRecord)).has_value());
    EXPECT_FALSE(minimized(hidden));
    EXPECT_EQ(store().projectID(hiddenID), std::nullopt);
    // Stops the test here if the record is gone, because the next line dereferences it.
    ASSERT_TRUE(store().record(hiddenRecord).has_value()) << "kept as a manual Unassigned exclusion";
    EXPECT_EQ(store().record(hiddenRecord)->assignmentOrigin.kind, AssignmentOrigin::Kind::manual);

    const auto closing = addAssigned("Mail", school);
    // The record is found through the live window, so its ID must be read before the window is
    // destroyed.
    const WindowRecordID pending = *store().recordID(managed(closing).id);
    desktop.destroyWindow(closing);
    // The store learns of the loss through the refresh, which unbinds the record from its window
    // but keeps the record.
    refresh();
    ASSERT_FALSE(store().windowID(pending).has_value());
    EXPECT_FALSE(run(controller().clearRecordAssignment(pending)).has_value());
    EXPECT_FALSE(store().record(pending).has_value());
    EXPECT_FALSE(run(controller().clearRecordAssignment(pending)).has_value())
        << "already gone: nothing to do";
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

// Against the observed 800 by 600 frame, a placement 10 larger in width and height still matches,
// while one 100 wider does not.
TEST_F(Assignment, PlacementsMatchOnlyKnownFramesWithinTheSlack) {
    WindowDescriptor window;
    window.id.accessibilityElementHash = 7;
    window.frame = Rect(100, 100, 800, 600);
    // Its frame is never set, so there is nothing to compare and a placement for it must count as
    // not matching.
    WindowDescriptor frameless;
    frameless.id.accessibilityElementHash = 8;
    const LayoutPlacement close{.recordID = {},
                                .windowID = window.id,
                                .frame = Rect(100, 100, 810, 610),
                                .kind = LayoutPlacement::Kind::tile};
    const LayoutPlacement far{.recordID = {},
                              .windowID = window.id,
                              .frame = Rect(100, 100, 900, 600),
                              .kind = LayoutPlacement::Kind::tile};
    const LayoutPlacement unknown{.recordID = {},
                                  .windowID = frameless.id,
                                  .frame = Rect(0, 0, 10, 10),
                                  .kind = LayoutPlacement::Kind::tile};
    const std::vector<WindowDescriptor> windows{window, frameless};
    // With no placements there is nothing to contradict, so the answer is true.
    EXPECT_TRUE(WorkspaceController::placementsMatchObservedFrames({}, windows));
    EXPECT_TRUE(WorkspaceController::placementsMatchObservedFrames({close}, windows));
    // One match is not enough: a single placement outside the slack fails the whole list.
    EXPECT_FALSE(WorkspaceController::placementsMatchObservedFrames({close, far}, windows));
    EXPECT_FALSE(WorkspaceController::placementsMatchObservedFrames({unknown}, windows));
}

}  // namespace
}  // namespace quorvane::testing
