/*
 * Runs one end-to-end move: a real xterm is started, assigned to the school project under a
 * freeform layout, and sent to the right-hand output. The display snapshot is admitted to the
 * controller before the move is asked for, and the same snapshot goes into both. Success is judged
 * twice, by the window's frame and by the placement in the store.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11Edids.h"
#include "X11TestSupport.h"
#include "X11TwoDisplayWorkspace.h"
#include "X11WorkspaceRigPlatform.h"
#include "async/TaskHandle.h"
#include "display/DisplayPlatformAdapters.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "platform/x11/SystemDisplays.h"
#include "support/TemporaryFolder.h"

// Sending an xterm to the other output of the two-output rig through the workspace controller, in real
// time: the intent is saved, then display recovery moves the window there.
namespace quorvane::x11test {
namespace {

using X11MoveToDisplay = X11TwoDisplayWorkspace;

TEST_F(X11MoveToDisplay, AnXtermIsSentToTheOtherOutputAfterItsIntentIsSaved) {
    const std::int32_t pid = desktop_.startXterm("Traveller", {"-geometry", "60x15+100+100"});
    ASSERT_NE(pid, 0);
    run(rig_->recover());
    std::optional<WindowDescriptor> window;
    // The predicate also fills `window`, so the descriptor that ended the wait is the one assigned
    // and moved below.
    ASSERT_TRUE(desktop_.waitUntil([&] { return (window = windowOf(pid)).has_value(); }, 10s));
    ASSERT_EQ(rig_->store.assignWindow(*window, school, AssignmentOrigin::manual(), std::nullopt, {}),
              std::nullopt);
    // Iterates over a copy, since the body updates the store this list is read from.
    for (ProjectLayoutConfiguration configuration : std::vector(rig_->store.projectLayouts().get()))
        if (configuration.projectID == school) {
            configuration.preset = LayoutPreset::freeform;
            ASSERT_EQ(rig_->store.updateProjectLayout(configuration), std::nullopt);
        }
    const DisplayTopologySnapshot both = snapshot();
    ASSERT_TRUE(both.topologyKey);
    ASSERT_EQ(both.topologyKey->identities.size(), 2u);
    rig_->controller->admitSettledDisplay(both);
    run(rig_->controller->completeDisplayAdmission(both));
    // The move takes the display's runtime ID, while the stored placement names its identity, so
    // both are kept from the same display.
    std::optional<std::uint32_t> right;
    std::optional<DisplayIdentityID> rightIdentity;
    for (const TopologyDisplay& display : both.signature.drawableDisplays())
        if (display.frame && display.frame->minX() >= 1024) {
            right = display.probe.runtimeID;
            rightIdentity = display.identity.identityID();
        }
    ASSERT_TRUE(right);
    ASSERT_TRUE(rightIdentity);

    const auto error = await(rig_->controller->moveWindowToDisplay(*window, *right, both));
    // The outer optional is whether a result arrived at all; the inner one is the move's error,
    // empty on success.
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, std::nullopt);
    // The xterm was started at x = 100, so a left edge of 1024 or more shows it really moved.
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            const auto moved = windowOf(pid);
            return moved && moved->frame->minX() >= 1024;
        },
        10s));
    const auto& working = rig_->store.displayState().get().workingPlacements;
    ASSERT_FALSE(working.empty());
    EXPECT_EQ(working.front().checkpoint.placement.intendedDisplayID, *rightIdentity);
}

}  // namespace
}  // namespace quorvane::x11test
