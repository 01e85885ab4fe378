/*
 * Fills in display and snapshot values by hand, so that a test can state an arrangement of
 * displays in one expression, in the order it lists them.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "display/DisplayTopology.h"

namespace quorvane::testing {

// A drawable display of a published topology, resolved unless told otherwise.
inline TopologyDisplay topologyDisplay(
    std::uint32_t runtimeID, Rect frame, std::string name, bool builtIn = false,
    DisplayIdentityResolution identity = DisplayIdentityResolution::resolved({})) {
    TopologyDisplay made;
    made.probe.runtimeID = runtimeID;
    made.probe.name = std::move(name);
    made.probe.evidence.isBuiltIn = builtIn;
    made.identity = std::move(identity);
    // Both frames are the same, so no part of the display is reserved; a test that needs a
    // difference changes the returned value.
    made.frame = frame;
    made.visibleFrame = frame;
    return made;
}

inline DisplayTopologySnapshot topologySnapshot(std::vector<TopologyDisplay> displays) {
    DisplayTopologySnapshot snapshot;
    snapshot.signature.displays = std::move(displays);
    return snapshot;
}

}  // namespace quorvane::testing
