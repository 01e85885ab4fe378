#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/Task.h"
#include "display/DisplayRecoveryPlan.h"
#include "display/DisplayTopology.h"
#include "displayrecovery/DisplayRecoveryPlanner.h"
#include "layout/ProjectLayoutResult.h"
#include "model/DisplayPlacementState.h"
#include "model/LayoutPlan.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/WindowDescriptor.h"
#include "platform/Uuid.h"

namespace quorvane {

class ClockReading;
class LayoutSizeConstraints;
class MainExecutor;
class ProjectLayoutController;
class ProjectStore;
class UuidGenerating;
class WindowFrameRestoring;
class WindowFrameSettler;
class WindowPositionRestoring;
class WorkspaceMutationController;
class WorkspaceWindowReconciling;

// What one display-recovery request captured when it planned; the currency tests compare the store with it
// after every suspension. The two cells are shared with every step of the request and refreshed after the
// request's own writes, so that only other writers make the request stale.
struct DisplayRecoveryCurrency {
    // The caller's own check, tested first.
    std::function<bool()> isCurrent;
    std::uint64_t generation = 0;
    ProjectID project;
    std::unordered_map<WindowIdentifier, ProjectID> windowProjects;
    std::shared_ptr<DisplayWorkspaceState> displayState = std::make_shared<DisplayWorkspaceState>();
    std::shared_ptr<std::optional<ProjectLayoutConfiguration>> configuration =
        std::make_shared<std::optional<ProjectLayoutConfiguration>>();
    std::vector<DisplayRecoveryMember> members;
    std::unordered_map<WindowRecordID, WindowLayoutOverride> overrides;
    std::unordered_map<WindowRecordID, Uuid> lifetimes;
};

// One request to move the active project's windows onto a settled topology.
struct DisplayRecoveryApplyRequest {
    DisplayTopologySnapshot topology;
    // The displays changed: no working-state preference, and settled windows are placed again.
    bool topologyChanged = false;
    LayoutApplicationIntent intent = LayoutApplicationIntent::passive;
    // Windows whose restoration failed; their members are left out.
    std::unordered_set<WindowIdentifier> failedRestoreIDs;
    // Records a passive request must still place.
    std::unordered_set<WindowRecordID> restoreFloatingIDs;
    // A single-window request: other records' non-tile placements are dropped.
    std::optional<WindowRecordID> targetRecordID;
    std::optional<WindowIdentifier> focusedWindowID;
    // 0 for a caller's request; each re-run one more.
    int attempt = 0;
    // On a re-run, the records the first run placed.
    std::optional<std::unordered_set<WindowRecordID>> restrictedRecordIDs;
    // On a re-run, the frames the first run's first refresh saw.
    std::optional<std::unordered_map<WindowIdentifier, Rect>> initialFrames;
    std::function<bool()> isCurrent;
    // On a re-run, the project and topology generation the first run captured.
    std::optional<ProjectID> firstProject;
    std::uint64_t firstGeneration = 0;
};

// One window moved by display recovery: its placement, destination, the target saved for it before the
// move, the window as planned and the frame written.
struct DisplayRecoveryFrameMove {
    DisplayRecoveryPlacement placement;
    DisplayRecoveryDestination destination;
    DisplayPlacementCheckpoint checkpoint;
    WindowDescriptor window;
    CodableFrame target;
};

// Display recovery's state and entry points: turns the store's records into planner members, plans a
// project's layout on a settled topology, and moves the active project's windows there with their intent
// saved before each move. Remembers the topology of the last completed recovery and each project's primary
// windows per topology.
//
// Main thread only. The collaborators must outlive the controller, and the controller every request.
class DisplayRecoveryController {
public:
    using Primaries = std::unordered_map<
        ProjectID,
        std::unordered_map<DisplayTopologyKey, std::unordered_map<DisplayIdentityID, WindowRecordID>>>;

    struct Environment {
        const ClockReading* clock = nullptr;
        UuidGenerating* uuids = nullptr;
        // Waits for the window manager to finish with the windows a pass brought back before it plans
        // from their frames; none: frames are taken as read.
        WindowFrameSettler* frameSettler = nullptr;
    };

    // `positions` may be absent: position-only placements are then skipped. `layouts` returns the windows
    // that found no room in a recovered layout; absent, they stay where they are.
    DisplayRecoveryController(ProjectStore& store, WorkspaceMutationController& mutations,
                              WorkspaceWindowReconciling& reconciler, WindowFrameRestoring& frames,
                              WindowPositionRestoring* positions, DisplayRecoveryPlanner planner,
                              LayoutSizeConstraints& sizeConstraints, ProjectLayoutController* layouts,
                              Environment environment);
    DisplayRecoveryController(const DisplayRecoveryController&) = delete;
    DisplayRecoveryController& operator=(const DisplayRecoveryController&) = delete;

    const std::optional<DisplayTopologyKey>& previousTopology() const { return previousTopology_; }
    const Primaries& primaries() const { return primaries_; }
    const DisplayRecoveryPlanner& planner() const { return planner_; }

    // One member per record, in record order.
    std::vector<DisplayRecoveryMember> recoveryMembers(
        const std::vector<WindowDescriptor>& windows,
        const std::unordered_set<WindowIdentifier>& restorationFailures) const;
    // The size-negotiated layout that display recovery plans for the project; none when it plans none.
    std::optional<LayoutPlan> plan(const ProjectLayoutConfiguration& configuration,
                                   const std::vector<WindowDescriptor>& windows,
                                   const DisplayTopologySnapshot& topology) const;
    // The displays with both frames valid and the visible frame inside the frame.
    static std::vector<LayoutDisplay> layoutDisplays(const std::vector<TopologyDisplay>& displays);
    static std::optional<ProjectLayoutConfiguration> layoutConfiguration(
        const std::vector<ProjectLayoutConfiguration>& configurations, const ProjectID& project);

    // Moves the active project's windows to where display recovery plans them. None when the request was
    // refused or went stale before anything was written.
    Task<std::optional<ProjectLayoutResult>> apply(DisplayRecoveryApplyRequest request);

    // ---- Currency tests ----
    bool isRequestCurrent(const std::function<bool()>& isCurrent, std::uint64_t generation,
                          const ProjectID& project) const;
    bool isApplyCurrent(const DisplayRecoveryCurrency& currency) const;
    bool isMemberCurrent(const DisplayRecoveryMember& member,
                         const std::unordered_map<WindowRecordID, WindowLayoutOverride>& overrides,
                         const std::unordered_map<WindowRecordID, Uuid>& lifetimes) const;

    // ---- Plan reshaping and checks ----
    // Tiles take their negotiated frame (dropped without one); other kinds stay.
    static std::vector<DisplayRecoveryPlacement> applyingTileFrames(
        const std::vector<DisplayRecoveryPlacement>& placements,
        const std::unordered_map<WindowRecordID, Rect>& frames);
    // The passive filter: true removes a settled placement, with a passiveFreeform result.
    bool skipsSettledPlacement(const DisplayRecoveryPlacement& placement,
                               const DisplayTopologySnapshot& topology,
                               const std::unordered_set<WindowRecordID>& keep,
                               const DisplayRecoveryPlan& plan,
                               const std::optional<WindowIdentifier>& focusWindow,
                               std::vector<ProjectLayoutWindowResult>& results) const;
    // The plan's freeform placements as a layout, for size learning; none without any.
    static std::optional<LayoutPlan> freeformLayoutPlan(const DisplayRecoveryPlan& plan);
    static bool isMemberWindowEquivalent(const DisplayRecoveryMember& member,
                                         const std::vector<WindowDescriptor>& windows);
    // The window is unchanged since planning and not minimised.
    bool isMoveStillCurrent(const DisplayRecoveryFrameMove& move,
                            const std::vector<WindowDescriptor>& windows, std::uint64_t generation) const;
    // One skipped result per exclusion, with the reason's description as text.
    static std::vector<ProjectLayoutWindowResult> exclusionResults(
        const std::vector<DisplayRecoveryExclusion>& exclusions);
    static ProjectLayoutWindowResult notAttemptedResult(const DisplayRecoveryPlacement& placement,
                                                        const std::optional<std::string>& failure);

    // Verifies one written move, completes its expected write and its intent, and appends its result.
    Task<void> applyPlacement(const DisplayRecoveryFrameMove& move, Uuid token, WindowControlResult control,
                              std::optional<WindowDescriptor> observed,
                              const DisplayRecoveryCurrency& currency,
                              std::optional<DisplayTopologyKey> topologyKey,
                              std::optional<std::string>& failure,
                              std::vector<ProjectLayoutWindowResult>& results);

    // The target checkpoint of a placement on its destination; none without a key, an identified display or
    // a valid usable frame.
    static std::optional<DisplayPlacementCheckpoint> targetCheckpoint(
        const DisplayRecoveryDestination& destination, const Rect& frame,
        const std::optional<DisplayTopologyKey>& key);

    ProjectStore& store() const { return store_; }
    WorkspaceMutationController& mutations() const { return mutations_; }
    WorkspaceWindowReconciling& reconciler() const { return reconciler_; }
    WindowFrameRestoring& frames() const { return frames_; }
    WindowPositionRestoring* positions() const { return positions_; }
    LayoutSizeConstraints& sizeConstraints() const { return sizeConstraints_; }
    ProjectLayoutController* layouts() const { return layouts_; }
    const Environment& environment() const { return environment_; }

    // Records the topology and the layout's primaries of a recovery that completed while current.
    void rememberCompletion(const DisplayTopologyKey& key, const ProjectID& project,
                            const std::optional<LayoutPlan>& layout);
    // The primaries remembered for the project on the topology; empty without a key.
    std::unordered_map<DisplayIdentityID, WindowRecordID> rememberedPrimaries(
        const ProjectID& project, const std::optional<DisplayTopologyKey>& key) const;

private:
    ProjectStore& store_;
    WorkspaceMutationController& mutations_;
    WorkspaceWindowReconciling& reconciler_;
    WindowFrameRestoring& frames_;
    WindowPositionRestoring* positions_;
    DisplayRecoveryPlanner planner_;
    LayoutSizeConstraints& sizeConstraints_;
    ProjectLayoutController* layouts_;
    Environment environment_;
    std::optional<DisplayTopologyKey> previousTopology_;
    Primaries primaries_;
};

}  // namespace quorvane
