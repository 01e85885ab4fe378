/*
 * Decides from the observed frame, the requested frame and the work area alone whether a window
 * that kept too large a size needs a place of its own, and finds that place by clamping its origin
 * without touching its size.
 */
#include "layout/OversizedWindowPlacement.h"

#include <algorithm>

namespace quorvane {

std::optional<OversizedWindowPlacement> oversizedWindowPlacement(const Rect& observed,
                                                                 const std::optional<Rect>& requested,
                                                                 const Rect& workArea, double slack) {
    using Outcome = OversizedWindowOutcome;
    const bool refusedSize = !requested || observed.size.width > requested->size.width + slack ||
                             observed.size.height > requested->size.height + slack;
    // This matters only for a window without a requested frame. One that refused its tile gets a
    // result even when it lies inside.
    const bool inside = observed.minX() >= workArea.minX() && observed.minY() >= workArea.minY() &&
                        observed.maxX() <= workArea.maxX() && observed.maxY() <= workArea.maxY();
    if (!refusedSize || (inside && !requested)) return std::nullopt;
    // Clamped against the far edge first and the near edge last, so that a window wider or taller than
    // the work area keeps its top-left corner inside.
    const double x =
        std::max(workArea.minX(), std::min(observed.minX(), workArea.maxX() - observed.size.width));
    // In a work area from 0 to 800, a window 500 high with its top at 400 goes to 300. One 900
    // high has a far-edge limit of −100, which the outer max brings back to 0.
    const double y =
        std::max(workArea.minY(), std::min(observed.minY(), workArea.maxY() - observed.size.height));
    const bool wider = observed.size.width > workArea.size.width;
    const bool taller = observed.size.height > workArea.size.height;
    // Exact comparison is enough, because clamping returns an origin already in range unchanged.
    const bool moves = x != observed.minX() || y != observed.minY();
    // Size is judged before movement, so a window that is too wide reports that whether or not it
    // also moves.
    const Outcome outcome = wider && taller ? Outcome::largerThanWorkArea
                            : wider         ? Outcome::widerThanWorkArea
                            : taller        ? Outcome::tallerThanWorkArea
                            : moves         ? Outcome::movedInside
                                            : Outcome::staysInside;
    return OversizedWindowPlacement{Rect(x, y, observed.size.width, observed.size.height), outcome, moves};
}

}  // namespace quorvane
