#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "async/Observable.h"
#include "async/Task.h"
#include "layout/LayoutOverflowReturn.h"
#include "layout/ProjectLayoutApplying.h"
#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/WindowDescriptor.h"
#include "model/WindowEligibilityPolicy.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"

namespace quorvane {

class ClockReading;
class LayoutSizeConstraints;
class MainExecutor;
class ProjectLayoutController;
class ProjectStore;
class ScreenListing;
class UuidGenerating;
class WindowFrameRestoring;
class WindowFrameSettler;
class WorkspaceMutationController;
class WorkspaceWindowReconciling;

// What a run planned with, compared with the present after every suspension.
struct PlannedLayoutRequest {
    std::function<bool()> isCurrent;
    std::int64_t generation = 0;
    ProjectID project;
    std::unordered_map<WindowIdentifier, ProjectID> membership;
    std::optional<ProjectLayoutConfiguration> configuration;
    std::vector<LayoutDisplay> displays;
    // The window of every planned member.
    std::unordered_map<WindowRecordID, WindowIdentifier> plannedWindows;
    // The binding lifetime of every planned member's window that had one.
    std::unordered_map<WindowRecordID, Uuid> plannedBindingLifetimes;
};

// The one long-lived owner of layout application: plans a project's windows on the live displays,
// applies plans to real windows (asynchronously, re-testing the request after every suspension), learns
// window sizes, remembers each display's primary window and keeps the last 100 results.
//
// Main thread only; every operation asserts it. Collaborators must outlive the controller, and the
// controller every run it started (it lives for the whole process).
class ProjectLayoutController final : public ProjectLayoutApplying {
public:
    using DisplayProvider = std::function<std::vector<LayoutDisplay>()>;
    using PrimariesByDisplay = std::unordered_map<std::uint32_t, WindowRecordID>;
    using PrimaryMap = std::unordered_map<ProjectID, PrimariesByDisplay>;

    struct Environment {
        MainExecutor* mainExecutor = nullptr;
        // Monotonic time measures runs; wall time dates results.
        const ClockReading* clock = nullptr;
        UuidGenerating* uuids = nullptr;
        // Waits for the window manager to finish with the project's windows before a run plans from their
        // frames, and before a write that did not land is judged; none: frames are taken as read.
        WindowFrameSettler* frameSettler = nullptr;
    };

    ProjectLayoutController(ProjectStore& store, WorkspaceMutationController& mutations,
                            WorkspaceWindowReconciling& reconciler, WindowFrameRestoring& frames,
                            DisplayProvider displays, WindowEligibilityPolicy eligibility,
                            LayoutSizeConstraints& sizeConstraints, Environment environment);
    ProjectLayoutController(const ProjectLayoutController&) = delete;
    ProjectLayoutController& operator=(const ProjectLayoutController&) = delete;

    // ---- Collaborators ----
    ProjectStore& store() const { return store_; }
    WorkspaceMutationController& mutations() const { return mutations_; }
    WorkspaceWindowReconciling& reconciler() const { return reconciler_; }
    WindowFrameRestoring& frames() const override { return frames_; }
    std::vector<LayoutDisplay> displays() const override { return displays_(); }
    const WindowEligibilityPolicy& eligibility() const { return eligibility_; }
    LayoutSizeConstraints& sizeConstraints() const override { return sizeConstraints_; }

    // ---- Published state ----
    // Raising it makes every run in flight lapse; only grows. Equal writes are ignored.
    const Observable<std::int64_t>& generation() const { return generation_; }
    void setGeneration(std::int64_t generation);
    // Raises the generation by one.
    void cancelRunsInFlight() override;
    // The primary window record of each display of each project, from the last clean result.
    const Observable<PrimaryMap>& primaries() const { return primaries_; }
    // One project's entry; empty when it has none.
    PrimariesByDisplay primaries(const ProjectID& project) const override;
    const Observable<std::optional<ProjectLayoutResult>>& lastResult() const override { return lastResult_; }
    // Newest first, at most 100.
    const Observable<std::vector<ProjectLayoutResult>>& results() const { return results_; }

    template <class T>
    [[nodiscard]] Connection subscribe(const Observable<T>& field,
                                       std::type_identity_t<UniqueFunction<void(const T&)>> callback) {
        return const_cast<Observable<T>&>(field).subscribe(std::move(callback));
    }

    // ---- The screens ----
    // One display per screen with a display number, frames mirrored into top-left space about the
    // primary screen's top edge, sorted by number. The production `displays` callable.
    static std::vector<LayoutDisplay> currentDisplays(ScreenListing& screens);

    // ---- Planning services ----
    LayoutPlan plan(const ProjectLayoutConfiguration& configuration,
                    const std::vector<WindowDescriptor>& windows, bool negotiate) const override;
    std::optional<LayoutMember> member(const WindowDescriptor& window,
                                       const ProjectLayoutConfiguration& configuration,
                                       const std::unordered_set<WindowRecordID>& presented) const;
    // Forgets learned minimums more than 3 points larger than the plan's tiles.
    void forgetOversizedMinimums(const ProjectLayoutConfiguration& configuration,
                                 const std::vector<WindowDescriptor>& windows) override;
    void reconcileSizeConstraints(const std::vector<WindowDescriptor>& windows) override;
    // The given displays' entries negotiated again around the learned sizes.
    LayoutPlan renegotiate(const LayoutPlan& plan, const std::unordered_set<std::uint32_t>& displayIDs,
                           const std::vector<WindowDescriptor>& windows) override;
    // Position by position: the new entry where the old one's display is in the set.
    static std::vector<DisplayLayoutPlan> mergeDisplayPlans(
        const std::vector<DisplayLayoutPlan>& old, const std::vector<DisplayLayoutPlan>& fresh,
        const std::unordered_set<std::uint32_t>& displayIDs);
    // Learns from the result; a plan negotiated again when that changed something and it fits.
    std::optional<LayoutPlan> replannedAfterEvidence(
        const ProjectLayoutResult& result, const LayoutPlan& plan,
        const std::unordered_set<std::uint32_t>& displayIDs) override;

    // ---- Results ----
    void record(const ProjectLayoutResult& result, bool rememberPrimaries) override;
    void replaceResult(const ProjectLayoutResult& result) override;
    void clearResults();

    // ---- Currency and membership tests (synchronous, change nothing) ----
    bool isRequestCurrent(const PlannedLayoutRequest& request) const;
    bool isBindingCurrent(const WindowRecordID& record, const WindowIdentifier& window,
                          const ProjectID& project,
                          const std::unordered_map<WindowRecordID, Uuid>& plannedLifetimes) const;
    // Some edge differs by more than the tolerance (a NaN difference does not count).
    static bool framesDiffer(const Rect& a, const Rect& b, double tolerance);
    // The eligibility policy's layout decision floats the member.
    bool isFloatingStandardWindow(const LayoutMember& member,
                                  const ProjectLayoutConfiguration& configuration) const;
    // The members placed through the freeform restoration plan instead of the project's preset.
    std::vector<LayoutMember> restorationCandidates(
        const std::vector<LayoutMember>& members, const ProjectLayoutConfiguration& configuration,
        LayoutApplicationIntent intent, const std::unordered_set<WindowRecordID>& restoreFloatingIDs,
        bool tilesMembers) const;
    // The member's window is in the list, layout-equivalent, and (unless exempt) exactly at its expected
    // frame.
    static bool isMemberUnchanged(const LayoutMember& member, const std::vector<WindowDescriptor>& windows,
                                  const std::unordered_set<WindowRecordID>& exempt,
                                  const std::unordered_map<WindowIdentifier, Rect>& expectedFrames);
    std::optional<WindowRecordID> boundRecordID(const WindowIdentifier& window) const;
    static std::vector<ProjectLayoutWindowResult> appliedWindowResults(
        const std::vector<ProjectLayoutWindowResult>& results);
    // Applied, or failed at the requested origin and not more than 3 points larger.
    static std::vector<ProjectLayoutWindowResult> landedWindowResults(
        const std::vector<ProjectLayoutWindowResult>& results);
    // The records whose frames fail the plan's geometric verification. A window too large for its place is
    // its own failure alone: the windows it now covers are not failures of theirs.
    static std::unordered_set<WindowRecordID> geometryFailures(
        const LayoutPlan& plan, const std::unordered_map<WindowIdentifier, Rect>& frames,
        const std::vector<ProjectLayoutWindowResult>& results);
    // What a person calls the window of each entry, as last seen: in the latest of `lists` that holds it.
    static std::unordered_map<WindowRecordID, std::string> windowNames(
        const ProjectStore& store, const std::vector<ProjectLayoutWindowResult>& results,
        std::initializer_list<const std::vector<WindowDescriptor>*> lists);
    // The frame of every window that has one.
    static std::unordered_map<WindowIdentifier, Rect> windowFrames(
        const std::vector<WindowDescriptor>& windows);
    static std::vector<WindowRecordID> focusCandidates(const std::vector<WindowRecordID>& ordered,
                                                       const std::unordered_set<WindowRecordID>& set);

    // ---- Applying ----
    // Lays out the active project. None when the request was refused (nothing recorded); otherwise the
    // published result, also when the request lapsed on the way.
    Task<std::optional<ProjectLayoutResult>> apply(ProjectLayoutApplyRequest request) override;

    // Moves the windows without room back in one batch while `isCurrent` holds, verifies them and fills
    // in `windowResults`; the window list read after the writes, or none when nothing was written. The
    // routine of both overflow returns, the apply run's and display recovery's.
    Task<std::optional<std::vector<WindowDescriptor>>> returnOverflowWindows(
        std::vector<LayoutOverflowReturn::Target> targets, std::vector<WindowDescriptor> windows,
        std::vector<ProjectLayoutWindowResult>& windowResults, std::function<bool()> isCurrent);
    // The apply run's instance: current while the planned request is.
    Task<std::optional<std::vector<WindowDescriptor>>> returnOverflowWindows(
        std::vector<LayoutOverflowReturn::Target> targets, std::vector<WindowDescriptor> windows,
        std::vector<ProjectLayoutWindowResult>& windowResults, const PlannedLayoutRequest& request);

    // Deals with every window of `windowResults` that did not shrink to its place: larger than its
    // requested frame, or left out for want of room and sticking out of the work area `workAreaOf` gives
    // for it (its record and frame). One that sticks out is moved so that it lies inside (as much as fits,
    // its top-left corner inside) while `isCurrent` holds. Its entry fails once, in the words of its case
    // (`OversizedWindowOutcome`), said and recorded only while the run is current and, for a move, once the
    // move landed; a move that did not land fails as a refused frame; a run no longer current leaves the
    // entry stale. The window list read after the moves, or none when nothing moved. The routine of both
    // the apply run and display recovery.
    using WorkAreaOf = std::function<std::optional<Rect>(const WindowRecordID&, const Rect&)>;
    Task<std::optional<std::vector<WindowDescriptor>>> moveOversizedWindowsInside(
        std::vector<WindowDescriptor> windows, std::vector<ProjectLayoutWindowResult>& windowResults,
        WorkAreaOf workAreaOf, std::function<bool()> isCurrent);
    // The work area of the display in `plans` that holds the record's placement, else of the display of
    // `displays` that the frame overlaps most.
    static std::optional<Rect> workAreaOf(const std::vector<DisplayLayoutPlan>& plans,
                                          const std::vector<LayoutDisplay>& displays,
                                          const WindowRecordID& record, const Rect& frame);

    // Publishes a finished run's result: `lastResult`, then the front of `results` (at most 100 kept).
    void insertResult(ProjectLayoutResult result);
    // Replaces one project's entry of `primaries` as a whole.
    void rememberPrimaries(const ProjectID& project, PrimariesByDisplay primaries);
    // Asserts that the caller runs on the main executor.
    void assertMainThread() const;
    const Environment& environment() const { return environment_; }

private:
    // One write of a batch the controller makes itself: the record, its live window, where it goes.
    struct FrameBatchMove {
        WindowRecordID record;
        WindowDescriptor window;
        Rect frame;
    };
    // What one write came to: the window's frame read back (none when it is gone), the write's evidence
    // (none without), and whether it reached its frame while the batch was current.
    struct FrameBatchLanding {
        std::optional<Rect> observedFrame;
        std::optional<WindowControlResult> control;
        bool landed = false;
    };
    // Writes the moves as one batch announced to the store as expected writes, reads the windows back,
    // completes each expected write with its verdict and records each write's evidence. One landing per
    // move, in order; the window list read after the writes.
    Task<std::vector<WindowDescriptor>> writeFrameBatch(const std::vector<FrameBatchMove>& moves,
                                                        bool positionOnly,
                                                        const std::function<bool()>& isCurrent,
                                                        std::vector<FrameBatchLanding>& landings);

    ProjectStore& store_;
    WorkspaceMutationController& mutations_;
    WorkspaceWindowReconciling& reconciler_;
    WindowFrameRestoring& frames_;
    DisplayProvider displays_;
    WindowEligibilityPolicy eligibility_;
    LayoutSizeConstraints& sizeConstraints_;
    Observable<std::int64_t> generation_{0};
    Observable<PrimaryMap> primaries_;
    Observable<std::optional<ProjectLayoutResult>> lastResult_;
    Observable<std::vector<ProjectLayoutResult>> results_;
    Environment environment_;
};

}  // namespace quorvane
