#pragma once

#include <optional>
#include <vector>

#include "display/DisplayTopology.h"
#include "display/DominantDisplay.h"
#include "model/DisplayPlacementState.h"
#include "model/PersistedWindowRecord.h"
#include "platform/Geometry.h"

// Small geometric helpers shared by the store's display-placement operations.
namespace quorvane::store_geometry {

inline Rect rectOf(const CodableFrame& frame) {
    return Rect(frame.x, frame.y, frame.width, frame.height);
}
inline CodableFrame codableFrameOf(const Rect& rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

// The displays that can be drawn on (those with a frame), in the given order.
inline std::vector<TopologyDisplay> drawableDisplays(const std::vector<TopologyDisplay>& displays) {
    std::vector<TopologyDisplay> drawable;
    for (const auto& display : displays) {
        if (display.frame) drawable.push_back(display);
    }
    return drawable;
}

// (desired − usable) / (usable extent − desired extent) when that room is positive, else 0.5; unclamped.
inline double placementFraction(double desiredOrigin, double usableOrigin, double usableExtent,
                                double desiredExtent) {
    const double room = usableExtent - desiredExtent;
    return room > 0 ? (desiredOrigin - usableOrigin) / room : 0.5;
}

inline WindowDisplayPlacement makePlacement(const DisplayIdentityID& display, const CodableFrame& usable,
                                            const CodableFrame& desired,
                                            WindowDisplayPlacement::Provenance provenance) {
    return {display,
            usable,
            desired,
            placementFraction(desired.x, usable.x, usable.width, desired.width),
            placementFraction(desired.y, usable.y, usable.height, desired.height),
            provenance};
}

// Removes the record's working placements on `topology`.
inline void removeWorkingPlacements(std::vector<WorkingWindowDisplayPlacement>& placements,
                                    const WindowRecordID& record, const DisplayTopologyKey& topology) {
    std::erase_if(placements, [&](const WorkingWindowDisplayPlacement& placement) {
        return placement.recordID == record && placement.checkpoint.topology == topology;
    });
}

}  // namespace quorvane::store_geometry
