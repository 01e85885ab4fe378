// The composition root: the one place that builds the long-lived objects and connects them.
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

#include "app/AppObjectGraph.h"
#include "app/AppPlatform.h"
#include "app/AppRuntimeController.h"
#include "app/BuildInfo.h"
#include "app/LayoutDragWiring.h"
#include "app/SoftwareUpdateService.h"
#include "async/OneShot.h"
#include "async/WeakCapture.h"
#include "model/VirtualProject.h"
#include "observation/WindowFrameCaptureController.h"
#include "persistence/UnavailableWorkspacePersistence.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/AccessibilityClient.h"
#include "platform/GlobalInputMonitoring.h"
#include "platform/LogCategories.h"
#include "platform/ProcessInformationReading.h"
#include "platform/ReduceMotionReading.h"
#include "platform/ScreenCaptureAccessChecking.h"
#include "recovery/WorkspaceApplicationLauncher.h"
#include "shortcuts/LiveProjectSwitchOverlayEnvironment.h"
#include "shortcuts/TimerProjectSwitchOverlayScheduler.h"
#include "windows/WindowFrameReading.h"
#include "workspace/WorkspaceOperationErrorText.h"

namespace quorvane {

namespace {

std::unordered_set<ProjectID> defaultProjectIDs() {
    std::unordered_set<ProjectID> ids;
    for (const VirtualProject& project : VirtualProject::defaultProjects()) ids.insert(project.id);
    return ids;
}

std::shared_ptr<WorkspacePersisting> makePersistence(AppPlatform& platform, AppObjectGraph& graph) {
    if (!platform.workspaceFile) {
        const WorkspacePersistenceError& error = platform.workspaceFile.error();
        logging::persistence().error("Could not initialize workspace persistence: %{public}s",
                                     diagnosticErrorText(diagnosticIdentity(error)));
        return std::make_shared<UnavailableWorkspacePersistence>(error);
    }
    return WorkspacePersistenceStore::make(*platform.workspaceFile, defaultProjectIDs(),
                                           {graph.files, graph.fileReplacer, platform.uuids, platform.clock,
                                            platform.timers, platform.main, platform.pool});
}

// The autosave's save: the project replaces its saved version through the workspace controller.
Task<std::optional<ProjectSaveFailure>> saveEditedProject(std::shared_ptr<WorkspaceController> workspace,
                                                          VirtualProject project) {
    // The edit owns a copy of the project and plans against the list it is handed when it runs, so
    // changes made to other projects since the user's edit began are not overwritten by an older
    // list.
    WorkspaceController::ProjectListEdit edit = [project](const std::vector<VirtualProject>& projects) {
        return planProjectUpdate(project, projects);
    };
    const auto failure = co_await workspace->updateProjects(std::move(edit));
    // An empty result means success both in what updateProjects returns and in what this task
    // returns.
    if (!failure) co_return std::nullopt;
    ProjectSaveFailure saveFailure{
        localizedDescription(*failure).value_or("The operation couldn’t be completed."), std::nullopt};
    // Just one kind of editing error says which shortcut could not be registered. For other
    // failures the field stays empty and the text alone explains the problem.
    if (const auto* editing = std::get_if<ProjectEditingError>(&*failure);
        editing != nullptr && editing->kind == ProjectEditingError::Kind::shortcutsUnavailable)
        saveFailure.unregisteredShortcut = editing->failure;
    co_return saveFailure;
}

// Makes the weak pointers that the callbacks capture. The objects here refer to each other in
// circles, for example recovery uses the workspace while the workspace's hooks call recovery, and
// strong captures could keep such a circle alive for ever.
template <class T>
std::weak_ptr<T> weakOf(const std::shared_ptr<T>& owner) {
    return owner;
}

// The workspace controller's callbacks onto observation, frame capture and the shortcut controller.
void wireWorkspace(AppObjectGraph& g) {
    WorkspaceController::Hooks& hooks = g.workspace->hooks();
    // The locked pointer is a local of the coroutine, so the observation controller stays alive
    // until the flush has finished, even if its owner lets go meanwhile.
    hooks.flushPendingFrameCapture = [observation = weakOf(g.observation)]() -> Task<void> {
        const auto strong = observation.lock();
        if (!strong) co_return;
        if (const auto captures = strong->frameCaptureController()) co_await captures->flushPendingCaptures();
    };
    hooks.discardPendingFrameCapture = [observation = weakOf(g.observation)] {
        const auto strong = observation.lock();
        if (!strong) return;
        // Without a capture controller there is nothing to cancel, but the layout drag is still
        // reset.
        if (const auto& captures = strong->frameCaptureController()) captures->cancelAll();
        strong->layoutDragController()->reset();
    };
    // Narrower than the hook above: it ends the drag and leaves pending frame captures alone. It
    // watches the drag controller itself, not the observation controller that supplied it.
    hooks.cancelWindowLayoutDrag = [drag = std::weak_ptr(g.observation->layoutDragController())] {
        if (const auto strong = drag.lock()) strong->reset();
    };
    hooks.onShortcutRecording = [shortcuts = weakOf(g.shortcuts)](bool recording) {
        const auto strong = shortcuts.lock();
        if (!strong) return;
        if (recording) {
            strong->suspendForRecording();
        } else {
            strong->resumeAfterRecording();
        }
    };
    hooks.commitProjectShortcuts =
        [shortcuts = weakOf(g.shortcuts)](
            const std::vector<VirtualProject>& projects) -> std::optional<GlobalShortcutRegistrationFailure> {
        const auto strong = shortcuts.lock();
        // An empty result means no registration failed, which also holds when the shortcut
        // controller is gone and there is nothing to register.
        if (!strong) return std::nullopt;
        return strong->updateProjects(projects);
    };
    // Returns the list as it stands at the time of the call, or an empty one once discovery is
    // gone.
    hooks.currentWindows = [discovery = weakOf(g.discovery)]() -> std::vector<WindowDescriptor> {
        const auto strong = discovery.lock();
        return strong ? strong->managedWindows().get() : std::vector<WindowDescriptor>{};
    };
}

// Application recovery with a launcher and deadlines of its own, fed by discovery, observation and the
// workspace controller.
void wireApplicationRecovery(AppPlatform& p, AppObjectGraph& g) {
    // The collaborators are given by position, so the order has to match the receiving structure.
    // Those dereferenced here must already have been built, which is why this runs late in live().
    g.applicationRecovery = ApplicationRecoveryController::create(
        {*g.projectStore, *g.mutations, *g.workspace, *g.discovery,
         std::make_unique<WorkspaceApplicationLauncher>(p.applications),
         std::make_unique<RecoveryDeadlineScheduler>(p.timers, p.main, p.uuids), *g.visibility, *g.frames,
         *g.focus,
         [discovery = weakOf(g.discovery)]() -> std::vector<WindowDescriptor> {
             const auto strong = discovery.lock();
             return strong ? strong->managedWindows().get() : std::vector<WindowDescriptor>{};
         },
         [discovery = weakOf(g.discovery)](const std::string& bundleIdentifier) {
             const auto strong = discovery.lock();
             if (!strong) return;
             const auto running = strong->runningApplications();
             if (!running) return;
             // Several running processes can share one bundle identifier, so the loop reconciles
             // each match and does not stop at the first.
             for (const RunningApplicationInfo& application : *running)
                 if (application.bundleIdentifier == bundleIdentifier)
                     strong->reconcileApplication(application);
         },
         p.main});
    // The callbacks below share this weak pointer. It is taken after the controller is created,
    // since one taken from an empty pointer could never be locked.
    const auto recovery = weakOf(g.applicationRecovery);
    WorkspaceController::Hooks& hooks = g.workspace->hooks();
    // The window list is taken by value so that the coroutine owns it across its suspension, and
    // the pointer locked in the condition keeps the recovery controller alive until the handling
    // ends.
    hooks.onRoutingSnapshot = [recovery](std::vector<WindowDescriptor> windows, WindowRoutingTrigger trigger,
                                         std::optional<WindowIdentifier> focusedWindow) -> Task<void> {
        if (const auto strong = recovery.lock())
            co_await strong->handleRoutingSnapshot(std::move(windows), trigger, focusedWindow);
    };
    hooks.onProjectActivated =
        weakCallback(recovery, &ApplicationRecoveryController::handleProjectActivation);
    // Once recovery is gone the answer is false, so no window is held back on its account. The
    // next hook follows the same rule.
    hooks.isWindowBeingRecovered = [recovery](const WindowIdentifier& window) {
        const auto strong = recovery.lock();
        return strong && strong->isRecovering(window);
    };
    hooks.isWindowPutAwayByRecovery = [recovery](const WindowIdentifier& window) {
        const auto strong = recovery.lock();
        return strong && strong->isPuttingAway(window);
    };
    g.discovery->setOnWindowsChanged(
        weakCallback(recovery, &ApplicationRecoveryController::handleRegistryChange));
    g.observation->setOnApplicationLaunched(
        weakCallback(recovery, &ApplicationRecoveryController::handleApplicationLaunch));
    // Built around the finished controller; live() later passes this object's address to the
    // runtime controller.
    g.applicationRecoveryRole.emplace(g.applicationRecovery);
}

}  // namespace

// Builds the application's objects in dependency order, each receiving references to ones made
// earlier, so moving a step up can hand out something that does not exist yet. Where two objects
// need each other, the later one is attached through a setter or hook. Pointers and references to
// the platform's members are kept throughout, so the platform has to outlive the result.
std::shared_ptr<AppRuntimeController> AppRuntimeController::live(AppPlatform& p) {
    // The graph lives on the heap, so handing over the unique_ptr at the end does not move the
    // objects and the addresses taken below stay valid. Emplacing one of its members a second time
    // would destroy an object that others still refer to.
    auto graph = std::make_unique<AppObjectGraph>();
    AppObjectGraph& g = *graph;

    // Bounds every accessibility call that sets no timeout of its own.
    static_cast<void>(p.accessibility.setMessagingTimeout(AccessibilityElement::systemWide(), 1.0));

    g.displayEvents.emplace(p.displayEvents);
    g.topologyReader.emplace(p.screens, p.displays);
    g.displayInventory =
        std::make_shared<DisplayInventoryController>(*g.topologyReader, *g.displayEvents, p.uuids);

    g.projectStore.emplace(VirtualProject::defaultProjects(), ProjectID{"school"},
                           ProjectStore::Environment{p.clock, p.uuids, p.processes, p.fatalStop});
    ProjectStore& store = *g.projectStore;
    // Comes before the mutations, which take the persistence object as an argument.
    g.persistence = makePersistence(p, g);
    g.mutations.emplace(p.main, store, g.persistence, &p.timers);

    g.discovery = WindowDiscoveryController::create(
        WindowDiscoveryService{p.accessibility, p.processes, p.clock, p.uuids}, WindowRecoveryMatcher{},
        &store, {&p.main, &p.pool, &p.accessibility, &p.applications, &p.processes, &p.clock});
    // Observation, visibility and focus all receive this one object, so what one of them notes
    // there is visible to the others. Giving any of them its own would cut that link.
    g.echoes.emplace(p.clock);
    g.observation =
        WindowObservationController::create(&store, &*g.mutations,
                                            {&p.accessibility, &p.applications, &p.processes, &p.main,
                                             &p.pool, &p.timers, &p.clock, &p.uuids, &*g.echoes, p.input});

    g.visibilityClient.emplace(p.accessibility);
    g.visibilityService.emplace(*g.visibilityClient, 0.08, 0.6,
                                WindowVisibilityService::Environment{&p.clock, &p.sleeper, &p.uuids});
    g.restoreFocus.emplace(
        RestoreFocusKeeper::Environment{&p.accessibility, &p.applications, &p.sleeper, &p.clock});
    g.visibility.emplace(store, *g.mutations, *g.visibilityService,
                         ProjectWindowVisibilityController::Environment{&p.pool, &p.clock, &p.uuids,
                                                                        &*g.echoes, &*g.restoreFocus});

    // Shared by this control service and by commandControlService further down, so leases taken
    // through either go through one coordinator.
    g.leases = AXEnhancedUserInterfaceLeaseCoordinator::create(p.accessibility);
    const WindowControlEnvironment controlEnvironment{&p.accessibility, &p.clock, &p.sleeper, &p.uuids};
    g.controlService.emplace(g.leases, controlEnvironment);
    ProjectStore* storePointer = &store;
    // Reads the store's lease at each call instead of fixing it now, so focus and frame writes
    // work with whichever lease is current.
    const auto storeLease = [storePointer] { return storePointer->geometryWriteLease().get(); };
    g.focus.emplace(
        *g.controlService, storeLease,
        ProjectWindowFocusController::Environment{&p.applications, &p.pool, &p.clock, &*g.echoes});
    // The callbacks below outlive this function, so they hold addresses of platform objects and
    // not of locals. They ask on every call, which lets a changed motion setting or capture
    // permission take effect without rebuilding anything.
    ReduceMotionReading* reduceMotion = &p.reduceMotion;
    ScreenCaptureAccessChecking* capture = &p.screenCapture;
    g.snapshots = std::make_shared<WindowSnapshotAnimator>(
        &p.defaults, [capture] { return capture->preflight(); },
        [reduceMotion] { return reduceMotion->reduceMotion(); }, 1.0);
    g.frames.emplace(
        *g.controlService, g.snapshots, [reduceMotion] { return reduceMotion->reduceMotion(); }, storeLease,
        WindowFrameRestorationService::Environment{&p.screens, &p.pool, &p.clock, &p.uuids});

    // The real overlay needs both a pointer reader and a surface to draw on. If either is absent,
    // switchOverlay stays null.
    if (p.pointer != nullptr && p.switchOverlaySurface != nullptr) {
        g.switchOverlay = std::make_shared<ProjectSwitchOverlayController>(
            std::make_shared<LiveProjectSwitchOverlayEnvironment>(p.screens, *p.pointer, p.reduceMotion),
            p.switchOverlaySurface, std::make_shared<TimerProjectSwitchOverlayScheduler>(p.timers, p.main));
    }
    // Falls back to the graph's own overlay, so the workspace gets a valid presenter in both
    // cases. The cast gives the two branches a common type.
    ProjectSwitchOverlayPresenting& overlay =
        g.switchOverlay ? static_cast<ProjectSwitchOverlayPresenting&>(*g.switchOverlay) : g.overlay;
    g.workspace = std::make_shared<WorkspaceController>(
        store, *g.mutations, *g.discovery, *g.visibility, *g.focus, &*g.frames, overlay,
        WorkspaceController::Environment{p.main, p.clock, p.timers, p.uuids, &p.applications,
                                         p.ownProcessIdentifier, p.fatalStop, p.keyboardHold});
    // Set afterwards because the workspace needs the visibility controller in its constructor,
    // while the visibility controller needs the workspace's lease. The lease is looked up on each
    // call and is null when none is held or the workspace is gone.
    g.visibility->setMinimizationLease(
        [workspace = weakOf(g.workspace)]() -> std::shared_ptr<GeometryWriteLease> {
            const auto strong = workspace.lock();
            return strong ? strong->state().windowCommandLease.get() : nullptr;
        });

    ScreenListing* screens = &p.screens;
    // Built before the layout and display recovery controllers, which both keep its address.
    g.frameSettler.emplace(p.pool, p.accessibility, p.timers, p.clock);
    g.layout = std::make_shared<ProjectLayoutController>(
        store, *g.mutations, *g.discovery, *g.frames,
        [screens] { return ProjectLayoutController::currentDisplays(*screens); },
        WindowEligibilityPolicy{p.ownProcessIdentifier}, g.sizeConstraints,
        ProjectLayoutController::Environment{&p.main, &p.clock, &p.uuids, &*g.frameSettler});
    g.workspace->setLayoutController(g.layout);
    // Comes after the layout controller, since it takes a plain pointer to it; the graph owns
    // both. The frame service is passed twice, by reference and by pointer, to fill two
    // parameters.
    g.displayRecovery = std::make_shared<DisplayRecoveryController>(
        store, *g.mutations, *g.discovery, *g.frames, &*g.frames,
        DisplayRecoveryPlanner{WindowEligibilityPolicy{p.ownProcessIdentifier}}, g.sizeConstraints,
        g.layout.get(), DisplayRecoveryController::Environment{&p.clock, &p.uuids, &*g.frameSettler});
    g.workspace->setDisplayRecoveryController(g.displayRecovery);

    g.displayDeadlines.emplace(p.timers, p.main, p.uuids);
    g.displayCoordinator = std::make_shared<DisplayCoordinator>(p.main, *g.displayInventory, *g.workspace,
                                                                *g.displayDeadlines, p.sleep);

    g.shortcutRegistrar = std::make_shared<GlobalShortcutRegistrar>(p.hotKeys, p.main, p.uuids);
    // Starts from the project list as it is now. Later changes reach the controller through the
    // commitProjectShortcuts hook.
    g.shortcuts =
        GlobalShortcutController::create(store.projects().get(), g.workspace, g.shortcutRegistrar, p.uuids);
    // Must follow the creation of observation, discovery and shortcuts. The hooks take weak
    // pointers at this moment, and one taken from an empty pointer would leave its hook silently
    // doing nothing.
    wireWorkspace(g);
    // The autosave reads the projects afresh through the first callback and saves through the
    // workspace with the second. The save callback holds the workspace strongly and passes its own
    // reference on, so a save that is under way keeps the controller alive.
    g.projectAutosave = ProjectAutosaveController::create(
        p.main, [storePointer] { return storePointer->projects().get(); },
        [workspace = g.workspace](VirtualProject project) {
            return saveEditedProject(workspace, std::move(project));
        });
    wireLayoutDrag(p, g);
    wireSnapshotCapture(p, g);

    g.recovery.emplace(WorkspaceRecoveryCoordinator::Collaborators{
        store, *g.persistence, *g.mutations, *g.discovery, WindowRecoveryMatcher{}, *g.visibility, *g.frames,
        *g.focus, *g.workspace, p.main});
    g.recovery->setPreservesOpenWindowPositions(true);
    // Adds further hooks to the same structure that wireWorkspace filled; the two set different
    // ones, so neither undoes the other.
    wireApplicationRecovery(p, g);

    g.permission.emplace(p.trust);
    // Reads the abilities at the time of the call, so the answer follows each window manager
    // check. Visibility and the workspace receive the same callback and therefore agree.
    const auto restoresWithoutFocus = [permission = &*g.permission] {
        return permission->windowManagerAbilities().restoresWithoutFocus;
    };
    g.visibility->setRestoresWithoutFocus(restoresWithoutFocus);
    g.workspace->hooks().restoresWithoutFocus = restoresWithoutFocus;
    g.workspace->hooks().windowListingShortfall = [permission =
                                                       &*g.permission]() -> std::optional<std::string> {
        if (permission->windowManagerAbilities().listsWindows) return std::nullopt;
        // With listsWindows false the returned list cannot be empty, so front() is valid, and the
        // listing sentence is the first one added. Without a name it begins "This window manager
        // does not list its windows".
        return windowManagerShortfalls({.listsWindows = false}, permission->windowManagerName()).front();
    };
    g.workspace->hooks().minimisingShortfall = [permission = &*g.permission]() -> std::optional<std::string> {
        if (permission->windowManagerAbilities().minimises) return std::nullopt;
        // The listing sentence would come before this one, so front() gives the minimising
        // sentence only as long as listsWindows is true by default in WindowManagerAbilities.
        return windowManagerShortfalls({.minimises = false}, permission->windowManagerName()).front();
    };

    // The window the user chose while a switch runs is the one the switch ends on; the switch takes in
    // every press the desktop had before its focus step.
    if (GlobalInputMonitoring* input = p.input) {
        g.workspace->hooks().awaitPendingUserInput = [input]() -> Task<void> {
            // The callback keeps its own copy of the one-shot, and resuming that copy wakes the
            // wait below. The hook therefore finishes only after the monitor has reported that it
            // caught up.
            const OneShot<bool> caughtUp;
            input->afterPendingInput([caughtUp] { caughtUp.resume(true); });
            co_await caughtUp;
        };
    }
    g.observation->setOnUserChoice([workspace = weakOf(g.workspace)](const WindowIdentifier& window) {
        if (const auto strong = workspace.lock()) strong->noteUserChoice(window);
    });

    // A second control service, for the window commands, apart from the one that focus and frame
    // restoration use. It shares their lease coordinator and environment.
    g.commandControlService.emplace(g.leases, controlEnvironment);
    BackgroundPool* pool = &p.pool;
    AccessibilityClient* accessibility = &p.accessibility;
    g.control = WindowControlController::create(
        *g.commandControlService, nullptr,
        [pool, accessibility](std::vector<WindowDescriptor> windows) {
            return readWindowFrames(*pool, *accessibility, std::move(windows));
        },
        WindowControlController::Environment{&p.main, &p.pool, &p.applications, &p.clock, &p.uuids,
                                             &p.screens, &p.reduceMotion, &p.defaults,
                                             [capture] { return capture->preflight(); }});
    // The same lease that visibility uses for minimising, so window commands and minimising are
    // covered by a single lease held in the workspace's state.
    g.control->setCommandLease([workspace = weakOf(g.workspace)]() -> std::shared_ptr<GeometryWriteLease> {
        const auto strong = workspace.lock();
        return strong ? strong->state().windowCommandLease.get() : nullptr;
    });

    // Optional, as are the crash reports below. When the platform offers neither, the runtime
    // controller is given null pointers for them.
    if (p.launchAtLogin) g.launchAtLogin = std::make_shared<LaunchAtLoginController>(p.launchAtLogin);
    const BuildInfo build = currentBuildInfo();
    const ClockReading* clock = &p.clock;
    if (p.crashReports)
        g.crashReports.emplace(
            p.crashReports, p.defaults, p.lastFatalReasonFile, [clock] { return clock->wallNow(); },
            CrashReportBuild::current(build), p.home, CrashReportThreads{&p.main, &p.pool});
    g.preferences.emplace(p.defaults);
    // No update framework exists on this platform: the service is none and nothing is offered.
    g.updates =
        AppUpdateController::create(appVersionFromBuildInfo(build), makeSoftwareUpdateService(build, {}));
    g.onboardingStore.emplace(p.defaults);
    g.onboarding.emplace(*g.onboardingStore, p.clock);

    // Filled by position, so the order must match the structure. Many entries are references or
    // plain pointers into the graph and do not keep their objects alive.
    Collaborators collaborators{p.main,
                                p.timers,
                                p.uuids,
                                p.trust,
                                *g.permission,
                                store,
                                *g.mutations,
                                g.discovery,
                                g.control,
                                g.observation,
                                g.workspace,
                                g.shortcuts,
                                *g.recovery,
                                g.displayInventory,
                                g.displayCoordinator,
                                *g.preferences,
                                &*g.applicationRecoveryRole,
                                &*g.onboarding,
                                p.dock,
                                g.updates.get(),
                                g.launchAtLogin.get(),
                                g.crashReports ? &*g.crashReports : nullptr};
    collaborators.projectAutosave = g.projectAutosave;
    // The graph goes along with the collaborators because they refer into it. If it were destroyed
    // at the end of this function, those references would dangle.
    return make(std::move(collaborators), std::move(graph));
}

}  // namespace quorvane
