/*
 * Computes where a window lands on a target frame while keeping its relative position. A position
 * is held as one fraction per axis: the share of the free room, frame length minus window length,
 * that lies before the window. placeSavedFrame takes saved fractions, relocateFrame derives them
 * from the current frame, and unless the frame can stay as it is, both end in relocate, which
 * shrinks, places and verifies. Unusable input comes back as a Failure instead of a frame.
 */
#include "model/DisplayPlacementGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorvane {
namespace {

using GeometryFailure = DisplayPlacementGeometry::Failure;
using GeometryResult = DisplayPlacementGeometry::Result;

Rect rectOf(const CodableFrame& frame) {
    return Rect(frame.x, frame.y, frame.width, frame.height);
}

bool isFiniteAndPositive(const Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

// A window 400 long at 150 in a source from 0 to 1000 gives 150 / 600 = 0.25. Without free room
// the division is skipped and 0.5 means centred.
double fractionOfFreeRoom(double windowMin, double windowLength, double sourceMin, double sourceLength) {
    return sourceLength > windowLength ? (windowMin - sourceMin) / (sourceLength - windowLength) : 0.5;
}

// With fraction 0.25, a target from 1000 to 1800 and length 400, the result is 1000 + 400 * 0.25 =
// 1100. Clamping the fraction brings a window that hung outside its source inside the target; the
// return line then bounds rounding errors.
double placeAlong(double targetMin, double targetLength, double length, double fraction) {
    const double candidate = targetMin + (targetLength - length) * std::clamp(fraction, 0.0, 1.0);
    return std::min(std::max(candidate, targetMin), targetMin + targetLength - length);
}

// Shrinks `size` to the target and places it at the fractions of the target's free room.
GeometryResult relocate(const Size& size, double horizontal, double vertical, const Rect& target) {
    const Size placed{std::min(target.size.width, size.width), std::min(target.size.height, size.height)};
    const Rect result(placeAlong(target.minX(), target.size.width, placed.width, horizontal),
                      placeAlong(target.minY(), target.size.height, placed.height, vertical), placed.width,
                      placed.height);
    if (!DisplayPlacementGeometry::isValidFrame(result) || !target.contains(result))
        return Unexpected{GeometryFailure::invalidGeometry};
    return result;
}

}  // namespace

bool DisplayPlacementGeometry::isValidFrame(const Rect& rect) {
    if (rect.isNull() || rect.isInfinite()) return false;
    // maxX and maxY need their own check because a finite origin plus a finite size can still
    // overflow to infinity.
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height) && std::isfinite(rect.maxX()) && std::isfinite(rect.maxY()) &&
           rect.size.width > 0 && rect.size.height > 0;
}

GeometryResult DisplayPlacementGeometry::placeSavedFrame(
    const WindowDisplayPlacement& placement, const std::optional<DisplayIdentityID>& targetDisplayID,
    const std::optional<Size>& fixedSize, const Rect& targetFrame) {
    const Rect desired = rectOf(placement.desiredFrame);
    const Rect source = rectOf(placement.sourceUsableFrame);
    if (!isValidFrame(targetFrame) || !isValidFrame(desired) || !isValidFrame(source) ||
        !std::isfinite(placement.horizontalFraction) || !std::isfinite(placement.verticalFraction))
        return Unexpected{GeometryFailure::invalidGeometry};
    const Size working = fixedSize.value_or(desired.size);
    // desired.size already passed isValidFrame, so this can fail only for a given fixedSize.
    if (!isFiniteAndPositive(working)) return Unexpected{GeometryFailure::invalidGeometry};
    if (fixedSize && (working.width > targetFrame.size.width || working.height > targetFrame.size.height))
        return Unexpected{GeometryFailure::fixedSizeDoesNotFit};
    // When nothing changed, the saved frame is returned exactly instead of being recomputed from
    // the fractions, which could shift it.
    const bool unchanged = targetDisplayID == placement.intendedDisplayID && targetFrame == source &&
                           working == desired.size && targetFrame.contains(desired);
    if (unchanged) return desired;
    return relocate(working, placement.horizontalFraction, placement.verticalFraction, targetFrame);
}

GeometryResult DisplayPlacementGeometry::relocateFrame(const Rect& windowFrame,
                                                       const std::optional<Rect>& sourceFrame, bool fixedSize,
                                                       const Rect& targetFrame) {
    if (!isValidFrame(windowFrame) || !isValidFrame(targetFrame))
        return Unexpected{GeometryFailure::invalidGeometry};
    if (fixedSize && (windowFrame.size.width > targetFrame.size.width ||
                      windowFrame.size.height > targetFrame.size.height))
        return Unexpected{GeometryFailure::fixedSizeDoesNotFit};
    double horizontal = 0.5;
    double vertical = 0.5;
    if (sourceFrame) {
        const Rect& source = *sourceFrame;
        // An equal source needs no validity check of its own, as targetFrame has passed one.
        if (source == targetFrame && source.contains(windowFrame)) return windowFrame;
        if (!isValidFrame(source)) return Unexpected{GeometryFailure::invalidGeometry};
        horizontal =
            fractionOfFreeRoom(windowFrame.minX(), windowFrame.size.width, source.minX(), source.size.width);
        vertical = fractionOfFreeRoom(windowFrame.minY(), windowFrame.size.height, source.minY(),
                                      source.size.height);
    }
    // Finite inputs can still overflow in the subtraction or division, and clamp would pass NaN
    // on.
    if (!std::isfinite(horizontal) || !std::isfinite(vertical))
        return Unexpected{GeometryFailure::invalidGeometry};
    return relocate(windowFrame.size, horizontal, vertical, targetFrame);
}

}  // namespace quorvane
