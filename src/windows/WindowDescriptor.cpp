/*
 * Decides whether a window's metadata holds a usable frame and whether its role, subrole and
 * identifier describe a standard window other than an open or save panel.
 */
#include "windows/WindowDescriptor.h"

#include "display/DisplayPlacementGeometry.h"

namespace quorvane {

bool WindowAutomationMetadata::hasValidFrame() const {
    return frame && DisplayPlacementGeometry::isValidFrame(*frame);
}

bool isStandardApplicationWindow(const std::optional<std::string>& role,
                                 const std::optional<std::string>& subrole,
                                 const std::optional<std::string>& accessibilityIdentifier) {
    // An absent role or subrole fails here, while an absent identifier passes below.
    if (role != "AXWindow" || subrole != "AXStandardWindow") return false;
    const std::string identifier = accessibilityIdentifier.value_or("");
    return identifier != "open-panel" && identifier != "save-panel";
}

}  // namespace quorvane
