/*
 * Drives a DisplayCoordinator through simulated display events, sleep and accessibility changes in
 * virtual time, and checks its state, its diagnostic text and what it hands to the workspace. Work
 * runs only when a test lets it: most tests post an event to the simulator, call advance() or
 * runUntilIdle(), and then read the state. A change settles and becomes ready after a quiet window
 * without events, or is parked in waiting by a deadline of about two seconds. Saved geometry stays
 * paused until a snapshot has been admitted.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DisplayFixtures.h"
#include "FakeDisplayWorkspace.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "display/DisplayCoordinator.h"
#include "display/DisplayPlatformAdapters.h"
#include "model/VirtualProject.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimProcessInformation.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::simDisplay;
using State = DisplayCoordinator::State;

const Rect kLeft{0, 0, 1440, 900};
const Rect kRight{1440, 0, 1920, 1080};
// The flag that marks the start of a reconfiguration; a post with flags 0 reports its end.
constexpr std::uint32_t kBegin = 1;
const std::string kNotSettled = "Display configuration did not settle. Waiting for another display event.";
const std::string kCurrentScreen =
    "Current-screen layouts are available. Saved positions and arrangements are paused until "
    "connected displays can be identified.";

// Joins a real coordinator, inventory, scheduler and store to a simulated platform and a fake
// workspace. They share one executor and one virtual clock, so a test decides exactly when work
// runs.
class DisplayCoordinatorTest : public ::testing::Test {
protected:
    // start() is left to each test, so that a test can first change the simulator or the
    // workspace.
    DisplayCoordinatorTest() { sim.setDisplays({simDisplay(1, kLeft, 1), simDisplay(2, kRight, 2)}); }

    // Moves virtual time in small steps, running the main thread's work after each.
    void advance(Duration span) {
        // Small steps let work queued by one timer run, and arm the next timer, at nearly the
        // right virtual time; one large jump would run it all at the end. A span that is not a
        // multiple of 10 ms is rounded up: 25 ms moves the clock by 30 ms.
        const Duration step = 10ms;
        for (Duration done{}; done < span; done += step) {
            clock.advance(step);
            main.runUntilIdle();
        }
    }
    State state() const { return coordinator->state().get(); }
    std::optional<std::string> diagnostic() const { return coordinator->diagnostic().get(); }
    bool geometryPaused() const { return store.geometryIsPaused().get(); }

    // A caller of waitUntilSettled; its flag turns true when the call returns.
    std::shared_ptr<bool> waitForSettle() {
        auto returned = std::make_shared<bool>(false);
        // The lambda takes both pointers as parameters because a coroutine keeps its parameters in
        // its own frame. Captures would be destroyed with the temporary lambda at the end of this
        // statement, while the task may still be suspended.
        spawn(main,
              [](std::shared_ptr<DisplayCoordinator> coordinator, std::shared_ptr<bool> flag) -> Task<void> {
                  co_await coordinator->waitUntilSettled();
                  *flag = true;
              }(coordinator, returned));
        // Lets the task reach its wait before the test goes on. If the coordinator is already
        // ready, the flag is true on return.
        main.runUntilIdle();
        return returned;
    }

    // Members are built in this order and destroyed in reverse, and later ones hold references to
    // earlier ones. Keep each member below those it uses.
    ManualExecutor main;
    VirtualClock clock;
    SimUuidGenerator uuids{1};
    SimProcessInformation processes{1};
    SimDisplays sim{main};
    SystemDisplayTopologyReader reader{sim.screenListing(), sim};
    SystemDisplayReconfigurationObserver observer{sim};
    std::shared_ptr<DisplayInventoryController> inventory =
        std::make_shared<DisplayInventoryController>(reader, observer, uuids);
    RecoveryDeadlineScheduler scheduler{clock, main, uuids};
    // The callback in the environment fails the test if the store ever calls it.
    ProjectStore store{
        VirtualProject::defaultProjects(), VirtualProject::defaultProjects().front().id,
        ProjectStore::Environment{clock, uuids, processes, [](const std::string&) { FAIL(); }}};
    testing::FakeDisplayWorkspace workspace{store};
    std::shared_ptr<DisplayCoordinator> coordinator =
        std::make_shared<DisplayCoordinator>(main, *inventory, workspace, scheduler, sim);
};

TEST_F(DisplayCoordinatorTest, AStillTopologyIsAdmittedAfterTheQuietWindow) {
    coordinator->start();
    EXPECT_EQ(state(), State::settling);
    EXPECT_TRUE(geometryPaused());
    const auto waited = waitForSettle();
    // The quiet window ends between 240 and 260 ms: the state is still settling at the first check
    // and ready at the second.
    advance(240ms);
    EXPECT_EQ(state(), State::settling);
    EXPECT_FALSE(*waited);
    advance(20ms);
    EXPECT_EQ(state(), State::ready);
    EXPECT_TRUE(*waited);
    EXPECT_EQ(diagnostic(), std::nullopt);
    EXPECT_FALSE(geometryPaused());
    ASSERT_EQ(workspace.admitted.size(), 1u);
    EXPECT_EQ(workspace.admitted.front(), *coordinator->settledSnapshot().get());
    EXPECT_EQ(store.displayCaptureTopology().get(), coordinator->settledSnapshot().get());
    EXPECT_FALSE(coordinator->hasAdmissionTask());
    EXPECT_TRUE(*waitForSettle());  // ready: returns at once

    // Displays without identity still settle, with the current-screen text.
    sim.setDisplays({simDisplay(1, kLeft), simDisplay(2, kRight, 2)});
    sim.postReconfiguration(1, 0);
    advance(300ms);
    EXPECT_EQ(state(), State::ready);
    EXPECT_EQ(diagnostic(), kCurrentScreen);
}

TEST_F(DisplayCoordinatorTest, ABurstRestartsTheQuietWindowWhileTheDeadlineCountsFromTheFirstEvent) {
    coordinator->start();
    advance(300ms);
    ASSERT_EQ(state(), State::ready);
    const std::uint64_t armed = coordinator->generation();

    std::shared_ptr<bool> waited;
    for (int i = 0; i < 10; ++i) {  // events at 0, 0.2, …, 1.8 s
        sim.postScreenParametersChanged();
        main.runUntilIdle();
        if (!waited) waited = waitForSettle();
        EXPECT_EQ(state(), State::settling);
        // Gaps of 200 ms are shorter than the quiet window, so each event restarts it. The shorter
        // last step ends the loop at 9 * 200 + 190 = 1990 ms, just before the deadline.
        advance(i < 9 ? 200ms : 190ms);
    }
    EXPECT_EQ(coordinator->generation(), armed + 1);  // one deadline for the whole burst
    EXPECT_FALSE(*waited);
    advance(20ms);  // 2.01 s: the deadline passed with the last quiet window pending
    EXPECT_TRUE(coordinator->deadlinePassed());
    // The deadline releases waiters while the state is still settling, so a return from
    // waitUntilSettled() does not mean ready.
    EXPECT_TRUE(*waited);
    EXPECT_EQ(state(), State::settling);
    // The last event came at 1.8 s, so its quiet window is over by 2.06 s, where this step stops.
    advance(50ms);  // that quiet window decides alone
    EXPECT_EQ(state(), State::ready);
    EXPECT_FALSE(coordinator->deadlinePassed());
}

TEST_F(DisplayCoordinatorTest, BeginWithoutEndWaitsAfterTheDeadline) {
    coordinator->start();
    advance(300ms);
    sim.postReconfiguration(2, kBegin);
    main.runUntilIdle();
    EXPECT_EQ(state(), State::beginning);
    EXPECT_TRUE(geometryPaused());
    const std::uint64_t armed = coordinator->generation();
    // No end was posted, so no quiet window can finish the change and the state holds until the
    // deadline.
    advance(1990ms);
    EXPECT_EQ(state(), State::beginning);
    advance(20ms);
    EXPECT_EQ(state(), State::waiting);
    EXPECT_EQ(diagnostic(), kNotSettled);

    // The late end starts a new change with a deadline of its own.
    sim.postReconfiguration(2, 0);
    main.runUntilIdle();
    EXPECT_EQ(coordinator->generation(), armed + 1);
    advance(300ms);
    EXPECT_EQ(state(), State::ready);
}

TEST_F(DisplayCoordinatorTest, SleepParksAndWakeSettlesFromAFreshReading) {
    coordinator->start();
    advance(100ms);
    const auto waited = waitForSettle();
    // Sleep arrives 100 ms into settling. It has to cancel that attempt and also release the
    // waiter, although nothing has settled.
    sim.postSleep(SystemSleepEvent::willSleep);
    main.runUntilIdle();
    EXPECT_EQ(state(), State::waiting);
    EXPECT_EQ(diagnostic(), "Display geometry paused while the system sleeps.");
    EXPECT_TRUE(*waited);
    EXPECT_TRUE(geometryPaused());

    // Display 2 disappears during sleep. The single display in the snapshot after waking shows
    // that the listing was read again.
    sim.setDisplays({simDisplay(1, kLeft, 1)});
    sim.postReconfiguration(2, 0);  // ignored while asleep
    // Five seconds is well past both the quiet window and the deadline, so neither may move the
    // state during sleep.
    advance(5s);
    EXPECT_EQ(state(), State::waiting);

    sim.postSleep(SystemSleepEvent::didWake);
    main.runUntilIdle();
    EXPECT_EQ(state(), State::settling);
    advance(300ms);
    EXPECT_EQ(state(), State::ready);
    EXPECT_EQ(coordinator->settledSnapshot().get()->signature.displays.size(), 1u);
}

TEST_F(DisplayCoordinatorTest, AccessibilityLostPausesAndRegainedSettles) {
    coordinator->start();
    advance(300ms);
    // The state is read without running the executor first, so the change has to reach the
    // coordinator within this call.
    workspace.setAccessibilityGranted(false);
    EXPECT_EQ(state(), State::waiting);
    EXPECT_EQ(diagnostic(), "Display geometry paused while no window manager is running.");
    EXPECT_TRUE(geometryPaused());
    EXPECT_FALSE(workspace.geometryWritesAdmitted());

    workspace.setAccessibilityGranted(true);
    EXPECT_EQ(state(), State::settling);
    advance(300ms);
    EXPECT_EQ(state(), State::ready);
    EXPECT_TRUE(workspace.geometryWritesAdmitted());
    // One admission after the start and one after access came back, although the displays never
    // changed.
    EXPECT_EQ(workspace.admitted.size(), 2u);
}

TEST_F(DisplayCoordinatorTest, StopResumesWaitersAndRemovesTheEventSources) {
    coordinator->start();
    const auto waited = waitForSettle();
    coordinator->stop();
    main.runUntilIdle();
    EXPECT_TRUE(*waited);
    EXPECT_EQ(state(), State::stopped);
    EXPECT_EQ(diagnostic(), "Display coordination stopped.");
    EXPECT_FALSE(workspace.hasRuntimeCallback());
    EXPECT_EQ(sim.displayObserverCount(), 0u);
    // A wake makes a sleeping coordinator settle again, but after stop() it must have no effect.
    sim.postSleep(SystemSleepEvent::didWake);
    advance(3s);
    EXPECT_EQ(state(), State::stopped);
}

// A display that keeps reporting a value that is not a number: the readings stay equal, so the
// coordinator parks at the deadline instead of re-reading and pausing every quiet window for ever.
TEST_F(DisplayCoordinatorTest, AnUnusableButStillTopologyParksAtTheDeadlineAndStopsReading) {
    SimDisplay odd = simDisplay(1, kLeft, 1);
    odd.screen->backingScale = std::numeric_limits<double>::quiet_NaN();
    sim.setDisplays({odd});
    coordinator->start();
    advance(1900ms);
    EXPECT_EQ(state(), State::settling);
    // Counted 100 ms before the deadline. Passing it may add one last pause, but no further
    // reading, even ten seconds later.
    const int reads = sim.listingCount();
    const int pauses = workspace.layoutGeneration;
    advance(200ms);
    EXPECT_EQ(state(), State::waiting);
    EXPECT_EQ(diagnostic(), kNotSettled);
    advance(10s);
    EXPECT_EQ(sim.listingCount(), reads);
    EXPECT_EQ(workspace.layoutGeneration, pauses + 1);
}

TEST_F(DisplayCoordinatorTest, ARefusedRegistrationNeverSettles) {
    sim.setObservationError(-4);
    coordinator->start();
    // The displays are still and have identities, so the refused registration alone keeps the
    // snapshot from being admitted.
    advance(2100ms);
    EXPECT_EQ(state(), State::waiting);
    EXPECT_EQ(diagnostic(), kNotSettled);
    EXPECT_TRUE(workspace.admitted.empty());
}

TEST_F(DisplayCoordinatorTest, APendingSnapshotWaitsForRecoveryRequests) {
    workspace.setAccepting(false);
    coordinator->start();
    advance(300ms);
    // Ready depends on the displays, not on the workspace. The snapshot stays marked as pending
    // and no task is left waiting for it.
    EXPECT_EQ(state(), State::ready);
    EXPECT_FALSE(coordinator->hasAdmissionTask());
    EXPECT_TRUE(workspace.admitted.empty());
    EXPECT_TRUE(workspace.admissionPending);

    // Accepting requests is enough to start the admission; no new display event is needed.
    workspace.acceptRecoveryRequests();
    main.runUntilIdle();
    EXPECT_EQ(workspace.admitted.size(), 1u);
    EXPECT_FALSE(workspace.admissionPending);
}

TEST_F(DisplayCoordinatorTest, ASnapshotSettledDuringAHandOverIsHandedOverNext) {
    coordinator->start();
    workspace.holdHandOvers = true;
    advance(300ms);
    ASSERT_EQ(workspace.heldHandOvers.size(), 1u);
    sim.setDisplays({simDisplay(1, kLeft, 1)});
    sim.postReconfiguration(2, 0);
    advance(300ms);
    ASSERT_EQ(state(), State::ready);
    // Cleared before the first hand-over is resumed, so that the next one, started by the same
    // task, is not held as well.
    workspace.holdHandOvers = false;
    workspace.heldHandOvers.front().resume(true);
    main.runUntilIdle();
    // The superseded hand-over had no effect; the new one went through in the same task.
    EXPECT_EQ(workspace.handOvers, 2);
    ASSERT_EQ(workspace.admitted.size(), 1u);
    EXPECT_EQ(workspace.admitted.front().signature.displays.size(), 1u);
    EXPECT_FALSE(coordinator->hasAdmissionTask());
}

TEST_F(DisplayCoordinatorTest, DeadlinesOutliveTheCoordinator) {
    coordinator->start();
    // Drops the fixture's reference while the coordinator is still settling. Advancing 3 s takes
    // the clock past the deadline, so its callback must cope with the coordinator being gone.
    coordinator.reset();
    advance(3s);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace quorvane
