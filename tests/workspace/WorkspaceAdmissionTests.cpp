/*
 * Checks when the controller lets gated operations run, using small bodies that record whether
 * they were entered. An operation first waits until recovery requests are accepted and then for
 * its turn at the gate, and it fails without running if recovery stops or the runtime generation
 * moves while it waits. The tests also follow the window command lease and the generation counter
 * through permission changes and through the final closing of window commands.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "workspace/WorkspaceSimFixture.h"

namespace quorvane::testing {
namespace {

using Result = WorkspaceController::OperationResult;

class Admission : public WorkspaceSim {
protected:
    // A gated operation that notes it ran and then waits for `proceed`, when given.
    Task<Result> noted(bool& ran, OneShot<bool>* proceed = nullptr) {
        // The body refers to the caller's flag and to the OneShot, so both must outlive the
        // spawned task.
        return controller().performWorkspaceOperation([&ran, proceed]() -> Task<Result> {
            ran = true;
            // While suspended here the operation keeps the gate, which lets a test line up a
            // second one behind it.
            if (proceed != nullptr) co_await *proceed;
            co_return std::nullopt;
        });
    }
    // The alternative is checked before std::get, which would throw on a result holding another
    // type of error.
    static bool isRecoveryUnavailable(const Result& result) {
        return result && std::holds_alternative<WorkspaceControllerError>(*result) &&
               std::get<WorkspaceControllerError>(*result) == WorkspaceControllerError::recoveryUnavailable();
    }
};

// Recovery requests and geometry writes are admitted separately, and only the first has to be
// opened.
TEST_F(Admission, AFreshControllerRefusesRecoveryRequestsButAdmitsGeometry) {
    EXPECT_FALSE(controller().recoveryRequestsAdmitted());
    EXPECT_TRUE(controller().geometryWritesAdmitted());
    EXPECT_FALSE(controller().isReadyForEdits());
}

TEST_F(Admission, AnOperationParkedBeforeRecoveryFailsWithoutRunningWhenRecoveryStops) {
    bool ran = false;
    // Two layers: the outer optional is empty until the task finishes, and the inner Result is
    // empty when it succeeded.
    std::optional<Result> result;
    spawn(main, keep(noted(ran), result));
    main.runUntilIdle();
    // Still unfinished although the queue is idle, so the operation is parked and has not been
    // refused.
    EXPECT_FALSE(result.has_value());
    controller().stopRecovery();
    drive([&] { return result.has_value(); });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(isRecoveryUnavailable(*result));
    EXPECT_FALSE(controller().operations().isOccupied());
}

TEST_F(Admission, APermissionFlapWhileWaitingForTheGateFailsTheWaiter) {
    open();
    bool firstRan = false, secondRan = false;
    OneShot<bool> proceed;
    std::optional<Result> first, second;
    spawn(main, keep(noted(firstRan, &proceed), first));
    spawn(main, keep(noted(secondRan), second));
    main.runUntilIdle();
    ASSERT_TRUE(firstRan);
    EXPECT_TRUE(controller().state().isUpdatingAssignment.get());
    EXPECT_FALSE(controller().isReadyForEdits());

    controller().setAccessibilityGranted(false);
    controller().setAccessibilityGranted(true);
    // The loss raises the generation from 0 to 1 and the regrant from 1 to 2. Permission is back
    // before the waiter gets its turn, so looking at the current permission alone would not reveal
    // the flap.
    EXPECT_EQ(controller().state().runtimeGeneration.get(), 2);
    proceed.resume(true);
    drive([&] { return second.has_value(); });
    // The first operation was already running when the permission changed, and it still succeeds.
    // Only the waiter is turned away.
    EXPECT_FALSE(*first);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(isRecoveryUnavailable(*second));
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

TEST_F(Admission, AFailingOrThrowingBodyFreesTheGate) {
    open();
    std::optional<Result> failed;
    spawn(main, keep(controller().performWorkspaceOperation([]() -> Task<Result> {
              co_return WorkspaceControllerError::assignmentRestoreFailed({});
          }),
                     failed));
    drive([&] { return failed.has_value(); });
    // The first star opens the finished task's outcome, the second the error inside it.
    EXPECT_EQ(std::get<WorkspaceControllerError>(**failed),
              WorkspaceControllerError::assignmentRestoreFailed({}));

    const TaskHandle<Result> thrown =
        spawn(main, controller().performWorkspaceOperation([]() -> Task<Result> {
            // The co_return below is never reached, but it makes the lambda a coroutine, so the
            // exception is raised inside the task and not by a plain function call.
            throw std::runtime_error("body failed");
            co_return std::nullopt;
        }));
    // A body that throws yields no Result to wait for, so completion is read from the task handle.
    drive([&] { return thrown.isDone(); });
    EXPECT_FALSE(controller().operations().isOccupied());
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());

    // A further operation has to run, which shows that neither the error nor the exception left
    // the gate held.
    bool ran = false;
    std::optional<Result> after;
    spawn(main, keep(noted(ran), after));
    drive([&] { return after.has_value(); });
    EXPECT_TRUE(ran);
}

TEST_F(Admission, LosingTrustTwiceRaisesTheGenerationOnceButPausesEachTime) {
    open();
    controller().setAccessibilityGranted(false);
    const auto lease = controller().state().windowCommandLease.get();
    EXPECT_FALSE(lease->isValid());
    const auto pauses = store().topologyGeneration().get();
    controller().setAccessibilityGranted(false);
    // The second loss finds the permission already gone, so the generation stays at 1 and the same
    // lease remains, while the store's topology generation still goes up by one.
    EXPECT_EQ(controller().state().runtimeGeneration.get(), 1);
    EXPECT_EQ(controller().state().windowCommandLease.get(), lease);
    EXPECT_EQ(store().topologyGeneration().get(), pauses + 1);

    // Closing outlasts the permission: granting it again afterwards must not bring back a valid
    // lease.
    controller().closeWindowCommands();
    controller().setAccessibilityGranted(true);
    EXPECT_FALSE(controller().state().windowCommandLease.get()->isValid()) << "commands closed for good";
}

TEST_F(Admission, AcceptingRecoveryOpensOnceTellsDisplayCoordinationAndReleasesEveryWaiter) {
    int runtimeChanges = 0;
    controller().setOnDisplayRuntimeChanged([&] { ++runtimeChanges; });
    bool first = false, second = false;
    std::optional<Result> firstResult, secondResult;
    spawn(main, keep(noted(first), firstResult));
    spawn(main, keep(noted(second), secondResult));
    // Both operations are parked before acceptance, so one acceptance has to release the two of
    // them in turn.
    main.runUntilIdle();
    EXPECT_FALSE(first || second);

    run(controller().acceptRecoveryRequests());
    drive([&] { return firstResult.has_value() && secondResult.has_value(); });
    EXPECT_TRUE(first && second);
    EXPECT_EQ(runtimeChanges, 1);
    run(controller().acceptRecoveryRequests());
    EXPECT_EQ(runtimeChanges, 1) << "a second acceptance does nothing";
    EXPECT_TRUE(controller().isReadyForEdits());
}

TEST_F(Admission, ClosingWindowCommandsCutsEverythingOffForGood) {
    open();
    int drags = 0;
    controller().hooks().cancelWindowLayoutDrag = [&] { ++drags; };
    const auto lease = controller().state().windowCommandLease.get();
    controller().closeWindowCommands();
    EXPECT_FALSE(lease->isValid());
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(rig.overlay.dismissals, 1);
    EXPECT_FALSE(controller().geometryWritesAdmitted());
    // The controller's own current generation is passed in and still rejected, so closing
    // overrides a matching number.
    EXPECT_FALSE(controller().isRuntimeGenerationCurrent(controller().state().runtimeGeneration.get()));
    // The call brings a new lease of its own, yet the active project must stay school.
    run(controller().switchProject(ProjectID{"development"}, std::nullopt,
                                   std::make_shared<GeometryWriteLease>()));
    EXPECT_EQ(store().activeProjectID().get(), ProjectID{"school"});
}

}  // namespace
}  // namespace quorvane::testing
