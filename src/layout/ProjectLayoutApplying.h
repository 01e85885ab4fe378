#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/Observable.h"
#include "async/Task.h"
#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/WindowDescriptor.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"

namespace quorvane {

class LayoutSizeConstraints;
class WindowFrameRestoring;

// What one call of `ProjectLayoutApplying::apply` asks for.
struct ProjectLayoutApplyRequest {
    LayoutApplicationIntent intent = LayoutApplicationIntent::reapply;
    // Windows whose earlier restore failed; their members are excluded.
    std::unordered_set<WindowIdentifier> failedRestoreIDs;
    // Floating windows whose saved freeform frame is restored in this run.
    std::unordered_set<WindowRecordID> restoreFloatingIDs;
    // Applied as given instead of planning.
    std::optional<LayoutPlan> plan;
    // Only placements of these records are handled.
    std::optional<std::unordered_set<WindowRecordID>> onlyRecordIDs;
    // False: freeform restorations are skipped while display identities are unknown.
    bool savedPositionsAvailable = true;
    std::optional<WindowIdentifier> focusedWindowID;
    // Every admitted placement joins the coordinated batch and is written even when already in place.
    bool forcesCoordinatedPlacement = false;
    // The live windows; absent: the run fetches them.
    std::optional<std::vector<WindowDescriptor>> windows;
    // 0 for every outside caller; a start-over after new size evidence passes one more.
    int attempt = 0;
    // Where windows without room return to; absent: the frames of the window list.
    std::optional<std::unordered_map<WindowIdentifier, Rect>> earlierFrames;
    // Told (not awaited) of the windows about to be written.
    std::function<void(const std::unordered_set<WindowIdentifier>&)> willMoveWindows;
    // The caller's own currency check; tested first by every currency test of the run.
    std::function<bool()> isCurrent;
};

// The layout pipeline as the workspace controller uses it: plans and applies the active project's layout,
// keeps the results and each display's remembered primary window. `ProjectLayoutController` is the one
// production implementation. Main thread only.
class ProjectLayoutApplying {
public:
    virtual ~ProjectLayoutApplying() = default;

    // Lays out the active project; none when the request was refused. The result is recorded.
    virtual Task<std::optional<ProjectLayoutResult>> apply(ProjectLayoutApplyRequest request) = 0;
    // Publishes a finished result; `rememberPrimaries` also keeps each display's primary window.
    virtual void record(const ProjectLayoutResult& result, bool rememberPrimaries) = 0;
    // Replaces the recorded result with the same id.
    virtual void replaceResult(const ProjectLayoutResult& result) = 0;
    // The remembered primary window record per display number of the project; empty when none.
    virtual std::unordered_map<std::uint32_t, WindowRecordID> primaries(const ProjectID& project) const = 0;
    // The displays layouts are planned on.
    virtual std::vector<LayoutDisplay> displays() const = 0;
    virtual LayoutPlan plan(const ProjectLayoutConfiguration& configuration,
                            const std::vector<WindowDescriptor>& windows, bool negotiate) const = 0;
    // Forgets learned minimum sizes more than 3 points larger than the planned tiles.
    virtual void forgetOversizedMinimums(const ProjectLayoutConfiguration& configuration,
                                         const std::vector<WindowDescriptor>& windows) = 0;
    // Every run in flight stops at its next check.
    virtual void cancelRunsInFlight() = 0;
    virtual WindowFrameRestoring& frames() const = 0;

    // ---- What the layout drag and the tiled move read and re-plan ----
    virtual const Observable<std::optional<ProjectLayoutResult>>& lastResult() const = 0;
    virtual LayoutSizeConstraints& sizeConstraints() const = 0;
    // Brings the learned window sizes up to date with the windows' records and bindings.
    virtual void reconcileSizeConstraints(const std::vector<WindowDescriptor>& windows) = 0;
    // The given displays' entries negotiated again around the learned sizes.
    virtual LayoutPlan renegotiate(const LayoutPlan& plan,
                                   const std::unordered_set<std::uint32_t>& displayIDs,
                                   const std::vector<WindowDescriptor>& windows) = 0;
    // Learns from the result; a plan negotiated again when that changed something and it fits.
    virtual std::optional<LayoutPlan> replannedAfterEvidence(
        const ProjectLayoutResult& result, const LayoutPlan& plan,
        const std::unordered_set<std::uint32_t>& displayIDs) = 0;
};

}  // namespace quorvane
