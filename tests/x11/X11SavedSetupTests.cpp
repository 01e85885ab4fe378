#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <map>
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
#include "platform/AccessibilityNames.h"
#include "platform/x11/SystemDisplays.h"
#include "support/TemporaryFolder.h"
#include "ui/models/ArrangementEditorRowModel.h"
#include "ui/models/DisplayArrangementControls.h"

// A saved display setup on the two-output rig, in real time: saved through the workspace controller, the
// project's two xterms moved away, restored back; with an output off the setup waits for its displays.
namespace quorvane::x11test {
namespace {

class X11SavedSetup : public X11TwoDisplayWorkspace {
protected:
    void admit(const DisplayTopologySnapshot& settled) {
        rig_->controller->pauseForDisplayChange();
        rig_->controller->admitSettledDisplay(settled);
        run(rig_->controller->completeDisplayAdmission(settled));
    }

    static bool near(const Rect& a, const Rect& b) {
        return std::abs(a.minX() - b.minX()) <= 3 && std::abs(a.minY() - b.minY()) <= 3 &&
               std::abs(a.size.width - b.size.width) <= 3 && std::abs(a.size.height - b.size.height) <= 3;
    }
};

TEST_F(X11SavedSetup, RestoreBringsTheXtermsBackAndAMissingOutputDisablesIt) {
    const std::vector<std::int32_t> xterms = {desktop_.startXterm("Left", {"-geometry", "60x15+100+100"}),
                                              desktop_.startXterm("Right", {"-geometry", "60x15+1200+150"})};
    run(rig_->recover());
    for (ProjectLayoutConfiguration configuration : std::vector(rig_->store.projectLayouts().get()))
        if (configuration.projectID == school) {
            configuration.preset = LayoutPreset::freeform;
            ASSERT_EQ(rig_->store.updateProjectLayout(configuration), std::nullopt);
        }
    std::map<std::int32_t, WindowDescriptor> saved;
    for (const std::int32_t pid : xterms) {
        std::optional<WindowDescriptor> window;
        ASSERT_TRUE(desktop_.waitUntil([&] { return (window = windowOf(pid)).has_value(); }, 10s));
        ASSERT_EQ(rig_->store.assignWindow(*window, school, AssignmentOrigin::manual(), std::nullopt, {}),
                  std::nullopt);
        saved[pid] = *window;
    }
    const DisplayTopologySnapshot both = snapshot();
    ASSERT_TRUE(both.topologyKey);
    admit(both);
    ASSERT_TRUE(rig_->controller->isDisplayArrangementEditable());

    // Saved the way the settings section saves: the controller's save takes the operation gate itself.
    const auto id = await(rig_->controller->saveDisplayArrangement("Desk", std::nullopt, both));
    ASSERT_TRUE(id && id->hasValue())
        << (id && !id->hasValue() ? WorkspaceController::operationErrorText(id->error()) : "");
    const auto& arrangements = rig_->store.displayState().get().arrangements;
    ASSERT_EQ(arrangements.size(), 1u);
    EXPECT_TRUE(DisplayArrangementControls::currentArrangement(both, arrangements));

    for (const auto& [pid, window] : saved) {
        const Point away{window.frame->minX() + 150, window.frame->minY() + 120};
        ASSERT_EQ(desktop_.desktop().accessibility().setAttribute(window.accessibilityElement.rawValue,
                                                                  ax::attribute::position, away),
                  AXError::success);
    }
    ASSERT_TRUE(desktop_.waitUntil([&] {
        for (const auto& [pid, window] : saved) {
            const auto now = windowOf(pid);
            if (!now || near(*now->frame, *window.frame)) return false;
        }
        return true;
    }));

    const auto restored = await(rig_->controller->restoreDisplayArrangement(**id, both));
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, std::nullopt) << WorkspaceController::operationErrorText(**restored);
    EXPECT_TRUE(desktop_.waitUntil([&] {
        for (const auto& [pid, window] : saved) {
            const auto now = windowOf(pid);
            if (!now || !near(*now->frame, *window.frame)) return false;
        }
        return true;
    }));

    // One output off: the setup is for other displays; its row offers no restore.
    ASSERT_TRUE(desktop_.run("xrandr", {"--output", "DUMMY1", "--off"}));
    ASSERT_TRUE(desktop_.waitUntil([&] { return displays_->screens().size() == 1; }, 5s));
    desktop_.settle();
    const DisplayTopologySnapshot left = snapshot();
    admit(left);
    const bool matches = DisplayArrangementControls::currentArrangement(left, arrangements).has_value();
    EXPECT_FALSE(matches);
    EXPECT_EQ(ArrangementEditorRowModel::subtitle(matches), "Connect these displays to restore this setup");
    const auto refused = await(rig_->controller->restoreDisplayArrangement(**id, left));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, WorkspaceController::OperationResult(DisplayControlsError::noMatchingArrangement));
}

}  // namespace
}  // namespace quorvane::x11test
