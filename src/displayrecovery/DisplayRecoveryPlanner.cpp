/*
 * Turns a display topology, saved display state, a layout configuration and a project's members
 * into one plan of window destinations and frames. Checks on the topology, arrangement,
 * configuration and member identities come first, and a failed check ends the plan with a failure.
 * Displays are then sorted and members visited in order; each is screened, given a checkpoint and
 * a destination, and then excluded, placed directly or handed on as a tile. Tiles are laid out
 * together at the end and merged back in member order. A single PlanningPass carries the shared
 * state between these steps.
 */
#include "displayrecovery/DisplayRecoveryPlanner.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

using Failure = DisplayRecoveryPlan::Failure;
using Reason = DisplayRecoveryDestination::Reason;
using ExclusionReason = DisplayRecoveryExclusionReason;

// The entries of a stored list that concern the planned project, by record: each list is read once per
// pass, not once per member.
template <class T>
using ByRecord = std::unordered_map<WindowRecordID, std::vector<const T*>>;

// The index stores pointers into the list, so the list must outlive it and stay unchanged.
// Repeated entries for a record are all kept, which lets singleEntry notice them later.
template <class T, class Keep>
ByRecord<T> indexByRecord(const std::vector<T>& list, Keep keep) {
    ByRecord<T> index;
    for (const T& entry : list)
        if (keep(entry)) index[entry.recordID].push_back(&entry);
    return index;
}

// What one planning pass carries from member to member.
struct PlanningPass {
    // Request, policy and plan are held by reference and the indexes point into the request, so a
    // pass must not outlive the plan() call that made it.
    const DisplayRecoveryPlanRequest& request;
    const WindowEligibilityPolicy& policy;
    DisplayRecoveryPlan& plan;
    // Null unless the topology matched exactly one saved arrangement.
    const SavedDisplayArrangement* arrangement = nullptr;
    ProjectDisplayDefaults defaults{};
    // This list and layoutDisplays run in parallel: the same index means the same display. Neither
    // may be sorted or resized once members are being planned, because layoutOf relies on the
    // match and destinations are chosen by pointer.
    std::vector<TopologyDisplay> displays{};
    std::vector<LayoutDisplay> layoutDisplays{};
    // Tiles wait here until every member has been visited, since their frames come from one layout
    // over all of them.
    std::vector<LayoutMember> layoutMembers{};
    ByRecord<ArrangementWindowPlacement> arrangementPlacements{};
    ByRecord<WorkingWindowDisplayPlacement> workingPlacements{};
    ByRecord<WindowDisplayRecoveryState> recoveryStates{};

    void exclude(const WindowRecordID& record, ExclusionReason reason) {
        plan.exclusions.push_back({record, std::move(reason)});
    }
};

bool isTopologyPlannable(const DisplayTopologySnapshot& topology) {
    if (topology.signature.drawableDisplays().empty()) return false;
    // A display without a resolved identity can still be planned for, while any other issue stops
    // the plan. A topology without a key also passes, as long as the remaining checks hold.
    for (const DisplayTopologyIssue& issue : topology.signature.issues)
        if (issue.kind != DisplayTopologyIssue::Kind::unresolvedIdentity) return false;
    if (topology.topologyKey && topology.topologyKey->mode == DisplayTopologyKey::Mode::mirrored)
        return false;
    const auto top = topology.signature.primaryScreenTop;
    return top && std::isfinite(*top);
}

// The first screening rule the member fails; none when it passes them all.
std::optional<ExclusionReason> screen(const DisplayRecoveryMember& member, const ProjectID& project,
                                      const WindowEligibilityPolicy& policy) {
    using Exclusion = WindowEligibilityExclusion;
    using Kind = Exclusion::Kind;
    if (!member.projectID) return ExclusionReason::of(ExclusionReason::Kind::unassigned);
    if (*member.projectID != project) return ExclusionReason::of(ExclusionReason::Kind::inactiveProject);
    // Everything below reads the bound window, so this test has to come before the dereference.
    if (!member.window) return ExclusionReason::of(ExclusionReason::Kind::pendingBinding);
    const WindowAutomationMetadata& window = *member.window;
    if (window.id.processIdentifier == policy.ownProcessIdentifier)
        return ExclusionReason::safety(Exclusion{Kind::ownApplication});
    if (!isStandardApplicationWindow(window.role, window.subrole, window.accessibilityIdentifier))
        return ExclusionReason::safety(Exclusion{Kind::nonstandardWindow});
    // The value is read only after the state is known to be known; an unknown full-screen state
    // excludes the window instead of counting as false.
    if (window.fullScreen.kind != WindowBooleanState::Kind::known)
        return ExclusionReason::safety(Exclusion::unverifiedFullScreen(window.fullScreen));
    if (window.fullScreen.value) return ExclusionReason::safety(Exclusion{Kind::nativeFullScreen});
    // Presence comes before validity, so a missing frame and a bad one give different reasons, and
    // the dereference further down is covered.
    if (!window.frame) return ExclusionReason::safety(Exclusion{Kind::missingFrame});
    if (!window.hasValidFrame()) return ExclusionReason::safety(Exclusion{Kind::invalidFrame});
    if (!isManageable(window.visibility))
        return ExclusionReason::safety(Exclusion{Kind::unsupportedVisibility});
    if (window.isMinimized) return ExclusionReason::safety(Exclusion{Kind::minimized});
    // Movability must be known and true. Resizability below only has to be known: a window known
    // not to resize still passes and is later placed by position only.
    if (window.movable != WindowBooleanState::known(true))
        return ExclusionReason::safety(Exclusion::cannotMove(window.movable));
    if (window.resizable.kind != WindowBooleanState::Kind::known)
        return ExclusionReason::safety(Exclusion::cannotResize(window.resizable));
    // Tested after the window's own safety rules, so a window that breaks one of them reports that
    // reason rather than the failed restoration.
    if (member.restorationFailed) return ExclusionReason::of(ExclusionReason::Kind::restorationFailed);
    // The geometry code has its own test for a valid frame, apart from hasValidFrame, and a member
    // must pass both before its frame is used for placement.
    if (!DisplayPlacementGeometry::isValidFrame(*window.frame))
        return ExclusionReason::safety(Exclusion{Kind::invalidFrame});
    return std::nullopt;
}

std::unordered_set<DisplayIdentityID> identitiesOf(const DisplayTopologyKey& key) {
    return {key.identities.begin(), key.identities.end()};
}

// The effective configuration of an exact arrangement, or none when its entry for the project is unusable.
std::optional<SavedProjectDisplayConfiguration> arrangementEntry(const SavedDisplayArrangement& arrangement,
                                                                 const ProjectID& project) {
    // Both halves of the entry must name the project. A stored member order makes the entry
    // unusable, because plan() takes the order from the request instead.
    const auto entry = std::ranges::find_if(
        arrangement.projects, [&](const auto& saved) { return saved.layout.projectID == project; });
    if (entry == arrangement.projects.end() || entry->displays.projectID != project ||
        !entry->layout.memberOrder.empty())
        return std::nullopt;
    return *entry;
}

bool hasRepeatedRecord(const std::vector<WindowRecordID>& order) {
    std::unordered_set<WindowRecordID> seen;
    // insert reports false in its second value when the record is already in the set, so the
    // search stops at the first repeat.
    return std::ranges::any_of(order,
                               [&](const WindowRecordID& record) { return !seen.insert(record).second; });
}

bool hasDuplicateMembers(const std::vector<DisplayRecoveryMember>& members) {
    std::unordered_set<WindowRecordID> records;
    std::unordered_set<WindowIdentifier> windows;
    for (const DisplayRecoveryMember& member : members) {
        if (!records.insert(member.recordID).second) return true;
        // A member without a window is compared by record only, so several unbound members do not
        // clash with each other.
        if (member.window && !windows.insert(member.window->id).second) return true;
    }
    return false;
}

// The sorted drawable displays as layout displays; none when one is unusable or two collide.
std::optional<std::vector<LayoutDisplay>> layoutDisplaysOf(const std::vector<TopologyDisplay>& displays) {
    std::vector<LayoutDisplay> result;
    std::unordered_set<std::uint32_t> numbers;
    std::unordered_set<DisplayIdentityID> identities;
    for (const TopologyDisplay& display : displays) {
        auto layout = DisplayRecoveryPlanner::layoutDisplay(display);
        // One unusable display or repeated number rejects the whole list. Skipping it instead
        // would shift the later entries and break the index match with the topology displays.
        if (!layout || !numbers.insert(layout->id).second) return std::nullopt;
        if (layout->identityID && !identities.insert(*layout->identityID).second) return std::nullopt;
        result.push_back(std::move(*layout));
    }
    return result;
}

// The one entry of the record; false when it has two or more.
template <class T>
bool singleEntry(const ByRecord<T>& index, const WindowRecordID& record, const T*& found) {
    // No entry is a normal case: the answer is true and found stays null. Only a repeated record
    // gives false, and found is null then too.
    found = nullptr;
    const auto entries = index.find(record);
    if (entries == index.end()) return true;
    if (entries->second.size() > 1) return false;
    found = entries->second.front();
    return true;
}

// The display must be an element of pass.displays itself, not a copy, because its index is worked
// out from its address. The third element gives index 2 and so the third layout display.
const LayoutDisplay& layoutOf(const PlanningPass& pass, const TopologyDisplay& display) {
    const auto index = static_cast<std::size_t>(&display - pass.displays.data());
    return pass.layoutDisplays[index];
}

bool containsWindow(const TopologyDisplay& display, const Rect& frame) {
    return display.visibleFrame && display.visibleFrame->contains(frame);
}

// Tries the configured fallback, the built-in display, the primary display and then the first one
// with an identity. The reason is set even when the last lookup finds nothing, so callers must
// test the pointer before using it.
const TopologyDisplay* fallbackDisplay(const PlanningPass& pass, Reason& reason) {
    if (const auto* configured =
            DisplayRecoveryPlanner::displayWithIdentity(pass.displays, pass.defaults.fallbackDisplayID)) {
        reason = Reason::configuredFallback;
        return configured;
    }
    if (const auto* builtIn = DisplayRecoveryPlanner::builtInDisplay(pass.displays)) {
        reason = Reason::builtInFallback;
        return builtIn;
    }
    if (const auto* primary = DisplayRecoveryPlanner::primaryDisplay(pass.displays)) {
        reason = Reason::primaryFallback;
        return primary;
    }
    reason = Reason::stableFallback;
    return DisplayRecoveryPlanner::firstResolvedDisplay(pass.displays);
}

// The frame and kind of a member that got a destination (or its hand-over to the layout plan).
void place(PlanningPass& pass, const DisplayRecoveryMember& member, const WindowAutomationMetadata& window,
           const std::optional<DisplayPlacementCheckpoint>& checkpoint, const TopologyDisplay* current,
           const LayoutDisplay& destination) {
    const ProjectLayoutConfiguration& configuration = pass.plan.configuration;
    const WindowLayoutDecision decision = pass.policy.layoutDecision(
        window, member.layoutOverride, configuration.floatingApplicationBundleIdentifiers);
    // Screening let only known values through, so a window that is not position-only is known to
    // be resizable.
    const bool positionOnly = window.resizable == WindowBooleanState::known(false);
    // Only a resizable window that the policy wants tiled goes to the layout, and only when tiling
    // is requested and the preset is not freeform. Its placement is added later by completePlan.
    if (pass.request.tiling && configuration.preset != LayoutPreset::freeform &&
        window.resizable == WindowBooleanState::known(true) &&
        decision.kind == WindowLayoutDecision::Kind::tiled) {
        pass.layoutMembers.push_back({member.recordID, window, member.layoutOverride, std::nullopt,
                                      member.lastFocusedAt, false, destination.id});
        return;
    }
    // A checkpoint is replayed on the destination; without one, the present frame is carried over
    // from the current display's visible area. For a position-only window the present size is
    // passed along, as it cannot take another.
    const DisplayPlacementGeometry::Result frame =
        checkpoint ? DisplayPlacementGeometry::placeSavedFrame(
                         checkpoint->placement, destination.identityID,
                         positionOnly ? std::optional<Size>(window.frame->size) : std::nullopt,
                         destination.visibleFrame)
                   : DisplayPlacementGeometry::relocateFrame(*window.frame,
                                                             current ? current->visibleFrame : std::nullopt,
                                                             positionOnly, destination.visibleFrame);
    if (!frame) {
        pass.exclude(member.recordID, ExclusionReason::geometry(frame.error()));
        return;
    }
    using Kind = DisplayRecoveryPlacement::Kind;
    // Position-only takes precedence over floating, so a floating window that cannot be resized is
    // still marked as position-only.
    const Kind kind = positionOnly                                            ? Kind::positionOnly
                      : decision.kind == WindowLayoutDecision::Kind::floating ? Kind::floating
                                                                              : Kind::freeform;
    pass.plan.placements.push_back({member.recordID, window.id, destination.id, *frame, kind});
}

// Screening, checkpoint, destination and placement of one member; false when the plan fails.
bool planMember(PlanningPass& pass, const DisplayRecoveryMember& member) {
    const DisplayRecoveryPlanRequest& request = pass.request;
    // An excluded member returns true: it is left out, but the plan carries on with the others.
    if (auto excluded = screen(member, request.project, pass.policy)) {
        pass.exclude(member.recordID, std::move(*excluded));
        return true;
    }
    const WindowAutomationMetadata& window = *member.window;
    const auto& key = request.topology.topologyKey;

    const ArrangementWindowPlacement* saved = nullptr;
    const WorkingWindowDisplayPlacement* working = nullptr;
    const WindowDisplayRecoveryState* recovery = nullptr;
    const bool single = singleEntry(pass.arrangementPlacements, member.recordID, saved) &&
                        singleEntry(pass.workingPlacements, member.recordID, working) &&
                        singleEntry(pass.recoveryStates, member.recordID, recovery);
    // Two entries for one record in any of the lists leave no way to tell which one holds, so the
    // whole plan fails. Placements gathered from earlier members are dropped with it, so none of
    // them can be applied from a failed plan.
    if (!single) {
        pass.plan.placements.clear();
        pass.plan.failure = Failure::of(Failure::Kind::invalidPlacementState);
        return false;
    }

    std::optional<DisplayPlacementCheckpoint> checkpoint;
    // A placement from the matched arrangement wins outright; working and recovery entries are not
    // consulted for that member.
    if (saved) {
        checkpoint =
            DisplayPlacementCheckpoint{pass.arrangement->topology, saved->placement, pass.arrangement->id};
    } else {
        std::optional<DisplayPlacementCheckpoint> workingCheckpoint;
        if (working) workingCheckpoint = working->checkpoint;
        std::optional<DisplayPlacementCheckpoint> protectedSource;
        if (recovery) protectedSource = recovery->protectedSource;
        // Tells whether the recovery target has already been applied for this topology, which
        // decides the order of preference below.
        const bool targetApplied = recovery && !recovery->needsTargetApplication(key);
        // Suppose the protected source names display A and the working checkpoint names B. While
        // the target still has to be applied, A wins; once it is applied, or when the working
        // state is requested, B wins. Whichever is missing gives way to the other.
        if (request.workingState || targetApplied)
            checkpoint = workingCheckpoint ? workingCheckpoint : protectedSource;
        else
            checkpoint = protectedSource ? protectedSource : workingCheckpoint;
        // The member's own source checkpoint is the last resort, used only when neither list had
        // anything for it.
        if (!checkpoint) checkpoint = member.sourceCheckpoint;
    }
    // A result from validate means a problem. The checkpoint is checked against the identities of
    // its own topology, so a display that is merely absent now does not make it invalid.
    if (checkpoint && checkpoint->placement.validate(identitiesOf(checkpoint->topology))) {
        pass.exclude(member.recordID,
                     ExclusionReason::geometry(DisplayPlacementGeometry::Failure::invalidGeometry));
        return true;
    }

    const std::optional<DisplayIdentityID> remembered =
        checkpoint ? std::optional(checkpoint->placement.intendedDisplayID) : std::nullopt;
    const TopologyDisplay* current = DisplayRecoveryPlanner::currentDisplay(pass.displays, *window.frame);
    const bool currentUnresolved = current && !current->identity.identityID();
    const TopologyDisplay* chosen = DisplayRecoveryPlanner::displayWithIdentity(pass.displays, remembered);
    Reason reason = Reason::intended;
    // This keeps the remembered display even when another is chosen below, so the destination
    // records both where the window goes and where it belongs.
    std::optional<DisplayIdentityID> intended = remembered;
    if (!chosen) {
        // True when the window lies wholly within the visible frame of a display that has no
        // resolved identity. Such a window is not sent to a fallback; unless a project default
        // applies, it ends up excluded.
        const bool unresolvedHere = currentUnresolved && containsWindow(*current, *window.frame);
        // With nothing remembered, the project default comes first, then the display the window is
        // on, and a fallback only if it is on none. A remembered display that is absent skips the
        // first two and goes to a fallback.
        if (!remembered) {
            if (const auto* byDefault = DisplayRecoveryPlanner::displayWithIdentity(
                    pass.displays, pass.defaults.defaultDisplayID)) {
                chosen = byDefault;
                reason = Reason::projectDefault;
                intended = pass.defaults.defaultDisplayID;
            } else if (current && !unresolvedHere) {
                chosen = current;
                reason = Reason::currentDisplay;
            } else if (!current) {
                chosen = fallbackDisplay(pass, reason);
            }
        } else if (!unresolvedHere) {
            chosen = fallbackDisplay(pass, reason);
        }
    }
    if (!chosen) {
        pass.exclude(member.recordID, ExclusionReason::of(ExclusionReason::Kind::unresolvedCurrentDisplay));
        return true;
    }
    // chosen points into pass.displays, as layoutOf requires, because each lookup above searched
    // that list.
    const LayoutDisplay& destination = layoutOf(pass, *chosen);
    // Recorded before the frame is worked out, so a member can have a destination and still be
    // excluded by place() or by the layout.
    pass.plan.destinations.push_back({member.recordID, destination, intended, reason, checkpoint});
    place(pass, member, window, checkpoint, current, destination);
    return true;
}

// The layout of the tiles, its placements and exclusions, and the member order of both lists.
void completePlan(PlanningPass& pass, const std::unordered_map<WindowRecordID, std::size_t>& position) {
    DisplayRecoveryPlan& plan = pass.plan;
    // All tiles go in at once, each already tied to its destination display, so that windows
    // sharing a display are arranged together.
    plan.layout = LayoutPlan::make(pass.layoutMembers, plan.configuration, pass.layoutDisplays, {},
                                   pass.request.primaries, LayoutApplicationIntent::passive,
                                   pass.request.focusTarget, pass.policy);
    // A layout failure also clears the floating, freeform and position-only placements found
    // earlier, so the plan is not applied in part.
    if (plan.layout->failure) {
        plan.failure = Failure::layout(*plan.layout->failure);
        plan.placements.clear();
        return;
    }
    for (const DisplayLayoutPlan& display : plan.layout->displays) {
        for (const LayoutPlacement& placement : display.placements) {
            plan.placements.push_back({placement.recordID, placement.windowID, display.display.id,
                                       placement.frame, DisplayRecoveryPlacement::Kind::tile});
        }
    }
    for (const LayoutExclusion& exclusion : plan.layout->exclusions)
        pass.exclude(exclusion.recordID, ExclusionReason::layout(exclusion.reason));
    // at() throws for a record without a position. The tiles come from the visited members, so
    // their records are expected to be in the map.
    const auto byMember = [&](const auto& a, const auto& b) {
        return position.at(a.recordID) < position.at(b.recordID);
    };
    // Tile placements were appended after the direct ones, so both lists need sorting to return to
    // member order. Destinations were added during the member loop and are already in that order.
    std::ranges::stable_sort(plan.placements, byMember);
    std::ranges::stable_sort(plan.exclusions, byMember);
}

}  // namespace

DisplayArrangementSelection DisplayRecoveryPlanner::selectArrangement(
    const std::vector<SavedDisplayArrangement>& saved, const DisplayTopologySnapshot& topology,
    bool workingState) {
    using Kind = DisplayArrangementSelection::Kind;
    if (workingState) return DisplayArrangementSelection::of(Kind::workingState);
    // Stricter than isTopologyPlannable: here even an unresolved identity rules out a match. The
    // plan can still go on in that case, using the project's defaults instead of an arrangement.
    if (!topology.signature.issues.empty() || !topology.topologyKey ||
        topology.topologyKey->mode == DisplayTopologyKey::Mode::mirrored)
        return DisplayArrangementSelection::of(Kind::unresolvedTopology);
    const SavedDisplayArrangement* match = nullptr;
    for (const SavedDisplayArrangement& arrangement : saved) {
        if (arrangement.topology != *topology.topologyKey) continue;
        // The scan runs past the first match because a second arrangement for the same topology
        // makes the choice ambiguous, which plan() treats as a failure.
        if (match) return DisplayArrangementSelection::of(Kind::ambiguousMatch);
        match = &arrangement;
    }
    return match ? DisplayArrangementSelection::exact(match->id)
                 : DisplayArrangementSelection::of(Kind::noExactMatch);
}

// Displays with an identity come first, ordered by it, and the others follow by runtime ID. For
// example, an unresolved display, B and A sort to A, B, unresolved. When only one of the two has
// an identity, that one precedes.
bool DisplayRecoveryPlanner::displayPrecedes(const TopologyDisplay& a, const TopologyDisplay& b) {
    const auto first = a.identity.identityID();
    const auto second = b.identity.identityID();
    if (first && second) return *first < *second;
    if (first || second) return first.has_value();
    return a.probe.runtimeID < b.probe.runtimeID;
}

// The lookups below return the first match, so this order settles which display wins when several
// qualify.
void DisplayRecoveryPlanner::sortDisplays(std::vector<TopologyDisplay>& displays) {
    std::ranges::stable_sort(displays, displayPrecedes);
}

// Both frames must be valid and the visible one must lie inside the full one, otherwise there is
// no layout display. A missing scale counts as 1.
std::optional<LayoutDisplay> DisplayRecoveryPlanner::layoutDisplay(const TopologyDisplay& display) {
    if (!display.frame || !display.visibleFrame || !DisplayPlacementGeometry::isValidFrame(*display.frame) ||
        !DisplayPlacementGeometry::isValidFrame(*display.visibleFrame) ||
        !display.frame->contains(*display.visibleFrame))
        return std::nullopt;
    // The display's scale sizes the layout's gaps and margins, as in every other layout.
    return LayoutDisplay{display.probe.runtimeID, *display.frame, *display.visibleFrame,
                         display.identity.identityID(), display.probe.scale.value_or(1)};
}

// Picks the display whose full frame shares the largest area with the window. A window 1000 wide
// and 800 high with 300 of its width on A and 700 on B scores 240000 against 560000, so B is
// returned. A tie keeps the earlier display, and no overlap at all gives null. The pointer refers
// into the given list.
const TopologyDisplay* DisplayRecoveryPlanner::currentDisplay(const std::vector<TopologyDisplay>& displays,
                                                              const Rect& windowFrame) {
    const TopologyDisplay* best = nullptr;
    double bestArea = 0;
    for (const TopologyDisplay& display : displays) {
        if (!display.frame) continue;
        const Rect common = display.frame->intersection(windowFrame);
        const double area = common.isNull() ? 0 : common.size.width * common.size.height;
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    return best;
}

const TopologyDisplay* DisplayRecoveryPlanner::displayWithIdentity(
    const std::vector<TopologyDisplay>& displays, const std::optional<DisplayIdentityID>& identity) {
    // Without this guard an empty identity would compare equal to that of an unresolved display
    // and wrongly select it.
    if (!identity) return nullptr;
    const auto found = std::ranges::find_if(
        displays, [&](const TopologyDisplay& display) { return display.identity.identityID() == identity; });
    return found == displays.end() ? nullptr : &*found;
}

const TopologyDisplay* DisplayRecoveryPlanner::builtInDisplay(const std::vector<TopologyDisplay>& displays) {
    const auto found = std::ranges::find_if(
        displays, [](const TopologyDisplay& display) { return display.probe.evidence.isBuiltIn; });
    return found == displays.end() ? nullptr : &*found;
}

const TopologyDisplay* DisplayRecoveryPlanner::primaryDisplay(const std::vector<TopologyDisplay>& displays) {
    const auto found = std::ranges::find_if(displays, &TopologyDisplay::isPrimary);
    return found == displays.end() ? nullptr : &*found;
}

// On a sorted list this is the display with the lowest identity, so the same set of displays gives
// the same answer.
const TopologyDisplay* DisplayRecoveryPlanner::firstResolvedDisplay(
    const std::vector<TopologyDisplay>& displays) {
    const auto found = std::ranges::find_if(
        displays, [](const TopologyDisplay& display) { return display.identity.identityID().has_value(); });
    return found == displays.end() ? nullptr : &*found;
}

DisplayRecoveryPlan DisplayRecoveryPlanner::plan(const DisplayRecoveryPlanRequest& request) const {
    DisplayRecoveryPlan plan;
    plan.topology = request.topology;
    plan.configuration = request.configuration;
    // Stored before the checks below, so a failed plan still shows which selection was made.
    plan.selection =
        selectArrangement(request.displayState.arrangements, request.topology, request.workingState);
    // The lambda changes the outer plan and returns a copy of it, so a failed plan keeps the
    // topology, configuration and selection gathered so far.
    const auto fail = [&](Failure::Kind kind) {
        plan.failure = Failure::of(kind);
        return plan;
    };
    if (!isTopologyPlannable(request.topology)) return fail(Failure::Kind::unsupportedTopology);
    if (plan.selection.kind == DisplayArrangementSelection::Kind::ambiguousMatch)
        return fail(Failure::Kind::ambiguousArrangement);

    PlanningPass pass{.request = request, .policy = eligibilityPolicy, .plan = plan};
    if (plan.selection.kind == DisplayArrangementSelection::Kind::exact) {
        const auto& saved = request.displayState.arrangements;
        const auto found = std::ranges::find_if(
            saved, [&](const auto& entry) { return entry.id == plan.selection.arrangementID; });
        if (found != saved.end()) pass.arrangement = &*found;
    }
    if (pass.arrangement) {
        // An exact match without a usable entry for this project fails the plan rather than
        // falling back to the project's defaults.
        auto entry = arrangementEntry(*pass.arrangement, request.configuration.projectID);
        if (!entry) return fail(Failure::Kind::invalidConfiguration);
        plan.configuration = entry->layout;
        // The arrangement supplies the layout settings, but the member order and the manual-order
        // flag stay those of the request. This overwrites the stored order, which arrangementEntry
        // required to be empty.
        plan.configuration.memberOrder = request.configuration.memberOrder;
        plan.configuration.usesManualWindowOrder = request.configuration.usesManualWindowOrder;
        pass.defaults = entry->displays;
    } else {
        const auto& defaults = request.displayState.projectDefaults;
        const auto found = std::ranges::find_if(
            defaults, [&](const auto& entry) { return entry.projectID == request.project; });
        // A project without stored defaults gets an empty set, so no display is preferred or
        // configured as fallback.
        pass.defaults = found != defaults.end() ? *found : ProjectDisplayDefaults{request.project, {}, {}};
    }
    // Runs after the arrangement has been merged in, so the configuration is checked in its final
    // form whichever source it came from.
    if (plan.configuration.projectID != request.project || plan.configuration.validate() ||
        hasRepeatedRecord(plan.configuration.memberOrder))
        return fail(Failure::Kind::invalidConfiguration);
    // Record IDs key the position map and window IDs name the windows to move, so a repeat of
    // either would make the plan ambiguous.
    if (hasDuplicateMembers(request.members)) return fail(Failure::Kind::duplicateMemberIdentity);

    pass.displays = request.topology.signature.drawableDisplays();
    // Sorting has to come before layoutDisplaysOf, because the layout displays take over this
    // order and are later found by index.
    sortDisplays(pass.displays);
    auto layoutDisplays = layoutDisplaysOf(pass.displays);
    if (!layoutDisplays) return fail(Failure::Kind::unsupportedTopology);
    pass.layoutDisplays = std::move(*layoutDisplays);

    std::unordered_map<WindowRecordID, std::size_t> orderPosition;
    for (std::size_t index = 0; index < plan.configuration.memberOrder.size(); ++index)
        orderPosition.emplace(plan.configuration.memberOrder[index], index);
    std::vector<const DisplayRecoveryMember*> ordered;
    for (const DisplayRecoveryMember& member : request.members) ordered.push_back(&member);
    // Members named in the configured order come first, in that order, and the rest follow by
    // record ID. With the order C, A and the members A, B, C, D, the result is C, A, B, D.
    std::ranges::stable_sort(ordered, [&](const DisplayRecoveryMember* a, const DisplayRecoveryMember* b) {
        const auto first = orderPosition.find(a->recordID);
        const auto second = orderPosition.find(b->recordID);
        if (first != orderPosition.end() && second != orderPosition.end())
            return first->second < second->second;
        if (first != orderPosition.end() || second != orderPosition.end())
            return first != orderPosition.end();
        return a->recordID < b->recordID;
    });
    // The final rank of each member, including those absent from the configured order, which
    // completePlan uses to sort its lists.
    std::unordered_map<WindowRecordID, std::size_t> position;
    for (std::size_t index = 0; index < ordered.size(); ++index)
        position.emplace(ordered[index]->recordID, index);

    const ProjectID& project = request.project;
    const auto& key = request.topology.topologyKey;
    if (pass.arrangement) {
        pass.arrangementPlacements = indexByRecord(
            pass.arrangement->placements, [&](const auto& entry) { return entry.projectID == project; });
    }
    // A working placement counts only if it was made for exactly the present topology, so without
    // a topology key none is indexed.
    pass.workingPlacements = indexByRecord(request.displayState.workingPlacements, [&](const auto& entry) {
        return key && entry.projectID == project && entry.checkpoint.topology == *key;
    });
    // Recovery states are kept whatever topology they were made for, since planMember tests each
    // one against the present key itself.
    pass.recoveryStates = indexByRecord(request.displayState.recoveryStates,
                                        [&](const auto& entry) { return entry.projectID == project; });
    // When planMember returns false it has already set the failure and cleared the placements, so
    // the plan can be returned as it stands.
    for (const DisplayRecoveryMember* member : ordered)
        if (!planMember(pass, *member)) return plan;
    completePlan(pass, position);
    return plan;
}

}  // namespace quorvane
