/*
 * Interrupts a project switch halfway and checks what state it leaves. Each test hooks the write
 * of one window's minimised state, so the interruption lands inside the minimise or restore batch.
 * A lost lease must undo the windows already changed, while lost accessibility permission must
 * stop the switch with no further changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;

class SwitchInterruption : public WorkspaceSim {
protected:
    // `school` is the active project here, so a switch to `development` has to minimise `a1` and
    // `a2`.
    void SetUp() override {
        open();
        a1 = addAssigned("Notes", school);
        a2 = addAssigned("Mail", school);
        b1 = addAssigned("Terminal", development);
    }

    AccessibilityElement a1, a2, b1;
};

TEST_F(SwitchInterruption, ALeaseLapseDuringTheMinimiseBatchRestoresWhatItPutAway) {
    auto lease = std::make_shared<GeometryWriteLease>();
    // The lease lapses on the write to `a1`, before `a2` has had its turn.
    whenMinimizedStateWritten(a1, [lease] { lease->invalidate(); });

    run(controller().switchProject(development, std::nullopt, lease));

    EXPECT_EQ(store().activeProjectID().get(), school);
    EXPECT_FALSE(minimized(a1)) << "rolled back";
    EXPECT_FALSE(minimized(a2)) << "never written after the lapse";
    // Rollback must also give up the ownership mark, not just bring the window back on screen.
    EXPECT_FALSE(store().ownsMinimizedState(managed(a1).id));
    EXPECT_TRUE(switchTargets().empty());
}

TEST_F(SwitchInterruption, ABoardOpenedDuringTheRestoreBatchOfAnActivationSwitchRollsBack) {
    run(controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    // The hook below waits for a write to `a1`, which the switch back makes only if the window is
    // minimised now.
    ASSERT_TRUE(minimized(a1));
    // An activation-triggered switch back runs under the activation lease; opening the board renews it.
    const auto activationLease = controller().state().applicationActivationLease.get();
    whenMinimizedStateWritten(a1, [this] { controller().setProjectBoardPresented(true); });

    run(controller().switchProject(school, std::nullopt, activationLease));

    EXPECT_FALSE(activationLease->isValid());
    EXPECT_EQ(store().activeProjectID().get(), development);
    EXPECT_FALSE(minimized(b1)) << "the source project's windows came back";
    EXPECT_FALSE(store().ownsMinimizedState(managed(b1).id));
    // Only the first switch is listed, since the one rolled back adds no entry.
    EXPECT_THAT(switchTargets(), ElementsAre(development));

    // The source stays usable: a request for it is refused, one for the other project runs.
    controller().setProjectBoardPresented(false);
    // Needs a new lease because opening the board invalidated the earlier one.
    run(controller().switchProject(school, std::nullopt, std::make_shared<GeometryWriteLease>()));
    EXPECT_THAT(switchTargets(), ElementsAre(development, school));
    EXPECT_TRUE(minimized(b1));
}

TEST_F(SwitchInterruption, WithdrawnTrustEndsTheSwitchWithoutRollbackOrResult) {
    whenMinimizedStateWritten(a1, [this] { controller().setAccessibilityGranted(false); });

    run(controller().switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));

    EXPECT_EQ(store().activeProjectID().get(), school);
    EXPECT_TRUE(minimized(a1)) << "no rollback once trust is gone";
    EXPECT_TRUE(switchTargets().empty());
    // An abandoned switch must not show the overlay either.
    EXPECT_TRUE(rig.overlay.presentations.empty());
}

}  // namespace
}  // namespace quorvane::testing
