#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/Executor.h"
#include "async/OneShot.h"
#include "async/ThreadSleeping.h"
#include "async/TimerScheduling.h"
#include "model/VirtualProject.h"
#include "persistence/WorkspaceFileSystem.h"
#include "persistence/WorkspaceMutationController.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/AccessibilityClient.h"
#include "platform/ProcessInformationReading.h"
#include "platform/ScreenListing.h"
#include "platform/UuidGenerating.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/ProjectWindowFocusController.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameRestorationService.h"
#include "windows/WindowSnapshotAnimator.h"
#include "windows/WindowVisibilityService.h"
#include "workspace/WorkspaceController.h"

namespace quorvane::testing {

// What the rig needs of a desktop: the simulated one in virtual time, or the X server.
struct WorkspaceRigPlatform {
    MainExecutor& main;
    const ClockReading& clock;
    TimerScheduling& timers;
    BackgroundPool& pool;
    ThreadSleeping& sleeper;
    UuidGenerating& uuids;
    AccessibilityClient& accessibility;
    WorkspaceApplicationsProviding& applications;
    const ProcessInformationReading& processes;
    ScreenListing& screens;
};

// An overlay presenter that remembers what it was asked to show.
class RecordingOverlayPresenter final : public ProjectSwitchOverlayPresenting {
public:
    struct Presentation {
        ProjectID project;
        std::optional<WindowIdentifier> focusedWindow;
    };

    void present(const VirtualProject& project,
                 const std::optional<WindowDescriptor>& focusedWindow) override {
        presentations.push_back(
            {project.id, focusedWindow ? std::optional(focusedWindow->id) : std::nullopt});
    }
    void dismiss() override { ++dismissals; }

    std::vector<Presentation> presentations;
    int dismissals = 0;
};

// A file store whose load answers `result`, held while `holdLoad` is set until `releaseLoad`. Saves are
// dropped: where a test keeps a file, they go to the real file store through the mutation controller.
class LoadingPersistence final : public WorkspacePersisting {
public:
    WorkspaceLoadResult result;
    bool holdLoad = false;
    int loads = 0;

    void releaseLoad() { held_.resume(true); }

    Task<WorkspaceLoadResult> load() override {
        ++loads;
        if (holdLoad) co_await held_;
        co_return result;
    }
    Task<std::optional<WorkspacePersistenceError>> save(PersistedWorkspace) override {
        co_return std::nullopt;
    }
    Task<void> scheduleFrameOnlySave(PersistedWorkspace) override { co_return; }
    Task<std::optional<WorkspacePersistenceError>> flushPendingFrameSave() override {
        co_return std::nullopt;
    }

private:
    OneShot<bool> held_;
};

// The atomic replacement of the real file store, counting the replacements of the workspace file itself
// (backups and copies are not counted); the next `failingWrites` of them fail as on a full disk. Writes run
// on the background pool.
class CountingFileReplacer final : public WorkspaceAtomicFileReplacing {
public:
    std::optional<WorkspacePersistenceError> replaceItem(const std::filesystem::path& destination,
                                                         const std::filesystem::path& temporary) override {
        const bool workspaceFile = destination.filename() == "workspace-v1.json";
        if (workspaceFile && takeFailure())
            return WorkspacePersistenceError::inputOutput(
                "replace", std::make_error_code(std::errc::no_space_on_device));
        auto error = system_.replaceItem(destination, temporary);
        if (!error && workspaceFile) ++workspaceWrites;
        return error;
    }

    std::atomic<int> workspaceWrites = 0;
    std::atomic<int> failingWrites = 0;

private:
    bool takeFailure() {
        int left = failingWrites.load();
        while (left > 0 && !failingWrites.compare_exchange_weak(left, left - 1)) {
        }
        return left > 0;
    }

    POSIXWorkspaceAtomicFileReplacer system_;
};

// The workspace controller wired as the composition root wires it, over a real workspace file in `folder`
// (none: nothing is saved):
// the store ("school" active), the file store and the save pipeline, discovery as the window reconciler, the
// visibility controller under the controller's window-command lease, focus, frame restoration and a
// recording overlay; start-up recovery, configured as the composition root configures it. Build it on the
// main thread; everything must be driven by the test.
class WorkspaceRig {
public:
    WorkspaceRig(WorkspaceRigPlatform platform, const std::optional<std::filesystem::path>& folder,
                 std::int32_t ownProcessIdentifier = 0)
        : platform_(platform),
          store(VirtualProject::defaultProjects(), ProjectID{"school"},
                ProjectStore::Environment{
                    platform.clock, platform.uuids, platform.processes,
                    [this](const std::string& reason) { fatalReasons.push_back(reason); }}),
          persistence(folder
                          ? WorkspacePersistenceStore::make(*folder / "workspace-v1.json", knownProjectIDs(),
                                                            {files, replacer, platform.uuids, platform.clock,
                                                             platform.timers, platform.main, platform.pool})
                          : nullptr),
          mutations(platform.main, store, persistence),
          discovery(WindowDiscoveryController::create(
              WindowDiscoveryService{platform.accessibility, platform.processes, platform.clock,
                                     platform.uuids},
              WindowRecoveryMatcher{}, &store,
              {&platform.main, &platform.pool, &platform.accessibility, &platform.applications,
               &platform.processes, &platform.clock})),
          visibilityClient(platform.accessibility),
          visibilityService(visibilityClient, 0.08, 0.6,
                            {&platform.clock, &platform.sleeper, &platform.uuids}),
          visibility(store, mutations, visibilityService, {&platform.pool, &platform.clock, &platform.uuids}),
          leases(AXEnhancedUserInterfaceLeaseCoordinator::create(platform.accessibility)),
          control(leases, {&platform.accessibility, &platform.clock, &platform.sleeper, &platform.uuids}),
          focus(control, [this] { return store.geometryWriteLease().get(); },
                {&platform.applications, &platform.pool, &platform.clock}),
          snapshots(std::make_shared<WindowSnapshotAnimator>(
              nullptr, [] { return false; }, [] { return true; }, 1.0)),
          frames(
              control, snapshots, [] { return true; }, [this] { return store.geometryWriteLease().get(); },
              {&platform.screens, &platform.pool, &platform.clock, &platform.uuids}),
          controller(std::make_shared<WorkspaceController>(
              store, mutations, *discovery, visibility, focus, &frames, overlay,
              WorkspaceController::Environment{
                  platform.main, platform.clock, platform.timers, platform.uuids, &platform.applications,
                  ownProcessIdentifier,
                  [this](const std::string& reason) { fatalReasons.push_back(reason); }})) {
        std::weak_ptr<WorkspaceController> weak = controller;
        visibility.setMinimizationLease([weak]() -> std::shared_ptr<GeometryWriteLease> {
            if (auto strong = weak.lock()) return strong->state().windowCommandLease.get();
            return nullptr;
        });
        std::weak_ptr<WindowDiscoveryController> weakDiscovery = discovery;
        controller->hooks().currentWindows = [weakDiscovery]() -> std::vector<WindowDescriptor> {
            if (auto strong = weakDiscovery.lock()) return strong->managedWindows().get();
            return {};
        };
        recovery.setPreservesOpenWindowPositions(true);
    }

    // Start-up recovery as the runtime starts it with the permission present: loads the workspace file (none
    // without a folder), recovers the windows and opens the controller to requests.
    Task<void> recover() { co_await recovery.start(true, false); }

    // Has the window's record wait for its saved frame, as after a restart that matched it again; false when
    // the window has no record.
    [[nodiscard]] bool awaitFrameRecovery(const WindowIdentifier& window) {
        const auto record = store.recordID(window);
        if (!record) return false;
        store.unbindWindow(window);
        return !store.applyRecoveryMatches({WindowRecoveryMatch{*record, window, {}, {}}}) &&
               store.isAwaitingFrameRecovery(window);
    }

    static std::unordered_set<ProjectID> knownProjectIDs() {
        std::unordered_set<ProjectID> ids;
        for (const VirtualProject& project : VirtualProject::defaultProjects()) ids.insert(project.id);
        return ids;
    }

    WorkspaceRigPlatform platform_;
    std::vector<std::string> fatalReasons;
    SystemWorkspaceFileSystem files;
    CountingFileReplacer replacer;
    ProjectStore store;
    std::shared_ptr<WorkspacePersistenceStore> persistence;
    WorkspaceMutationController mutations;
    std::shared_ptr<WindowDiscoveryController> discovery;
    SystemWindowVisibilityAccessibilityClient visibilityClient;
    WindowVisibilityService visibilityService;
    ProjectWindowVisibilityController visibility;
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> leases;
    WindowControlService control;
    ProjectWindowFocusController focus;
    std::shared_ptr<WindowSnapshotAnimator> snapshots;
    WindowFrameRestorationService frames;
    RecordingOverlayPresenter overlay;
    std::shared_ptr<WorkspaceController> controller;
    // What recovery loads when the rig keeps no file: no saved workspace, unless the caller scripts one.
    LoadingPersistence scriptedLoad;
    WorkspaceRecoveryCoordinator recovery{{store,
                                           persistence ? static_cast<WorkspacePersisting&>(*persistence)
                                                       : static_cast<WorkspacePersisting&>(scriptedLoad),
                                           mutations, *discovery, WindowRecoveryMatcher{}, visibility, frames,
                                           focus, *controller, platform_.main}};
};

}  // namespace quorvane::testing
