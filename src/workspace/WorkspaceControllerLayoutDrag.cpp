/*
 * Captures a tiled layout when a window is pressed and answers questions about the drag from that
 * capture. beginLayoutDrag builds a WindowLayoutDrag holding the plans, the initial frames and the
 * generations and revisions in force at the press. The caller passes it back to
 * isLayoutDragCurrent, layoutDragPreview and layoutDragSourceMoved. The preview checks the capture
 * against the live workspace before and after it reads frames, as the read suspends, and gives
 * nothing once they differ. After a cancelled drag, a reapplied layout puts the tiles back.
 */
#include <algorithm>
#include <cmath>

#include "async/CancellationToken.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "model/WindowEligibilityPolicy.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// The workspace side of dragging a tiled window: what a drag captures at the press, whether it still
// describes the workspace, the preview while the pointer moves, the click-or-move test and the layout
// after a cancelled drag. The controller keeps no state for a drag.
namespace quorvane {

namespace {

// The travel after which the preview and the click test count a window as moved.
constexpr double kPreviewTravel = 1.0;

// Tests the frames captured at the press, not the live ones, so a window that has since moved away
// from the start point is still included. Windows without a captured frame are left out.
std::vector<WindowDescriptor> windowsUnderStart(const std::vector<WindowDescriptor>& windows,
                                                const WindowLayoutDrag& drag) {
    std::vector<WindowDescriptor> under;
    for (const WindowDescriptor& window : windows) {
        const auto initial = drag.initialFrames.find(window.id);
        if (initial != drag.initialFrames.end() && initial->second.contains(drag.startPoint))
            under.push_back(window);
    }
    return under;
}

// A null rectangle is the neutral element, so a union can be built up from Rect::null(). For
// example, x 0 to 100 and x 100 to 150 give a width of 150.
Rect unionOf(const Rect& a, const Rect& b) {
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    const double minX = std::min(a.minX(), b.minX());
    const double minY = std::min(a.minY(), b.minY());
    return {minX, minY, std::max(a.maxX(), b.maxX()) - minX, std::max(a.maxY(), b.maxY()) - minY};
}

}  // namespace

// Builds the capture, or returns nothing if the press cannot start a drag. The focus preset and
// projects without a configuration are refused. Every placement in the capture ends up with an
// initial frame, a bound record and a current display, and later steps rely on that.
std::optional<WindowLayoutDrag> WorkspaceController::beginLayoutDrag(
    const std::optional<WindowIdentifier>& window, Point pointer) {
    if (!recoveryRequestsAdmitted() || state_.isSwitching.get() || !geometryWritesAdmitted() ||
        state_.displayAdmissionPending.get() || state_.automationIsPaused.get())
        return std::nullopt;
    const ProjectID activeProject = projectStore_.activeProjectID().get();
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(activeProject);
    if (configuration == nullptr || configuration->preset == LayoutPreset::focus) return std::nullopt;
    const auto layoutController = state_.layoutController.get();
    if (!layoutController) return std::nullopt;

    WindowLayoutDrag drag;
    // Filled in before the member search, because isTiledDragMember is given the drag.
    drag.configuration = *configuration;
    const std::vector<WindowDescriptor> live =
        hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
    std::vector<WindowDescriptor> members;
    for (const WindowDescriptor& each : live)
        if (isTiledDragMember(each, drag)) members.push_back(each);
    // A member without a readable frame gets no entry. If a plan places such a window, the
    // placement check further down refuses the drag.
    for (const WindowDescriptor& member : members)
        if (member.frame) drag.initialFrames.emplace(member.id, *member.frame);
    const std::vector<LayoutDisplay> displays = layoutController->displays();

    // The plan comes from one of three sources. The last result is preferred for a tiled preset,
    // provided it is for this project and preset and places at least one window. Otherwise a tiled
    // preset is planned afresh from the live members, and freeform is planned from the windows'
    // present frames.
    const auto& lastResult = layoutController->lastResult().get();
    if (configuration->preset != LayoutPreset::freeform && lastResult &&
        lastResult->plan.projectID == activeProject &&
        lastResult->plan.requestedPreset == configuration->preset &&
        std::any_of(lastResult->plan.displays.begin(), lastResult->plan.displays.end(),
                    [](const DisplayLayoutPlan& each) { return !each.placements.empty(); })) {
        if (lastResult->plan.failure) return std::nullopt;
        // Displays that fell back to freeform are left out, so their windows can be neither source
        // nor target of a tiled drag.
        for (const DisplayLayoutPlan& displayPlan : lastResult->plan.displays)
            if (displayPlan.effectivePreset != LayoutPreset::freeform)
                drag.displayPlans.push_back(displayPlan);
        drag.planExclusions = lastResult->plan.exclusions;
    } else if (configuration->preset != LayoutPreset::freeform) {
        // If no plan can be made, displayPlans stays empty and the search for the pressed window
        // ends the attempt.
        if (const auto plan = makeLayoutPlan(*configuration, members)) {
            if (plan->failure) return std::nullopt;
            drag.displayPlans = plan->displays;
            drag.planExclusions = plan->exclusions;
        }
    } else {
        std::vector<LayoutMember> layoutMembers;
        for (const WindowDescriptor& member : members) {
            const auto recordID = projectStore_.recordID(member.id);
            // Placements are tied to records, so a window without one cannot take part.
            if (!recordID) continue;
            LayoutMember made;
            made.recordID = *recordID;
            made.window = member.automationMetadata();
            made.layoutOverride = WindowLayoutOverride::automatic;
            // Using the present frame as the freeform frame makes the plan describe the windows
            // where they are now.
            made.freeformFrame = member.frame;
            made.lastFocusedAt = lastFocusedAt(*recordID);
            layoutMembers.push_back(std::move(made));
        }
        const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
        const LayoutPlan plan = LayoutPlan::make(layoutMembers, *configuration, displays, {}, {},
                                                 LayoutApplicationIntent::reapply, std::nullopt, policy);
        if (plan.failure) return std::nullopt;
        drag.displayPlans = plan.displays;
        drag.planExclusions = plan.exclusions;
    }

    // A reused result may have been made for an earlier arrangement. Each planned display must
    // still exist with the same frame and the same visible frame, so a change to the visible area
    // alone is enough to refuse.
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans) {
        const bool matches = std::any_of(displays.begin(), displays.end(), [&](const LayoutDisplay& display) {
            return display.id == displayPlan.display.id && display.frame == displayPlan.display.frame &&
                   display.visibleFrame == displayPlan.display.visibleFrame;
        });
        if (!matches) return std::nullopt;
    }
    if (drag.initialFrames.empty()) return std::nullopt;
    const auto& windowOfRecord = projectStore_.windowIDByRecordID().get();
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans) {
        for (const LayoutPlacement& placement : displayPlan.placements) {
            // This check is what lets the search below use at() without throwing.
            if (!drag.initialFrames.contains(placement.windowID)) return std::nullopt;
            const auto bound = windowOfRecord.find(placement.recordID);
            // A record may have been bound to another window since the plan was made; dragging
            // would then move the wrong one.
            if (bound == windowOfRecord.end() || bound->second != placement.windowID) return std::nullopt;
        }
    }

    // The hit test uses the frames captured at the press, not the planned ones, because a window
    // need not sit exactly where it was planned. Where frames overlap, the first match in plan
    // order wins, unless the caller names the window.
    bool found = false;
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans) {
        for (const LayoutPlacement& placement : displayPlan.placements) {
            if (!drag.initialFrames.at(placement.windowID).contains(pointer)) continue;
            if (window && placement.windowID != *window) continue;
            drag.source = placement;
            drag.display = displayPlan;
            found = true;
            break;
        }
        if (found) break;
    }
    if (!found) return std::nullopt;

    // Left empty when no result exists yet; isLayoutDragCurrent then expects that there is still
    // none.
    if (lastResult) drag.resultID = lastResult->id;
    drag.topologyGeneration = projectStore_.topologyGeneration().get();
    drag.originalMoveCheckpoint = projectStore_.tiledLayoutMoveCheckpoint(drag.source.recordID);
    drag.displays = displays;
    const auto& generations = projectStore_.frameWriteGenerations().get();
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans) {
        for (const LayoutPlacement& placement : displayPlan.placements) {
            const auto generation = generations.find(placement.windowID);
            // A window with no recorded write counts as generation 0, so each placed window has an
            // entry to compare with.
            drag.writeGenerations[placement.windowID] =
                generation == generations.end() ? 0 : generation->second;
        }
    }
    std::vector<WindowIdentifier> order;
    for (const WindowDescriptor& member : members) order.push_back(member.id);
    // The sort is stable, so windows that the focus order does not separate keep the order of the
    // live list.
    std::stable_sort(order.begin(), order.end(), [&](const WindowIdentifier& a, const WindowIdentifier& b) {
        return precedesInFocusOrder(a, b, *configuration);
    });
    drag.targetOrder = std::move(order);
    drag.startPoint = pointer;
    drag.commandAdmission = state_.windowCommandLease.get();
    drag.constraintRevision = currentConstraintRevision(*layoutController);
    return drag;
}

// Tells whether the capture still describes the workspace. A single difference is enough for
// false, and nothing is repaired: the drag has to be begun again.
bool WorkspaceController::isLayoutDragCurrent(const WindowLayoutDrag& drag) const {
    if (CancellationToken::current().isCancelled()) return false;
    // The lease and, further down, the constraint revision are optional in the capture and are
    // tested only if present.
    if (drag.commandAdmission && !drag.commandAdmission->isValid()) return false;
    if (!geometryWritesAdmitted() || state_.automationIsPaused.get() || state_.displayAdmissionPending.get())
        return false;
    if (projectStore_.topologyGeneration().get() != drag.topologyGeneration) return false;
    if (projectStore_.activeProjectID().get() != drag.configuration.projectID) return false;
    const ProjectLayoutConfiguration* configuration = layoutConfiguration(drag.configuration.projectID);
    if (configuration == nullptr || *configuration != drag.configuration) return false;
    const auto layoutController = state_.layoutController.get();
    if (drag.constraintRevision &&
        (!layoutController || layoutController->sizeConstraints().revision() != *drag.constraintRevision))
        return false;
    // The two optionals are compared as a whole. A layout that finishes during the drag changes
    // the ID, and a first result where there was none also ends the drag.
    std::optional<Uuid> resultID;
    if (layoutController && layoutController->lastResult().get())
        resultID = layoutController->lastResult().get()->id;
    if (resultID != drag.resultID) return false;
    if (!layoutController || layoutController->displays() != drag.displays) return false;

    // Equal size plus every captured window being present means the sets are the same. With A and
    // B captured and A and C live, both sizes are 2, but B is not found. Without a window hook the
    // set is empty, which cannot match a capture, as that has at least one frame.
    std::unordered_set<WindowIdentifier> members;
    if (hooks_.currentWindows)
        for (const WindowDescriptor& window : hooks_.currentWindows())
            if (isTiledDragMember(window, drag)) members.insert(window.id);
    if (members.size() != drag.initialFrames.size()) return false;
    for (const auto& [window, frame] : drag.initialFrames)
        if (!members.contains(window)) return false;
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans)
        for (const LayoutPlacement& placement : displayPlan.placements)
            if (!isDragPlacementCurrent(placement, drag)) return false;
    return true;
}

// Works out what to show for the pointer's position without moving a window. The drag is taken by
// value, so work on its source stays in this call and the caller's capture keeps its own.
Task<std::optional<WindowSnapPreview>> WorkspaceController::layoutDragPreview(WindowLayoutDrag drag,
                                                                              WindowFrameReader readFrames,
                                                                              Point pointer) {
    if (state_.isSwitching.get() || !isLayoutDragCurrent(drag)) co_return std::nullopt;
    const std::vector<WindowDescriptor> live =
        hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{};
    // Only windows that lay under the start point are read, since the dragged one must be among
    // them.
    const std::unordered_map<WindowIdentifier, Rect> read =
        co_await readFrames(windowsUnderStart(live, drag));
    // The displays, the project or the layout may have changed while the frames were read, so the
    // whole check is repeated.
    if (CancellationToken::current().isCancelled() || state_.isSwitching.get() || !isLayoutDragCurrent(drag))
        co_return std::nullopt;

    // The source is settled from the frames just read, before any placement is compared with it.
    // No preview is given until that succeeds.
    if (read.empty() || !drag.resolveSource(read, false, pointer, kPreviewTravel)) co_return std::nullopt;
    const auto sourceRead = read.find(drag.source.windowID);
    if (sourceRead == read.end()) co_return std::nullopt;

    const std::vector<LayoutPlacement> placements = drag.targetPlacements();
    if (placements.empty()) co_return std::nullopt;
    // The source cannot be its own target. Removing it here means that every index below counts
    // within targets, not within placements.
    std::vector<LayoutPlacement> targets;
    for (const LayoutPlacement& placement : placements)
        if (placement.recordID != drag.source.recordID) targets.push_back(placement);
    // Built in the order of targets, so that one index serves both lists.
    std::vector<Rect> regions;
    for (const LayoutPlacement& target : targets) regions.push_back(target.frame);
    std::optional<std::size_t> selected;
    for (std::size_t index = 0; index < targets.size(); ++index) {
        if (!targets[index].frame.contains(pointer)) continue;
        selected = index;
        break;
    }

    const bool freeform = drag.configuration.preset == LayoutPreset::freeform;
    std::optional<std::uint32_t> targetDisplay;
    // With no tile under the pointer, a display qualifies as target here only if nothing is tiled
    // on it. For freeform, a gap between the windows of an occupied display therefore yields no
    // target display.
    if (!selected) {
        for (const LayoutDisplay& display : drag.displays) {
            if (!display.frame.contains(pointer)) continue;
            const bool tiled = std::any_of(
                drag.displayPlans.begin(), drag.displayPlans.end(),
                [&](const auto& plan) { return plan.display.id == display.id && !plan.placements.empty(); });
            if (tiled) continue;
            targetDisplay = display.id;
            break;
        }
    } else {
        targetDisplay = dragDisplayID(targets[*selected].recordID, drag);
    }
    const auto pointerDisplay = layoutDisplayContaining(drag.displays, pointer);
    // For tiled presets the display under the pointer overrides the choice above, even in a gap
    // between tiles. If the pointer is on no display, the earlier choice stays.
    if (!freeform && pointerDisplay) targetDisplay = pointerDisplay->id;

    // A window can reach over onto a neighbouring display. If it is planned on display 1 but was
    // pressed on the part over display 2, a pointer still on 2 has not left the display it started
    // on, and no move is shown.
    const auto physicalStart = layoutDisplayContaining(drag.displays, drag.startPoint);
    if (!freeform && targetDisplay && physicalStart && physicalStart->id != drag.display.display.id &&
        physicalStart->id == *targetDisplay)
        co_return std::nullopt;

    // The source's own display is included from the start, because taking a window away alters its
    // layout too.
    std::unordered_set<std::uint32_t> changed{drag.display.display.id};
    if (targetDisplay) changed.insert(*targetDisplay);
    const std::uint32_t startDisplay = physicalStart ? physicalStart->id : drag.display.display.id;

    WindowSnapPreview preview;
    preview.sourceID = drag.source.windowID;
    preview.sourceFrame = sourceRead->second;
    if (selected) preview.targetFrame = targets[*selected].frame;
    std::vector<Rect> visibleFrames;
    const auto layoutController = state_.layoutController.get();

    // A tiled window going to another display is inserted there rather than exchanged with a tile.
    // From display 1 to display 2, changed holds both, as one loses a window and the other gains
    // it.
    if (!freeform && targetDisplay && *targetDisplay != startDisplay) {
        const auto candidates = tiledMoveInsertionCandidates(drag, *targetDisplay, changed, live);
        if (candidates.empty()) co_return std::nullopt;
        std::vector<Rect> candidateRegions;
        for (const TiledMoveInsertionCandidate& candidate : candidates)
            candidateRegions.push_back(candidate.sourceFrame);
        // The regions now describe the insertion candidates, so the selected index must count
        // within that list and no longer within targets.
        regions = std::move(candidateRegions);
        preview.targetRegionsPreferNearestCenter = true;
        const auto chosen = insertionCandidate(candidates, pointer);
        // With no candidate chosen, the first one still supplies the frames to draw, but no index
        // or preview frame is marked as selected.
        const TiledMoveInsertionCandidate& used = chosen ? *chosen : candidates.front();
        if (chosen) {
            // An insertion index is not a position in the candidate list, so it is translated
            // first.
            if (const auto index = candidateIndex(candidates, chosen->insertionIndex))
                preview.selectedTargetIndex = static_cast<int>(*index);
            preview.selectedPreviewFrame = chosen->sourceFrame;
        }
        for (const DisplayLayoutPlan& displayPlan : used.plan.displays) {
            if (!changed.contains(displayPlan.display.id)) continue;
            for (const LayoutPlacement& placement : displayPlan.placements) {
                preview.frames.push_back(placement.frame);
                // Here both lists receive the planned frame, whereas the other branch pairs each
                // planned frame with a captured one.
                visibleFrames.push_back(placement.frame);
            }
        }
    } else {
        if (selected) preview.selectedTargetIndex = static_cast<int>(*selected);
        std::vector<LayoutPlacement> previewPlacements;
        // Without a tile to exchange with, the present placements on the affected displays are
        // shown, less the source.
        if (!selected || !layoutController) {
            for (const LayoutPlacement& target : targets) {
                const auto display = dragDisplayID(target.recordID, drag);
                if (display && changed.contains(*display)) previewPlacements.push_back(target);
            }
        } else {
            const LayoutPlacement& target = targets[*selected];
            // The exchange is negotiated again with the live windows, because a size that fits one
            // window need not suit the other.
            const LayoutPlan plan = layoutController->renegotiate(drag.plan(target, false), changed, live);
            for (const DisplayLayoutPlan& displayPlan : plan.displays) {
                if (!changed.contains(displayPlan.display.id)) continue;
                // If one affected display cannot hold the result, there is no preview at all
                // rather than a partial one.
                if (displayPlan.hasInsufficientSpace) co_return std::nullopt;
                for (LayoutPlacement placement : displayPlan.placements) {
                    // Only the window IDs are crossed, on a copy of each placement. If A is
                    // dragged onto B, the placement of A's record carries B's window, so the
                    // lookup below finds B's captured frame for it, and the reverse holds for B's
                    // record.
                    if (placement.recordID == drag.source.recordID) {
                        placement.windowID = target.windowID;
                    } else if (placement.recordID == target.recordID) {
                        placement.windowID = drag.source.windowID;
                    }
                    previewPlacements.push_back(placement);
                }
            }
        }
        // Both lists grow together, so that entry i of visibleFrames belongs to entry i of frames.
        for (const LayoutPlacement& placement : previewPlacements) {
            preview.frames.push_back(placement.frame);
            visibleFrames.push_back(drag.initialFrame(placement.windowID, placement.frame));
        }
    }
    // Checked once more after the planning, so that a drag cancelled in the meantime yields no
    // preview.
    if (!isLayoutDragCurrent(drag)) co_return std::nullopt;

    // Starts as null so that the first affected display is taken unchanged. Two displays of 1920
    // by 1080 side by side give one area of 3840 by 1080.
    preview.displayFrame = Rect::null();
    for (const LayoutDisplay& display : drag.displays)
        if (changed.contains(display.id)) preview.displayFrame = unionOf(preview.displayFrame, display.frame);
    preview.visibleFrames = std::move(visibleFrames);
    preview.targetRegions = std::move(regions);
    co_return preview;
}

// Tells a click from a move. It does not ask whether the drag is still current, and it answers
// false if no window lay under the start point or no frame could be read.
Task<bool> WorkspaceController::layoutDragSourceMoved(WindowLayoutDrag drag, WindowFrameReader readFrames) {
    const std::vector<WindowDescriptor> under = windowsUnderStart(
        hooks_.currentWindows ? hooks_.currentWindows() : std::vector<WindowDescriptor>{}, drag);
    if (under.empty()) co_return false;
    const std::unordered_map<WindowIdentifier, Rect> read = co_await readFrames(under);
    for (const WindowDescriptor& window : under) {
        const auto frame = read.find(window.id);
        const auto initial = drag.initialFrames.find(window.id);
        // A window whose frame was not read says nothing about movement, so it is passed over and
        // the others still decide.
        if (frame == read.end() || initial == drag.initialFrames.end()) continue;
        // Only the origin counts, and each axis is judged alone: a shift of exactly 1.0 on one
        // axis is a move, while 0.9 on both is not. A window that merely grows to the right does
        // not count.
        if (std::abs(frame->second.minX() - initial->second.minX()) >= kPreviewTravel ||
            std::abs(frame->second.minY() - initial->second.minY()) >= kPreviewTravel)
            co_return true;
    }
    co_return false;
}

// Puts tiled windows back after a drag was given up. Freeform has no tiles to return to, so the
// windows stay where they were dropped; a project without a configuration does get the pass.
Task<void> WorkspaceController::restoreLayoutAfterCancelledMove() {
    if (state_.automationIsPaused.get() || !state_.accessibilityIsGranted.get() ||
        state_.recoveryHasStopped.get())
        co_return;
    const ProjectLayoutConfiguration* configuration =
        layoutConfiguration(projectStore_.activeProjectID().get());
    if (configuration != nullptr && configuration->preset == LayoutPreset::freeform) co_return;
    auto body = [this]() -> Task<OperationResult> {
        // Reapply, not passive, so the full-screen check in applyLayout cannot hold the windows
        // back from their places.
        co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
        // The layout's result is not passed on: an empty value is returned even if the layout was
        // deferred or came to nothing.
        co_return std::nullopt;
    };
    co_await performWorkspaceOperation(std::move(body));
}

}  // namespace quorvane
