/*
 * Exercises the gate that lets one workspace operation run at a time, and the wording of project
 * editing errors. Tasks run on a manual executor, so they advance only when the test runs it,
 * which allows a test to stop while one task holds the gate and others wait. The helper
 * operation() logs its name only once it has the gate, which makes the log the order of ownership.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/OneShot.h"
#include "async/TaskHandle.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {
namespace {

class OperationGate : public ::testing::Test {
protected:
    // Takes the gate, notes `name`, waits for `proceed` (when given) and releases.
    Task<void> operation(WorkspaceOperationCoordinator& gate, std::string name, std::vector<std::string>& log,
                         OneShot<bool>* proceed = nullptr) {
        co_await gate.acquire();
        log.push_back(name);
        if (proceed != nullptr) co_await *proceed;
        gate.release();
    }

    ManualExecutor main;
    std::vector<std::string> fatal;
    // Records the reason of a fatal misuse so that a test can count it; the list is declared
    // before the gate and therefore outlives it.
    WorkspaceOperationCoordinator gate{[this](const std::string& reason) { fatal.push_back(reason); }};
};

TEST_F(OperationGate, RunsWaitersInArrivalOrderAndHandsTheGateStraightOn) {
    std::vector<std::string> log;
    OneShot<bool> releaseA;
    spawn(main, operation(gate, "A", log, &releaseA));
    // Lets A take the gate before B and C are spawned, so those two have to queue.
    main.runUntilIdle();
    const TaskHandle<void> b = spawn(main, operation(gate, "B", log));
    spawn(main, operation(gate, "C", log));
    main.runUntilIdle();
    b.cancel();  // a cancelled waiter still gets the gate in its turn
    main.runUntilIdle();
    EXPECT_EQ(log, std::vector<std::string>{"A"});
    EXPECT_EQ(gate.waiterCount(), 2u);

    releaseA.resume(true);
    // A fourth arrival right after the release queues behind the waiters.
    spawn(main, operation(gate, "D", log));
    main.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_FALSE(gate.isOccupied());
    EXPECT_TRUE(fatal.empty());
}

TEST_F(OperationGate, AReleaseWithoutWaitersFreesTheGateAndAStrayReleaseIsFatal) {
    std::vector<std::string> log;
    spawn(main, operation(gate, "A", log));
    main.runUntilIdle();
    EXPECT_FALSE(gate.isOccupied());
    // The operation has already released, so this call has no holder behind it; it is reported
    // once and the gate stays free.
    gate.release();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_FALSE(gate.isOccupied());
}

TEST_F(OperationGate, WaitersLeftAtDestructionEndWithoutRunning) {
    std::vector<std::string> log;
    OneShot<bool> finishHolder;
    auto doomed = std::make_unique<WorkspaceOperationCoordinator>();
    // Takes its own copy of the one-shot and does not call release, so it leaves the gate alone
    // after the reset below.
    auto holder = [](WorkspaceOperationCoordinator& gate, OneShot<bool> proceed) -> Task<void> {
        co_await gate.acquire();
        co_await proceed;
    };
    spawn(main, holder(*doomed, finishHolder));
    const TaskHandle<void> b = spawn(main, operation(*doomed, "B", log));
    const TaskHandle<void> c = spawn(main, operation(*doomed, "C", log));
    main.runUntilIdle();
    // B and C are still queued. Their tasks must end inside acquire, or they would log their names
    // and release a destroyed gate.
    doomed.reset();
    main.runUntilIdle();
    EXPECT_TRUE(b.isDone());
    EXPECT_TRUE(c.isDone());
    EXPECT_TRUE(log.empty());
    finishHolder.resume(true);
    main.runUntilIdle();
}

TEST(ProjectEditingErrorText, JoinsTheShortcutFailureWithoutAnotherSeparator) {
    const auto failure = GlobalShortcutRegistrationFailure::conflict(-9878);
    EXPECT_EQ(message(ProjectEditingError::shortcutsUnavailable(failure)),
              "Projects were not changed. " + failure.message() + " Choose another shortcut and try again.");
    EXPECT_EQ(
        message(ProjectEditingError::hiddenWindowsCouldNotBeRestored()),
        "The project was kept because one or more Quorvane-hidden windows could not be restored. Open the "
        "affected application and retry.");
    // Equality covers the failure carried inside, not just the kind of error.
    EXPECT_EQ(ProjectEditingError::shortcutsUnavailable(failure),
              ProjectEditingError::shortcutsUnavailable(failure));
    EXPECT_NE(ProjectEditingError::shortcutsUnavailable(failure),
              ProjectEditingError::shortcutsUnavailable(GlobalShortcutRegistrationFailure::heldFn()));
}

}  // namespace
}  // namespace quorvane
