/*
 * Drives the controller's window and record commands over a simulated desktop and compares the
 * returned value with what the store and the desktop hold afterwards. The fixture's tests call
 * open() first, since requests are accepted only after start-up recovery, then add windows and run
 * a command to its end in virtual time. An empty Result means success; a filled one carries the
 * error. The last test needs no controller and sorts plain descriptors.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

// The runtime window passes and the record and window commands.
namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;

using Result = WorkspaceController::OperationResult;

class Commands : public WorkspaceSim {
protected:
    std::shared_ptr<GeometryWriteLease> freshLease() { return std::make_shared<GeometryWriteLease>(); }
};

TEST_F(Commands, ReconciliationBringsBackWhatTheSystemHidAndReportsAWindowLeftMinimised) {
    open();
    EXPECT_TRUE(run(controller().reconcileWindows())) << "nothing hidden";

    const auto a = addAssigned("Notes", school);
    const auto b = addAssigned("Mail", school);
    addAssigned("Terminal", development);
    run(controller().switchProject(development, std::nullopt, freshLease()));
    ASSERT_TRUE(minimized(a) && minimized(b));
    // Writing the store directly skips the restoring half of a switch, so both school windows stay
    // minimised although their project is active, which is the state the pass has to repair.
    store().setActiveProjectID(school);  // as if the active project changed behind the switch's back

    // The scripted error hits only writes of the minimised state to b, so a can still be restored
    // in the same pass and b is left for the next one.
    desktop.failCalls(
        {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::minimized), .element = b},
        AXError::cannotComplete);
    EXPECT_FALSE(run(controller().reconcileWindows()));
    EXPECT_FALSE(minimized(a));
    EXPECT_TRUE(minimized(b));

    desktop.clearScripts();
    EXPECT_TRUE(run(controller().reconcileWindows()));
    EXPECT_FALSE(minimized(b));
}

TEST_F(Commands, DiscoveredWindowsAreNotProcessedWhilePaused) {
    open();
    addAssigned("Notes", school);
    controller().setAutomationPaused(true);
    // The set-up above has already made calls of its own, which would otherwise still be in the
    // log when it is checked for being empty.
    desktop.clearCallLog();
    run(controller().processDiscoveredWindows());
    EXPECT_TRUE(desktop.callLog().empty()) << "no rescan, no gate";
    controller().setAutomationPaused(false);
    run(controller().processDiscoveredWindows());
    EXPECT_FALSE(desktop.callLog().empty());
}

TEST_F(Commands, ForgettingRemovesOnlyUnboundRecords) {
    open();
    const WindowDescriptor bound = managed(addAssigned("Notes", school));
    const WindowDescriptor closing = managed(addAssigned("Mail", school));
    const WindowRecordID boundRecord = *store().recordID(bound.id);
    const WindowRecordID closedRecord = *store().recordID(closing.id);
    desktop.destroyWindow(closing.accessibilityElement.rawValue);
    refresh();
    ASSERT_FALSE(store().windowID(closedRecord).has_value());
    const WindowRecordID unknown{};

    // Of the three IDs only closedRecord is deleted: the unknown one is skipped and the bound one
    // kept, and neither turns the result into an error.
    const Result result = run(controller().forgetSavedWindows({unknown, boundRecord, closedRecord}));

    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(store().record(boundRecord).has_value());
    EXPECT_FALSE(store().record(closedRecord).has_value());
    EXPECT_FALSE(controller().operations().isOccupied());
}

TEST_F(Commands, FollowingTheRulesWithRoutingOffRestoresAHiddenWindowAndReleasesIt) {
    open();
    const auto a = addAssigned("Notes", school);
    addAssigned("Terminal", development);
    run(controller().switchProject(development, std::nullopt, freshLease()));
    ASSERT_TRUE(minimized(a));
    const WindowDescriptor window = managed(a);

    // Dropping the record alone would leave the window minimised with nothing in the store tying
    // it to a project, so both effects are checked.
    const Result result = run(controller().followApplicationRule(window));

    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(minimized(a));
    EXPECT_FALSE(store().recordID(window.id).has_value());
}

TEST_F(Commands, FollowingTheRulesForAWindowThatIsGoneChangesNothing) {
    open();
    const WindowDescriptor window = managed(addAssigned("Notes", school));
    desktop.destroyWindow(window.accessibilityElement.rawValue);
    refresh();
    const Result result = run(controller().followApplicationRule(window));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(std::get<ProjectStoreError>(*result), ProjectStoreError::unknownWindow(window.id));
}

TEST_F(Commands, MovingAWindowFirstPutsItAtTheFrontOfTheMemberOrderAndAutomaticHandsTheOrderBack) {
    open();
    const WindowDescriptor one = managed(addAssigned("Notes", school));
    const WindowDescriptor two = managed(addAssigned("Mail", school));
    const WindowRecordID second = *store().recordID(two.id);
    // Returns a copy read from the store at each call, so the checks see the state after the
    // latest command; a project without a layout gives a default configuration.
    auto configuration = [this] {
        for (const auto& layout : store().projectLayouts().get())
            if (layout.projectID == school) return layout;
        return ProjectLayoutConfiguration{};
    };
    ASSERT_EQ(configuration().memberOrder.size(), 2u);
    ASSERT_EQ(configuration().memberOrder.back(), second);

    EXPECT_FALSE(run(controller().moveLayoutMember(two, WindowLayoutMove::first)).has_value());
    EXPECT_EQ(configuration().memberOrder.front(), second);
    EXPECT_EQ(configuration().usesManualWindowOrder, true);

    // The flag goes back to no value, not to false.
    EXPECT_FALSE(run(controller().moveLayoutMember(one, WindowLayoutMove::automatic)).has_value());
    EXPECT_FALSE(configuration().usesManualWindowOrder.has_value());
    EXPECT_EQ(configuration().memberOrder.front(), second) << "the order itself stays";
}

TEST(RoutingOrder, ByProcessThenByElementHash) {
    auto window = [](std::int32_t pid, std::uint64_t hash) {
        WindowDescriptor made;
        made.id = {pid, hash};
        made.processIdentifier = pid;
        return made;
    };
    // Sorting on the hash alone would put (200, 1) first; with the process as the leading key it
    // goes last, and hashes 3 and 9 order the two windows of process 100.
    std::vector<WindowDescriptor> windows{window(200, 1), window(100, 9), window(100, 3)};
    sortWindowsForRouting(windows);
    std::vector<WindowIdentifier> ids;
    for (const auto& each : windows) ids.push_back(each.id);
    EXPECT_THAT(ids,
                ElementsAre(WindowIdentifier{100, 3}, WindowIdentifier{100, 9}, WindowIdentifier{200, 1}));
}

}  // namespace
}  // namespace quorvane::testing
