#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AccessibilityPermissionController.h"
#include "app/AppPreferencesStore.h"
#include "app/AppRuntimeReadiness.h"
#include "app/AppRuntimeRoles.h"
#include "async/Duration.h"
#include "async/GeometryWriteLease.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "model/DiagnosticTexts.h"
#include "model/ProjectID.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/EventSubscription.h"
#include "platform/Uuid.h"

namespace quorvane {

class OnboardingController;

class MainExecutor;
class TimerScheduling;
class UuidGenerating;
class AccessibilityTrustProviding;
class ProjectStore;
class WorkspaceMutationController;
class WindowDiscoveryController;
class WindowControlController;
class WindowObservationController;
class WorkspaceController;
class GlobalShortcutController;
class WorkspaceRecoveryCoordinator;
class DisplayInventoryController;
class DisplayCoordinator;
class AppUpdateController;
class LaunchAtLoginController;
class CrashReportCenter;
class ProjectAutosaveController;
class ApplicationRecoveryController;
struct KnownDisplayIdentity;
struct AppPlatform;
struct AppObjectGraph;

// Owns the long-lived controllers for the life of the process: starts the system, follows the trust,
// the start-up recovery and the pause switch, publishes its readiness and capability policy, runs the
// board's commands and stops everything in order on quit. Main thread only; every task and callback it
// hands out holds it weakly. Build it with `live` (or `make` around collaborators built elsewhere).
class AppRuntimeController : public std::enable_shared_from_this<AppRuntimeController> {
public:
    struct Collaborators {
        MainExecutor& main;
        TimerScheduling& timers;
        UuidGenerating& uuids;
        // The platform's trust changes: the accessibility notification of this platform.
        AccessibilityTrustProviding& trust;
        AccessibilityPermissionController& permission;
        ProjectStore& projectStore;
        WorkspaceMutationController& mutations;
        std::shared_ptr<WindowDiscoveryController> discovery;
        std::shared_ptr<WindowControlController> control;
        std::shared_ptr<WindowObservationController> observation;
        std::shared_ptr<WorkspaceController> workspace;
        std::shared_ptr<GlobalShortcutController> shortcuts;
        WorkspaceRecoveryCoordinator& recovery;
        std::shared_ptr<DisplayInventoryController> displayInventory;
        std::shared_ptr<DisplayCoordinator> displayCoordinator;
        AppPreferencesStoring& preferences;
        ApplicationRecoveryRunning* applicationRecovery = nullptr;
        OnboardingController* onboarding = nullptr;
        DockVisibilityApplying* dock = nullptr;
        AppUpdateController* updates = nullptr;
        LaunchAtLoginController* launchAtLogin = nullptr;
        CrashReportCenter* crashReports = nullptr;
        // The projects page's autosave; its running worker is awaited by `stop`.
        std::shared_ptr<ProjectAutosaveController> projectAutosave{};
    };

    static constexpr Duration trustRecheckDelay = std::chrono::milliseconds(500);
    static constexpr Duration commandMessageLifetime = std::chrono::seconds(3);

    // The composition root: builds every long-lived object over the platform, wires them and returns the
    // runtime, not started. Defined in AppCompositionRoot.cpp.
    static std::shared_ptr<AppRuntimeController> live(AppPlatform& platform);
    // A runtime over collaborators that `graph` (may be none) keeps alive.
    static std::shared_ptr<AppRuntimeController> make(Collaborators collaborators,
                                                      std::unique_ptr<AppObjectGraph> graph = nullptr);
    ~AppRuntimeController();
    AppRuntimeController(const AppRuntimeController&) = delete;
    AppRuntimeController& operator=(const AppRuntimeController&) = delete;

    // ---- Lifecycle ----
    void start();
    // Runs once; later calls return at once. Returns after every collaborator stopped and saves flushed.
    Task<void> stop();
    // The application came to the front: re-checks the trust. Only between start and stop.
    void applicationBecameActive();
    // The event loop runs: applies the taskbar choice. Only between start and stop.
    void applicationDidFinishLaunching();
    void sceneDidAppear() { sceneCount_.set(sceneCount_.get() + 1); }
    void sceneDidDisappear();

    // ---- Readiness, pause ----
    void refreshReadiness();
    void setDegradedReadiness(std::string message);
    void setPaused(bool paused);
    void accessibilityStatusChanged(AccessibilityPermissionController::Status status);
    void enableAutomaticAssignmentAfterSetup();
    void markSetupTurnsOnAutomaticAssignment();

    // ---- Preferences ----
    void setNotchboardEnabled(bool enabled);
    void setDockVisibility(DockVisibilityPreference preference);
    // Whether a tray shows the tray icon. Without one the windows are listed in the taskbar whatever the
    // taskbar choice, so that the application stays in sight; the choice applies again once one comes.
    void setTrayHostPresent(bool present);
    void applyDockVisibility();

    // ---- The board's commands ----
    void switchProject(ProjectID project);
    void focusWindow(WindowIdentifier window);
    void reapplyLayout();
    // Stores the message and re-arms its 3 s dismissal.
    void setLastCommandMessage(std::optional<std::string> message);

    // ---- Collaborator callbacks ----
    Task<std::optional<DiagnosticErrorIdentity>> workspaceLoaded();
    void validateDisplayCatalog(const std::vector<KnownDisplayIdentity>& catalog);
    void applicationActivated(std::int32_t processIdentifier);

    // ---- State ----
    const Observable<AppRuntimeReadiness>& readiness() const { return readiness_; }
    const Observable<AppRuntimeCapabilityPolicy>& capabilityPolicy() const { return capabilityPolicy_; }
    const Observable<bool>& isPaused() const { return isPaused_; }
    const Observable<bool>& notchboardEnabled() const { return notchboardEnabled_; }
    const Observable<DockVisibilityPreference>& dockVisibility() const { return dockVisibility_; }
    const Observable<bool>& trayHostPresent() const { return trayHostPresent_; }
    const Observable<std::optional<std::string>>& lastCommandMessage() const { return lastCommandMessage_; }
    const Observable<std::optional<Uuid>>& layoutReapplySuccessID() const { return layoutReapplySuccessID_; }
    const Observable<int>& resumeReconciliationCount() const { return resumeReconciliationCount_; }
    const Observable<int>& startCount() const { return startCount_; }
    const Observable<int>& sceneCount() const { return sceneCount_; }
    bool hasStarted() const { return hasStarted_; }
    bool hasStopped() const { return hasStopped_; }
    // How many times `stop` ran its steps (0 or 1).
    int stopCount() const { return stopCount_; }

    const Collaborators& collaborators() const { return c_; }
    AccessibilityPermissionController& permission() const { return c_.permission; }
    ProjectStore& projectStore() const { return c_.projectStore; }
    WorkspaceController& workspace() const { return *c_.workspace; }
    WorkspaceRecoveryCoordinator& recovery() const { return c_.recovery; }
    GlobalShortcutController& shortcuts() const { return *c_.shortcuts; }
    const std::shared_ptr<ProjectAutosaveController>& projectAutosave() const { return c_.projectAutosave; }
    WindowObservationController& observation() const { return *c_.observation; }
    WindowDiscoveryController& discovery() const { return *c_.discovery; }
    // The application recovery the composition root built; none for a runtime made without it.
    ApplicationRecoveryController* applicationRecoveryController() const;
    // None when the runtime was built without setup progress.
    OnboardingController* onboarding() const { return c_.onboarding; }

private:
    using Weak = std::weak_ptr<AppRuntimeController>;

    AppRuntimeController(Collaborators collaborators, std::unique_ptr<AppObjectGraph> graph);

    void installObservers();
    void removeObservers();
    void accessibilitySystemChanged();
    void startResumeReconciliation();
    bool recoverySettled() const;
    bool commandsAdmitted() const { return capabilityPolicy_.get().admitsExplicitCommands; }

    static Task<void> startupTask(Weak self);
    static Task<void> delayedTrustCheck(Weak self);
    static Task<void> forwardTrust(Weak self, AccessibilityPermissionController::Status status);
    static Task<void> resumeReconciliation(Weak self);
    static Task<void> automaticAssignment(Weak self);
    static Task<void> switchCommand(Weak self, ProjectID project, std::shared_ptr<GeometryWriteLease> lease);
    static Task<void> focusCommand(Weak self, WindowIdentifier window, std::optional<ProjectID> project,
                                   std::optional<WindowRecordID> record,
                                   std::shared_ptr<GeometryWriteLease> lease);
    static Task<void> reapplyCommand(Weak self, std::shared_ptr<GeometryWriteLease> lease);
    static Task<void> dismissCommandMessage(Weak self, TimerScheduling& timers);
    static Task<void> saveDisplayCatalog(Weak self);
    static Task<void> followActivation(std::weak_ptr<WorkspaceController> workspace, std::int32_t pid,
                                       std::shared_ptr<GeometryWriteLease> lease);
    void focusStep(const WindowIdentifier& window, const std::optional<ProjectID>& project,
                   const std::optional<WindowRecordID>& record,
                   const std::shared_ptr<GeometryWriteLease>& lease);

    std::unique_ptr<AppObjectGraph> graph_;  // first: destroyed last
    Collaborators c_;

    Observable<AppRuntimeReadiness> readiness_{AppRuntimeReadiness::starting()};
    Observable<AppRuntimeCapabilityPolicy> capabilityPolicy_{};
    Observable<bool> isPaused_{false};
    Observable<bool> notchboardEnabled_{true};
    Observable<DockVisibilityPreference> dockVisibility_{DockVisibilityPreference::menuBarOnly};
    Observable<bool> trayHostPresent_{true};
    Observable<std::optional<std::string>> lastCommandMessage_;
    Observable<std::optional<Uuid>> layoutReapplySuccessID_;
    Observable<int> resumeReconciliationCount_{0};
    Observable<int> startCount_{0};
    Observable<int> sceneCount_{0};
    bool observersInstalled_ = false;
    EventSubscription trustSubscription_;
    std::optional<TaskHandle<void>> startupTask_;
    std::optional<TaskHandle<void>> automaticAssignmentTask_;
    std::optional<TaskHandle<void>> resumeTask_;
    std::optional<TaskHandle<void>> commandMessageDismissalTask_;
    bool hasStarted_ = false;
    bool hasStopped_ = false;
    int stopCount_ = 0;
};

}  // namespace quorvane
