#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/WindowDescriptor.h"

namespace quorvane {

// The open windows setup offers to put into projects: persistent applications' standard windows that
// belong to no project, are not ours, not full screen (nor of unknown full-screen state), have a storable
// frame and are on this desktop, visible or minimised. Kept in the given order.
std::vector<WindowDescriptor> onboardingAdoptionCandidates(
    const std::vector<WindowDescriptor>& managedWindows,
    const std::function<bool(const WindowIdentifier&)>& isAssigned, std::int32_t ownProcessIdentifier);

}  // namespace quorvane
