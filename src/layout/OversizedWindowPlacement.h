#pragma once

#include <optional>

#include "platform/Geometry.h"

namespace quorvane {

// What became of a window that kept a larger size than its place. Each case has its own sentence.
enum class OversizedWindowOutcome {
    movedInside,         // moved so that it lies wholly inside its display's work area
    staysInside,         // larger than its tile but already inside the work area: left where it is
    widerThanWorkArea,   // its left edge at the work area's left edge, inside from top to bottom
    tallerThanWorkArea,  // its top edge at the work area's top edge, inside from side to side
    largerThanWorkArea,  // larger in both directions: its top-left corner at the work area's top-left
    notMoved,            // the move it needed did not land
};

// Where such a window goes and which case it is.
struct OversizedWindowPlacement {
    Rect frame;  // where the window goes: its own frame when it stays
    OversizedWindowOutcome outcome = OversizedWindowOutcome::movedInside;
    bool moves = false;

    friend bool operator==(const OversizedWindowPlacement&, const OversizedWindowPlacement&) = default;
};

// The place of a window that kept a larger size than `requested` (its tile) by more than `slack` in either
// direction, or that has no `requested` frame (it was left out for want of room) and sticks out of
// `workArea`: the same size, moved so that it lies wholly inside the work area, or as much of it as fits
// with its top-left corner inside. None for any other window, and for a window without a place that
// already lies inside. Global top-left coordinates.
std::optional<OversizedWindowPlacement> oversizedWindowPlacement(const Rect& observed,
                                                                 const std::optional<Rect>& requested,
                                                                 const Rect& workArea, double slack);

}  // namespace quorvane
