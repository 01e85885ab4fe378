#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "display/DisplayRecoveryPlan.h"
#include "display/DisplayTopology.h"
#include "model/DisplayPlacementState.h"
#include "model/LayoutPlan.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/WindowEligibilityPolicy.h"

namespace quorvane {

// What one planning pass reads besides the planner's eligibility policy.
struct DisplayRecoveryPlanRequest {
    std::vector<DisplayRecoveryMember> members{};
    ProjectLayoutConfiguration configuration{};
    ProjectID project{};
    // Its arrangements, project defaults, working placements and recovery states are read.
    DisplayWorkspaceState displayState{};
    DisplayTopologySnapshot topology{};
    // Plan from the working state instead of a saved arrangement, and prefer a window's working placement
    // to its protected source.
    bool workingState = false;
    // Windows that the project's layout tiles become tiles.
    bool tiling = false;
    // The project's primary window per display identity on this topology.
    std::unordered_map<DisplayIdentityID, WindowRecordID> primaries{};
    LayoutFocusHint focusTarget{};
};

// Decides where every remembered window of one project goes on one settled topology: the saved
// arrangement to follow, each window's destination display with its reason, and its frame there (a
// saved or relocated frame, or a tile of the project's layout). A pure function of its inputs and the
// policy; never throws: problems end in the plan's failure or in exclusions.
struct DisplayRecoveryPlanner {
    // Marks the program's own windows and decides tiled, floating or excluded.
    WindowEligibilityPolicy eligibilityPolicy;

    DisplayRecoveryPlan plan(const DisplayRecoveryPlanRequest& request) const;

    static DisplayArrangementSelection selectArrangement(const std::vector<SavedDisplayArrangement>& saved,
                                                         const DisplayTopologySnapshot& topology,
                                                         bool workingState);

    // Identified displays first, by identity text; then the others by display number.
    static bool displayPrecedes(const TopologyDisplay& a, const TopologyDisplay& b);
    static void sortDisplays(std::vector<TopologyDisplay>& displays);
    // None unless both frames are present and valid and the frame contains the visible frame.
    static std::optional<LayoutDisplay> layoutDisplay(const TopologyDisplay& display);
    // The display whose frame overlaps the window most; the earlier one of equal overlaps.
    static const TopologyDisplay* currentDisplay(const std::vector<TopologyDisplay>& displays,
                                                 const Rect& windowFrame);
    static const TopologyDisplay* displayWithIdentity(const std::vector<TopologyDisplay>& displays,
                                                      const std::optional<DisplayIdentityID>& identity);
    static const TopologyDisplay* builtInDisplay(const std::vector<TopologyDisplay>& displays);
    static const TopologyDisplay* primaryDisplay(const std::vector<TopologyDisplay>& displays);
    static const TopologyDisplay* firstResolvedDisplay(const std::vector<TopologyDisplay>& displays);
};

}  // namespace quorvane
