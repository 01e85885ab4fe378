#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "async/InlineBackgroundPool.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutApplyFixture.h"
#include "persistence/PersistenceTestSupport.h"
#include "persistence/WorkspacePersistenceStore.h"

namespace quorvane::testing {

// Display recovery over the simulated desktop: display A (number 1, primary, built in, 1440 × 900 below a
// 25-point bar) and display B (number 2, 1920 × 1080) to its right; the store knows both identities. The
// workspace file is either scripted or a real file in a temporary folder (`useWorkspaceFile`).
class DisplayRecoveryFixture : public LayoutApplyFixture {
protected:
    DisplayRecoveryFixture() {
        DisplayWorkspaceState state;
        state.knownIdentities = {{identityA, {}}, {identityB, {}}};
        EXPECT_EQ(store.setDisplayState(state), std::nullopt);
        connect(true);
        rebuild(mutations, &frames);
    }

    static DisplayIdentityID identityNumbered(std::uint8_t n) {
        DisplayIdentityID id;
        id.rawValue.bytes[0] = n;
        id.rawValue.bytes[15] = 0x11;
        return id;
    }

    // The displays as the screens and as a settled snapshot; B only when connected.
    void connect(bool withB) {
        std::vector<PlatformScreen> platform{{.number = 1,
                                              .name = "A",
                                              .frame = Rect(0, 0, 1440, 900),
                                              .visibleFrame = Rect(0, 0, 1440, 875)}};
        DisplayTopologySnapshot made;
        made.signature.primaryScreenTop = 900;
        TopologyDisplay a;
        a.probe.runtimeID = 1;
        a.probe.evidence.isBuiltIn = true;
        a.identity = DisplayIdentityResolution::resolved(identityA);
        a.isPrimary = true;
        a.frame = Rect(0, 0, 1440, 900);
        a.visibleFrame = Rect(0, 25, 1440, 875);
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
            b.frame = Rect(1440, 0, 1920, 1080);
            b.visibleFrame = Rect(1440, 0, 1920, 1080);
            made.signature.displays.push_back(b);
            made.topologyKey->identities.push_back(identityB);
        }
        screens.setScreens(platform);
        topology = made;
    }

    // A display change as the coordinator makes it: geometry paused, then resumed on the new displays.
    void changeDisplays(bool withB) {
        store.pauseGeometry();
        connect(withB);
        store.resumeGeometry();
    }

    void rebuild(WorkspaceMutationController& saver, WindowPositionRestoring* positions) {
        recovery = std::make_unique<DisplayRecoveryController>(
            store, saver, reconciler, frames, positions,
            DisplayRecoveryPlanner{WindowEligibilityPolicy{desktop.processes().ownPid()}}, sizeConstraints,
            &controller, DisplayRecoveryController::Environment{&clock, &uuids});
    }

    void useWorkspaceFile() {
        diskStore = WorkspacePersistenceStore::make(workspaceFile(), knownProjects(),
                                                    {files, replacer, uuids, clock, clock, main, filePool});
        diskMutations = std::make_unique<WorkspaceMutationController>(main, store, diskStore);
        rebuild(*diskMutations, &frames);
    }

    std::filesystem::path workspaceFile() const {
        return folder.path() / "com.ulvek.quorvane" / "workspace-v1.json";
    }

    // The workspace as the file holds it now; absent before the first save.
    std::optional<PersistedWorkspace> workspaceOnDisk() const {
        std::ifstream in(workspaceFile());
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        auto decoded = WorkspacePersistenceStore::decodeCurrent(text.str());
        if (!decoded) return std::nullopt;
        return std::move(*decoded);
    }

    static std::unordered_set<ProjectID> knownProjects() {
        std::unordered_set<ProjectID> ids;
        for (const VirtualProject& project : VirtualProject::defaultProjects()) ids.insert(project.id);
        return ids;
    }

    // Every window's working placement under the current displays, as the system captures moved windows.
    void captureWorkingPlacements() {
        store.setDisplayCaptureTopology(topology);
        for (const WindowDescriptor& window : liveWindows())
            store.captureWorkingPlacement(window, *store.record(*store.recordID(window.id)));
    }

    DisplayRecoveryApplyRequest request(bool topologyChanged = true) {
        DisplayRecoveryApplyRequest made;
        made.topology = topology;
        made.topologyChanged = topologyChanged;
        made.intent = LayoutApplicationIntent::passive;
        made.isCurrent = [this] { return callerCurrent; };
        return made;
    }

    // Runs one recovery to its end; the outer optional is empty when the run did not finish.
    std::optional<std::optional<ProjectLayoutResult>> recover(DisplayRecoveryApplyRequest made) {
        std::optional<std::optional<ProjectLayoutResult>> answer;
        spawn(main, keep(recovery->apply(std::move(made)), answer));
        drive([&] { return answer.has_value(); });
        return answer;
    }

    static bool inside(const Rect& outer, const Rect& frame) { return outer.contains(frame); }

    const DisplayIdentityID identityA = identityNumbered(0xA0);
    const DisplayIdentityID identityB = identityNumbered(0xB0);
    DisplayTopologySnapshot topology;
    bool callerCurrent = true;
    std::unique_ptr<DisplayRecoveryController> recovery;

    TemporaryFolder folder;
    FaultyFileSystem files;
    FaultyReplacer replacer;
    InlineBackgroundPool filePool;
    std::shared_ptr<WorkspacePersistenceStore> diskStore;
    std::unique_ptr<WorkspaceMutationController> diskMutations;
};

}  // namespace quorvane::testing
