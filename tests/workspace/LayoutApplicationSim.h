/*
 * Joins the simulated desktop to the layout and display recovery controllers and gives derived
 * tests short helpers for driving them. The constructor stores the known identities, builds a
 * one-display topology and installs the layout controller, while display recovery stays out until
 * useDisplayRecovery() is called. connect() only prepares the screen list and `topology`; the
 * workspace controller hears of the change when settle() passes that snapshot on, so a test calls
 * connect() first and settle() second.
 */
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "workspace/ScriptedLayoutApplying.h"
#include "workspace/WorkspaceSimFixture.h"

namespace quorvane::testing {

// The workspace controller over the simulated desktop with the real layout pipeline and display recovery:
// display A (number 1, 1440 × 900, primary) and, once connected, display B (number 2, 1920 × 1080) to its
// right; both identities are known to the store.
class LayoutApplicationSim : public WorkspaceSim {
protected:
    LayoutApplicationSim() {
        DisplayWorkspaceState state;
        state.knownIdentities = {{identityA, {}}, {identityB, {}}};
        EXPECT_EQ(store().setDisplayState(state), std::nullopt);
        connect(false);
        controller().setLayoutController(layouts);
    }

    // The number goes into the first byte, so identityNumbered(1) and identityNumbered(2) are
    // distinct and come out the same in every run.
    static DisplayIdentityID identityNumbered(std::uint8_t n) {
        DisplayIdentityID id;
        id.rawValue.bytes[0] = n;
        id.rawValue.bytes[15] = 0x22;
        return id;
    }

    // The screens and the matching settled snapshot; B only when `withB`.
    void connect(bool withB) {
        std::vector<PlatformScreen> platform{{.number = 1,
                                              .name = "A",
                                              .frame = Rect(0, 0, 1440, 900),
                                              .visibleFrame = Rect(0, 0, 1440, 900)}};
        DisplayTopologySnapshot made;
        // Every call raises the generation, so two calls with the same displays still give
        // different snapshots. The constructor makes generation 1, and a test that calls
        // connect(false) again gets 2.
        made.generation = ++snapshotGeneration;
        made.signature.primaryScreenTop = 900;
        TopologyDisplay a;
        a.probe.runtimeID = 1;
        a.identity = DisplayIdentityResolution::resolved(identityA);
        a.isPrimary = true;
        a.frame = Rect(0, 0, 1440, 900);
        a.visibleFrame = Rect(0, 0, 1440, 900);
        made.signature.displays.push_back(a);
        made.topologyKey = DisplayTopologyKey{{identityA}, DisplayTopologyKey::Mode::extended};
        if (withB) {
            platform.push_back({.number = 2,
                                .name = "B",
                                .frame = Rect(1440, -180, 1920, 1080),
                                .visibleFrame = Rect(1440, -180, 1920, 1080)});
            TopologyDisplay b;
            b.probe.runtimeID = 2;
            b.identity = DisplayIdentityResolution::resolved(identityB);
            // The platform frame above counts y upwards from the bottom of the primary screen, the
            // snapshot counts it downwards from the top. With primaryScreenTop 900, the platform's
            // -180 becomes 900 - (-180 + 1080) = 0, so both describe the same place and must be
            // changed together.
            b.frame = Rect(1440, 0, 1920, 1080);
            b.visibleFrame = Rect(1440, 0, 1920, 1080);
            made.signature.displays.push_back(b);
            made.topologyKey->identities.push_back(identityB);
        }
        screens.setScreens(platform);
        topology = made;
    }

    // The coordinator's road for a settled topology: admitted, then completed under the gate.
    void settle() {
        controller().admitSettledDisplay(topology);
        run(controller().completeDisplayAdmission(topology));
    }

    void setPreset(LayoutPreset preset, const ProjectID& project = ProjectID{"school"}) {
        // Copies the list, so the loop does not walk the store's own vector while
        // updateProjectLayout() changes it. A project without a configuration is passed over
        // silently.
        const std::vector<ProjectLayoutConfiguration> configurations = store().projectLayouts().get();
        for (ProjectLayoutConfiguration configuration : configurations)
            if (configuration.projectID == project) {
                configuration.preset = preset;
                ASSERT_EQ(store().updateProjectLayout(configuration), std::nullopt);
            }
    }

    void useDisplayRecovery() { controller().setDisplayRecoveryController(recovery); }

    std::optional<ProjectLayoutResult> layOut(LayoutApplicationIntent intent,
                                              std::unordered_set<WindowIdentifier> failed = {},
                                              std::optional<WindowIdentifier> focused = std::nullopt) {
        return run(controller().applyLayout(intent, std::move(failed), {}, focused));
    }

    // The window focused and its application frontmost, as when the user clicks it.
    void bringToFront(const AccessibilityElement& element) {
        desktop.focusWindow(element);
        desktop.activateApplication(describe(element).processIdentifier);
    }

    Rect frameOf(const AccessibilityElement& element) const { return desktop.window(element)->frame; }

    DisplayIdentityID identityA = identityNumbered(1);
    DisplayIdentityID identityB = identityNumbered(2);
    std::uint64_t snapshotGeneration = 0;
    DisplayTopologySnapshot topology;
    LayoutSizeConstraints sizeConstraints;
    // The displays come through a callback that reads `screens` when it is called, so a later
    // connect() takes effect without rebuilding the controller.
    std::shared_ptr<ProjectLayoutController> layouts = std::make_shared<ProjectLayoutController>(
        rig.store, rig.mutations, *rig.discovery, rig.frames,
        [this] { return ProjectLayoutController::currentDisplays(screens); },
        WindowEligibilityPolicy{desktop.processes().ownPid()}, sizeConstraints,
        ProjectLayoutController::Environment{&main, &clock, &uuids});
    // Must stay below `layouts`: members are initialised in declaration order, and this
    // initialiser already takes the raw pointer from layouts.get().
    std::shared_ptr<DisplayRecoveryController> recovery = std::make_shared<DisplayRecoveryController>(
        rig.store, rig.mutations, *rig.discovery, rig.frames, &rig.frames,
        DisplayRecoveryPlanner{WindowEligibilityPolicy{desktop.processes().ownPid()}}, sizeConstraints,
        layouts.get(), DisplayRecoveryController::Environment{&clock, &uuids});
};

}  // namespace quorvane::testing
