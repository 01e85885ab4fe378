/*
 * Turns a window drag into a layout change: it finds which placed window was dragged, which slot
 * or untiled display the pointer is over, and what plan follows from exchanging two windows.
 * `resolveSource` or `selectSource` must succeed first, because they set the `source` and
 * `display` that the target and plan methods read. The frames in `initialFrames` are the reference
 * for how far a window moved and for where undisturbed windows belong. Nothing here touches a real
 * window; the methods return values for the caller to apply.
 */
#include "layout/WindowLayoutDrag.h"

#include <algorithm>
#include <cmath>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {

namespace {

// A kept size: each dimension within this many points of the initial frame.
constexpr double kSizeTolerance = 2.0;
// The pointer travel that makes a press a drop onto a slot.
constexpr double kLayoutDragTravel = 24.0;

// Both dimensions must pass: against 800 by 600, a frame of 801.5 by 598 kept its size, and one of
// 803 by 600 did not.
bool keptSize(const Rect& current, const Rect& initial) {
    return std::abs(current.size.width - initial.size.width) <= kSizeTolerance &&
           std::abs(current.size.height - initial.size.height) <= kSizeTolerance;
}

// Measures the travel of the top-left corner, not of the centre, so a resize from the left or top
// edge also counts as distance.
double originDistance(const Rect& a, const Rect& b) {
    return std::hypot(a.origin.x - b.origin.x, a.origin.y - b.origin.y);
}

// The strip along the top of a window where a press grabs its title.
Rect titleBand(const Rect& initial) {
    // A window of 800 by 600 at the origin gives a band from x 8 to 792 and y 4 to 40. The width
    // is held at zero for windows narrower than 16 points.
    return {initial.minX() + 8, initial.minY() + 4, std::max(initial.size.width - 16, 0.0),
            std::min(initial.size.height - 4, 36.0)};
}

// The first display containing the point wins. The pointer refers into `displays`, so it is valid
// only while that vector is unchanged; it is null when the point is on no display.
const LayoutDisplay* displayContaining(const std::vector<LayoutDisplay>& displays, Point point) {
    const auto found = std::find_if(displays.begin(), displays.end(), [&](const LayoutDisplay& display) {
        return display.frame.contains(point);
    });
    return found == displays.end() ? nullptr : &*found;
}

}  // namespace

Rect WindowLayoutDrag::initialFrame(const WindowIdentifier& window, const Rect& fallback) const {
    const auto found = initialFrames.find(window);
    return found == initialFrames.end() ? fallback : found->second;
}

std::optional<std::uint32_t> WindowLayoutDrag::startDisplayID() const {
    const LayoutDisplay* display = displayContaining(displays, startPoint);
    if (display == nullptr) return std::nullopt;
    return display->id;
}

// Tells a move from a resize. A kept size is enough by itself; a changed size still counts as a
// move if the drag began in the title band and the pointer is now on another display, outside the
// freeform preset.
bool WindowLayoutDrag::isMove(const Rect& current, const Rect& initial, Point pointer) const {
    if (!DisplayPlacementGeometry::isValidFrame(current)) return false;
    if (keptSize(current, initial)) return true;
    if (configuration.preset == LayoutPreset::freeform) return false;
    const auto start = startDisplayID();
    if (!start) return false;
    const LayoutDisplay* pointerDisplay = displayContaining(displays, pointer);
    if (pointerDisplay == nullptr || pointerDisplay->id == *start) return false;
    return titleBand(initial).contains(startPoint);
}

// Accepts a pointer outside the current frame when the window shrank on its way to another
// display.
bool WindowLayoutDrag::pointerIsOnWindow(Point pointer, const Rect& current, const Rect& initial) const {
    if (current.contains(pointer)) return true;
    if (configuration.preset == LayoutPreset::freeform) return false;
    const auto start = startDisplayID();
    const LayoutDisplay* pointerDisplay = displayContaining(displays, pointer);
    if (!start || pointerDisplay == nullptr || pointerDisplay->id == *start) return false;
    if (!(current.size.width < initial.size.width) && !(current.size.height < initial.size.height))
        return false;
    if (!isMove(current, initial, pointer)) return false;
    // Tests the old size at the new origin. A window that shrank from 1000 to 600 points wide at x
    // 2000 ends at 2600, yet a pointer at x 2800 still counts, since the old width would reach
    // 3000.
    return Rect{current.origin, initial.size}.contains(pointer);
}

// Sets `source` and `display` together from the first plan that places the window. On failure both
// keep their earlier values.
bool WindowLayoutDrag::selectSource(const WindowIdentifier& window) {
    const auto initial = initialFrames.find(window);
    if (initial == initialFrames.end() || !initial->second.contains(startPoint)) return false;
    for (const DisplayLayoutPlan& displayPlan : displayPlans) {
        for (const LayoutPlacement& placement : displayPlan.placements) {
            if (placement.windowID != window) continue;
            source = placement;
            display = displayPlan;
            return true;
        }
    }
    return false;
}

// Succeeds only if exactly one window qualifies: it lay under the start point, has a current
// frame, counts as moved far enough and has a placement.
bool WindowLayoutDrag::resolveSource(const std::unordered_map<WindowIdentifier, Rect>& currentFrames,
                                     bool requirePointerOnWindow, Point pointer, double minimumDistance) {
    const auto isPlaced = [&](const WindowIdentifier& window) {
        return std::any_of(displayPlans.begin(), displayPlans.end(), [&](const DisplayLayoutPlan& plan) {
            return std::any_of(
                plan.placements.begin(), plan.placements.end(),
                [&](const LayoutPlacement& placement) { return placement.windowID == window; });
        });
    };
    std::optional<WindowIdentifier> candidate;
    int count = 0;
    for (const auto& [window, initial] : initialFrames) {
        if (!initial.contains(startPoint)) continue;
        const auto current = currentFrames.find(window);
        if (current == currentFrames.end()) continue;
        if (requirePointerOnWindow && !pointerIsOnWindow(pointer, current->second, initial)) continue;
        if (!isMove(current->second, initial, pointer)) continue;
        // The negated comparison also rejects a distance that is not a number.
        if (!(originDistance(current->second, initial) >= minimumDistance)) continue;
        if (!isPlaced(window)) continue;
        candidate = window;
        ++count;
    }
    // Two overlapping windows that both moved leave the source ambiguous, so neither is chosen.
    // This also makes the map's iteration order irrelevant.
    if (count != 1) return false;
    return selectSource(*candidate);
}

// A window missing from `targetOrder` gets the position past its end and so sorts after the listed
// ones; several such windows compare as equal.
bool WindowLayoutDrag::precedes(const LayoutPlacement& a, const LayoutPlacement& b) const {
    const auto position = [&](const WindowIdentifier& window) {
        return static_cast<std::size_t>(std::find(targetOrder.begin(), targetOrder.end(), window) -
                                        targetOrder.begin());
    };
    return position(a.windowID) < position(b.windowID);
}

std::vector<LayoutPlacement> WindowLayoutDrag::targetPlacements() const {
    std::vector<LayoutPlacement> targets;
    for (const DisplayLayoutPlan& displayPlan : displayPlans)
        for (const LayoutPlacement& placement : displayPlan.placements)
            if (placement.recordID != source.recordID) targets.push_back(placement);
    // The stable sort keeps plan order between windows of equal position. Order matters because
    // the callers take the first target that contains the pointer.
    std::stable_sort(targets.begin(), targets.end(),
                     [&](const LayoutPlacement& a, const LayoutPlacement& b) { return precedes(a, b); });
    LayoutPlacement own = source;
    // The source's own slot comes last with its initial frame, so it is hit only where no other
    // target lies. It also means this list is never empty.
    own.frame = initialFrame(source.windowID, source.frame);
    targets.push_back(own);
    return targets;
}

// An empty result means the gesture is not a drop. An offset of 20 by 15 points travels 25 and
// passes the limit of 24; 20 by 13 travels about 23.9 and does not.
std::vector<LayoutPlacement> WindowLayoutDrag::candidateTargets(Point pointer, const Rect& current) const {
    const Rect initial = initialFrame(source.windowID, source.frame);
    const bool moved = keptSize(current, initial) && originDistance(current, initial) >= kLayoutDragTravel &&
                       current.contains(pointer);
    return moved ? targetPlacements() : std::vector<LayoutPlacement>{};
}

std::optional<LayoutPlacement> WindowLayoutDrag::targetPlacement(Point pointer, const Rect& current) const {
    for (const LayoutPlacement& target : candidateTargets(pointer, current))
        if (target.frame.contains(pointer)) return target;
    return std::nullopt;
}

// Gives either a slot with its display, or a display alone when it has no placements.
std::optional<WindowLayoutDropDestination> WindowLayoutDrag::dropDestination(Point pointer,
                                                                             const Rect& current) const {
    const std::vector<LayoutPlacement> targets = candidateTargets(pointer, current);
    if (targets.empty()) return std::nullopt;
    const auto target = std::find_if(targets.begin(), targets.end(), [&](const LayoutPlacement& each) {
        return each.frame.contains(pointer);
    });
    if (target != targets.end()) {
        for (const DisplayLayoutPlan& displayPlan : displayPlans) {
            const bool holds = std::any_of(
                displayPlan.placements.begin(), displayPlan.placements.end(),
                [&](const LayoutPlacement& placement) { return placement.recordID == target->recordID; });
            // The display comes from the plan holding the record, not from the pointer.
            if (holds) return WindowLayoutDropDestination{*target, displayPlan.display.id};
        }
    }
    const LayoutDisplay* display = displayContaining(displays, pointer);
    if (display == nullptr) return std::nullopt;
    const bool tiled =
        std::any_of(displayPlans.begin(), displayPlans.end(), [&](const DisplayLayoutPlan& plan) {
            return plan.display.id == display->id && !plan.placements.empty();
        });
    // The pointer is in a gap between the slots of a tiled display, which is no destination.
    if (tiled) return std::nullopt;
    return WindowLayoutDropDestination{std::nullopt, display->id};
}

// Builds a plan for all displays, since source and target may sit on different ones. Exclusions
// are rebuilt from the overflow records.
LayoutPlan WindowLayoutDrag::plan(const std::optional<LayoutPlacement>& target,
                                  bool keepsInitialFrames) const {
    LayoutPlan result;
    result.projectID = configuration.projectID;
    result.requestedPreset = configuration.preset;
    for (const DisplayLayoutPlan& displayPlan : displayPlans)
        result.displays.push_back(exchangedDisplayPlan(displayPlan, keepsInitialFrames, target));
    for (const DisplayLayoutPlan& displayPlan : result.displays)
        for (const WindowRecordID& record : displayPlan.overflowRecordIDs)
            result.exclusions.push_back({record, LayoutExclusionReason::insufficientSpace()});
    return result;
}

// Slots stay put and their occupants change. With A dragged from slot 1 onto B in slot 2, the
// result has B in slot 1 and A in slot 2, each with its own kind.
DisplayLayoutPlan WindowLayoutDrag::exchangedDisplayPlan(const DisplayLayoutPlan& displayPlan,
                                                         bool keepsInitialFrames,
                                                         const std::optional<LayoutPlacement>& target) const {
    const auto exchanged = [&](const LayoutPlacement& placement) {
        LayoutPlacement result = placement;
        if (keepsInitialFrames || !target) {
            // With `keepsInitialFrames` the windows are not exchanged here, but a given target
            // still changes the primary record below.
            result.frame = initialFrame(placement.windowID, placement.frame);
        } else if (placement.recordID == source.recordID) {
            // The planned frame of the slot is used here, unlike for bystanders, which get their
            // initial frames.
            result = {target->recordID, target->windowID, placement.frame, target->kind};
        } else if (placement.recordID == target->recordID) {
            result = {source.recordID, source.windowID, placement.frame, source.kind};
        } else {
            result.frame = initialFrame(placement.windowID, placement.frame);
        }
        return result;
    };
    const auto exchangedAll = [&](const std::vector<LayoutPlacement>& placements) {
        std::vector<LayoutPlacement> result;
        result.reserve(placements.size());
        for (const LayoutPlacement& placement : placements) result.push_back(exchanged(placement));
        return result;
    };

    DisplayLayoutPlan result = displayPlan;
    result.placements = exchangedAll(displayPlan.placements);
    // The candidates go through the same exchange, so both lists name the same occupants.
    if (displayPlan.candidatePlacements)
        result.candidatePlacements = exchangedAll(*displayPlan.candidatePlacements);
    if (target) {
        // In the focus preset the target becomes primary on the source's display, even if the
        // source was not primary there.
        if (configuration.preset == LayoutPreset::focus && displayPlan.display.id == display.display.id) {
            result.primaryRecordID = target->recordID;
        } else if (displayPlan.primaryRecordID == source.recordID) {
            // Compares with the original plan, so the primary role follows the exchange: it passes
            // to the window that takes over the slot.
            result.primaryRecordID = target->recordID;
        } else if (displayPlan.primaryRecordID == target->recordID) {
            result.primaryRecordID = source.recordID;
        }
    }
    result.focusLastRecordID =
        configuration.preset == LayoutPreset::focus ? result.primaryRecordID : std::nullopt;
    // The gap is recomputed per display: a configured 8 at scale 2 becomes 16.
    result.innerGap = configuration.innerGap * displayPlan.display.scale;
    return result;
}

}  // namespace quorvane
