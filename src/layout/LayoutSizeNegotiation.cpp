/*
 * Fits a display's candidate windows into its usable frame under the sizes learned so far, leaving
 * windows out when they cannot all fit. LayoutPlan::negotiated passes each display to
 * DisplayLayoutPlan::negotiated, which gathers the minimums, settles the primary window and starts
 * a Negotiation. That search proposes subsets of windows; the pack functions turn a subset into
 * frames, sharing out lengths through distributeLengths, and placementsFromPackedFrames rounds and
 * checks the multi-window results. Learned maximums come in last, as a trim of finished frames.
 * Windows are named by their index in the candidate list throughout, so candidates and
 * minimumSizes must stay parallel.
 */
#include "layout/LayoutSizeNegotiation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "layout/LayoutSizeConstraints.h"
#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();  // 2⁻⁵²
constexpr double kNegativeInfinity = -std::numeric_limits<double>::infinity();
// A tile more than this larger than the largest refused request is requested in full.
constexpr double kMaximumRequestTolerance = 3;
// Lifts a value that rounding left just below a half over it before snapping to whole points.
constexpr double kRoundingNudge = 1e-9;

// The finite test matters because infinity equals its own floor and would otherwise count as
// whole.
bool isWhole(double value) {
    return std::isfinite(value) && value == std::floor(value);
}

// The packed frames of one attempt, and whether they came from a grid fallback.
struct Packing {
    PackedFrames frames;
    bool gridFallback = false;
};

// Searches for the subset of candidates to show. Each subset tried contains the primary window and
// keeps ascending candidate order, so tiles stay in their original sequence. The plan and the
// candidates are borrowed, not copied, so both must outlive the object.
class Negotiation {
public:
    // The plan must have a usable frame, which is dereferenced here without a check;
    // DisplayLayoutPlan::negotiated returns early when there is none.
    Negotiation(const DisplayLayoutPlan& plan, std::span<const LayoutPlacement> candidates,
                std::vector<Size> minimumSizes, std::size_t primary, bool rounding, LayoutPreset mode)
        : plan_(plan),
          candidates_(candidates),
          minimumSizes_(std::move(minimumSizes)),
          usable_(*plan.usableFrame),
          gap_(plan.innerGap.value_or(0)),
          primary_(primary),
          rounding_(rounding),
          mode_(mode) {}

    // The first packing found: every subset holding the primary window, largest first, up to the
    // exhaustive limit; above it, candidates dropped from the end one by one.
    std::optional<Packing> search() const {
        const std::size_t count = candidates_.size();
        // With n candidates there are 2^(n-1) subsets holding the primary, for example 128 for 8
        // windows, so the full search is limited to short lists.
        return count <= kExhaustivePackingLimit ? searchSubsets(count) : searchGreedily(count);
    }

private:
    // Walks the combinations of the non-primary windows by falling size, so the first success
    // shows as many windows as possible. With 4 candidates and primary 1, others is {0, 2, 3};
    // after the full set come {0, 1, 2}, {0, 1, 3} and {1, 2, 3}.
    std::optional<Packing> searchSubsets(std::size_t count) const {
        std::vector<std::size_t> others;
        for (std::size_t i = 0; i < count; ++i)
            if (i != primary_) others.push_back(i);
        std::vector<std::size_t> chosen;   // positions in `others`, ascending
        std::vector<std::size_t> indices;  // the subset, ascending
        // Runs from others.size() down to 0; the last round has an empty choice and tries the
        // primary alone.
        for (std::size_t size = others.size() + 1; size-- > 0;) {
            chosen.resize(size);
            for (std::size_t i = 0; i < size; ++i) chosen[i] = i;
            while (true) {
                indices.clear();
                bool primaryPlaced = false;
                for (std::size_t position : chosen) {
                    // Merges the primary in before the first larger index, which keeps the subset
                    // ascending without a sort. If no chosen index is larger, it is appended after
                    // the loop.
                    if (!primaryPlaced && others[position] > primary_) {
                        indices.push_back(primary_);
                        primaryPlaced = true;
                    }
                    indices.push_back(others[position]);
                }
                if (!primaryPlaced) indices.push_back(primary_);
                if (auto packing = attempt(indices)) return packing;
                if (!nextCombination(chosen, others.size())) break;
            }
        }
        return std::nullopt;
    }

    // Makes at most one attempt per candidate. Because it only drops from the end, it can miss a
    // larger packing that leaves out an earlier, bulky window.
    std::optional<Packing> searchGreedily(std::size_t count) const {
        std::vector<std::size_t> indices(count);
        for (std::size_t i = 0; i < count; ++i) indices[i] = i;
        while (true) {
            if (auto packing = attempt(indices)) return packing;
            // Finds the last index that is not the primary. When only the primary is left and has
            // failed too, there is nothing more to drop and the search gives up.
            const auto last = std::find_if(indices.rbegin(), indices.rend(),
                                           [&](std::size_t index) { return index != primary_; });
            if (last == indices.rend()) return std::nullopt;
            // The base of a reverse iterator points one element past the one it refers to, so it
            // is advanced once first to erase exactly the element found.
            indices.erase(std::next(last).base());
        }
    }

    // Lexicographic successor of an ascending choice of positions out of `total`.
    static bool nextCombination(std::vector<std::size_t>& chosen, std::size_t total) {
        const std::size_t size = chosen.size();
        for (std::size_t i = size; i-- > 0;) {
            // Slot i can hold at most total - size + i, or the slots after it would run out of
            // positions. Choosing 2 of 4, {0, 3} has its last slot at the limit 3, so slot 0 moves
            // to 1 and the rest restart behind it, giving {1, 2}.
            if (chosen[i] < total - size + i) {
                ++chosen[i];
                for (std::size_t j = i + 1; j < size; ++j) chosen[j] = chosen[j - 1] + 1;
                return true;
            }
        }
        return false;
    }

    // Tries one subset in the wanted preset and then, for presets other than grid, as a grid. The
    // grid comes before any smaller subset, so keeping a window on screen takes precedence over
    // keeping the preset.
    std::optional<Packing> attempt(const std::vector<std::size_t>& indices) const {
        if (mode_ == LayoutPreset::grid) return validatedGrid(indices, false);
        // A lone window takes the whole usable frame, whatever the split or stack ratio; an empty
        // stack makes packTwoColumns do that.
        if (indices.size() == 1) {
            const auto frames = packTwoColumns(indices, {}, minimumSizes_, plan_, candidates_, usable_, gap_);
            return validated(frames, false);
        }
        if (mode_ == LayoutPreset::split) {
            // packColumns has already rounded and checked its frames, so they are wrapped directly
            // instead of going through validated again.
            if (auto frames = packColumns(indices, minimumSizes_, rounding_, usable_, gap_))
                return Packing{std::move(*frames), false};
            return validatedGrid(indices, true);
        }
        std::vector<std::size_t> stack;
        for (std::size_t index : indices)
            if (index != primary_) stack.push_back(index);
        const std::size_t main[] = {primary_};
        const auto frames = packTwoColumns(main, stack, minimumSizes_, plan_, candidates_, usable_, gap_);
        if (auto packing = validated(frames, false)) return packing;
        return validatedGrid(indices, true);
    }

    std::optional<Packing> validatedGrid(const std::vector<std::size_t>& indices, bool fallback) const {
        return validated(packGrid(indices, minimumSizes_, usable_, gap_), fallback);
    }

    // Turns a failed packing and a packing that breaks the bounds, minimums or gaps into the same
    // empty result, so the caller simply moves on to its next option.
    std::optional<Packing> validated(const std::optional<PackedFrames>& frames, bool fallback) const {
        if (!frames) return std::nullopt;
        auto checked = placementsFromPackedFrames(usable_, gap_, *frames, rounding_, minimumSizes_);
        if (!checked) return std::nullopt;
        return Packing{std::move(*checked), fallback};
    }

    const DisplayLayoutPlan& plan_;
    std::span<const LayoutPlacement> candidates_;
    std::vector<Size> minimumSizes_;
    Rect usable_;
    double gap_;
    std::size_t primary_;
    bool rounding_;
    LayoutPreset mode_;
};

// The frame trimmed to the learned maximum, unless the tile is larger than any size refused before.
Rect trimmedToMaximum(Rect frame, const Size& minimum, const WindowIdentifier& window,
                      const LayoutSizeConstraints& constraints) {
    // Only the size is trimmed; the origin stays and neighbours do not grow into the freed space.
    // With a maximum width of 800 learned from a refused request of 1000, a tile of 1002 becomes
    // 800, while one of 1004 is past the tolerance and is asked for in full.
    const auto maximum = constraints.maximumSizes().find(window);
    if (maximum == constraints.maximumSizes().end()) return frame;
    const auto requestEntry = constraints.maximumRequests().find(window);
    const Size request = requestEntry == constraints.maximumRequests().end() ? Size{} : requestEntry->second;
    // Each dimension is handled separately, since 0 means its maximum is not known. The learned
    // minimum is applied last and wins if it exceeds the maximum.
    if (maximum->second.width > 0 && frame.size.width <= request.width + kMaximumRequestTolerance)
        frame.size.width = std::max(minimum.width, std::min(frame.size.width, maximum->second.width));
    if (maximum->second.height > 0 && frame.size.height <= request.height + kMaximumRequestTolerance)
        frame.size.height = std::max(minimum.height, std::min(frame.size.height, maximum->second.height));
    return frame;
}

}  // namespace

// Rounding slack that grows with the number of values and their magnitude, because double errors
// do. Four values up to 2000 give about 1.4e-11, far below a point. Starting from 1 keeps the
// slack above zero when the values are tiny.
double packingTolerance(std::initializer_list<double> values) {
    double largest = 1;
    for (double value : values) largest = std::max(largest, std::abs(value));
    return 8 * static_cast<double>(std::max<std::size_t>(values.size(), 1)) * largest * kEpsilon;
}

// Tells whether a sum of count lengths fits, allowing for the rounding error such a sum can
// collect. Sums or limits that are not finite never fit.
bool lengthsFit(std::size_t count, double sum, double available) {
    if (!std::isfinite(sum) || !std::isfinite(available)) return false;
    const double largest = std::max({1.0, std::abs(sum), std::abs(available)});
    return sum <= available + 8 * static_cast<double>(std::max<std::size_t>(count, 1)) * largest * kEpsilon;
}

// Shares a length among slots as evenly as their minimums allow, with gaps taken off first. For
// minimums 500, 100, 100, length 920 and gap 10, 900 is left and the share is 300; the first slot
// is fixed at 500, the other two split 400, and the result is 500, 200, 200. Empty input, a
// non-finite value or minimums that do not fit give no result.
std::optional<std::vector<double>> distributeLengths(std::span<const double> minimums, double length,
                                                     double gap) {
    const std::size_t count = minimums.size();
    if (count == 0) return std::nullopt;
    std::vector<double> lengths(count);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        lengths[i] = std::max(minimums[i], 1.0);  // the floor, until the slot is settled
        if (!std::isfinite(lengths[i])) return std::nullopt;
        sum += lengths[i];
    }
    double available = length - gap * static_cast<double>(count - 1);
    if (!std::isfinite(available) || !(available > 0)) return std::nullopt;
    if (!lengthsFit(count, sum, available)) return std::nullopt;

    std::vector<std::size_t> active(count);
    for (std::size_t i = 0; i < count; ++i) active[i] = i;
    std::vector<std::size_t> remaining;
    // Fixing a slot at its floor lowers the share of the others, which can push another slot under
    // its own floor, so the split is repeated. Each round fixes at least one slot or ends the
    // loop.
    while (!active.empty()) {
        const double share = available / static_cast<double>(active.size());
        remaining.clear();
        for (std::size_t slot : active) {
            if (lengths[slot] > share)
                available -= lengths[slot];  // fixed at its floor
            else
                remaining.push_back(slot);
        }
        // The fit test allows a tiny excess, so subtracting the floors can end just below zero; a
        // negative share must not arise from that.
        available = std::max(available, 0.0);
        if (remaining.size() == active.size()) {
            for (std::size_t slot : active) lengths[slot] = share;
            break;
        }
        std::swap(active, remaining);
    }
    return lengths;
}

// Places the windows side by side at full usable height, in the order of indices, and returns
// frames that are already rounded and checked.
std::optional<PackedFrames> packColumns(std::span<const std::size_t> indices,
                                        std::span<const Size> minimumSizes, bool rounding, const Rect& usable,
                                        double gap) {
    std::vector<double> minimumWidths;
    minimumWidths.reserve(indices.size());
    for (std::size_t index : indices) {
        if (!lengthsFit(1, minimumSizes[index].height, usable.size.height)) return std::nullopt;
        minimumWidths.push_back(minimumSizes[index].width);
    }
    const auto widths = distributeLengths(minimumWidths, usable.size.width, gap);
    if (!widths) return std::nullopt;
    PackedFrames frames;
    frames.reserve(indices.size());
    double x = usable.minX();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        frames.push_back({indices[i], Rect(x, usable.minY(), (*widths)[i], usable.size.height)});
        x += (*widths)[i] + gap;
    }
    return placementsFromPackedFrames(usable, gap, frames, rounding, minimumSizes);
}

// Stacks the main windows in a left column and the rest in a right one. Its frames are neither
// rounded nor checked; the caller does that through validated.
std::optional<PackedFrames> packTwoColumns(std::span<const std::size_t> mainIndices,
                                           std::span<const std::size_t> stackIndices,
                                           std::span<const Size> minimumSizes, const DisplayLayoutPlan& plan,
                                           std::span<const LayoutPlacement> candidates, const Rect& usable,
                                           double gap) {
    if (stackIndices.empty()) {
        // Without a stack, only a single main window has a defined result: the full usable frame,
        // provided its minimums fit.
        if (mainIndices.size() != 1) return std::nullopt;
        const Size& minimum = minimumSizes[mainIndices.front()];
        if (!lengthsFit(1, minimum.width, usable.size.width) ||
            !lengthsFit(1, minimum.height, usable.size.height))
            return std::nullopt;
        return PackedFrames{{mainIndices.front(), usable}};
    }

    // A column is as wide as its widest minimum, because its windows share one width.
    const auto columnFloor = [&](std::span<const std::size_t> indices) {
        double floor = 1;
        for (std::size_t index : indices) floor = std::max(floor, minimumSizes[index].width);
        return floor;
    };
    const double mainFloor = columnFloor(mainIndices);
    const double stackFloor = columnFloor(stackIndices);
    const double available = usable.size.width - gap;
    // This also guards the division below: both floors are at least 1, so passing means available
    // is positive.
    if (!lengthsFit(2, mainFloor + stackFloor, available)) return std::nullopt;

    const auto columnHeights = [&](std::span<const std::size_t> indices) {
        std::vector<double> minimumHeights;
        minimumHeights.reserve(indices.size());
        for (std::size_t index : indices) minimumHeights.push_back(minimumSizes[index].height);
        return distributeLengths(minimumHeights, usable.size.height, gap);
    };
    const auto mainHeights = columnHeights(mainIndices);
    const auto stackHeights = columnHeights(stackIndices);
    if (!mainHeights || !stackHeights) return std::nullopt;

    // The ratio is a share of the width without the gap. The fallback expression is evaluated even
    // when a preferred ratio is set, so candidates must not be empty.
    const double ratio = plan.preferredRatio.value_or(candidates.front().frame.size.width / available);
    // Bends the ratio to the minimums. With 1200 available, ratio 0.6 and floors of 400 and 600,
    // the wanted 720 is capped at 600 so that the stack keeps its 600.
    const double mainWidth = std::max(mainFloor, std::min(ratio * available, available - stackFloor));
    const double stackWidth = available - mainWidth;

    PackedFrames frames;
    frames.reserve(mainIndices.size() + stackIndices.size());
    const auto stackColumn = [&](std::span<const std::size_t> indices, const std::vector<double>& heights,
                                 double x, double width) {
        double y = usable.minY();
        for (std::size_t i = 0; i < indices.size(); ++i) {
            frames.push_back({indices[i], Rect(x, y, width, heights[i])});
            y += heights[i] + gap;
        }
    };
    stackColumn(mainIndices, *mainHeights, usable.minX(), mainWidth);
    stackColumn(stackIndices, *stackHeights, usable.minX() + mainWidth + gap, stackWidth);
    return frames;
}

// Fills a grid row by row and returns the first column count whose columns and rows both fit. A
// short last row leaves its remaining cells empty.
std::optional<PackedFrames> packGrid(std::span<const std::size_t> indices, std::span<const Size> minimumSizes,
                                     const Rect& usable, double gap) {
    const std::size_t count = indices.size();
    if (count == 0) return std::nullopt;
    // Aims at a roughly square grid. Five windows give a reference of 3, so the column counts are
    // tried in the order 3, 4, 2, 5, 1.
    const auto reference = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));

    std::vector<std::size_t> columnCounts;
    columnCounts.reserve(count);
    for (std::size_t c = 1; c <= count; ++c) columnCounts.push_back(c);
    std::ranges::sort(columnCounts,
                      [&](std::size_t a, std::size_t b) { return gridColumnCountOrder(a, b, reference); });

    for (std::size_t columns : columnCounts) {
        const std::size_t rows = (count + columns - 1) / columns;
        std::vector<double> columnFloors(columns, 1.0);
        std::vector<double> rowFloors(rows, 1.0);
        for (std::size_t k = 0; k < count; ++k) {
            const Size& minimum = minimumSizes[indices[k]];
            // Cells in one column share a width and cells in one row share a height, so each takes
            // the largest minimum found along it.
            columnFloors[k % columns] = std::max(columnFloors[k % columns], minimum.width);
            rowFloors[k / columns] = std::max(rowFloors[k / columns], minimum.height);
        }
        const auto widths = distributeLengths(columnFloors, usable.size.width, gap);
        if (!widths) continue;
        const auto heights = distributeLengths(rowFloors, usable.size.height, gap);
        if (!heights) continue;

        std::vector<double> xs(columns);
        std::vector<double> ys(rows);
        double sum = 0;
        for (std::size_t j = 0; j < columns; ++j) {
            xs[j] = usable.minX() + sum + static_cast<double>(j) * gap;
            sum += (*widths)[j];
        }
        sum = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            ys[i] = usable.minY() + sum + static_cast<double>(i) * gap;
            sum += (*heights)[i];
        }
        PackedFrames frames;
        frames.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t j = k % columns;
            const std::size_t i = k / columns;
            frames.push_back({indices[k], Rect(xs[j], ys[i], (*widths)[j], (*heights)[i])});
        }
        return frames;
    }
    return std::nullopt;
}

// Rounds the edges instead of the size, so neighbours move together. With whole gaps, a right edge
// at 333.5 and the next left edge at 343.5 become 334 and 344, and the gap of 10 survives.
Rect roundPackedFrame(const Rect& frame, bool rounding, const Rect& usable) {
    Rect result = frame;
    if (rounding) {
        // The nudge also makes halves go upward on both sides of zero, where std::round alone goes
        // away from it. Edges at -5.5 and 4.5 become -5 and 5, still 10 apart, instead of -6 and
        // 5.
        const double minX = std::round(frame.minX() + kRoundingNudge);
        const double minY = std::round(frame.minY() + kRoundingNudge);
        const double maxX = std::round(frame.maxX() + kRoundingNudge);
        const double maxY = std::round(frame.maxY() + kRoundingNudge);
        result = Rect(minX, minY, maxX - minX, maxY - minY);
    }
    const double tolerance = packingTolerance({usable.maxX(), usable.maxY(), result.maxX(), result.maxY()});
    // Pulls an overrun no larger than rounding noise back inside; one step less in width helps
    // keep the recomputed right edge from landing past the limit again. A larger overrun is left
    // as it is for the bounds check to reject.
    if (result.maxX() > usable.maxX() && result.maxX() - usable.maxX() <= tolerance)
        result.size.width = std::nextafter(usable.maxX() - result.minX(), kNegativeInfinity);
    if (result.maxY() > usable.maxY() && result.maxY() - usable.maxY() <= tolerance)
        result.size.height = std::nextafter(usable.maxY() - result.minY(), kNegativeInfinity);
    return result;
}

// Gatekeeper for packed frames: it returns them rounded, or nothing if a single one is invalid,
// leaves the usable frame, falls below its minimum or comes too close to another. The checks run
// on the rounded frames, since those are the ones handed on.
std::optional<PackedFrames> placementsFromPackedFrames(const Rect& usable, double gap,
                                                       const PackedFrames& frames, bool rounding,
                                                       std::span<const Size> minimumSizes) {
    PackedFrames adjusted;
    adjusted.reserve(frames.size());
    for (const PackedFrame& packed : frames)
        adjusted.push_back({packed.index, roundPackedFrame(packed.frame, rounding, usable)});

    const double t = packingTolerance({usable.minX(), usable.maxX(), usable.minY(), usable.maxY(), gap});
    for (const PackedFrame& packed : adjusted) {
        const Rect& f = packed.frame;
        if (!DisplayPlacementGeometry::isValidFrame(f)) return std::nullopt;
        if (f.minX() < usable.minX() - t || f.minY() < usable.minY() - t || f.maxX() > usable.maxX() + t ||
            f.maxY() > usable.maxY() + t)
            return std::nullopt;
        const Size& minimum = minimumSizes[packed.index];
        if (f.size.width < minimum.width - t || f.size.height < minimum.height - t) return std::nullopt;
    }
    const double clearance = gap - t;
    for (std::size_t i = 0; i < adjusted.size(); ++i) {
        const Rect& a = adjusted[i].frame;
        for (std::size_t j = i + 1; j < adjusted.size(); ++j) {
            const Rect& b = adjusted[j].frame;
            // A pair is rejected only when no side separates it by the gap. With gap 10 and a
            // right edge at 500, a neighbour starting at 510 passes, while one starting at 505 in
            // the same row fails.
            if (a.minX() - b.maxX() < clearance && b.minX() - a.maxX() < clearance &&
                a.minY() - b.maxY() < clearance && b.minY() - a.maxY() < clearance)
                return std::nullopt;
        }
    }
    return adjusted;
}

bool gridColumnCountOrder(std::size_t first, std::size_t second, std::size_t reference) {
    const auto distance = [&](std::size_t count) {
        // Subtracts the smaller from the larger, since an unsigned difference would wrap around.
        return count > reference ? count - reference : reference - count;
    };
    if (distance(first) != distance(second)) return distance(first) < distance(second);
    // At equal distance more columns come first, so for reference 3 a count of 4 is ahead of 2.
    return first > second;
}

// Orders subsets given as bit masks: larger ones first, then the one holding the lowest index in
// which they differ. For equal sizes this matches the sequence searchSubsets walks. Equal masks
// compare false, as a sort order requires.
bool subsetOrder(std::uint32_t first, std::uint32_t second, std::size_t count) {
    // Bits at or above count are ignored. A full 32-bit mask needs its own case, because shifting
    // a 32-bit value by 32 is undefined.
    const std::uint32_t mask = count >= 32 ? ~0u : (1u << count) - 1;
    first &= mask;
    second &= mask;
    if (std::popcount(first) != std::popcount(second)) return std::popcount(first) > std::popcount(second);
    const std::uint32_t difference = first ^ second;
    if (difference == 0) return false;
    // Isolates the lowest differing bit. For 0011 and 0101 the difference is 0110 and its lowest
    // bit 0010, which the first mask holds, so {0, 1} goes before {0, 2}.
    return (first & (difference & (~difference + 1))) != 0;
}

// Builds a new plan and leaves this one unchanged; each candidate without a frame is appended to
// exclusions. Freeform and focus plans, and plans without a usable frame or candidates, come back
// as they are with no exclusions added.
DisplayLayoutPlan DisplayLayoutPlan::negotiated(const LayoutSizeConstraints& constraints,
                                                std::vector<LayoutExclusion>& exclusions) const {
    // Prefers the full candidate list over the current placements, so a window left out earlier
    // can return once its learned minimum shrinks.
    const std::vector<LayoutPlacement>& candidates = candidatePlacements ? *candidatePlacements : placements;
    if (effectivePreset == LayoutPreset::freeform || effectivePreset == LayoutPreset::focus || !usableFrame ||
        candidates.empty())
        return *this;

    const Rect& usable = *usableFrame;
    const double gap = innerGap.value_or(0);
    std::vector<Size> minimumSizes;
    minimumSizes.reserve(candidates.size());
    for (const LayoutPlacement& candidate : candidates) {
        const auto found = constraints.minimumSizes().find(candidate.windowID);
        minimumSizes.push_back(found == constraints.minimumSizes().end() ? Size{} : found->second);
    }

    // Falls back to the first candidate when no primary is set or its record is not among the
    // candidates.
    std::size_t primary = 0;
    if (primaryRecordID) {
        const auto found = std::ranges::find(candidates, *primaryRecordID, &LayoutPlacement::recordID);
        if (found != candidates.end()) primary = static_cast<std::size_t>(found - candidates.begin());
    }
    // Every packing holds the primary: one larger than the whole usable frame would leave every other
    // window out, so the first window (in tile order) that fits there alone takes its part.
    const auto fitsAlone = [&](std::size_t index) {
        return lengthsFit(1, minimumSizes[index].width, usable.size.width) &&
               lengthsFit(1, minimumSizes[index].height, usable.size.height);
    };
    bool primaryPassedOn = false;
    // If no window fits alone, the primary stays what it was and primaryPassedOn remains false.
    if (!fitsAlone(primary)) {
        for (std::size_t index = 0; index < candidates.size() && !primaryPassedOn; ++index) {
            if (fitsAlone(index)) {
                primary = index;
                primaryPassedOn = true;
            }
        }
    }

    // Rounding is all or nothing. With whole bounds, gap and minimums, snapping edges cannot push
    // a tile outside, change a gap or take it below its minimum; a single minimum such as 300.5
    // turns it off for the whole display.
    bool rounding = isWhole(usable.minX()) && isWhole(usable.maxX()) && isWhole(usable.minY()) &&
                    isWhole(usable.maxY()) && isWhole(gap);
    for (const Size& minimum : minimumSizes)
        rounding = rounding && isWhole(minimum.width) && isWhole(minimum.height);

    // A plan that fell back to a grid records the preset it came from in these flags, so a new
    // negotiation starts from that preset again instead of staying a grid.
    const LayoutPreset mode = usedSplitOverflowFallback   ? LayoutPreset::split
                              : usedStackOverflowFallback ? LayoutPreset::masterAndStack
                                                          : effectivePreset;
    const std::optional<Packing> packing =
        Negotiation(*this, candidates, minimumSizes, primary, rounding, mode).search();

    // Entries left empty mark the windows without a place. If no packing was found, that is every
    // candidate.
    std::vector<std::optional<Rect>> framesByIndex(candidates.size());
    if (packing) {
        for (const PackedFrame& packed : packing->frames) framesByIndex[packed.index] = packed.frame;
    }
    const bool gridFallback = packing && packing->gridFallback;

    DisplayLayoutPlan result = *this;
    result.placements.clear();
    result.overflowRecordIDs.clear();
    result.negotiatedBounds.clear();

    std::unordered_set<WindowRecordID> candidateRecords;
    for (const LayoutPlacement& candidate : candidates) candidateRecords.insert(candidate.recordID);
    std::unordered_set<WindowRecordID> listed;
    // Keeps only earlier overflow records that are not candidates, because the candidates are
    // decided afresh below. The listed set keeps a record from appearing twice.
    for (const WindowRecordID& record : overflowRecordIDs) {
        if (!candidateRecords.contains(record) && listed.insert(record).second)
            result.overflowRecordIDs.push_back(record);
    }

    bool hasOverflow = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const LayoutPlacement& candidate = candidates[i];
        if (framesByIndex[i]) continue;
        hasOverflow = true;
        exclusions.push_back({candidate.recordID, LayoutExclusionReason::insufficientSpace()});
        if (listed.insert(candidate.recordID).second) result.overflowRecordIDs.push_back(candidate.recordID);
    }

    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const LayoutPlacement& candidate = candidates[i];
        if (framesByIndex[i]) {
            result.placements.push_back(
                {candidate.recordID, candidate.windowID,
                 trimmedToMaximum(*framesByIndex[i], minimumSizes[i], candidate.windowID, constraints),
                 candidate.kind});
        }
        // Records the minimum used for every candidate that has a learned one, including those
        // left out.
        if (constraints.minimumSizes().contains(candidate.windowID))
            result.negotiatedBounds[candidate.windowID] = minimumSizes[i];
    }

    if (primaryPassedOn && packing) result.primaryRecordID = candidates[primary].recordID;
    result.effectivePreset = gridFallback ? LayoutPreset::grid : mode;
    // At most one flag is set, and only together with the grid preset; they are what the mode
    // choice above reads on the next negotiation.
    result.usedSplitOverflowFallback = mode == LayoutPreset::split && gridFallback;
    result.usedStackOverflowFallback = mode == LayoutPreset::masterAndStack && gridFallback;
    // With a candidate list the answer is computed anew. Without one, windows dropped earlier are
    // no longer visible here, so an earlier shortage is carried forward.
    result.hasInsufficientSpace = hasOverflow || (candidatePlacements ? false : hasInsufficientSpace);
    result.packingIsExhaustive = candidates.size() <= kExhaustivePackingLimit;
    result.innerGap = gap;
    return result;
}

// Negotiates the displays in order, all appending to one exclusion list. The records are collected
// from all displays first, because old exclusions must be filtered before new ones are added.
LayoutPlan LayoutPlan::negotiated(const LayoutSizeConstraints& constraints) const {
    std::unordered_set<WindowRecordID> negotiatedRecords;
    for (const DisplayLayoutPlan& display : displays) {
        const auto& candidates =
            display.candidatePlacements ? *display.candidatePlacements : display.placements;
        for (const LayoutPlacement& candidate : candidates) negotiatedRecords.insert(candidate.recordID);
    }
    LayoutPlan result{projectID, requestedPreset, {}, {}, failure};
    for (const LayoutExclusion& exclusion : exclusions) {
        // Drops an earlier lack-of-space entry for a window that is a candidate again; kept, it
        // would contradict a new placement or duplicate a new exclusion. Exclusions for other
        // reasons stay.
        const bool stale = exclusion.reason.kind == LayoutExclusionReason::Kind::insufficientSpace &&
                           negotiatedRecords.contains(exclusion.recordID);
        if (!stale) result.exclusions.push_back(exclusion);
    }
    result.displays.reserve(displays.size());
    for (const DisplayLayoutPlan& display : displays)
        result.displays.push_back(display.negotiated(constraints, result.exclusions));
    return result;
}

}  // namespace quorvane
