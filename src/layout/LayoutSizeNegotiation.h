#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "model/LayoutPlan.h"
#include "platform/Geometry.h"

// The packing behind the size negotiation: windows are packed again so that each placed one gets at
// least its learned minimum size. Window indices are positions in a display plan's candidate list;
// `minimumSizes` holds one size per candidate ((0, 0) when none is learned). "Nothing" is an absent
// result, never an error.
namespace quorvane {

// A packed frame of the window at `index`.
struct PackedFrame {
    std::size_t index = 0;
    Rect frame;

    friend bool operator==(const PackedFrame&, const PackedFrame&) = default;
};

using PackedFrames = std::vector<PackedFrame>;

// The relative slack for comparing lengths among k values: 8 × max(k, 1) × max(1, largest magnitude)
// × 2⁻⁵².
double packingTolerance(std::initializer_list<double> values);

// `sum` fits into `available` for `count` slots within the packing tolerance; false when either is not
// finite.
bool lengthsFit(std::size_t count, double sum, double available);

// One length per slot summing to length − (n − 1) × gap: slots whose minimum (at least 1) exceeds an
// equal share keep their minimum, the rest share equally. Nothing when the minimums do not fit.
std::optional<std::vector<double>> distributeLengths(std::span<const double> minimums, double length,
                                                     double gap);

// Windows side by side at full height, validated through placementsFromPackedFrames.
std::optional<PackedFrames> packColumns(std::span<const std::size_t> indices,
                                        std::span<const Size> minimumSizes, bool rounding, const Rect& usable,
                                        double gap);

// A main column and a stack column, windows stacked top to bottom in each; not yet validated.
std::optional<PackedFrames> packTwoColumns(std::span<const std::size_t> mainIndices,
                                           std::span<const std::size_t> stackIndices,
                                           std::span<const Size> minimumSizes, const DisplayLayoutPlan& plan,
                                           std::span<const LayoutPlacement> candidates, const Rect& usable,
                                           double gap);

// A grid filled row by row, trying column counts in gridColumnCountOrder; not yet validated.
std::optional<PackedFrames> packGrid(std::span<const std::size_t> indices, std::span<const Size> minimumSizes,
                                     const Rect& usable, double gap);

// The frames rounded (see roundPackedFrame) and checked: valid, inside the usable frame, at least their
// minimum size and a gap apart from each other, all within the packing tolerance.
std::optional<PackedFrames> placementsFromPackedFrames(const Rect& usable, double gap,
                                                       const PackedFrames& frames, bool rounding,
                                                       std::span<const Size> minimumSizes);

// With `rounding`, every edge snapped to a whole point; then a far edge that overshoots the usable
// frame by no more than the tolerance is pulled inside it.
Rect roundPackedFrame(const Rect& frame, bool rounding, const Rect& usable);

// Column counts nearer the square root's ceiling come first; at equal distance the larger one.
bool gridColumnCountOrder(std::size_t first, std::size_t second, std::size_t reference);

// Larger subsets first; between equal sizes, the one holding the lowest index where they differ.
bool subsetOrder(std::uint32_t first, std::uint32_t second, std::size_t count);

// The largest candidate count that the negotiation searches exhaustively; above it, candidates are
// dropped from the end one by one.
inline constexpr std::size_t kExhaustivePackingLimit = 12;

}  // namespace quorvane
