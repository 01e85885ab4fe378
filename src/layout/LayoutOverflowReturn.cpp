/*
 * Plans where the overflow windows of tiled layouts go after an operation has moved them, and
 * returns target frames without moving anything. `targets` first gathers the space taken by tiles
 * and by overflow windows that stay put, then settles the moved windows one by one. Each of these
 * keeps its current frame, returns to its original one, takes the nearest free spot, or as a last
 * resort is pushed into the visible frame. All steps share the `occupied` list, which grows with
 * each decision, so earlier windows take precedence over later ones.
 */
#include "layout/LayoutOverflowReturn.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

// A window counts as not moved while each of x, y, width and height is within this.
constexpr double kFrameMatchTolerance = 3;
// A display's visible frame is grown by this on every side.
constexpr double kDisplayTolerance = 1;
// A separation of the inner gap less this counts as clear.
constexpr double kClearanceTolerance = 1;
// Height of the strip along a window's top edge that `hasReachableTitleBar` looks for; a lower
// window is tested over its whole height.
constexpr double kTitleStripHeight = 28;
// How much of that strip's width must lie on one display; a narrower window must show its full
// width.
constexpr double kReachableTitleWidth = 100;

// An overflow window that was moved since the operation began.
struct OverflowReturnCandidate {
    // Points into the caller's display plans; supplies the inner gap and the visible frame to
    // search.
    const DisplayLayoutPlan* group = nullptr;
    WindowRecordID recordID;
    WindowIdentifier windowID;
    Rect origin;
    Rect now;
};

bool isTiled(const DisplayLayoutPlan& plan) {
    return plan.effectivePreset != LayoutPreset::freeform && plan.effectivePreset != LayoutPreset::focus;
}

// Each value is compared separately: a shift of 3 in both x and y still matches, a shift of 4 in
// one of them does not.
bool matchesWithinTolerance(const Rect& a, const Rect& b) {
    return std::abs(a.origin.x - b.origin.x) <= kFrameMatchTolerance &&
           std::abs(a.origin.y - b.origin.y) <= kFrameMatchTolerance &&
           std::abs(a.size.width - b.size.width) <= kFrameMatchTolerance &&
           std::abs(a.size.height - b.size.height) <= kFrameMatchTolerance;
}

Rect grown(const Rect& visibleFrame) {
    return visibleFrame.insetBy(-kDisplayTolerance, -kDisplayTolerance);
}

template <class Map>
const typename Map::mapped_type* lookup(const Map& map, const typename Map::key_type& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Each position along one axis that a free frame of `length` may start at, in the order they are tried.
std::vector<double> positions(double preferred, double visibleMin, double visibleMax, double length,
                              double gap, const std::vector<Rect>& occupied, bool horizontal) {
    // The preferred start clamped into the visible range, then the two starts flush with its ends.
    // If `length` exceeded the range, the outer max would choose `visibleMin`; `nearestFreeFrame`
    // rules that out beforehand.
    std::vector<double> result{std::max(visibleMin, std::min(visibleMax - length, preferred)), visibleMin,
                               visibleMax - length};
    result.reserve(3 + 2 * occupied.size());
    for (const Rect& o : occupied) {
        const double low = horizontal ? o.minX() : o.minY();
        const double high = horizontal ? o.maxX() : o.maxY();
        // Starts just after and just before each obstacle. With a gap of 10 and a length of 300,
        // an obstacle from 500 to 800 gives 810 and 190.
        result.push_back(high + gap);
        result.push_back(low - gap - length);
    }
    return result;
}

}  // namespace

// The whole rectangle must lie on a single display; one that spans two displays does not fit.
bool LayoutOverflowReturn::fitsOnDisplay(const std::vector<LayoutDisplay>& displays, const Rect& rect) {
    return std::ranges::any_of(
        displays, [&](const LayoutDisplay& display) { return grown(display.visibleFrame).contains(rect); });
}

// Being apart on one side is enough for each obstacle, and an empty list is always clear. A gap of
// 10 asks for a distance of 9; a gap of 0 even accepts an overlap of 1.
bool LayoutOverflowReturn::isClear(const std::vector<Rect>& occupied, const Rect& rect, double gap) {
    const double clearance = gap - kClearanceTolerance;
    return std::ranges::all_of(occupied, [&](const Rect& o) {
        return o.minX() - rect.maxX() >= clearance || rect.minX() - o.maxX() >= clearance ||
               o.minY() - rect.maxY() >= clearance || rect.minY() - o.maxY() >= clearance;
    });
}

// Tries every combination of the x and y starts and keeps the admissible one nearest to the
// preferred origin. Ten obstacles give 23 starts per axis, so 529 rectangles, each tested against
// all obstacles. Returns none when the size exceeds the visible frame in either direction or no
// combination is free.
std::optional<Rect> LayoutOverflowReturn::nearestFreeFrame(const std::vector<Rect>& occupied,
                                                           Point preferredOrigin, Size size,
                                                           const Rect& visibleFrame, double gap) {
    if (visibleFrame.size.width < size.width || visibleFrame.size.height < size.height) return std::nullopt;
    const std::vector<double> xs = positions(preferredOrigin.x, visibleFrame.minX(), visibleFrame.maxX(),
                                             size.width, gap, occupied, true);
    const std::vector<double> ys = positions(preferredOrigin.y, visibleFrame.minY(), visibleFrame.maxY(),
                                             size.height, gap, occupied, false);
    const Rect admissibleArea = grown(visibleFrame);
    std::optional<Rect> best;
    double bestScore = 0;
    for (double y : ys) {
        for (double x : xs) {
            const Rect rect(x, y, size.width, size.height);
            // Starts derived from obstacles can lie outside the visible frame, for instance beside
            // a tile on another display, so each rectangle is tested again here.
            if (!admissibleArea.contains(rect) || !isClear(occupied, rect, gap)) continue;
            const double dx = x - preferredOrigin.x;
            const double dy = y - preferredOrigin.y;
            // The squared distance orders the spots just as the distance itself would.
            const double score = dx * dx + dy * dy;
            // Equal scores go to the higher spot, then to the one further left, so the result does
            // not depend on the order of the obstacles. Around (100, 100), the spots (100, 50) and
            // (50, 100) both score 2500 and the first wins.
            const bool better =
                !best || score < bestScore ||
                (score == bestScore &&
                 (rect.minY() < best->minY() || (rect.minY() == best->minY() && rect.minX() < best->minX())));
            if (better) {
                best = rect;
                bestScore = score;
            }
        }
    }
    return best;
}

// Tells whether enough of the window's top strip lies on one display to grab it. Other windows
// that may cover the strip are not considered.
bool LayoutOverflowReturn::hasReachableTitleBar(const std::vector<LayoutDisplay>& displays,
                                                const Rect& rect) {
    const Rect strip(rect.minX(), rect.minY(), rect.size.width,
                     std::min(kTitleStripHeight, rect.size.height));
    const double requiredWidth =
        rect.size.width > kReachableTitleWidth ? kReachableTitleWidth : rect.size.width;
    return std::ranges::any_of(displays, [&](const LayoutDisplay& display) {
        const Rect common = grown(display.visibleFrame).intersection(strip);
        // The strip may lack 1 of its height, so a strip of 28 needs 27 on the display.
        return !common.isEmpty() && common.size.height >= strip.size.height - kDisplayTolerance &&
               common.size.width >= requiredWidth;
    });
}

std::vector<LayoutOverflowReturn::Target> LayoutOverflowReturn::targets(
    const std::vector<DisplayLayoutPlan>& displayPlans,
    const std::unordered_map<WindowRecordID, WindowIdentifier>& windowIDsByRecord,
    const std::unordered_map<WindowIdentifier, Rect>& nowFrames,
    const std::unordered_map<WindowIdentifier, Rect>& originFrames,
    const std::vector<LayoutDisplay>& displays,
    const std::unordered_map<WindowIdentifier, Size>& minimumSizes) {
    std::vector<const DisplayLayoutPlan*> tiled;
    for (const DisplayLayoutPlan& plan : displayPlans)
        if (isTiled(plan)) tiled.push_back(&plan);

    // Holds the tiles of all tiled plans, not just those of a window's own display, because an
    // original frame may lie on any display.
    std::vector<Rect> occupied;
    for (const DisplayLayoutPlan* plan : tiled)
        for (const LayoutPlacement& placement : plan->placements) occupied.push_back(placement.frame);

    std::vector<OverflowReturnCandidate> candidates;
    std::unordered_set<WindowRecordID> handled;
    for (const DisplayLayoutPlan* plan : tiled) {
        for (const WindowRecordID& record : plan->overflowRecordIDs) {
            // A record that also has a placement in this plan is already in `occupied` as a tile.
            if (std::ranges::find(plan->placements, record, &LayoutPlacement::recordID) !=
                plan->placements.end())
                continue;
            // A record listed by several plans is settled once, with the gap and display of the
            // first plan that gets here.
            if (!handled.insert(record).second) continue;
            const WindowIdentifier* window = lookup(windowIDsByRecord, record);
            if (!window) continue;
            const Rect* now = lookup(nowFrames, *window);
            if (!now) continue;
            const Rect* origin = lookup(originFrames, *window);
            // Without a valid original frame there is nowhere to return to, so the window stays
            // and becomes an obstacle.
            if (!origin || !DisplayPlacementGeometry::isValidFrame(*origin)) {
                occupied.push_back(*now);
                continue;
            }
            // The window is still where it began and needs no target. A current frame that is
            // invalid never matches and goes on as a candidate.
            if (DisplayPlacementGeometry::isValidFrame(*now) && matchesWithinTolerance(*now, *origin)) {
                occupied.push_back(*now);
                continue;
            }
            candidates.push_back({plan, record, *window, *origin, *now});
        }
    }

    std::vector<Target> result;
    // This has to be a second pass: every window that stays put must be in `occupied` first, or a
    // target could land on one found later. Candidates still waiting for their turn are not
    // obstacles.
    for (const OverflowReturnCandidate& candidate : candidates) {
        const double gap = candidate.group->innerGap.value_or(0);
        // A moved window that already lies on a display and clear of the others is left alone,
        // even though it is not at its original place.
        if (fitsOnDisplay(displays, candidate.now) && isClear(occupied, candidate.now, gap)) {
            occupied.push_back(candidate.now);
            continue;
        }
        Size size = candidate.origin.size;
        if (const Size* minimum = lookup(minimumSizes, candidate.windowID)) {
            // An original width of 400 with a minimum of 500 gives 500. The top-left corner is
            // kept, so the window grows to the right and downwards.
            size.width = std::max(size.width, minimum->width);
            size.height = std::max(size.height, minimum->height);
        }
        const Rect back(candidate.origin.origin, size);
        const Rect& visible = candidate.group->display.visibleFrame;
        std::optional<Rect> target;
        // The original place is accepted on any display, while the search that follows stays
        // within the visible frame of the plan's own display.
        if (fitsOnDisplay(displays, back) && isClear(occupied, back, gap)) {
            target = back;
        } else if (auto free = nearestFreeFrame(occupied, back.origin, size, visible, gap)) {
            target = free;
        } else if (hasReachableTitleBar(displays, candidate.now)) {
            // With no free spot, a window that can still be grabbed is left where it is, even if
            // it overlaps others.
            occupied.push_back(candidate.now);
            continue;
        } else {
            // This last resort ignores obstacles and may overlap them. A window larger than the
            // visible frame is aligned with its top-left corner: a width of 2000 in a range of 0
            // to 1920 gives x 0.
            const double x = std::max(visible.minX(), std::min(visible.maxX() - size.width, back.minX()));
            const double y = std::max(visible.minY(), std::min(visible.maxY() - size.height, back.minY()));
            target = Rect(x, y, size.width, size.height);
        }
        occupied.push_back(*target);
        result.push_back({candidate.recordID, candidate.windowID, *target});
    }
    return result;
}

}  // namespace quorvane
