/*
 * Compares exclusion reasons and cuts a layout plan down to chosen records, working on a copy.
 */
#include "model/LayoutPlan.h"

namespace quorvane {

bool operator==(const LayoutExclusionReason& a, const LayoutExclusionReason& b) {
    using Kind = LayoutExclusionReason::Kind;
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::safety:
            return a.exclusion == b.exclusion;
        case Kind::floating:
            return a.floatingReason == b.floatingReason;
        case Kind::displayRecovery:
            return a.displayRecoveryReason == b.displayRecoveryReason;
        default:
            return true;
    }
}

// Exclusions, overflow lists and primary records are copied unchanged, so they can still name
// records outside the set; an empty set removes every placement.
LayoutPlan LayoutPlan::restricted(const std::unordered_set<WindowRecordID>& recordIDs) const {
    LayoutPlan copy = *this;
    for (DisplayLayoutPlan& display : copy.displays) {
        std::erase_if(display.placements, [&](const LayoutPlacement& placement) {
            return !recordIDs.contains(placement.recordID);
        });
    }
    return copy;
}

}  // namespace quorvane
