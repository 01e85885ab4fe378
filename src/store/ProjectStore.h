#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "async/Clocks.h"
#include "async/GeometryWriteLease.h"
#include "async/Observable.h"
#include "display/DisplayTopology.h"
#include "model/ApplicationRoutingRule.h"
#include "model/DisplayPlacementState.h"
#include "model/LayoutPlan.h"
#include "model/PersistedWindowRecord.h"
#include "model/PersistedWorkspace.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/VirtualProject.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "platform/Expected.h"
#include "platform/ProcessInformationReading.h"
#include "platform/UuidGenerating.h"
#include "store/ProjectStoreError.h"
#include "windows/SavedWindowMatcher.h"

namespace quorvane {

// A frame write the system issued itself, kept to recognise the move and resize events it causes.
struct ExpectedFrameWrite {
    Uuid token;
    // The record the window was bound to when the write began.
    WindowRecordID recordID;
    // Earlier expected frames, the frame seen before the write and the written one (at most 8 after a
    // begin; a completion appends the frame it observed).
    std::vector<CodableFrame> frames;
    // Monotonic: 5 s after a begin while in flight, 2 s after the completion.
    UptimeInstant expiresAt;
    bool inFlight = false;
};

// A dragged window's working placement as it was when the drag began; lives only in the drag.
struct TiledLayoutMoveCheckpointSnapshot {
    std::optional<DisplayTopologyKey> topology;
    std::optional<WorkingWindowDisplayPlacement> placement;
    // The position of `placement` in the working placements; present exactly when `placement` is.
    std::optional<std::int64_t> index;

    friend bool operator==(const TiledLayoutMoveCheckpointSnapshot&,
                           const TiledLayoutMoveCheckpointSnapshot&) = default;
};

// What the focus preset's plan needs besides the members and the configuration.
struct LayoutPlanningInputs {
    std::vector<LayoutDisplay> displays;
    std::unordered_map<std::uint32_t, WindowRecordID> primariesByDisplayID;
    std::unordered_map<DisplayIdentityID, WindowRecordID> primariesByDisplayIdentity;
    LayoutFocusHint focusHint;
    std::int32_t ownProcessIdentifier = 0;
};

// The one home of the live workspace: projects, rules, layouts, window records and the bookkeeping
// that ties live windows to them. Main thread only; no operation suspends or locks. The operations
// that change it end with the invariant check, which hands a broken invariant to the fatal stop.
class ProjectStore {
public:
    // Called with the reason of a broken invariant. Production logs, records the reason and aborts.
    using FatalStop = std::function<void(const std::string& reason)>;

    struct Environment {
        // wallNow() is the store's `now`; uptime() times the expected frame writes.
        const ClockReading& clock;
        UuidGenerating& uuids;
        const ProcessInformationReading& processes;
        FatalStop fatalStop;
    };

    // Projects with unique identities, the active one among them (else the fatal stop).
    ProjectStore(std::vector<VirtualProject> projects, ProjectID activeProjectID, Environment environment);
    ProjectStore(const ProjectStore&) = delete;
    ProjectStore& operator=(const ProjectStore&) = delete;

    template <class T>
    using Field = Observable<T>;
    using RecordMap = std::unordered_map<WindowRecordID, PersistedWindowRecord>;
    using WindowSet = std::unordered_set<WindowIdentifier>;
    using RecordSet = std::unordered_set<WindowRecordID>;
    using RecordIDByWindowID = std::unordered_map<WindowIdentifier, WindowRecordID>;
    using LeasePointer = std::shared_ptr<GeometryWriteLease>;

    // ---- Fields (subscribe through the returned observable) ----
    const Field<std::vector<VirtualProject>>& projects() const { return projects_; }
    const Field<ProjectID>& activeProjectID() const { return activeProjectID_; }
    const Field<DisplayWorkspaceState>& displayState() const { return displayState_; }
    const Field<bool>& automaticRoutingEnabled() const { return automaticRoutingEnabled_; }
    const Field<std::vector<ApplicationRoutingRule>>& applicationRules() const { return applicationRules_; }
    const Field<std::vector<ProjectLayoutConfiguration>>& projectLayouts() const { return projectLayouts_; }
    const Field<WindowSet>& knownWindowIDs() const { return knownWindowIDs_; }
    const Field<RecordMap>& recordsByID() const { return recordsByID_; }
    const Field<std::unordered_map<WindowIdentifier, Uuid>>& bindingLifetimes() const {
        return bindingLifetimes_;
    }
    const Field<RecordIDByWindowID>& recordIDByWindowID() const { return recordIDByWindowID_; }
    const Field<std::unordered_map<WindowRecordID, WindowIdentifier>>& windowIDByRecordID() const {
        return windowIDByRecordID_;
    }
    const Field<RecordIDByWindowID>& suspendedBindings() const { return suspendedBindings_; }
    const Field<std::unordered_map<WindowRecordID, bool>>& minimizeRequestsInFlight() const {
        return minimizeRequestsInFlight_;
    }
    const Field<std::unordered_map<ProjectID, WindowRecordID>>& latestFocusedRecordByProject() const {
        return latestFocusedRecordByProject_;
    }
    const Field<std::unordered_map<WindowIdentifier, WindowFingerprint>>& fingerprintsByWindowID() const {
        return fingerprintsByWindowID_;
    }
    const Field<std::unordered_map<WindowIdentifier, WindowServerIdentity>>&
    windowServerIdentitiesByWindowID() const {
        return windowServerIdentitiesByWindowID_;
    }
    const Field<std::unordered_map<WindowIdentifier, CodableFrame>>& framesByWindowID() const {
        return framesByWindowID_;
    }
    const Field<RecordSet>& recordsAwaitingFrameRecovery() const { return recordsAwaitingFrameRecovery_; }
    const Field<std::unordered_map<WindowIdentifier, ExpectedFrameWrite>>& expectedFrameWrites() const {
        return expectedFrameWrites_;
    }
    const Field<std::unordered_map<WindowIdentifier, LeasePointer>>& bindingWriteLeases() const {
        return bindingWriteLeases_;
    }
    const Field<RecordSet>& freeformRestorationPending() const { return freeformRestorationPending_; }
    const Field<std::uint64_t>& topologyGeneration() const { return topologyGeneration_; }
    const Field<bool>& geometryIsPaused() const { return geometryIsPaused_; }
    const Field<LeasePointer>& geometryWriteLease() const { return geometryWriteLease_; }
    const Field<std::optional<DisplayTopologySnapshot>>& displayCaptureTopology() const {
        return displayCaptureTopology_;
    }
    const Field<std::unordered_map<WindowIdentifier, std::uint64_t>>& frameWriteGenerations() const {
        return frameWriteGenerations_;
    }
    const Field<std::unordered_map<WindowIdentifier, std::uint64_t>>& frameTopologyGenerations() const {
        return frameTopologyGenerations_;
    }

    // Tells `callback` of every change of `field`, one of this store's fields above.
    template <class T>
    [[nodiscard]] Connection subscribe(const Observable<T>& field,
                                       std::type_identity_t<UniqueFunction<void(const T&)>> callback) {
        // The field is a member of this (non-const) store; the accessors only hand it out read-only.
        return const_cast<Field<T>&>(field).subscribe(std::move(callback));
    }

    // Whole-value assignments for the fields other subsystems set; each announces only a real change.
    void setProjects(std::vector<VirtualProject> projects);  // kept sorted
    void setActiveProjectID(ProjectID project) { activeProjectID_.set(std::move(project)); }
    void setAutomaticRoutingEnabled(bool enabled) { automaticRoutingEnabled_.set(enabled); }
    void setDisplayCaptureTopology(std::optional<DisplayTopologySnapshot> snapshot) {
        displayCaptureTopology_.set(std::move(snapshot));
    }
    // Renews the binding lifetimes afterwards, also when the map is unchanged.
    void setRecordIDByWindowID(RecordIDByWindowID bindings);

    // The store's clock (seconds since 2001-01-01 UTC) and the launch time of a process.
    Timestamp now() const;
    std::optional<Timestamp> processLaunchDate(std::int32_t processIdentifier) const;

    // ---- Lifecycle ----
    std::optional<ProjectStoreError> requireProject(const ProjectID& project) const;
    std::optional<ProjectStoreError> requireRecord(const WindowRecordID& record) const;
    void pauseGeometry();
    void resumeGeometry();

    // ---- Whole workspace ----
    PersistedWorkspace workspaceSnapshot(std::optional<Timestamp> savedAt = std::nullopt) const;
    std::optional<WorkspaceValidationError> replaceWorkspace(const PersistedWorkspace& workspace);
    std::optional<WorkspaceValidationError> applyWorkspace(const PersistedWorkspace& workspace);
    std::optional<std::string> invariantViolation() const;
    void checkInvariants() const;
    // What a change of a few windows and records can touch.
    struct TouchedEntries {
        std::vector<WindowIdentifier> windows;
        std::vector<WindowRecordID> records;
        // The records changed project, became unassigned or were removed, or their display placements
        // changed.
        bool referencesChanged = false;
    };
    // The rules of the whole check that such a change can break, asked of what it touched alone: both
    // bindings of each window and record, each record's own rules and the latest focus naming it; when
    // references changed, also every member order's and display placement's reference to the records and
    // the member orders of their projects. Work in proportion to the change, not to the workspace.
    std::optional<std::string> invariantViolation(const TouchedEntries& touched) const;
    void checkInvariants(const TouchedEntries& touched) const;

    // ---- Bindings and lookups ----
    std::optional<PersistedWindowRecord> record(const WindowRecordID& record) const;
    std::optional<WindowRecordID> recordID(const WindowIdentifier& window) const;
    std::optional<WindowIdentifier> windowID(const WindowRecordID& record) const;
    std::optional<Uuid> bindingLifetime(const WindowIdentifier& window) const;
    std::optional<ProjectID> projectID(const WindowIdentifier& window) const;
    std::unordered_map<WindowIdentifier, ProjectID> projectIDsByWindowID() const;
    std::optional<WindowRecordID> recordForDescriptor(const WindowDescriptor& descriptor,
                                                      const ProjectLayoutConfiguration& configuration) const;
    // True when it bound, false when the window was already bound to that record.
    Expected<bool, ProjectStoreError> bindWindow(const WindowIdentifier& window,
                                                 const WindowRecordID& record);
    std::optional<WindowRecordID> unbindWindow(const WindowIdentifier& window);
    // Binds a known window that has no record again to the record it was last bound to in this run (a scan
    // lost the window, or took it for closed, and found it again), when that record is kept and free: it is
    // the same window, which gets no second record. Gives that record, none when there is no such one.
    std::optional<WindowRecordID> bindHeldWindow(const WindowIdentifier& window);
    void forgetWindow(const WindowIdentifier& window);
    // A window closed while the system ran: its record is offered to no later window. When its process
    // ends, the record is removed unless the window went with the application (`settleEndedProcess`).
    void markWindowClosedInProcess(const WindowIdentifier& window);
    void suspendBindings(std::int32_t processIdentifier);
    RecordIDByWindowID restoreSuspendedBindings(const std::vector<WindowDescriptor>& windows);
    // The application of this process ended; `recordsOpenAtEnd` are the records of its windows that were
    // still open then (already unbound). Windows that went with the application in one burst at its end,
    // two or more of them, went because it quit or crashed: their records wait for its relaunch from now
    // on. The burst is the windows open at the end and the last ones seen closing before it, up to a few
    // seconds before, as a loaded machine sees the end late. Every other record of a window closed in the
    // process stays marked until the end is settled.
    void forgetProcess(std::int32_t processIdentifier,
                       const std::vector<WindowRecordID>& recordsOpenAtEnd = {});
    // Removes the records still marked closed in the ended process: windows the user closed, one by one (a
    // one-window application's end is such a close). Returns the removed records.
    std::vector<WindowRecordID> settleEndedProcess(std::int32_t processIdentifier);
    // The end is not settled (a window manager that goes away takes every window off the list at once):
    // the window that went at the end keeps its record for its return.
    void releaseEndedProcess(std::int32_t processIdentifier);
    // Removes the records of windows closed in a process that has ended since (a run of the system ended
    // before it did); they can no longer be matched. Returns the removed records.
    std::vector<WindowRecordID> forgetRecordsClosedInEndedProcesses();
    // Removes the application's unbound records that repeat one bound to its windows (`repeatsRecord`),
    // unless last bound in this run to a window of a process that still runs. Returns the removed records.
    std::vector<WindowRecordID> retireRepeatedRecords(const std::string& bundleIdentifier);
    // The unbound records that may claim a live window: a record of a window closed while the system ran is
    // never one.
    std::vector<PersistedWindowRecord> matchableRecords(const std::vector<WindowDescriptor>& windows) const;
    // Binds each match's window to its record, queueing assigned records with a saved frame for frame
    // recovery; stops at the first failing bind (the earlier ones stay). A binding that the order decided
    // is provisional (`isBoundByOrder`).
    std::optional<ProjectStoreError> applyRecoveryMatches(const std::vector<WindowRecoveryMatch>& matches);
    bool isWithinLaunchGracePeriod(std::int32_t processIdentifier) const;
    // When that grace ends; none while it holds for good (no launch time known).
    std::optional<Timestamp> launchGracePeriodEnd(std::int32_t processIdentifier) const;
    static WindowFingerprint windowFingerprint(const WindowDescriptor& descriptor);
    // A title as a fingerprint keeps it: normalised, absent when nothing but blanks is left.
    static std::optional<std::string> fingerprintTitle(const std::optional<std::string>& title);

    // ---- Titles that settle after a launch ----
    // The windows among `windows` whose title tells them apart from nothing yet: still the title the window
    // opened with, a title several windows of its application opened with, within a few seconds of the
    // window's first sighting and only for a process started while this one runs.
    std::unordered_set<WindowIdentifier> unsettledTitleWindowIDs(
        const std::vector<WindowDescriptor>& windows) const;
    // A window paired with its record by window order alone, not yet settled by a title of its own: the
    // record keeps its saved title meanwhile, so a wrong pairing is not written into the record.
    bool isBoundByOrder(const WindowIdentifier& window) const;
    // Settles the windows of `windows` bound by order that have a title of their own now (not one that
    // several of their application's windows opened with). A window whose title is exactly the saved title
    // of another record bound by order takes that record, and that record's window takes the window's
    // former one, still by order; a window with its own record's title, or with a title no such record has,
    // keeps its record, which takes the title. Returns the bindings settled or changed: `lateTitle` where
    // the title told the record, `order` otherwise.
    std::vector<WindowRecoveryMatch> settleBindingsByOrder(const std::vector<WindowDescriptor>& windows);

    // ---- Observed frames and expected frame writes ----
    void recordObservedWindow(const WindowDescriptor& descriptor);
    // A known window's new title, taken into its fingerprint and, when the window is bound, its record's;
    // true when the record's stored title changed.
    bool updateWindowTitle(const WindowIdentifier& window, const std::optional<std::string>& title);
    void refreshRecordObservations(PersistedWindowRecord& record, const WindowIdentifier& window,
                                   Timestamp time);
    bool captureWindowFrame(const WindowDescriptor& descriptor,
                            const std::optional<WindowRecordID>& expectedRecord = std::nullopt);
    Uuid beginExpectedFrameWrite(const WindowIdentifier& window, const CodableFrame& target);
    void completeExpectedFrameWrite(const Uuid& token, const WindowIdentifier& window,
                                    const WindowRecordID& record, const WindowDescriptor* observed,
                                    bool verified);
    bool isExpectedFrameWrite(const WindowIdentifier& window) const;
    bool isAwaitingFrameRecovery(const WindowIdentifier& window) const;
    void acceptRestoredFrame(const WindowDescriptor& descriptor);
    void clearFrameRecovery(const WindowIdentifier& window, const WindowRecordID& record);
    void markFreeformRestorationPending(const RecordSet& records);

    // ---- Minimise ownership and focus ----
    std::optional<ProjectStoreError> setOwnedMinimizedState(bool owned, const WindowIdentifier& window);
    bool recordOwnedMinimizedState(bool owned, const WindowIdentifier& window, const WindowRecordID& record,
                                   const ProjectID& project);
    bool beginMinimizeRequest(const WindowRecordID& record, const ProjectID& project);
    // Stores a pending minimise ahead of its request for a record of `project` that holds none, so that one
    // save carries the pending minimises of several windows. False (nothing stored) otherwise.
    bool notePendingMinimize(const WindowRecordID& record, const ProjectID& project);
    // Takes back a pending minimise noted ahead whose request never came; nothing while one is in flight.
    void dropNotedPendingMinimize(const WindowRecordID& record);
    std::optional<bool> endMinimizeRequest(const WindowRecordID& record, bool keepPending);
    std::optional<std::pair<WindowRecordID, ProjectID>> consumePendingMinimize(
        const WindowIdentifier& window);
    void clearPendingMinimize(const WindowIdentifier& window);
    bool recordFocus(const WindowIdentifier& window);
    std::optional<WindowIdentifier> latestFocusedWindowID(const ProjectID& project) const;
    RecordSet presentedRecordIDs(const std::vector<WindowDescriptor>& windows,
                                 const ProjectLayoutConfiguration& configuration,
                                 const LayoutPlanningInputs& inputs) const;

    // ---- Layout membership and configuration ----
    void updateMemberOrder(const WindowRecordID& record, const std::optional<ProjectID>& project);
    std::optional<LayoutMember> layoutMember(const WindowDescriptor& window,
                                             const ProjectLayoutConfiguration& configuration) const;
    std::optional<ProjectStoreEditError> updateProjectLayout(const ProjectLayoutConfiguration& configuration);
    std::optional<WorkspaceValidationError> replaceApplicationRules(
        std::vector<ApplicationRoutingRule> rules);
    std::optional<ProjectStoreError> setLayoutOverride(const WindowIdentifier& window,
                                                       WindowLayoutOverride layoutOverride);

    // ---- Display working placements and recovery states ----
    std::optional<WorkspaceValidationError> setDisplayState(DisplayWorkspaceState state);
    void captureWorkingPlacement(const WindowDescriptor& descriptor, const PersistedWindowRecord& record);
    // Every window of `windows` bound to a record of the active project that has no working placement on
    // the capture topology gets one from its frame as `windows` hold it (the system's own writes
    // included), so that a window only opened on a display, never moved, has a place to come back to when
    // the display returns. Called at the end of a display admission and before the displays change.
    // True when it added any.
    bool keepWorkingPlacements(const std::vector<WindowDescriptor>& windows);
    std::optional<WorkspaceValidationError> removeWorkingPlacement(
        const WorkingWindowDisplayPlacement& placement);
    std::optional<WorkspaceValidationError> upsertRecoveryState(const WindowDisplayRecoveryState& state);
    std::optional<WorkspaceValidationError> markRecoveryTargetApplied(
        const WorkingWindowDisplayPlacement& placement);
    std::optional<WorkspaceValidationError> discardRecoveryState(
        const WorkingWindowDisplayPlacement& placement);
    std::optional<WorkspaceValidationError> setProjectDisplayDefaults(const ProjectDisplayDefaults& defaults);

    // ---- Saved display arrangements ----
    Expected<std::vector<ArrangementWindowPlacement>, WorkspaceValidationError> observedArrangementPlacements(
        const DisplayTopologySnapshot& snapshot, const std::vector<WindowDescriptor>& windows) const;
    Expected<Uuid, WorkspaceValidationError> saveDisplayArrangement(
        const std::optional<Uuid>& arrangementID, const std::string& name,
        const DisplayTopologySnapshot& snapshot, const std::vector<ArrangementWindowPlacement>& placements);
    std::optional<WorkspaceValidationError> renameDisplayArrangement(const Uuid& arrangementID,
                                                                     const std::string& name);
    std::optional<WorkspaceValidationError> deleteDisplayArrangement(const Uuid& arrangementID);
    std::optional<ProjectStoreEditError> adoptDisplayArrangement(
        const Uuid& arrangementID,
        const std::unordered_map<WindowRecordID, DisplayPlacementCheckpoint>& sources);
    std::string arrangementStatusText(const SavedDisplayArrangement& arrangement,
                                      const DisplayTopologySnapshot& snapshot,
                                      const std::vector<WindowDescriptor>& windows) const;
    std::string displayPlacementDescription(const WindowIdentifier& window,
                                            const std::optional<DisplayTopologySnapshot>& snapshot) const;
    SavedProjectDisplayConfiguration savedProjectConfiguration(
        const ProjectLayoutConfiguration& layout) const;

    // ---- Window assignment and record removal ----
    std::optional<ProjectStoreError> assignWindow(const WindowDescriptor& descriptor,
                                                  const ProjectID& project, const AssignmentOrigin& origin,
                                                  const std::optional<WindowIdentifier>& anchorWindowID,
                                                  const std::vector<WindowRecordID>& displayedOrder);
    std::optional<ProjectStoreError> assignRecord(const WindowIdentifier& window, const ProjectID& project,
                                                  const AssignmentOrigin& origin);
    Expected<std::optional<ProjectID>, ProjectStoreError> unassignWindow(const WindowIdentifier& window);
    std::optional<ProjectStoreError> releaseWindow(const WindowIdentifier& window);
    std::optional<ProjectStoreError> removeRecord(const WindowRecordID& record);

    // ---- Window swaps and tiled moves ----
    std::optional<WorkspaceValidationError> commitWindowSwap(
        const ProjectLayoutConfiguration& configuration, const std::map<WindowRecordID, CodableFrame>& frames,
        const std::map<WindowRecordID, std::uint32_t>& displays);
    std::optional<ProjectStoreEditError> applyTiledMove(const ProjectLayoutConfiguration& configuration,
                                                        const WindowRecordID& record, std::uint32_t display,
                                                        const Rect& targetFrame);
    TiledLayoutMoveCheckpointSnapshot tiledLayoutMoveCheckpoint(const WindowRecordID& record) const;
    std::optional<ProjectStoreEditError> restoreTiledLayoutMoveCheckpoint(
        const ProjectLayoutConfiguration& configuration, const WindowRecordID& record,
        const TiledLayoutMoveCheckpointSnapshot& checkpoint);

    // ---- Per-window helpers ----
    void renewBindingLifetimes(const RecordIDByWindowID& previous);
    LeasePointer bindingWriteLease(const WindowIdentifier& window) const;
    void dropBindingWriteLease(const WindowIdentifier& window);
    bool matchesExpectedFrameWrite(const WindowIdentifier& window, const WindowRecordID& record,
                                   const CodableFrame& frame);
    bool ownsMinimizedState(const WindowIdentifier& window) const;
    bool isPendingMinimizeValid(const WindowRecordID& record, Timestamp time) const;
    WindowAutomationMetadata automationMetadata(const WindowDescriptor& descriptor) const;

    // The capture key: the admitted snapshot's key when it is sound, present and extended.
    std::optional<DisplayTopologyKey> captureKey() const;

private:
    std::optional<Timestamp> launchGraceStart(std::int32_t processIdentifier) const;
    void noteOpeningTitle(const WindowDescriptor& descriptor);
    // Removes unbound records in identity order; returns those removed.
    std::vector<WindowRecordID> retireRecords(std::vector<WindowRecordID> records);
    void markRecordClosed(const WindowRecordID& record, std::int32_t processIdentifier);
    // The records closed in the process: those that went in the burst at its end, and the earlier ones.
    std::pair<std::vector<WindowRecordID>, std::vector<WindowRecordID>> recordsClosedAtEnd(
        std::int32_t processIdentifier) const;
    // When the closings that went with the process's end, seen at `end`, began: its last closings seen
    // shortly before, and those just before them.
    Timestamp endBurstStart(std::int32_t processIdentifier, Timestamp end) const;
    void clearClosedMarks(const std::vector<WindowRecordID>& records);
    // The working placement on the capture topology that `descriptor`'s frame gives `record`; none when the
    // window is not one to place there. With `ownWritesCount`, a frame the system wrote itself counts too.
    std::optional<WorkingWindowDisplayPlacement> workingPlacementOf(const WindowDescriptor& descriptor,
                                                                    const PersistedWindowRecord& record,
                                                                    bool ownWritesCount);
    // Binds (record given) or unbinds one window in recordIDByWindowID and renews its lifetime.
    void editBinding(const WindowIdentifier& window, const std::optional<WindowRecordID>& record);
    void renewBindingLifetime(const WindowIdentifier& window, const std::optional<WindowRecordID>& before);
    void editRecord(const WindowRecordID& id, const std::function<void(PersistedWindowRecord&)>& edit);
    void storeRecord(PersistedWindowRecord record);
    // The first layout configuration of the record's project; none for an unassigned record.
    const ProjectLayoutConfiguration* layoutConfigurationOf(const PersistedWindowRecord& record) const;
    // A floating override, or automatic with the record's application among the project's floating ones.
    static bool floatsInLayout(const PersistedWindowRecord& record,
                               const ProjectLayoutConfiguration* configuration);
    void storeObservedFrame(const WindowDescriptor& descriptor, const CodableFrame& frame);
    // The projects whose latest focus the record was take the most recent of their other records: the
    // record is leaving the project, or the store.
    void replaceLatestFocusOf(const WindowRecordID& record);
    // The focus of a window seen for the first time, while it has no record: its application's as it opens.
    void noteFocusOnFirstSight(const WindowDescriptor& descriptor);
    // A record made for the window whose focus came last while it had no record takes that focus.
    void takeUnrecordedFocus(const WindowIdentifier& window, PersistedWindowRecord& created);
    // Keeps a rule reference only while a rule with that id still names the record's application.
    void dropStaleRuleReference(PersistedWindowRecord& record) const;
    PersistedWindowRecord newRecord(const WindowIdentifier& window, const WindowRecordID& id,
                                    WindowMembership membership, AssignmentOrigin origin);
    void installLatestFocus(const std::vector<PersistedWindowRecord>& windows);
    std::optional<WorkspaceValidationError> checkTiledMove(const ProjectLayoutConfiguration& configuration,
                                                           const WindowRecordID& record) const;
    std::optional<WorkspaceValidationError> validateDisplayStateCopy(
        const DisplayWorkspaceState& state) const;
    std::optional<ArrangementWindowPlacement> observedArrangementPlacement(
        const WindowDescriptor& window, const DisplayTopologySnapshot& snapshot,
        const std::vector<TopologyDisplay>& sortedDisplays,
        std::optional<WorkspaceValidationError>& failure) const;

    Field<std::vector<VirtualProject>> projects_;
    const ClockReading& clock_;
    Field<ProjectID> activeProjectID_;
    Field<DisplayWorkspaceState> displayState_;
    Field<bool> automaticRoutingEnabled_{false};
    Field<std::vector<ApplicationRoutingRule>> applicationRules_;
    Field<std::vector<ProjectLayoutConfiguration>> projectLayouts_;
    Field<WindowSet> knownWindowIDs_;
    // The title each known window was first seen with, when, and its application.
    struct OpeningTitle {
        std::string bundleIdentifier;
        std::optional<std::string> title;
        Timestamp seenAt = 0;
    };
    std::unordered_map<WindowIdentifier, OpeningTitle> openingTitles_;
    // The window focused last while it had no record (not known yet, or not bound), until a focus is
    // recorded or another such one comes: a new window's focus as it opens, which its record takes.
    std::optional<WindowIdentifier> unrecordedFocus_;
    // Per application, the titles several of its windows opened with.
    std::unordered_map<std::string, std::unordered_set<std::string>> genericTitles_;
    // The windows bound by order, with the record each was given, until a title settles them.
    std::unordered_map<WindowIdentifier, WindowRecordID> boundByOrder_;
    Field<RecordMap> recordsByID_;
    Field<std::unordered_map<WindowIdentifier, Uuid>> bindingLifetimes_;
    Field<RecordIDByWindowID> recordIDByWindowID_;
    Field<std::unordered_map<WindowRecordID, WindowIdentifier>> windowIDByRecordID_;
    Field<RecordIDByWindowID> suspendedBindings_;
    const ProcessInformationReading& processes_;
    Field<std::unordered_map<WindowRecordID, bool>> minimizeRequestsInFlight_;
    Field<std::unordered_map<ProjectID, WindowRecordID>> latestFocusedRecordByProject_;
    Field<std::unordered_map<WindowIdentifier, WindowFingerprint>> fingerprintsByWindowID_;
    Field<std::unordered_map<WindowIdentifier, WindowServerIdentity>> windowServerIdentitiesByWindowID_;
    Field<std::unordered_map<WindowIdentifier, CodableFrame>> framesByWindowID_;
    Field<RecordSet> recordsAwaitingFrameRecovery_;
    Field<std::unordered_map<WindowIdentifier, ExpectedFrameWrite>> expectedFrameWrites_;
    Field<std::unordered_map<WindowIdentifier, LeasePointer>> bindingWriteLeases_;
    Field<RecordSet> freeformRestorationPending_;
    Field<std::uint64_t> topologyGeneration_{0};
    Field<bool> geometryIsPaused_{false};
    Field<LeasePointer> geometryWriteLease_;
    Field<std::optional<DisplayTopologySnapshot>> displayCaptureTopology_;
    Field<std::unordered_map<WindowIdentifier, std::uint64_t>> frameWriteGenerations_;
    Field<std::unordered_map<WindowIdentifier, std::uint64_t>> frameTopologyGenerations_;
    // When each record's window was seen closed in this run, and per ended process when the closings that
    // went with its end began, for telling an application's end from closes.
    std::unordered_map<WindowRecordID, Timestamp> closedAt_;
    std::unordered_map<std::int32_t, Timestamp> endBurstStart_;
    // The window each record was last bound to in this run: however a window of an ending application
    // left the store, its record goes with the application; and a window that comes back after it left
    // the store (a scan dropped it) is the same window, bound again to that record (`bindHeldWindow`).
    std::unordered_map<WindowRecordID, WindowIdentifier> lastBoundWindow_;

    UuidGenerating& uuids_;
    FatalStop fatalStop_;
};

// The store's orders. Projects: sortOrder, then identity text (canonically normalised). Records:
// identity text. Displays: resolved identity text, unresolved displays first. All stable.
bool projectComesBefore(const VirtualProject& first, const VirtualProject& second);
void sortProjectsByOrder(std::vector<VirtualProject>& projects);
bool compareRecordsByID(const WindowRecordID& first, const WindowRecordID& second);
void sortRecordsByID(std::vector<PersistedWindowRecord>& records);
void sortDisplaysByIdentity(std::vector<TopologyDisplay>& displays);

}  // namespace quorvane
