#pragma once

#include <vector>

#include "model/DisplayIdentity.h"

namespace quorvane {

// Which catalog identity each connected display is: one resolution per candidate, in candidate order.
// Matches on the platform UUID alone (exact equality) or on an explicit binding; a faulty catalog
// (an identity held twice) or a binding that does not fit leaves every display unresolved. Linear in
// the sizes of the three lists; no side effects.
std::vector<DisplayIdentityResolution> resolveDisplayIdentities(
    const std::vector<DisplayIdentityCandidate>& candidates, const std::vector<KnownDisplayIdentity>& catalog,
    const std::vector<DisplayIdentityBinding>& bindings);

}  // namespace quorvane
