#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/Clocks.h"
#include "async/Executor.h"
#include "async/GeometryWriteLease.h"
#include "async/Observable.h"
#include "async/OneShot.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "async/UniqueFunction.h"
#include "display/DisplayTopology.h"
#include "display/WorkspaceDisplayAdmitting.h"
#include "layout/ProjectLayoutResult.h"
#include "layout/WindowSnapPreview.h"
#include "model/ApplicationRoutingRule.h"
#include "model/DisplayIdentity.h"
#include "model/DisplayPlacementState.h"
#include "model/LayoutPlan.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/ProjectListPlanning.h"
#include "model/Timestamp.h"
#include "model/VirtualProject.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "model/WindowRouting.h"
#include "platform/Expected.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"
#include "platform/UuidGenerating.h"
#include "shortcuts/GlobalShortcutProjectSwitching.h"
#include "shortcuts/GlobalShortcutRegistrationFailure.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowVisibilityResult.h"
#include "workspace/ApplicationRecoveryRequesting.h"
#include "workspace/ProjectSwitchResult.h"
#include "workspace/WorkspaceModels.h"

namespace quorvane {

class KeyboardHolding;
class ProjectStore;
class WorkspaceMutationController;
class WorkspaceWindowReconciling;
class ProjectWindowVisibilityControlling;
class ProjectWindowFocusControlling;
class WindowFrameRestoring;
class ProjectSwitchOverlayPresenting;
class ProjectLayoutApplying;
class DisplayRecoveryController;
class DisplayCoordinator;
class DisplayInventoryController;
class WorkspaceApplicationsProviding;
struct ProjectLayoutDraft;
struct WindowLayoutDrag;

// The single main-thread controller through which every command on windows and on the workspace model
// passes: it serialises them through one first-in-first-out gate, admits or refuses them by its leases,
// generations and predicates, opens and closes with start-up recovery, follows application activation and
// switches the active project. One class for the core and switching, for assignment, routing and
// membership layout, and for layout application, tiled moves and display-recovery application; its whole
// stored state is declared here and its operations live in one source file per family.
//
// Create it with `std::make_shared` (the switch task holds it weakly). Every collaborator given to the
// constructor must outlive it.
class WorkspaceController final : public std::enable_shared_from_this<WorkspaceController>,
                                  public GlobalShortcutProjectSwitching,
                                  public WorkspaceDisplayAdmitting {
public:
    struct Environment {
        MainExecutor& mainExecutor;
        const ClockReading& clock;
        TimerScheduling& timers;
        UuidGenerating& uuids;
        // Reads the frontmost application for `frontmostProcessIdentifier`; none: nothing is frontmost.
        WorkspaceApplicationsProviding* applications = nullptr;
        // The system's own process, whose windows are never controlled.
        std::int32_t ownProcessIdentifier = 0;
        // A release of the operation gate without an acquire; none: log at fault level and abort.
        WorkspaceOperationCoordinator::FatalStop fatalStop{};
        // Holds what the user types during a switch for the window it ends on; none: no hold.
        KeyboardHolding* keyboardHold = nullptr;
    };

    // The callbacks the composition root and display coordination set after creation.
    struct Hooks {
        // Writes pending frame captures into the records before a switch.
        std::function<Task<void>()> flushPendingFrameCapture;
        // True: shortcut recording began (suspend hot keys); false: it ended.
        std::function<void(bool)> onShortcutRecording;
        std::function<void()> cancelWindowLayoutDrag;
        std::function<void()> discardPendingFrameCapture;
        // The controller's availability for display work changed.
        std::function<void()> onDisplayRuntimeChanged;
        std::function<Task<void>(DisplayTopologySnapshot, ProjectID)> onDisplayPlanRequest;
        std::function<void(const ProjectID&)> onProjectActivated;
        // Registers the edited projects' shortcuts; the failure, if one.
        std::function<std::optional<GlobalShortcutRegistrationFailure>(const std::vector<VirtualProject>&)>
            commitProjectShortcuts;
        // Hands discovered windows to application recovery, which has them routed.
        std::function<Task<void>(std::vector<WindowDescriptor>, WindowRoutingTrigger,
                                 std::optional<WindowIdentifier>)>
            onRoutingSnapshot;
        // The current windows without a rescan; none: the controller knows no windows.
        std::function<std::vector<WindowDescriptor>()> currentWindows;
        // Whether application recovery is still deciding or restoring the window, or put it away a moment
        // ago; none: no window is.
        std::function<bool(const WindowIdentifier&)> isWindowBeingRecovered;
        // Whether application recovery put the window away a moment ago, or gave up doing so, and puts it
        // away again itself; none: no window.
        std::function<bool(const WindowIdentifier&)> isWindowPutAwayByRecovery;
        // The frontmost process; none: read through the environment's applications.
        std::function<std::optional<std::int32_t>()> frontmostProcessIdentifier;
        // Why the window manager leaves a switch no windows to act on (it lists none); none: it lists them.
        std::function<std::optional<std::string>()> windowListingShortfall;
        // Why the window manager cannot put windows away (it cannot minimise); none: it can. A switch under
        // one asks it for no minimise, whose every window would only fail.
        std::function<std::optional<std::string>()> minimisingShortfall;
        // Whether the window manager shows a minimised window again without focusing it; none: it may
        // focus it.
        std::function<bool()> restoresWithoutFocus;
        // Returns once the user's input up to now has been reported (`noteUserChoice`); none: nothing to
        // wait for.
        std::function<Task<void>()> awaitPendingUserInput;
    };

    // A layout postponed while geometry writes were not admitted.
    struct DeferredLayout {
        ProjectID projectID;
        LayoutApplicationIntent intent = LayoutApplicationIntent::passive;
        std::unordered_set<WindowIdentifier> failedRestoreIDs;
        std::unordered_set<WindowRecordID> restoreFloatingIDs;

        friend bool operator==(const DeferredLayout&, const DeferredLayout&) = default;
    };

    // The inputs of the last membership layout, compared to skip unchanged requests.
    struct MembershipLayoutAttempt {
        std::optional<ProjectLayoutConfiguration> configuration;
        std::uint64_t topologyRevision = 0;
        std::unordered_map<WindowIdentifier, WindowRecordID> bindings;
        std::unordered_map<WindowIdentifier, WindowAutomationMetadata> eligibility;
        std::optional<WindowIdentifier> focusedWindowID;

        friend bool operator==(const MembershipLayoutAttempt&, const MembershipLayoutAttempt&) = default;
    };

    // Where a dragged tiled window could be inserted.
    struct TiledMoveInsertionCandidate {
        int insertionIndex = 0;
        LayoutPlan plan;
        Rect sourceFrame;
    };

    using LeasePointer = std::shared_ptr<GeometryWriteLease>;
    using OperationResult = std::optional<WorkspaceOperationError>;
    using ProjectListEdit =
        UniqueFunction<ProjectListPlanResult(const std::vector<VirtualProject>& projects)>;

    // The stored state. Observed properties publish their changes; a value equal to the current one is
    // stored without notifying; `results` notifies on every edit. Waiter lists and the switch task are not
    // observed; the callbacks live in `Hooks`.
    struct State {
        Observable<std::shared_ptr<ProjectLayoutApplying>> layoutController;
        Observable<std::shared_ptr<DisplayRecoveryController>> displayRecoveryController;
        Observable<std::optional<DisplayTopologyKey>> restoredDisplayTopology;
        Observable<std::optional<DisplayTopologySnapshot>> lastDisplayRequest;
        Observable<int> displayRequestCount{0};
        Observable<std::optional<DisplayTopologySnapshot>> settledDisplaySnapshot;
        Observable<bool> displayAdmissionPending{false};
        Observable<std::optional<DeferredLayout>> deferredLayout;
        Observable<bool> automationIsPaused{false};
        Observable<std::unordered_map<WindowIdentifier, WindowAutomationMetadata>> membershipSnapshot;
        Observable<bool> membershipLayoutUnresolved{false};
        Observable<std::optional<MembershipLayoutAttempt>> lastMembershipLayoutAttempt;
        std::optional<TaskHandle<void>> membershipRetryTask;
        // Routes the windows again when the earliest launch grace that holds a window back ends.
        std::optional<TaskHandle<void>> launchGraceRoutingTask;
        Timestamp launchGraceRoutingAt = 0;
        Observable<std::unordered_map<WindowIdentifier, WindowRecordID>> membershipBindings;
        std::optional<TaskHandle<void>> switchTask;
        Observable<std::optional<ProjectID>> pendingProjectID;
        Observable<LeasePointer> pendingSwitchAdmission;
        Observable<LeasePointer> pendingRecoveryAdmission;
        Observable<std::optional<WindowIdentifier>> pendingActivationWindowID;
        Observable<std::uint64_t> applicationActivationGeneration{0};
        Observable<bool> projectBoardIsPresented{false};
        Observable<LeasePointer> applicationActivationLease{std::make_shared<GeometryWriteLease>()};
        Observable<bool> accessibilityIsGranted{true};
        Observable<bool> windowCommandsAreClosed{false};
        Observable<LeasePointer> windowCommandLease{std::make_shared<GeometryWriteLease>()};
        Observable<int> runtimeGeneration{0};
        Observable<std::unordered_map<WindowIdentifier, std::string>> routingDiagnostics;
        Observable<std::optional<std::string>> lastLayoutDragMessage;
        Observable<std::optional<std::string>> lastLayoutDragPersistenceError;
        Observable<bool> layoutDragRecoveryPending{false};
        Observable<bool> acceptsRecoveryRequests{false};
        Observable<bool> recoveryHasStopped{false};
        Observable<std::optional<ProjectID>> pendingRecoveryProjectID;
        std::vector<OneShot<bool>> recoverySwitchWaiters;
        std::vector<OneShot<bool>> recoveryAssignmentWaiters;
        Observable<bool> isSwitching{false};
        // The window the user chose last while a switch was asked for or ran; the switch ends on it.
        std::optional<WindowIdentifier> userChoiceDuringSwitch;
        Observable<bool> isUpdatingAssignment{false};
        // Oldest first, at most 100.
        Observable<std::vector<ProjectSwitchResult>> results;
    };

    WorkspaceController(ProjectStore& projectStore, WorkspaceMutationController& mutationController,
                        WorkspaceWindowReconciling& windowReconciler,
                        ProjectWindowVisibilityControlling& visibilityController,
                        ProjectWindowFocusControlling& focusController, WindowFrameRestoring* frameRestorer,
                        ProjectSwitchOverlayPresenting& overlayPresenter, Environment environment);
    ~WorkspaceController() override;
    WorkspaceController(const WorkspaceController&) = delete;
    WorkspaceController& operator=(const WorkspaceController&) = delete;

    const State& state() const { return state_; }
    Hooks& hooks() { return hooks_; }
    WorkspaceOperationCoordinator& operations() { return operations_; }
    ProjectStore& projectStore() const { return projectStore_; }

    // `callback` receives the new value of one observed property after each change.
    template <class T>
    [[nodiscard]] Connection subscribe(const Observable<T>& field,
                                       std::type_identity_t<UniqueFunction<void(const T&)>> callback) {
        return const_cast<Observable<T>&>(field).subscribe(std::move(callback));
    }

    void setLayoutController(std::shared_ptr<ProjectLayoutApplying> controller);
    void setDisplayRecoveryController(std::shared_ptr<DisplayRecoveryController> controller);

    // ---- Admission predicates (main thread, no side effects) ----
    bool geometryWritesAdmitted() const override;
    bool recoveryRequestsAdmitted() const override;
    // Why the window manager cannot put windows away (it cannot minimise); none: it can. Nothing asks it to
    // minimise then: each request would only fail.
    std::optional<std::string> minimisingShortfall() const;
    // Window commands open, the current task not cancelled, recovery not stopped, accessibility granted and
    // the runtime generation still `generation`.
    bool isRuntimeGenerationCurrent(int generation) const;
    bool isDisplayArrangementEditable() const;
    bool isReadyForEdits() const;

    bool accessibilityIsGranted() const override { return state_.accessibilityIsGranted.get(); }
    bool windowCommandsAreClosed() const override { return state_.windowCommandsAreClosed.get(); }
    bool acceptsRecoveryRequests() const override { return state_.acceptsRecoveryRequests.get(); }
    bool recoveryHasStopped() const override { return state_.recoveryHasStopped.get(); }
    std::optional<TaskHandle<void>> switchTask() const override { return state_.switchTask; }
    void setOnDisplayRuntimeChanged(std::function<void()> callback) override;

    // ---- Switches (main thread) ----
    // Shuts window commands for termination; nothing reopens them.
    void closeWindowCommands();
    void setAutomationPaused(bool paused);
    void setProjectBoardPresented(bool presented);
    void pauseForDisplayChange() override;
    void admitSettledDisplay(const DisplayTopologySnapshot& snapshot) override;
    // A new window-command lease, valid only while accessibility is granted and commands are open.
    void refreshWindowCommandLease();
    // The reported accessibility permission.
    void setAccessibilityGranted(bool granted);

    // ---- Recovery admission ----
    // Start-up recovery finished: replays a parked switch, then releases every waiter.
    Task<void> acceptRecoveryRequests();
    // Closes the controller for good and releases every waiter.
    void stopRecovery();
    // Returns once start-up recovery accepts requests or has stopped.
    Task<void> waitForRecoveryToAcceptAssignments();

    // ---- Gated operations and runtime window passes ----
    // Waits for recovery, takes the gate, re-checks recovery, accessibility and the runtime generation, runs
    // `body` and releases the gate on every path; `recoveryUnavailable` when not admitted.
    Task<OperationResult> performWorkspaceOperation(UniqueFunction<Task<OperationResult>()> body);
    Task<void> performRuntimeOperation(ApplicationRecoveryRequesting& recovery,
                                       std::set<std::string> bundleIdentifiers);
    // True: the live windows and the records agree and nothing the system minimised is still hidden.
    Task<bool> reconcileWindows();
    Task<void> processDiscoveredWindows();

    // The shared diagnostic text of a failure of a gated operation.
    static std::string operationErrorText(const WorkspaceOperationError& error);

    // ---- Record and window commands ----
    Task<OperationResult> forgetSavedWindows(std::vector<WindowRecordID> records);
    Task<OperationResult> moveLayoutMember(WindowDescriptor window, WindowLayoutMove move);
    Task<OperationResult> followApplicationRule(WindowDescriptor window);
    void clearSwitchResults();
    void deferLayout(LayoutApplicationIntent intent, std::unordered_set<WindowIdentifier> failedRestoreIDs,
                     std::unordered_set<WindowRecordID> restoreFloatingIDs);
    void recordObservedWindows(const std::vector<WindowDescriptor>& windows);

    // ---- Project switching ----
    // Refused, parked until recovery accepts requests, or queued for the single switch task; returns when
    // the request was refused, released, or the switch task ended.
    Task<void> switchProject(ProjectID project, std::optional<WindowIdentifier> activatedWindow,
                             std::shared_ptr<GeometryWriteLease> admission) override;
    Task<std::optional<WindowIdentifier>> recordOutgoingFocus(ProjectID source,
                                                              std::vector<WindowDescriptor> windows);
    bool isActivatedSwitchTarget(const WindowDescriptor& window,
                                 const std::optional<WindowIdentifier>& activatedWindowID,
                                 const ProjectID& target) const;
    std::optional<WindowDescriptor> chooseFocusWindow(const ProjectID& target,
                                                      const std::optional<WindowDescriptor>& activatedTarget,
                                                      const std::optional<ProjectLayoutResult>& layoutResult,
                                                      const WindowVisibilityBatchResult& restoreResult,
                                                      const std::vector<WindowDescriptor>& windows) const;
    std::optional<WindowDescriptor> fallbackFocusWindow(
        const ProjectID& target, const std::vector<WindowDescriptor>& windows,
        const WindowVisibilityBatchResult& restoreResult) const;
    // The window the user chose while the switch ran, when it is still shown (read afresh); the choice is
    // used up.
    Task<std::optional<WindowDescriptor>> takeUserChoice();

    // ---- Assignment side used by the core ----
    // The current descriptor of the window; `unknownWindow` when it is gone.
    Expected<WindowDescriptor, ProjectStoreError> currentWindow(const WindowDescriptor& window) const;
    bool isActiveLayoutMember(const WindowDescriptor& window) const;
    bool adoptionCandidateOrder(const WindowDescriptor& a, const WindowDescriptor& b) const;
    bool activationCandidateOrder(const WindowDescriptor& a, const WindowDescriptor& b,
                                  const ProjectID& notedProject) const;
    // Adopts the activated application's window into the active project's layout; `handled` is set once it
    // took charge of the window.
    Task<void> adoptActivatedWindow(std::function<bool()> isCurrent, std::int32_t processIdentifier,
                                    std::shared_ptr<bool> handled);
    std::vector<WindowDescriptor> restorableWindows(const std::vector<WindowDescriptor>& windows,
                                                    const ProjectLayoutConfiguration& configuration,
                                                    bool useFocusedWindowAsTarget = true,
                                                    std::optional<WindowIdentifier> focusTarget = {}) const;
    // Routes the windows one by one by the application rules, or to the project active on admission; each
    // outcome becomes one sentence in `routingDiagnostics`. The caller holds the gate and lays out
    // afterwards. With `holdsEnded`, a window that a record may still claim is no longer held back for its
    // launch grace. A window that several records claim equally is held back until the matching decides.
    Task<void> routeWindows(std::vector<WindowDescriptor> windows, WindowRoutingTrigger trigger,
                            std::optional<WindowIdentifier> onlyWindowID, bool applyVisibility,
                            bool holdsEnded = false);
    Task<void> applyApplicationRules(WindowRoutingTrigger trigger,
                                     std::optional<WindowIdentifier> focusedWindow);
    // Puts the live window into `project` with manual origin, or takes it out of every project when none;
    // saves, hides or shows it for the active project and lays the active project out again.
    // `requiresUnassignedEligibleWindow`: accept only a window that still exists, belongs to no project and
    // may be controlled (onboarding).
    Task<OperationResult> assignWindow(WindowDescriptor window, std::optional<ProjectID> project,
                                       bool requiresUnassignedEligibleWindow = false,
                                       std::optional<WindowIdentifier> anchorWindowID = {});
    // Takes a record out of its project for good: a bound window is restored if the system hid it and stays
    // out of routing as a manual Unassigned record; a record without a live window is deleted.
    Task<OperationResult> clearRecordAssignment(WindowRecordID recordID);
    // Makes the window's visibility agree with its project: minimised unless its project is active,
    // restored when the system hid it and its project is active. The caller holds the gate.
    Task<OperationResult> applyAssignmentVisibility(WindowDescriptor window);
    // A record's last focus time, none when it has none.
    std::optional<Timestamp> lastFocusedAt(const WindowIdentifier& window) const;

    // ---- Planning queries (no side effects) ----
    // The frame the project's layout would give each of `windows`; a window without one is absent.
    std::unordered_map<WindowIdentifier, Rect> plannedWindowFrames(
        const ProjectID& project, const std::vector<WindowDescriptor>& windows) const;
    // The window's remembered freeform frame in `project`, preferring a display-recovery target for the
    // settled displays.
    std::optional<Rect> rememberedWindowFrame(const ProjectID& project, const WindowDescriptor& window) const;
    // The placement's window is among `windows` with a known frame lying on the placement's frame.
    static bool placementMatchesObservedFrame(const LayoutPlacement& placement,
                                              const std::vector<WindowDescriptor>& windows);
    static bool placementsMatchObservedFrames(const std::vector<LayoutPlacement>& placements,
                                              const std::vector<WindowDescriptor>& windows);

    // ---- Layout application and display-recovery application ----
    Task<std::optional<ProjectLayoutResult>> applyLayout(
        LayoutApplicationIntent intent, std::unordered_set<WindowIdentifier> failedRestoreIDs,
        std::unordered_set<WindowRecordID> restoreFloatingIDs, std::optional<WindowIdentifier> focusedWindow);
    Task<std::optional<ProjectLayoutResult>> applyDisplayRecovery(
        DisplayTopologySnapshot snapshot, bool topologyChanged, LayoutApplicationIntent intent,
        std::unordered_set<WindowIdentifier> failedRestoreIDs,
        std::unordered_set<WindowRecordID> restoreFloatingIDs, std::optional<WindowRecordID> focusedRecord,
        std::optional<WindowIdentifier> focusedWindow);
    Task<void> completeDisplayAdmission(DisplayTopologySnapshot snapshot) override;

    // ---- Layout application: the steps around a pass, its currency tests and membership bookkeeping ----
    // Geometry writes admitted and both generations unchanged: the layout pipeline's caller check.
    bool isLayoutApplicationCurrent(std::uint64_t topologyGeneration, int runtimeGeneration) const;
    // Takes a finished result of the active project into the membership bookkeeping.
    void adoptMembershipLayoutResult(const std::optional<ProjectLayoutResult>& result);
    // A planned membership (record to metadata) re-keyed by each metadata's window.
    static std::unordered_map<WindowIdentifier, WindowAutomationMetadata> membershipEntries(
        const std::unordered_map<WindowRecordID, WindowAutomationMetadata>& membership);
    static std::unordered_map<WindowIdentifier, WindowRecordID> plannedBindings(
        const std::unordered_map<WindowRecordID, WindowAutomationMetadata>& membership);
    // Brings back the active project's windows the system hid, one at a time; the results in order.
    Task<std::vector<WindowVisibilityResult>> restoreWindowsBeforeLayout(
        LayoutApplicationIntent intent, std::unordered_set<WindowIdentifier> failedRestoreIDs,
        bool topologyChanged, std::optional<WindowIdentifier> focusedWindowID);
    bool isRestoreCurrent(const LeasePointer& lease, std::uint64_t topologyGeneration,
                          const ProjectLayoutConfiguration& configuration) const;
    // Adds the restore results to the result and, after a clean focus layout, minimises each focus
    // display's windows other than its primary one.
    Task<std::optional<ProjectLayoutResult>> putAwayUnpresentedFocusWindows(
        std::optional<ProjectLayoutResult> result, std::vector<WindowVisibilityResult> restoreResults,
        std::uint64_t topologyGeneration, LeasePointer lease);
    bool isPutAwayCurrent(const LeasePointer& lease, std::uint64_t topologyGeneration,
                          const std::optional<ProjectLayoutConfiguration>& configuration,
                          const ProjectLayoutResult& result,
                          const std::unordered_map<WindowIdentifier, ProjectID>& projects) const;
    bool isDisplayRecoveryCurrent(std::uint64_t topologyGeneration, int runtimeGeneration,
                                  const DisplayTopologySnapshot& snapshot,
                                  bool requireAutomaticRecovery) const;
    // Both configurations absent, or the project's configuration still the one the display plan was made for.
    bool isDisplayPlanConfigurationCurrent(const ProjectLayoutResult& result) const;

    // ---- Observed windows, layout participation and moving a window to another display ----
    // Sets and saves the window's own layout choice, then lays the active project out again when the window
    // belongs to it.
    Task<OperationResult> setLayoutParticipation(WindowDescriptor window,
                                                 WindowLayoutOverride layoutOverride);
    // Saves the intent to show the window centred on the display, then has display recovery carry it out
    // when the window's project is active. `staleTopology` unless `expectedSnapshot` is the settled setup.
    Task<OperationResult> moveWindowToDisplay(WindowDescriptor window, std::uint32_t displayID,
                                              std::optional<DisplayTopologySnapshot> expectedSnapshot);

    // ---- Membership layout ----
    // Lays the active project out again when its membership changed since the last clean layout; repeats
    // transient failures after 100 and 200 ms and, with `allowsRetry`, once more about 1 s later.
    Task<void> requestMembershipLayout(bool allowsRetry);

    // ---- Layout drag: plans, insertion candidates, member orders, checks and tiled moves ----
    // Display id to the records its plan places.
    using RecordsByDisplay = std::unordered_map<std::uint32_t, std::unordered_set<WindowRecordID>>;
    // Reads the current frames of windows off the main thread.
    using WindowFrameReader =
        std::function<Task<std::unordered_map<WindowIdentifier, Rect>>(std::vector<WindowDescriptor>)>;
    // Where the windows would land for a drop of a dragged tile at a point.
    struct LayoutDropPreview {
        Rect sourceFrame;
        std::unordered_map<WindowIdentifier, Rect> frames;

        friend bool operator==(const LayoutDropPreview&, const LayoutDropPreview&) = default;
    };

    // The plan `configuration` would get on the current displays: display recovery's when it has one
    // for a clean extended topology, else the layout controller's, negotiated.
    std::optional<LayoutPlan> makeLayoutPlan(const ProjectLayoutConfiguration& configuration,
                                             const std::vector<WindowDescriptor>& windows) const;
    // The records of each tiled display of the project's plan for the live windows, in placement order.
    std::vector<std::vector<WindowRecordID>> displayLayoutPlans(const ProjectID& project) const;
    std::optional<LayoutDropPreview> layoutDropPreview(const WindowLayoutDrag& drag, Point pointer) const;

    // Every insertion position on `targetDisplayID` whose re-plan keeps every other window on its display,
    // in increasing insertion index.
    std::vector<TiledMoveInsertionCandidate> tiledMoveInsertionCandidates(
        const WindowLayoutDrag& drag, std::uint32_t targetDisplayID,
        const std::unordered_set<std::uint32_t>& changedDisplays,
        const std::vector<WindowDescriptor>& windows) const;
    std::optional<LayoutPlan> planTiledMoveCandidate(const WindowLayoutDrag& drag,
                                                     const ProjectLayoutConfiguration& configuration,
                                                     std::uint32_t targetDisplayID,
                                                     const std::vector<WindowDescriptor>& windows) const;
    static bool isReplannableDisplayPlan(const DisplayLayoutPlan& displayPlan);
    static std::unordered_set<WindowRecordID> unionRecordIDs(const RecordsByDisplay& records);
    bool isTiledDragMember(const WindowDescriptor& window, const WindowLayoutDrag& drag) const;
    bool isDragPlacementCurrent(const LayoutPlacement& placement, const WindowLayoutDrag& drag) const;
    static std::optional<std::uint32_t> dragDisplayID(const WindowRecordID& record,
                                                      const WindowLayoutDrag& drag);
    static std::optional<std::size_t> candidateIndex(
        const std::vector<TiledMoveInsertionCandidate>& candidates, int insertionIndex);
    // Focused later first; then earlier in the member order (absent last).
    bool precedesInFocusOrder(const WindowIdentifier& a, const WindowIdentifier& b,
                              const ProjectLayoutConfiguration& configuration) const;
    std::optional<Timestamp> lastFocusedAt(const WindowRecordID& record) const;
    // Reconciles the learned sizes with the live windows, then their revision.
    std::uint64_t currentConstraintRevision(ProjectLayoutApplying& layoutController) const;
    static std::optional<LayoutDisplay> layoutDisplayContaining(const std::vector<LayoutDisplay>& displays,
                                                                Point point);
    static std::unordered_map<WindowIdentifier, Rect> knownWindowFrames(
        const std::vector<WindowDescriptor>& windows);
    static std::vector<WindowRecordID> unappliedRecordIDs(
        const std::vector<ProjectLayoutWindowResult>& results,
        const std::unordered_set<WindowRecordID>& records);
    static std::vector<WindowRecordID> resultRecordIDs(const std::vector<ProjectLayoutWindowResult>& results);
    static std::unordered_map<WindowRecordID, ProjectLayoutWindowResult> resultsByRecord(
        const std::vector<ProjectLayoutWindowResult>& results);

    // Member orders and drop targets: pure computations on a drag.
    static std::optional<ProjectLayoutConfiguration> dragOrderConfiguration(const WindowLayoutDrag& drag);
    static std::optional<ProjectLayoutConfiguration> insertionConfiguration(const WindowLayoutDrag& drag,
                                                                            std::uint32_t targetDisplayID,
                                                                            int insertionIndex);
    static std::optional<ProjectLayoutConfiguration> exchangeConfiguration(
        const WindowLayoutDrag& drag, const std::optional<WindowRecordID>& other);
    static RecordsByDisplay expectedDisplayRecords(const WindowLayoutDrag& drag,
                                                   const std::optional<std::uint32_t>& targetDisplayID);
    static RecordsByDisplay displayRecords(const std::vector<DisplayLayoutPlan>& displayPlans);
    static bool placesExpectedRecords(const std::vector<DisplayLayoutPlan>& displayPlans,
                                      const std::vector<LayoutExclusion>& exclusions,
                                      const std::optional<LayoutPlanFailure>& failure,
                                      const RecordsByDisplay& expected,
                                      const std::unordered_set<WindowRecordID>& expectedRecords);
    static std::optional<TiledMoveInsertionCandidate> insertionCandidate(
        const std::vector<TiledMoveInsertionCandidate>& candidates, Point pointer);
    static std::optional<std::uint32_t> dropTargetDisplayID(const WindowLayoutDrag& drag, Point pointer,
                                                            const Rect& movedFrame);

    // Tiled-move window checks.
    static bool isDragSourceRecord(const WindowRecordID& record, const WindowLayoutDrag& drag);
    static bool isWriteSetPlacement(const LayoutPlacement& placement,
                                    const std::unordered_set<WindowRecordID>& writeSet);
    bool isEligibleDragPlacement(const LayoutPlacement& placement,
                                 const std::vector<WindowDescriptor>& windows,
                                 const ProjectLayoutConfiguration& configuration) const;
    std::optional<WindowRecordID> admittedRecordID(const LayoutPlacement& placement,
                                                   const std::vector<WindowDescriptor>& windows,
                                                   const ProjectLayoutConfiguration& configuration) const;
    static std::optional<WindowRecordID> changedPlacementRecordID(const LayoutPlacement& placement,
                                                                  const WindowLayoutDrag& drag);
    static bool isAppliedWindowResult(const ProjectLayoutWindowResult& result, const WindowRecordID& record);
    static bool isUnminimisedPlacementWindow(const WindowDescriptor& window,
                                             const LayoutPlacement& placement);
    // Closes the frame restorer's placement sequence, when a layout controller is wired.
    void endLayoutPlacementSequence();

    // Drag start, preview and cancel.
    std::optional<WindowLayoutDrag> beginLayoutDrag(const std::optional<WindowIdentifier>& window,
                                                    Point pointer);
    bool isLayoutDragCurrent(const WindowLayoutDrag& drag) const;
    Task<std::optional<WindowSnapPreview>> layoutDragPreview(WindowLayoutDrag drag,
                                                             WindowFrameReader readFrames, Point pointer);
    // The dragged window's origin moved at least a point since the press.
    Task<bool> layoutDragSourceMoved(WindowLayoutDrag drag, WindowFrameReader readFrames);
    Task<void> restoreLayoutAfterCancelledMove();

    // Admission checks and restores of a tiled move.
    bool isTiledMoveAdmitted(const LeasePointer& commandAdmission, const WindowLayoutDrag& drag) const;
    // True when every record of the drag was put back at its initial frame.
    Task<bool> restoreAfterRejectedMove(std::shared_ptr<WindowLayoutDrag> drag,
                                        std::vector<WindowDescriptor> capturedWindows,
                                        LeasePointer commandAdmission);
    static bool dragSourceWasRestored(
        const Rect& initialFrame,
        const std::unordered_map<WindowRecordID, ProjectLayoutWindowResult>& results,
        const WindowRecordID& record);
    using ObservedGenerations = std::optional<std::unordered_map<WindowIdentifier, std::uint64_t>>;
    bool isStaleRestoreAdmitted(const ObservedGenerations& observedGenerations, const WindowLayoutDrag& drag,
                                const LeasePointer& commandAdmission, bool restoreValid) const;
    void observeStaleRestoreWrite(const std::unordered_set<WindowIdentifier>& written,
                                  const WindowIdentifier& draggedWindow, const WindowLayoutDrag& drag,
                                  bool& restoreValid, ObservedGenerations& observedGenerations) const;

    // The drop: resolves, commits, writes, verifies and rolls back a tiled move or swap. Never fails to its
    // caller; the outcome is in the drag message properties.
    Task<void> completeLayoutDrag(WindowLayoutDrag drag, bool fromBoard, Point pointer);
    bool isDropPlacementUnchanged(const LayoutPlacement& placement,
                                  const std::vector<WindowDescriptor>& capturedWindows,
                                  const WindowLayoutDrag& drag, bool fromBoard) const;

    // ---- Gated settings and editing operations ----
    Task<OperationResult> arrangeWindowsNow();
    // Plans the edit against the projects in the store inside the gate; prepares a deleted project's windows,
    // commits the shortcuts, then stores and saves. A failure leaves projects, shortcuts and file as they
    // were.
    Task<OperationResult> updateProjects(ProjectListEdit edit);
    // Switches to `newActiveProjectID` first when deleting the active project, then deletes it.
    Task<OperationResult> deleteProject(ProjectID project, ProjectDeletionDestination destination,
                                        std::optional<ProjectID> newActiveProjectID = {});
    Task<OperationResult> setAutomaticAssignmentEnabled(bool enabled);
    Task<OperationResult> saveProjectLayout(ProjectID project, ProjectLayoutDraft draft);
    Task<OperationResult> setAutomaticDisplayRecoveryEnabled(bool enabled, DisplayTopologySnapshot expected);
    Task<OperationResult> applyRulesToOpenWindows();
    Task<OperationResult> saveApplicationRules(std::vector<ApplicationRoutingRule> rules);
    Task<OperationResult> saveLayoutProportions(ProjectID project, ProjectLayoutDraft draft);

    // ---- Layout settings saves and member order ----
    // Flushes pending frame captures and, while geometry writes are admitted, rescans the windows and
    // records what it saw; the windows read (none when it did not read).
    Task<Expected<std::vector<WindowDescriptor>, WorkspaceOperationError>> captureObservedWindows();

    // ---- Display arrangement and display recovery operations ----
    // `staleTopology` unless the expected snapshot is still the settled, admitted setup.
    std::optional<DisplayControlsError> requireSettledDisplaySetup(
        const DisplayTopologySnapshot& expected) const;
    Task<Expected<Uuid, WorkspaceOperationError>> saveDisplayArrangement(std::string name,
                                                                         std::optional<Uuid> replacing,
                                                                         DisplayTopologySnapshot expected);
    Task<OperationResult> renameDisplayArrangement(Uuid arrangement, std::string name,
                                                   DisplayTopologySnapshot expected);
    Task<OperationResult> deleteDisplayArrangement(Uuid arrangement, DisplayTopologySnapshot expected);
    Task<OperationResult> restoreDisplayArrangement(Uuid arrangement, DisplayTopologySnapshot expected);
    Task<OperationResult> saveProjectDisplayDefaults(ProjectDisplayDefaults defaults,
                                                     DisplayTopologySnapshot expected);
    Task<OperationResult> bindDisplayIdentity(DisplayCoordinator& coordinator,
                                              DisplayInventoryController& inventory,
                                              std::uint32_t displayRuntimeID, DisplayIdentityID identity,
                                              std::uint64_t expectedTopologyGeneration);

    // ---- Following application activation ----
    // Follows one activation: switches to the project of the application's window or adopts it, with up to
    // four attempts (0, 120, 300, 600 ms apart).
    Task<void> followApplicationActivation(std::int32_t processIdentifier, LeasePointer activationLease = {});
    // The user chose the window (a press in it, or a focus that is no echo of the program's own): while a
    // switch is asked for or runs, the switch leaves the focus there at its end instead of taking it.
    void noteUserChoice(const WindowIdentifier& window);

private:
    // What one call of activation following shares between its attempts.
    struct ActivationFollowing {
        std::int32_t processIdentifier = 0;
        LeasePointer activationLease;
        LeasePointer commandLease;
        std::uint64_t capturedGeneration = 0;
        std::function<bool()> isFrontmost;
        int attemptIndex = 0;
        // The process's windows that saved records were still to claim at any attempt, or that application
        // recovery was deciding, restoring or had just put away: the focus of a window being recovered
        // switches to no project.
        std::unordered_set<WindowIdentifier> recoveringWindowIDs;
    };

    // The values one switch captures before its first suspension.
    struct SwitchStart {
        int runtimeGeneration = 0;
        std::uint64_t activationGeneration = 0;
        WallTime startedAt;
        ProjectID sourceProjectID;
        std::uint64_t topologyGeneration = 0;
    };

    // Raises `isUpdatingAssignment` for an operation that holds the gate; lowers it and releases the gate
    // when it goes, on every path.
    class UpdatingAssignment {
    public:
        explicit UpdatingAssignment(WorkspaceController& controller);
        ~UpdatingAssignment();
        UpdatingAssignment(const UpdatingAssignment&) = delete;
        UpdatingAssignment& operator=(const UpdatingAssignment&) = delete;

    private:
        WorkspaceController& controller_;
    };

    bool canFollowApplicationActivation(const ActivationFollowing& following) const;
    bool isBeingRecovered(const WindowIdentifier& window) const {
        return hooks_.isWindowBeingRecovered && hooks_.isWindowBeingRecovered(window);
    }
    Task<bool> attemptApplicationActivation(std::shared_ptr<ActivationFollowing> following);

    // Arrange now inside its gate: lays the active project out again and focuses the window it chose.
    Task<void> arrangeActiveProjectNow();
    // The delayed membership retry; holds the controller weakly.
    static Task<void> runMembershipRetry(std::weak_ptr<WorkspaceController> weak, int runtimeGeneration,
                                         ProjectID project, std::uint64_t topologyGeneration,
                                         std::optional<ProjectLayoutConfiguration> configuration,
                                         MembershipLayoutAttempt attempt);

    // A window held back for a record that may still claim it is decided again when its process's launch
    // grace ends.
    void routeAgainWhenLaunchGraceEnds(std::int32_t processIdentifier);
    static Task<void> runRoutingAfterLaunchGrace(std::weak_ptr<WorkspaceController> weak, Duration delay);

    // The switch task's body: switches until no target is pending.
    static Task<void> runProjectSwitches(std::weak_ptr<WorkspaceController> controller);
    Task<void> runProjectSwitchLoop();
    Task<void> performProjectSwitch(ProjectID target, std::optional<WindowIdentifier> activatedWindowID,
                                    LeasePointer lease);
    bool isSwitchCurrent(const SwitchStart& start, const LeasePointer& lease) const;
    bool isLayoutAdmitted(const SwitchStart& start) const;
    Task<void> restoreSavedFrames(const SwitchStart& start, const LeasePointer& lease,
                                  const ProjectID& target, const std::vector<WindowDescriptor>& windows,
                                  const WindowVisibilityBatchResult& restoreResult);
    void recordSwitchResult(ProjectSwitchResult result);

    // The record commands' frame: waits for recovery, refuses once it stopped, takes the gate and runs `body`
    // with the generation captured at the call while that generation is current.
    Task<OperationResult> performRecordCommand(UniqueFunction<Task<OperationResult>(int generation)> body);
    // Runs `body` under the gate only while recovery accepts requests and the runtime generation captured at
    // the call is current, tested before and after the gate; never waits for recovery.
    Task<void> performAdmittedOperation(UniqueFunction<Task<void>()> body);
    // The project's layout configuration in the store, or none.
    const ProjectLayoutConfiguration* layoutConfiguration(const ProjectID& project) const;
    // Parks the caller until recovery accepts requests or stops.
    Task<void> parkUntilRecoveryOpens(std::vector<OneShot<bool>>& waiters);
    static void resumeAll(std::vector<OneShot<bool>>& waiters);
    // Restores one window the system hid, requiring ownership; true when it is on screen afterwards.
    Task<bool> restoreHiddenWindow(WindowDescriptor window, bool recordDiagnostics);
    // Restores the windows the system hid for `project`; `hiddenWindowsCouldNotBeRestored` unless all came
    // back.
    Task<OperationResult> restoreHiddenWindows(ProjectID project);
    // Raises the layout controller's generation: layouts in flight stop at their next check.
    void cancelLayoutsInFlight();
    std::optional<std::int32_t> frontmostProcess() const;
    void notifyDisplayRuntimeChanged();

    // ---- Layout settings saves and member order ----
    // The member move inside the gate, with the record and project read before it.
    Task<OperationResult> moveLayoutMemberInGate(WindowDescriptor window, WindowLayoutMove move,
                                                 std::optional<WindowRecordID> record,
                                                 std::optional<ProjectID> project);
    // Captures the windows, stores and saves `configuration` with the records whose free frames come back,
    // and lays the project out again when it is active. The caller holds the gate.
    Task<OperationResult> commitLayoutConfiguration(ProjectLayoutConfiguration configuration);
    // The project's records whose remembered free frames are restored under `configuration`.
    std::unordered_set<WindowRecordID> freeFramesToRestore(
        const ProjectLayoutConfiguration& configuration) const;

    // ---- Tiled moves ----
    // What the drop resolved and committed, handed to the execution, verification and rollback.
    struct TiledMoveContext {
        std::shared_ptr<WindowLayoutDrag> drag;
        LeasePointer commandAdmission;
        // "move" or "swap".
        std::string kindWord;
        bool isMove = false;
        ProjectLayoutConfiguration moveConfiguration;
        std::optional<LayoutPlacement> destinationPlacement;
        LayoutPlan newPlan;
        RecordsByDisplay expectedMembership;
        std::unordered_set<WindowRecordID> planRecords;
        std::uint32_t targetDisplayID = 0;
        std::vector<WindowDescriptor> capturedWindows;
        std::unordered_set<std::uint32_t> changedDisplays;
        std::map<WindowRecordID, CodableFrame> preMoveFrames;
        std::map<WindowRecordID, std::uint32_t> preMoveDisplays;
    };
    // What the execution wrote and read back, and what the verification concluded.
    struct TiledMoveOutcome {
        std::unordered_set<WindowRecordID> writeSet;
        std::optional<ProjectLayoutResult> layoutResult;
        bool membership = true;
        LayoutPlan finalPlan;
        std::unordered_set<WindowRecordID> applied;
        std::vector<WindowDescriptor> refreshedWindows;
        std::unordered_map<WindowIdentifier, Rect> observedFrames;
        bool pairFits = false;
        bool snapshot = false;
        std::unordered_set<WindowRecordID> geometryFailures;
        std::unordered_set<WindowRecordID> unresolved;
        std::unordered_set<WindowRecordID> admittedRecords;
        std::unordered_set<WindowRecordID> skipped;
        std::unordered_set<WindowRecordID> restoreSet;
    };
    Task<OperationResult> performTiledMove(std::shared_ptr<WindowLayoutDrag> drag, bool fromBoard,
                                           LeasePointer commandAdmission, Point pointer);
    // Puts the dragged window back at its initial frame after a same-screen drop on a stale layout.
    Task<void> rejectStaleLayoutDrop(std::shared_ptr<WindowLayoutDrag> drag, LeasePointer commandAdmission,
                                     std::uint32_t physicalOrigin, std::uint32_t targetDisplay);
    // Re-applies the starting plan to the dragged window alone while the drag is current.
    Task<void> restoreDragSource(std::shared_ptr<WindowLayoutDrag> drag);
    Task<void> applyTiledLayoutMove(TiledMoveContext context);
    Task<void> verifyTiledLayoutMove(TiledMoveContext context, TiledMoveOutcome outcome);
    Task<std::optional<WorkspaceOperationError>> persistOriginalLayout(const TiledMoveContext& context);
    void reportTiledLayoutCommitFailure(const WorkspaceOperationError& commitError,
                                        const std::optional<WorkspaceOperationError>& rollbackError,
                                        const std::string& kindWord, const WindowLayoutDrag& drag);
    void reportTiledLayoutFitRejection(bool restored, bool isMove);
    Task<void> rollBackTiledLayoutMove(TiledMoveContext context, TiledMoveOutcome outcome);

    ProjectStore& projectStore_;
    WorkspaceMutationController& mutationController_;
    WorkspaceWindowReconciling& windowReconciler_;
    ProjectWindowVisibilityControlling& visibilityController_;
    ProjectWindowFocusControlling& focusController_;
    WindowFrameRestoring* frameRestorer_;
    ProjectSwitchOverlayPresenting& overlayPresenter_;
    Environment environment_;
    Hooks hooks_;
    WorkspaceOperationCoordinator operations_;
    State state_;
};

// Routing order: by owning process, then by the element hash of the window's identity; stable.
void sortWindowsForRouting(std::vector<WindowDescriptor>& windows);

}  // namespace quorvane
