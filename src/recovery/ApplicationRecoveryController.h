#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/Executor.h"
#include "async/GeometryWriteLease.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "display/RecoveryDeadlineScheduler.h"
#include "model/ApplicationRecoveryStatus.h"
#include "model/PersistedWindowRecord.h"
#include "model/ProjectID.h"
#include "model/Timestamp.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "model/WindowRouting.h"
#include "platform/Uuid.h"
#include "recovery/RecoveryApplicationLaunching.h"
#include "windows/ManagedWindowRegistry.h"
#include "windows/SavedWindowMatcher.h"
#include "workspace/ApplicationRecoveryRequesting.h"

namespace quorvane {

class ProjectStore;
class WorkspaceMutationController;
class WorkspaceController;
class WorkspaceWindowReconciling;
class ProjectWindowVisibilityControlling;
class WindowFrameRestoring;
class ProjectWindowFocusControlling;

// Brings back the remembered windows of applications that start late, are relaunched or open their windows
// slowly: follows the runtime's readiness, project activation, launches, discovery snapshots and registry
// changes, queues applications and drains them one at a time under the workspace's operation gate, waits up
// to 10 seconds per application for its windows, binds and restores them, launches a missing application
// only when the user retries, and keeps a status per application. Main thread only.
//
// Create it with `create` (tasks, deadlines and hooks hold it weakly). Every collaborator must outlive it.
class ApplicationRecoveryController final
    : public ApplicationRecoveryRequesting,
      public std::enable_shared_from_this<ApplicationRecoveryController> {
public:
    using LeasePointer = std::shared_ptr<GeometryWriteLease>;

    struct Collaborators {
        ProjectStore& store;
        WorkspaceMutationController& mutations;
        WorkspaceController& workspace;
        // The workspace's window reconciler (discovery): rescans before a retried application recovers.
        WorkspaceWindowReconciling& reconciler;
        std::unique_ptr<RecoveryApplicationLaunching> launcher;
        // The controller's own deadlines.
        std::unique_ptr<RecoveryDeadlineScheduling> scheduler;
        ProjectWindowVisibilityControlling& visibility;
        WindowFrameRestoring& frames;
        ProjectWindowFocusControlling& focus;
        // Discovery's managed windows; empty once discovery is gone.
        std::function<std::vector<WindowDescriptor>()> currentWindows;
        // Asks discovery to rescan every running application with exactly this identifier.
        std::function<void(const std::string&)> requestReconciliation;
        MainExecutor& mainExecutor;
    };

    static std::shared_ptr<ApplicationRecoveryController> create(Collaborators collaborators);
    ~ApplicationRecoveryController() override;
    ApplicationRecoveryController(const ApplicationRecoveryController&) = delete;
    ApplicationRecoveryController& operator=(const ApplicationRecoveryController&) = delete;

    // ---- Readiness and lifetime ----
    void setRuntimeReady(bool ready);
    // Final: clears the queues, cancels deadlines and launches, waits for the drain and the pending saves.
    Task<void> stop();
    Task<void> waitUntilIdle();

    // ---- Retries (status view, settings) ----
    // Each retry says what it started in `retryReport` and in the log, and once every application it
    // covers has had its pass, what came of it.
    void retryAll();
    void retryRecord(const WindowRecordID& recordID);

    // ---- Hooks ----
    Task<void> handleRoutingSnapshot(std::vector<WindowDescriptor> windows, WindowRoutingTrigger trigger,
                                     std::optional<WindowIdentifier> focusedWindow);
    void handleRegistryChange(const ManagedWindowRegistryChange& change);
    void handleApplicationLaunch(const std::string& bundleIdentifier);
    void handleProjectActivation(const ProjectID& project);

    // Runs only inside the workspace's runtime operation (the drain).
    Task<void> requestRecovery(std::set<std::string> bundleIdentifiers) override;

    // ---- The recovery pass ----
    // Opens the wait, reconciles or launches each not yet attempted application of the project's unbound
    // records, then queues them all. Never suspends.
    void recoverProject(const ProjectID& project, const std::optional<std::string>& bundleIdentifier,
                        bool userRequested);
    // Matches, binds and restores one application's windows, routes its other windows and settles its status.
    Task<void> recoverApplication(std::string bundleIdentifier,
                                  std::optional<std::vector<WindowDescriptor>> windows, bool routeNewWindows,
                                  bool focusRestoredWindow);
    bool isAdmitted(const LeasePointer& runtimeLease, const LeasePointer& commandLease) const;

    // ---- Records (computed from the store) ----
    // Unbound records in record order, and those of them that belong to a project.
    std::vector<PersistedWindowRecord> unboundRecords() const;
    std::vector<PersistedWindowRecord> recoverableRecords() const;

    // ---- State ----
    const Observable<bool>& runtimeIsReady() const { return runtimeIsReady_; }
    const Observable<bool>& stopped() const { return stopped_; }
    const Observable<std::unordered_map<std::string, ApplicationRecoveryStatus>>& statuses() const {
        return statuses_;
    }
    const Observable<std::unordered_map<std::string, WindowRecoveryResult>>& matchingResults() const {
        return matchingResults_;
    }
    const Observable<std::unordered_map<WindowRecordID, std::string>>& operationFailures() const {
        return operationFailures_;
    }
    // What the user's latest retry did; none before the first.
    const Observable<std::optional<std::string>>& retryReport() const { return retryReport_; }
    [[nodiscard]] Connection subscribeToStatuses(
        UniqueFunction<void(const std::unordered_map<std::string, ApplicationRecoveryStatus>&)> callback) {
        return statuses_.subscribe(std::move(callback));
    }
    const LeasePointer& runtimeAdmission() const { return runtimeAdmission_; }
    const std::optional<ProjectID>& activatedProjectID() const { return activatedProjectID_; }
    const std::set<std::string>& attemptedBundles() const { return attemptedBundles_; }
    const std::map<std::string, Uuid>& deadlines() const { return deadlines_; }
    std::size_t launchTaskCount() const { return launchTasks_.size(); }
    const std::set<std::string>& queuedBundles() const { return queuedBundles_; }
    const std::set<std::string>& retryBundles() const { return retryBundles_; }
    bool isDraining() const { return drainTask_.has_value(); }
    const std::optional<Uuid>& eventToken() const { return eventToken_; }
    const std::set<std::string>& eventBundles() const { return eventBundles_; }
    const std::unordered_map<WindowRecordID, WindowIdentifier>& awaitingApplication() const {
        return awaitingApplication_;
    }
    // The window's record is still undecided, its restore is still to come, or recovery or a switch put it
    // away a moment ago (its application may show it again) or recovery gave up putting it away: its focus
    // is no choice of the user's, and recovery alone shows or puts it away.
    bool isRecovering(const WindowIdentifier& window) const;
    // Recovery or a switch put the window away a moment ago, or recovery gave up doing so: recovery alone
    // puts it away again.
    bool isPuttingAway(const WindowIdentifier& window) const;

private:
    explicit ApplicationRecoveryController(Collaborators collaborators);

    // Queue and drain.
    void enqueue(const std::set<std::string>& bundles);
    static Task<void> drainQueue(std::weak_ptr<ApplicationRecoveryController> weak);
    void flushEventBundles(const Uuid& token);
    void cancelAllDeadlines();
    void cancelLaunchTasks(bool forgetAttempts);
    void pruneAwaitingApplication();

    // Retries and their reports.
    struct RetryTally {
        std::set<WindowRecordID> unboundAtStart;
        std::set<WindowRecordID> restoring;
    };
    // Starts the retry of one record; false when there is nothing to retry.
    bool retryOne(const WindowRecordID& recordID);
    void beginRetryReport(const std::string& bundleIdentifier, std::optional<WindowRecordID> restoring);
    void announceRetry();
    void finishRetryReport(const std::string& bundleIdentifier);

    // Wait deadlines and launches.
    void startWaitDeadline(const std::string& bundleIdentifier);
    void cancelDeadline(const std::string& bundleIdentifier);
    void waitDeadlineExpired(const std::string& bundleIdentifier, const Uuid& token);
    static Task<void> runLaunch(std::weak_ptr<ApplicationRecoveryController> weak,
                                std::string bundleIdentifier);
    void settleStatus(const std::string& bundleIdentifier);
    // Once the application's wait is over and each of its windows has a record, removes its unbound
    // records that only repeat one of those: an earlier relaunch left them beside the windows' own.
    void retireRepeatedRecords(const std::string& bundleIdentifier);
    void setStatus(const std::string& bundleIdentifier, std::optional<ApplicationRecoveryStatus> status);
    void setOperationFailure(const WindowRecordID& record, std::optional<std::string> message);
    bool hasRecoverableRecord(const std::string& bundleIdentifier) const;

    // Titles that settle after a launch: windows whose title does not tell them apart yet are read again
    // until it does or the store's bound ends.
    void scheduleTitleReread(const std::string& bundleIdentifier);
    void cancelTitleRereads();
    // Matches and binds the application's windows to its unbound records; the windows whose restore is
    // still to come are in `awaitingApplication_`. Records left ambiguous when the wait ended are paired
    // in order only in a pass (`inPass`), which reads the windows afresh. False when the store refused the
    // bindings.
    bool matchApplicationWindows(const std::string& bundleIdentifier,
                                 const std::vector<WindowDescriptor>& applicationWindows, bool inPass);
    // Decides at once the records that the changed windows may settle (a title that came), without
    // waiting for the operation gate; their restore follows in the next pass.
    void decideChangedWindows(const ManagedWindowRegistryChange& change);
    // Windows paired by order whose title came: a title that tells another such window's record moves
    // the windows, which the pass that follows restores in their projects.
    void settleBindingsByOrder(const ManagedWindowRegistryChange& change);

    // Windows of inactive projects that recovery or a switch put away: an application restoring its
    // session may show one again a moment later. Each is put away again, a bounded number of times.
    // `minimized`: recovery or the switch asked for the minimise (else the window was minimised already);
    // `failed`: the window did not stay minimised.
    void notePutAway(const WindowDescriptor& window, const WindowRecordID& recordID, bool minimized,
                     bool failed, Timestamp watch);
    void notePutAwayBySwitch(const ProjectID& project);
    void putAwayAgain(const WindowIdentifier& window);
    void checkShownAgain(const ManagedWindowRegistryChange& change);

    // Restoring recovered windows.
    Task<void> restoreAwaitingWindows(std::vector<WindowDescriptor> windows, bool focusRestoredWindow,
                                      std::uint64_t startingGeneration, LeasePointer runtimeLease,
                                      LeasePointer commandLease);
    Task<bool> restoreRecoveredWindow(WindowDescriptor window, WindowRecordID recordID,
                                      LeasePointer runtimeLease, LeasePointer commandLease);
    Task<bool> restoreSavedFrame(const WindowDescriptor& window, const WindowRecordID& recordID,
                                 const LeasePointer& runtimeLease, const LeasePointer& commandLease);

    Collaborators c_;
    WindowRecoveryMatcher matcher_;
    Observable<bool> runtimeIsReady_{false};
    LeasePointer runtimeAdmission_ = std::make_shared<GeometryWriteLease>();
    Observable<bool> stopped_{false};
    std::optional<ProjectID> activatedProjectID_;
    std::set<std::string> attemptedBundles_;
    std::map<std::string, Uuid> deadlines_;
    std::map<std::string, TaskHandle<void>> launchTasks_;
    std::set<std::string> queuedBundles_;
    std::set<std::string> retryBundles_;
    std::optional<TaskHandle<void>> drainTask_;
    std::optional<Uuid> eventToken_;
    std::set<std::string> eventBundles_;
    std::unordered_map<WindowRecordID, WindowIdentifier> awaitingApplication_;
    // Windows a pass held back because their title had not settled yet, with their application.
    std::unordered_map<WindowIdentifier, std::string> heldForTitle_;
    std::map<std::string, Uuid> titleRereads_;
    struct PutAway {
        WindowRecordID recordID;
        int times = 0;        // minimise requests
        Timestamp at = 0;     // the latest
        Timestamp watch = 0;  // how long after `at` a showing again is the application's, not the user's
        std::optional<Uuid> again;
        bool leftShown = false;
    };
    std::unordered_map<WindowIdentifier, PutAway> putAway_;
    // Applications whose next pass reads their windows afresh.
    std::set<std::string> rereadBundles_;
    // Applications whose wait ended with records still ambiguous: the next pass pairs them in order.
    std::set<std::string> orderBundles_;
    Observable<std::unordered_map<std::string, ApplicationRecoveryStatus>> statuses_;
    Observable<std::unordered_map<std::string, WindowRecoveryResult>> matchingResults_;
    Observable<std::unordered_map<WindowRecordID, std::string>> operationFailures_;
    // Applications whose retry waits for its pass, and the outcomes of those that had theirs.
    std::map<std::string, RetryTally> retrying_;
    std::vector<std::string> retryOutcomes_;
    Observable<std::optional<std::string>> retryReport_;
};

}  // namespace quorvane
