#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/Clocks.h"
#include "async/GeometryWriteLease.h"
#include "async/Task.h"
#include "layout/ExpectedFrameWrites.h"
#include "layout/LayoutOverflowReturn.h"
#include "layout/ProjectLayoutController.h"
#include "windows/WindowFrameRestoring.h"

namespace quorvane {

// A written window may end up to this many points smaller than its tile (an application's size step)
// and still count as placed.
inline constexpr double kLayoutSizeSlack = 24;

// One entry of a run's coordinated batch.
struct CoordinatedPlacementEntry {
    LayoutPlacement placement;
    // The live window as the placement loop saw it when it queued the entry.
    WindowDescriptor window;
    // The placement's frame, validated.
    CodableFrame target;
};

// The layout resolution of the frame restoration service that a run began; ended on every path.
class LayoutResolutionScope {
public:
    LayoutResolutionScope() = default;
    LayoutResolutionScope(const LayoutResolutionScope&) = delete;
    LayoutResolutionScope& operator=(const LayoutResolutionScope&) = delete;
    ~LayoutResolutionScope() { end(); }

    void begin(WindowFrameRestoring& frames) {
        frames.beginLayoutResolution();
        frames_ = &frames;
    }
    void end() {
        if (frames_) std::exchange(frames_, nullptr)->endLayoutResolution();
    }

private:
    WindowFrameRestoring* frames_ = nullptr;
};

// One run of `ProjectLayoutController::apply`: admission and planning, the placement loop with its single
// writes, the coordinated batch, the overflow return and the completion. Lives in the apply coroutine.
class ProjectLayoutApplyRun {
public:
    ProjectLayoutApplyRun(ProjectLayoutController& controller, ProjectLayoutApplyRequest request);
    ProjectLayoutApplyRun(const ProjectLayoutApplyRun&) = delete;
    ProjectLayoutApplyRun& operator=(const ProjectLayoutApplyRun&) = delete;

    Task<std::optional<ProjectLayoutResult>> run();

private:
    // A single restore prepared by the placement loop.
    struct SingleRestore {
        LayoutPlacement placement;
        WindowDescriptor window;
        CodableFrame target;
        Uuid token;
        std::shared_ptr<GeometryWriteLease> lease;
    };
    using Frames = std::unordered_map<WindowIdentifier, Rect>;

    // The list with the frames of the project's shown windows once the window manager stopped moving them.
    Task<std::vector<WindowDescriptor>> settledMembers(std::vector<WindowDescriptor> windows);
    // Steps 8 to 14 of planning; false refuses the run.
    bool planRun(std::vector<WindowDescriptor> windows);
    void addFreeformRestorations();
    bool acceptsExplicitPlan() const;
    bool current() const { return controller_.isRequestCurrent(planned_); }

    // The placement loop; single writes and the batch included.
    Task<void> placeAll();
    // Head and body of one placement: a result, nothing, a batch entry, or a prepared single restore.
    std::optional<SingleRestore> placeOne(const LayoutPlacement& placement, bool singleMode,
                                          const std::vector<WindowDescriptor>& list);
    Task<void> writeSingle(SingleRestore restore);
    // The list read after a write, with the frames of the windows that did not reach their request read
    // again once the window manager stopped moving them: a write is judged where the window comes to rest.
    Task<std::vector<WindowDescriptor>> settledWhereMissed(std::vector<WindowDescriptor> fresh,
                                                           Frames requested);
    Task<void> placeBatch();
    bool admitsBatch(const std::vector<WindowDescriptor>& preWrite) const;
    void verifyBatch(const std::vector<Uuid>& tokens, const std::vector<WindowControlResult>& controls,
                     const std::vector<WindowDescriptor>& fresh);

    Task<std::optional<ProjectLayoutResult>> complete();
    // Moves every placed window that kept a larger size than its tile and sticks out of its display's
    // work area back inside it; its entry fails as too large for its place.
    Task<void> keepOversizedWindowsInside();
    void finalCheck(bool isCurrent);
    ProjectLayoutApplyRequest retryRequest() const;

    void append(const WindowRecordID& record, ProjectLayoutWindowResult::Outcome outcome,
                std::optional<Rect> requested = std::nullopt, std::optional<Rect> observed = std::nullopt) {
        results_.push_back({record, std::move(outcome), std::nullopt, requested, observed});
    }

    ProjectLayoutController& controller_;
    ProjectStore& store_;
    ProjectLayoutApplyRequest request_;
    UptimeInstant startTime_;
    LayoutResolutionScope resolution_;
    ExpectedFrameWrites writes_;

    ProjectLayoutConfiguration configuration_;
    std::vector<LayoutDisplay> displays_;
    std::vector<WindowDescriptor> planningList_;
    std::vector<WindowDescriptor> windowList_;
    Frames earlierFrames_;
    std::vector<LayoutMember> members_;
    std::unordered_map<WindowRecordID, WindowAutomationMetadata> plannedMembership_;
    bool passive_ = false;
    bool tilesMembers_ = false;
    std::optional<WindowIdentifier> focus_;
    LayoutPlan plan_;
    std::vector<LayoutPlacement> placements_;
    std::unordered_set<WindowRecordID> geometryFailures_;
    PlannedLayoutRequest planned_;
    std::vector<LayoutOverflowReturn::Target> overflowTargets_;
    std::unordered_set<WindowRecordID> freeMoving_;
    Frames plannedFrames_;
    std::vector<ProjectLayoutWindowResult> results_;
    std::vector<CoordinatedPlacementEntry> batch_;
    bool fresh_ = false;
    bool alreadyInPlace_ = false;
    bool singleWrite_ = false;
};

}  // namespace quorvane
