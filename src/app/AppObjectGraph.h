/*
 * Holds the objects of a running application in one struct whose member order fixes their
 * lifetimes. C++ destroys members in reverse declaration order, so an object may refer to one
 * declared above it and still find it alive in its own destructor. Apart from a few plain members
 * that exist as soon as the struct does, the entries start empty and are filled in later. Two
 * small adapters sit beside it: one accepts overlay calls and draws nothing, the other passes
 * calls on to the recovery controller through a narrower interface.
 */
#pragma once

#include <memory>
#include <optional>

#include "app/AccessibilityPermissionController.h"
#include "app/AppPreferencesStore.h"
#include "app/AppRuntimeRoles.h"
#include "app/AppUpdateController.h"
#include "app/CrashReportCenter.h"
#include "app/LaunchAtLoginController.h"
#include "app/OnboardingController.h"
#include "app/OnboardingProgressStore.h"
#include "display/DisplayCoordinator.h"
#include "display/DisplayInventoryController.h"
#include "display/DisplayPlatformAdapters.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "layout/WindowSnapPreviewSurface.h"
#include "observation/WindowObservationController.h"
#include "persistence/WorkspaceFileSystem.h"
#include "persistence/WorkspaceMutationController.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "shortcuts/GlobalShortcutController.h"
#include "shortcuts/GlobalShortcutRegistrar.h"
#include "shortcuts/ProjectAutosaveController.h"
#include "shortcuts/ProjectSwitchOverlayController.h"
#include "shortcuts/ProjectSwitchOverlayPresenting.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "tracking/WindowDiscoveryController.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/OwnWindowWriteEchoes.h"
#include "windows/ProjectWindowFocusController.h"
#include "windows/WindowControlController.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameRestorationService.h"
#include "windows/WindowFrameSettler.h"
#include "windows/WindowSnapshotAnimator.h"
#include "windows/WindowVisibilityService.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

// The switch overlay of a platform without an overlay window: shows nothing.
class AbsentSwitchOverlay final : public ProjectSwitchOverlayPresenting {
public:
    // Both overrides have empty bodies, so code that holds the interface can call them without
    // asking whether a window exists.
    void present(const VirtualProject&, const std::optional<WindowDescriptor>&) override {}
    void dismiss() override {}
};

// The runtime's role of application recovery over the recovery controller.
class ApplicationRecoveryRole final : public ApplicationRecoveryRunning {
public:
    // The role takes its own share of the controller and dereferences it unchecked in the methods
    // below, so the pointer passed in must not be null.
    explicit ApplicationRecoveryRole(std::shared_ptr<ApplicationRecoveryController> recovery)
        : recovery_(std::move(recovery)) {}
    void setRuntimeReady(bool ready) override { recovery_->setRuntimeReady(ready); }
    Task<void> stop() override { return recovery_->stop(); }
    // Adds no owner: the reference is good while the role, or someone else with a share, keeps the
    // controller alive.
    ApplicationRecoveryController& controller() const { return *recovery_; }

private:
    std::shared_ptr<ApplicationRecoveryController> recovery_;
};

// Every long-lived object the composition root builds, in build order; the runtime owns it and it is
// destroyed in reverse order. Only the composition root fills it.
struct AppObjectGraph {
    // An optional keeps the object inside the graph itself and lets it be constructed in place
    // once the things it needs exist. A new member belongs below everything it refers to, or it
    // would outlive them on destruction.
    std::optional<SystemDisplayReconfigurationObserver> displayEvents;
    std::optional<SystemDisplayTopologyReader> topologyReader;
    std::shared_ptr<DisplayInventoryController> displayInventory;
    std::optional<ProjectStore> projectStore;
    SystemWorkspaceFileSystem files;
    POSIXWorkspaceAtomicFileReplacer fileReplacer;
    // Held through its interface and declared after the file system and the replacer, so the graph
    // lets go of it before those two are destroyed.
    std::shared_ptr<WorkspacePersisting> persistence;
    std::optional<WorkspaceMutationController> mutations;
    std::shared_ptr<WindowDiscoveryController> discovery;
    std::optional<OwnWindowWriteEchoes> echoes;
    std::shared_ptr<WindowObservationController> observation;
    std::optional<SystemWindowVisibilityAccessibilityClient> visibilityClient;
    std::optional<WindowVisibilityService> visibilityService;
    std::optional<RestoreFocusKeeper> restoreFocus;
    std::optional<ProjectWindowVisibilityController> visibility;
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> leases;
    std::optional<WindowControlService> controlService;
    std::optional<ProjectWindowFocusController> focus;
    std::shared_ptr<WindowSnapshotAnimator> snapshots;
    std::shared_ptr<WindowSnapPreviewSurface> snapPreview;
    std::optional<WindowFrameRestorationService> frames;
    // A plain member above switchOverlay, so it exists before that controller can be built and is
    // destroyed after the graph has released its share.
    AbsentSwitchOverlay overlay;
    std::shared_ptr<ProjectSwitchOverlayController> switchOverlay;
    std::shared_ptr<WorkspaceController> workspace;
    LayoutSizeConstraints sizeConstraints;
    std::optional<WindowFrameSettler> frameSettler;
    std::shared_ptr<ProjectLayoutController> layout;
    std::shared_ptr<DisplayRecoveryController> displayRecovery;
    std::optional<RecoveryDeadlineScheduler> displayDeadlines;
    std::shared_ptr<DisplayCoordinator> displayCoordinator;
    std::shared_ptr<GlobalShortcutRegistrar> shortcutRegistrar;
    std::shared_ptr<GlobalShortcutController> shortcuts;
    std::shared_ptr<ProjectAutosaveController> projectAutosave;
    std::optional<WorkspaceRecoveryCoordinator> recovery;
    // AppRuntimeController hands this out as a raw pointer, which is null while the entry is
    // unset.
    std::shared_ptr<ApplicationRecoveryController> applicationRecovery;
    // Holds a second share of the controller above, which therefore lives until both entries are
    // gone.
    std::optional<ApplicationRecoveryRole> applicationRecoveryRole;
    std::optional<AccessibilityPermissionController> permission;
    // A separate instance from controlService above, with its own place in the destruction order:
    // after control has been released.
    std::optional<WindowControlService> commandControlService;
    std::shared_ptr<WindowControlController> control;
    std::shared_ptr<LaunchAtLoginController> launchAtLogin;
    std::optional<CrashReportCenter> crashReports;
    std::optional<AppPreferencesStore> preferences;
    std::shared_ptr<AppUpdateController> updates;
    // Stands before onboarding so that the store is still there while the onboarding controller is
    // destroyed.
    std::optional<UserDefaultsOnboardingProgressStore> onboardingStore;
    std::optional<OnboardingController> onboarding;
};

}  // namespace quorvane
