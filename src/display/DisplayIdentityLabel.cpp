/*
 * Labels a display with its name from the snapshot and the first eight characters of its UUID, or
 * with a fallback text when there is no snapshot or match.
 */
#include "display/DisplayIdentityLabel.h"

namespace quorvane {

std::string displayIdentityLabel(const DisplayIdentityID& id,
                                 const std::optional<DisplayTopologySnapshot>& snapshot) {
    const std::string shortID = id.rawValue.uuidString().substr(0, 8);
    if (snapshot) {
        for (const TopologyDisplay& display : snapshot->signature.displays)
            if (display.identity.identityID() == id) return display.probe.name + " [" + shortID + "]";
    }
    return "Saved display [" + shortID + "] (missing or unresolved)";
}

}  // namespace quorvane
