#pragma once

#include <optional>
#include <string>

#include "display/DisplayTopology.h"
#include "model/DisplayIdentity.h"

namespace quorvane {

// The one-line name of a display identity: the name of the first display of the snapshot resolved to
// it followed by " [" + the first 8 characters of its UUID + "]"; without such a display,
// "Saved display [" + those 8 characters + "] (missing or unresolved)".
std::string displayIdentityLabel(const DisplayIdentityID& id,
                                 const std::optional<DisplayTopologySnapshot>& snapshot);

}  // namespace quorvane
