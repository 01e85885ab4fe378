/*
 * Copies the windows that pass every test into a new vector in one pass, so an empty input gives
 * an empty result.
 */
#include "ui/models/OnboardingAdoptionCandidates.h"

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {

std::vector<WindowDescriptor> onboardingAdoptionCandidates(
    const std::vector<WindowDescriptor>& managedWindows,
    const std::function<bool(const WindowIdentifier&)>& isAssigned, std::int32_t ownProcessIdentifier) {
    std::vector<WindowDescriptor> kept;
    for (const WindowDescriptor& window : managedWindows) {
        // An unknown state fails this test just as a known full-screen one does.
        const bool fullScreenKnownOff =
            window.fullScreen.kind == WindowBooleanState::Kind::known && !window.fullScreen.value;
        // `window.frame` is tested before it is dereferenced, so those two conditions must keep
        // their order.
        if (window.hasPersistentBundleIdentifier && !isAssigned(window.id) &&
            window.processIdentifier != ownProcessIdentifier &&
            isStandardApplicationWindow(window.role, window.subrole, window.accessibilityIdentifier) &&
            fullScreenKnownOff && window.frame && DisplayPlacementGeometry::isValidFrame(*window.frame) &&
            isManageable(window.visibility))
            kept.push_back(window);
    }
    return kept;
}

}  // namespace quorvane
