#pragma once

#include <optional>

#include "model/DisplayIdentity.h"
#include "model/DisplayPlacementState.h"
#include "platform/Expected.h"
#include "platform/Geometry.h"

namespace quorvane {

// Pure placement of window frames on displays. All rectangles of one call are in the caller's space.
struct DisplayPlacementGeometry {
    enum class Failure { invalidGeometry, fixedSizeDoesNotFit };
    using Result = Expected<Rect, Failure>;

    DisplayPlacementGeometry() = delete;

    // Not null or infinite; finite x, y, width, height and far edges; width and height above 0.
    static bool isValidFrame(const Rect& rect);

    // The remembered placement on the target frame (a display's usable area): the desired frame
    // unchanged when the placement was taken on that very display with that size and still fits,
    // else the working size (the fixed size of a window that cannot be resized, or the saved size)
    // shrunk to the target and put at the placement's fractions of the target's free room.
    static Result placeSavedFrame(const WindowDisplayPlacement& placement,
                                  const std::optional<DisplayIdentityID>& targetDisplayID,
                                  const std::optional<Size>& fixedSize, const Rect& targetFrame);

    // A live window frame moved from the display it is on (sourceFrame, if known) to the target,
    // keeping its relative place in the free room (centred without a source).
    static Result relocateFrame(const Rect& windowFrame, const std::optional<Rect>& sourceFrame,
                                bool fixedSize, const Rect& targetFrame);
};

}  // namespace quorvane
