/*
 * Covers how switch requests queue up, both while another switch is running and before recovery
 * has opened. In both cases only the latest request survives, yet every waiting caller must
 * return. Tests use `start` with a flag to leave a request waiting, then `drive` until the flags
 * are set, and read the switches that really ran from `switchTargets()`.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;

// Gives each request its own valid lease, so no request is dropped for sharing a lapsed one.
std::shared_ptr<GeometryWriteLease> freshLease() {
    return std::make_shared<GeometryWriteLease>();
}

using SwitchRequests = WorkspaceSim;

TEST_F(SwitchRequests, RequestsDuringASwitchCoalesceToTheLatestAndEveryCallerReturnsAtTheEnd) {
    open();
    const auto a = addAssigned("Notes", school);
    addAssigned("Terminal", development);
    bool b = false, c = false, d = false;
    // Both requests arrive while the switch to `development` is minimising Notes. They are
    // started, not run to completion, because they can finish only after the switch they
    // interrupt.
    whenMinimizedStateWritten(a, [&] {
        start(controller().switchProject(personal, std::nullopt, freshLease()), c);
        start(controller().switchProject(school, std::nullopt, freshLease()), d);
    });

    start(controller().switchProject(development, std::nullopt, freshLease()), b);
    drive([&] { return b && c && d; });

    // Development ran; personal was replaced by school before it could run.
    EXPECT_THAT(switchTargets(), ElementsAre(development, school));
    EXPECT_EQ(store().activeProjectID().get(), school);
    // The first result belongs to `development`. It sets no focus, as the user is about to leave
    // that project again.
    const ProjectSwitchResult& interrupted = controller().state().results.get().front();
    EXPECT_FALSE(interrupted.focusResult.has_value()) << "a further switch was pending";
    // The overlay appears once, for the final project, and not for the one passed through.
    ASSERT_EQ(rig.overlay.presentations.size(), 1u);
    EXPECT_EQ(rig.overlay.presentations[0].project, school);
    EXPECT_FALSE(controller().state().isSwitching.get());
    EXPECT_FALSE(controller().state().switchTask.has_value());
}

// `school` is already active, so the request returns at once and must not remain as pending.
TEST_F(SwitchRequests, ARequestForTheActiveProjectWithoutARunningSwitchDoesNothing) {
    open();
    run(controller().switchProject(school, std::nullopt, freshLease()));
    EXPECT_TRUE(switchTargets().empty());
    EXPECT_FALSE(controller().state().pendingProjectID.get().has_value());
}

// `open()` is held back on purpose, so both requests wait. The later one replaces the earlier, and
// both callers return once `personal` has been switched to.
TEST_F(SwitchRequests, RequestsParkedDuringRecoveryReplayOnlyTheLatestWhenRecoveryOpens) {
    bool first = false, second = false;
    start(controller().switchProject(development, std::nullopt, freshLease()), first);
    start(controller().switchProject(personal, std::nullopt, freshLease()), second);
    // Lets both requests reach their waiting point. Without it the checks below could pass simply
    // because nothing had run yet.
    main.runUntilIdle();
    EXPECT_FALSE(first || second);
    EXPECT_EQ(controller().state().pendingRecoveryProjectID.get(), personal);

    open();
    drive([&] { return first && second; });
    EXPECT_THAT(switchTargets(), ElementsAre(personal));
    EXPECT_EQ(store().activeProjectID().get(), personal);
}

// Cancelling must withdraw the request itself, not only its caller. Opening afterwards leaves
// `school` active.
TEST_F(SwitchRequests, ACancelledParkedRequestIsNotReplayed) {
    bool parked = false;
    const TaskHandle<void> handle =
        start(controller().switchProject(development, std::nullopt, freshLease()), parked);
    main.runUntilIdle();
    handle.cancel();
    open();
    drive([&] { return parked; });
    EXPECT_TRUE(switchTargets().empty());
    EXPECT_EQ(store().activeProjectID().get(), school);
}

TEST_F(SwitchRequests, StoppedRecoveryReleasesParkedCallersWithoutSwitching) {
    bool parked = false;
    start(controller().switchProject(development, std::nullopt, freshLease()), parked);
    main.runUntilIdle();
    controller().stopRecovery();
    drive([&] { return parked; });
    // Accepting requests after the stop must not reopen recovery, so both admission checks stay
    // false and the released request is not replayed.
    run(controller().acceptRecoveryRequests());
    EXPECT_TRUE(switchTargets().empty());
    EXPECT_FALSE(controller().geometryWritesAdmitted());
    EXPECT_FALSE(controller().recoveryRequestsAdmitted());
}

}  // namespace
}  // namespace quorvane::testing
