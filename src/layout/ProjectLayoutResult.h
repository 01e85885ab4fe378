#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "async/WallTime.h"
#include "display/DisplayRecoveryPlan.h"
#include "layout/OversizedWindowPlacement.h"
#include "model/LayoutPlan.h"
#include "model/WindowDescriptor.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"
#include "windows/WindowControlResult.h"
#include "windows/WindowVisibilityResult.h"

// The record of one application of a layout plan to real windows. Plain values, copied freely; neither
// type has an equality of its own (results are told apart by `id`).
namespace quorvane {

// One window's entry in a layout result.
struct ProjectLayoutWindowResult {
    // What happened to the window. Build with the named constructors.
    struct Outcome {
        enum class Kind {
            skipped,  // reason: the window was not placed
            applied,  // the window reached its placement, or already sat there
            stale,    // the request or the window changed before the outcome was settled
            failed,   // the write failed, the window ended elsewhere, or its lease lapsed
        };

        Kind kind = Kind::applied;
        LayoutExclusionReason reason;  // skipped only

        static Outcome skipped(LayoutExclusionReason why) { return {Kind::skipped, std::move(why)}; }
        static Outcome applied() { return {Kind::applied, {}}; }
        static Outcome stale() { return {Kind::stale, {}}; }
        static Outcome failed() { return {Kind::failed, {}}; }

        // The same case, and for skipped equal reasons.
        friend bool operator==(const Outcome& a, const Outcome& b) {
            return a.kind == b.kind && (a.kind != Kind::skipped || a.reason == b.reason);
        }
    };

    WindowRecordID recordID;
    Outcome outcome;
    // The evidence of the frame write; absent when no write was made.
    std::optional<WindowControlResult> controlResult;
    // The frame the layout asked for; absent when skipped or stale before a frame was chosen.
    std::optional<Rect> requestedFrame;
    // The frame observed after the write or at the final check.
    std::optional<Rect> observedFrame;
    // The window kept a larger size than its place: what became of it. Its failure is its own alone: the
    // windows it covers are not failures of theirs.
    std::optional<OversizedWindowOutcome> tooLargeForPlace{};
};

// One application of a layout plan.
struct ProjectLayoutResult {
    Uuid id;
    WallTime completedAt;
    // The plan as finally applied.
    LayoutPlan plan;
    // One entry per window the run dealt with, in the order the run produced them.
    std::vector<ProjectLayoutWindowResult> windows;
    // The window to focus after the layout.
    std::optional<WindowIdentifier> focusWindowID;
    // From the run's start to the assembly of the result, on the monotonic clock.
    double elapsedMilliseconds = 0;
    // Records whose placements failed the plan's geometric verification.
    std::unordered_set<WindowRecordID> geometryFailures;
    // The live frame of every window of the final window list that has one.
    std::unordered_map<WindowIdentifier, Rect> observedFrames;
    // The placement frames the final verification accepted.
    std::unordered_map<WindowIdentifier, Rect> verifiedFrames;
    // Minimise and restore outcomes that belong to this layout.
    std::vector<WindowVisibilityResult> visibilityResults;
    // The display-recovery plan the layout came from.
    std::optional<DisplayRecoveryPlan> displayPlan;
    // Why display recovery's application stopped short.
    std::optional<std::string> displayFailure;
    // The automation metadata of every planned member, by record.
    std::optional<std::unordered_map<WindowRecordID, WindowAutomationMetadata>> plannedMembership;
    // What a person calls the window of each entry: its application and title ("XTerm · notes").
    std::unordered_map<WindowRecordID, std::string> windowNames;
    // Records the pass left out without an entry of their own: those with no live window in its project
    // (other projects' records, unassigned ones, records whose window is not open). Counted among the
    // skipped, but not listed, so that a kept pass does not grow with every record of the workspace.
    std::size_t unlistedSkips = 0;

    // The problems of the result: stale, failed or geometrically failing records (each once), one for a
    // planning or display failure, one per display without room (unless every window it had no room for
    // is too large for its place, a failure of its own), one per failed visibility result.
    std::size_t issueCount() const;
};

}  // namespace quorvane
