/*
 * Turns a captured drag into possible drop results by rewriting the project's member order,
 * planning each rewritten order and keeping the plans that place the right records.
 * dropTargetDisplayID picks the display under the pointer, and tiledMoveInsertionCandidates then
 * tries each insertion index there. Every index goes through insertionConfiguration,
 * planTiledMoveCandidate and placesExpectedRecords before it becomes a candidate, and
 * insertionCandidate matches the pointer against the surviving source frames. Planning relies on
 * the displays, placements and exclusions captured in the drag, while window bindings and records
 * come from the live store. Most failures are reported as an empty optional, which callers treat
 * as no possible drop.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutApplying.h"
#include "layout/WindowLayoutDrag.h"
#include "model/DisplayPlacementGeometry.h"
#include "model/WindowEligibilityPolicy.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// Where a dragged tile may go: the member orders a drop would save, the records each display must hold,
// the insertion positions on a target display with their plans, and the small queries the layout drag and
// the tiled move share. None of it changes the workspace.
namespace quorvane {

namespace {

// The pointer travel that carries a dragged window onto another display.
constexpr double kCandidateDropTravel = 24.0;

std::vector<WindowRecordID> placementRecords(const DisplayLayoutPlan& displayPlan) {
    std::vector<WindowRecordID> records;
    records.reserve(displayPlan.placements.size());
    for (const LayoutPlacement& placement : displayPlan.placements) records.push_back(placement.recordID);
    return records;
}

// The returned pointer refers into the vector passed in and lasts only as long as that vector is
// unchanged. Null means the display has no plan, which is normal for a target display that holds
// no tiles.
const DisplayLayoutPlan* displayPlanFor(const std::vector<DisplayLayoutPlan>& displayPlans,
                                        std::uint32_t id) {
    const auto found = std::find_if(displayPlans.begin(), displayPlans.end(),
                                    [&](const DisplayLayoutPlan& plan) { return plan.display.id == id; });
    return found == displayPlans.end() ? nullptr : &*found;
}

std::optional<std::size_t> positionOf(const std::vector<WindowRecordID>& order,
                                      const WindowRecordID& record) {
    const auto found = std::find(order.begin(), order.end(), record);
    if (found == order.end()) return std::nullopt;
    return static_cast<std::size_t>(found - order.begin());
}

}  // namespace

// ---- Member orders and drop targets ----

std::optional<ProjectLayoutConfiguration> WorkspaceController::dragOrderConfiguration(
    const WindowLayoutDrag& drag) {
    // Rewrites the member order so it agrees with what the plans show. Each display's records are
    // put back into the slots they already occupy, so other members keep their positions. For
    // order [A, X, B, C] and placements [C, A, B], the slots are 0, 2 and 3 and the outcome is [C,
    // X, A, B].
    ProjectLayoutConfiguration configuration = drag.configuration;
    std::vector<WindowRecordID>& order = configuration.memberOrder;
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans) {
        std::vector<WindowRecordID> records = placementRecords(displayPlan);
        // In the focus preset the leading record of a display has to come first in its share of
        // the order, whatever its place among the placements.
        if (drag.configuration.preset == LayoutPreset::focus) {
            // On the drag's own display the dragged window takes the lead; other displays keep the
            // primary of their plan, which may be absent.
            const std::optional<WindowRecordID> focusRecord =
                displayPlan.display.id == drag.display.display.id ? std::optional(drag.source.recordID)
                                                                  : displayPlan.primaryRecordID;
            if (focusRecord) {
                const auto found = std::find(records.begin(), records.end(), *focusRecord);
                // Moves one record to the front and shifts the ones before it by one, keeping
                // their sequence: [A, B, C] with C in focus becomes [C, A, B]. A swap would give
                // [C, B, A].
                if (found != records.end()) std::rotate(records.begin(), found, found + 1);
            }
        }
        std::vector<std::size_t> slots;
        for (std::size_t position = 0; position < order.size(); ++position) {
            // The order may already have been changed for an earlier display, but that pass only
            // permuted its own records within their own slots, so the slots of this display's
            // records are unaffected.
            const auto matches = std::count(records.begin(), records.end(), order[position]);
            slots.insert(slots.end(), static_cast<std::size_t>(matches), position);
        }
        // A mismatch means some placed record is not in the member order, or is listed there more
        // than once. No one-to-one assignment exists then, and writing through the slots could run
        // past the end.
        if (slots.size() != records.size()) return std::nullopt;
        for (std::size_t k = 0; k < records.size(); ++k) order[slots[k]] = records[k];
    }
    configuration.usesManualWindowOrder = true;
    return configuration;
}

std::optional<ProjectLayoutConfiguration> WorkspaceController::insertionConfiguration(
    const WindowLayoutDrag& drag, std::uint32_t targetDisplayID, int insertionIndex) {
    // The insertion index counts positions among the target's records without the dragged one.
    // With order [S, A, B], S dragged and A and B on the target, index 0 gives [S, A, B], index 1
    // gives [A, S, B] and index 2 gives [A, B, S].
    auto configuration = dragOrderConfiguration(drag);
    if (!configuration) return std::nullopt;
    const bool knownDisplay =
        std::any_of(drag.displays.begin(), drag.displays.end(),
                    [&](const LayoutDisplay& display) { return display.id == targetDisplayID; });
    if (!knownDisplay) return std::nullopt;
    // The source is left out so that the index means the same whether or not the window already
    // sits on the target display. A target without a plan leaves the list empty, and then 0 is the
    // sole valid index.
    std::vector<WindowRecordID> others;
    if (const DisplayLayoutPlan* target = displayPlanFor(drag.displayPlans, targetDisplayID))
        for (const WindowRecordID& record : placementRecords(*target))
            if (record != drag.source.recordID) others.push_back(record);

    std::vector<WindowRecordID>& order = configuration->memberOrder;
    const auto sourcePosition = positionOf(order, drag.source.recordID);
    if (insertionIndex < 0 || static_cast<std::size_t>(insertionIndex) > others.size() || !sourcePosition)
        return std::nullopt;
    // Must come before the lookups below, because their positions index the shortened order.
    // Erasing later would shift the insertion point by one whenever the source stood ahead of it.
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(*sourcePosition));

    // The end of the order is the fallback for a target that holds no other record.
    std::size_t insertAt = order.size();
    const auto index = static_cast<std::size_t>(insertionIndex);
    if (index < others.size()) {
        const auto before = positionOf(order, others[index]);
        if (!before) return std::nullopt;
        insertAt = *before;
    } else if (!others.empty()) {
        // The last index goes directly behind the target's last record, not at the end of the
        // whole order, so members of other displays that follow keep their place after it.
        if (const auto last = positionOf(order, others.back())) insertAt = *last + 1;
    }
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(insertAt), drag.source.recordID);
    configuration->usesManualWindowOrder = true;
    return configuration;
}

std::optional<ProjectLayoutConfiguration> WorkspaceController::exchangeConfiguration(
    const WindowLayoutDrag& drag, const std::optional<WindowRecordID>& other) {
    // Starts from the order as displayed, so the two records trade the places seen on screen.
    // Every other member stays put, and an absent partner or a record missing from the order
    // yields nothing.
    auto configuration = dragOrderConfiguration(drag);
    if (!configuration || !other) return std::nullopt;
    std::vector<WindowRecordID>& order = configuration->memberOrder;
    const auto sourcePosition = positionOf(order, drag.source.recordID);
    const auto otherPosition = positionOf(order, *other);
    if (!sourcePosition || !otherPosition) return std::nullopt;
    std::swap(order[*sourcePosition], order[*otherPosition]);
    configuration->usesManualWindowOrder = true;
    return configuration;
}

WorkspaceController::RecordsByDisplay WorkspaceController::displayRecords(
    const std::vector<DisplayLayoutPlan>& displayPlans) {
    RecordsByDisplay records;
    for (const DisplayLayoutPlan& displayPlan : displayPlans) {
        // The subscript creates the entry even if the plan has no placements, so such a display
        // appears with an empty set and differs from one that is absent when the maps are
        // compared.
        auto& set = records[displayPlan.display.id];
        for (const LayoutPlacement& placement : displayPlan.placements) set.insert(placement.recordID);
    }
    return records;
}

WorkspaceController::RecordsByDisplay WorkspaceController::expectedDisplayRecords(
    const WindowLayoutDrag& drag, const std::optional<std::uint32_t>& targetDisplayID) {
    RecordsByDisplay records = displayRecords(drag.displayPlans);
    const std::uint32_t own = drag.display.display.id;
    // Without a target, or with the drag's own display as target, no record changes display and
    // only the order may differ.
    if (!targetDisplayID || *targetDisplayID == own) return records;
    if (const auto found = records.find(own); found != records.end()) {
        found->second.erase(drag.source.recordID);
        // A display that loses its last tile is expected to vanish from the plan, so its entry is
        // dropped instead of kept as an empty set.
        if (found->second.empty()) records.erase(found);
    }
    // Creates the target's entry when it had no plan before, as for a drop on an empty display.
    records[*targetDisplayID].insert(drag.source.recordID);
    return records;
}

std::unordered_set<WindowRecordID> WorkspaceController::unionRecordIDs(const RecordsByDisplay& records) {
    std::unordered_set<WindowRecordID> all;
    for (const auto& [display, set] : records) all.insert(set.begin(), set.end());
    return all;
}

bool WorkspaceController::placesExpectedRecords(const std::vector<DisplayLayoutPlan>& displayPlans,
                                                const std::vector<LayoutExclusion>& exclusions,
                                                const std::optional<LayoutPlanFailure>& failure,
                                                const RecordsByDisplay& expected,
                                                const std::unordered_set<WindowRecordID>& expectedRecords) {
    // Accepts a plan only if each display holds exactly the expected records; a plan that pushes a
    // tile to another display or drops one is refused. The final test also refuses a plan that
    // lists an expected record among its exclusions.
    if (failure) return false;
    const RecordsByDisplay actual = displayRecords(displayPlans);
    if (actual != expected) return false;
    if (unionRecordIDs(actual) != expectedRecords) return false;
    return std::none_of(exclusions.begin(), exclusions.end(), [&](const LayoutExclusion& exclusion) {
        return expectedRecords.contains(exclusion.recordID);
    });
}

std::optional<WorkspaceController::TiledMoveInsertionCandidate> WorkspaceController::insertionCandidate(
    const std::vector<TiledMoveInsertionCandidate>& candidates, Point pointer) {
    std::vector<Rect> regions;
    regions.reserve(candidates.size());
    // Regions are added in candidate order, so the index returned for them can be used directly on
    // the candidates.
    for (const TiledMoveInsertionCandidate& candidate : candidates) regions.push_back(candidate.sourceFrame);
    const auto index = WindowSnapPreview::targetIndex(regions, true, pointer);
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= candidates.size()) return std::nullopt;
    return candidates[static_cast<std::size_t>(*index)];
}

std::optional<std::uint32_t> WorkspaceController::dropTargetDisplayID(const WindowLayoutDrag& drag,
                                                                      Point pointer, const Rect& movedFrame) {
    // The tests below separate a deliberate move to another display from a resize, a small nudge
    // or a pointer that has left the window. Freeform layouts have no member order to insert into
    // and never give a target.
    const Rect reference = drag.initialFrame(drag.source.windowID, drag.source.frame);
    if (drag.configuration.preset == LayoutPreset::freeform) return std::nullopt;
    if (!DisplayPlacementGeometry::isValidFrame(movedFrame)) return std::nullopt;
    if (!drag.pointerIsOnWindow(pointer, movedFrame, reference)) return std::nullopt;
    if (!drag.isMove(movedFrame, reference, pointer)) return std::nullopt;
    // Distance covered by the frame's minimum corner, not by the pointer. A shift of 20 and 15
    // gives 25 and passes the threshold of 24, while 16 and 16 gives about 22.6 and does not.
    const double travel =
        std::hypot(movedFrame.minX() - reference.minX(), movedFrame.minY() - reference.minY());
    // Written as a negated comparison so that a NaN distance is refused too.
    if (!(travel >= kCandidateDropTravel)) return std::nullopt;
    const auto display = layoutDisplayContaining(drag.displays, pointer);
    if (!display) return std::nullopt;
    // The display on which the drag started takes precedence; the display of the drag's plan
    // stands in when the start is not known.
    const std::uint32_t start = drag.startDisplayID().value_or(drag.display.display.id);
    if (display->id == start) return std::nullopt;
    return display->id;
}

// ---- Insertion candidates ----

std::vector<WorkspaceController::TiledMoveInsertionCandidate>
WorkspaceController::tiledMoveInsertionCandidates(const WindowLayoutDrag& drag, std::uint32_t targetDisplayID,
                                                  const std::unordered_set<std::uint32_t>& changedDisplays,
                                                  const std::vector<WindowDescriptor>& windows) const {
    // With n other records on the target there are n + 1 positions, before each of them and after
    // the last, hence the inclusive bound of the loop below.
    std::size_t others = 0;
    if (const DisplayLayoutPlan* target = displayPlanFor(drag.displayPlans, targetDisplayID))
        others = static_cast<std::size_t>(std::count_if(
            target->placements.begin(), target->placements.end(),
            [&](const LayoutPlacement& placement) { return placement.recordID != drag.source.recordID; }));
    // Which records each display must hold does not depend on the insertion index, so this is
    // worked out once for all positions.
    const RecordsByDisplay expected = expectedDisplayRecords(drag, targetDisplayID);
    const std::unordered_set<WindowRecordID> expectedRecords = unionRecordIDs(expected);

    std::vector<TiledMoveInsertionCandidate> candidates;
    for (std::size_t index = 0; index <= others; ++index) {
        const int insertionIndex = static_cast<int>(index);
        const auto configuration = insertionConfiguration(drag, targetDisplayID, insertionIndex);
        // A position that fails is skipped while the others go on. The index stored in a candidate
        // can therefore be larger than its place in the vector, which is why candidateIndex
        // searches for it.
        if (!configuration) continue;
        auto plan = planTiledMoveCandidate(drag, *configuration, targetDisplayID, windows);
        if (!plan || plan->failure) continue;
        // Lack of space counts only on the displays the caller names as changed; a shortage
        // elsewhere does not rule out the position.
        const bool crowded =
            std::any_of(plan->displays.begin(), plan->displays.end(), [&](const DisplayLayoutPlan& each) {
                return changedDisplays.contains(each.display.id) && each.hasInsufficientSpace;
            });
        if (crowded) continue;
        if (!placesExpectedRecords(plan->displays, plan->exclusions, plan->failure, expected,
                                   expectedRecords))
            continue;
        std::optional<Rect> sourceFrame;
        for (const DisplayLayoutPlan& displayPlan : plan->displays) {
            for (const LayoutPlacement& placement : displayPlan.placements) {
                if (placement.recordID != drag.source.recordID) continue;
                sourceFrame = placement.frame;
                break;
            }
            // The inner break leaves only the placements loop, so the display loop needs its own
            // exit.
            if (sourceFrame) break;
        }
        if (!sourceFrame) continue;
        // The source frame was copied out above, so moving the plan into the candidate does not
        // affect it.
        candidates.push_back({insertionIndex, std::move(*plan), *sourceFrame});
    }
    return candidates;
}

std::optional<LayoutPlan> WorkspaceController::planTiledMoveCandidate(
    const WindowLayoutDrag& drag, const ProjectLayoutConfiguration& configuration,
    std::uint32_t targetDisplayID, const std::vector<WindowDescriptor>& windows) const {
    const auto layoutController = state_.layoutController.get();
    if (!layoutController) return std::nullopt;
    // Each captured display must have been laid out completely, or the new plan would start from
    // an incomplete set of records.
    if (!std::all_of(drag.displayPlans.begin(), drag.displayPlans.end(), isReplannableDisplayPlan))
        return std::nullopt;

    // Records keyed to the display that shows them now. The keys also form the set of records the
    // drag covers, which the checks below compare against the live store and the given windows.
    std::unordered_map<WindowRecordID, std::uint32_t> displayOfRecord;
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans)
        for (const LayoutPlacement& placement : displayPlan.placements)
            displayOfRecord.emplace(placement.recordID, displayPlan.display.id);
    std::unordered_set<WindowRecordID> dragRecords;
    for (const auto& [record, display] : displayOfRecord) dragRecords.insert(record);

    const auto& bindings = projectStore_.recordIDByWindowID().get();
    std::unordered_set<WindowRecordID> boundRecords;
    for (const auto& [window, frame] : drag.initialFrames)
        if (const auto bound = bindings.find(window); bound != bindings.end())
            boundRecords.insert(bound->second);
    // The windows captured at the drag must still be bound to exactly the planned records. A
    // window that was unbound or rebound since makes the sets differ, and planning stops.
    if (boundRecords != dragRecords) return std::nullopt;

    std::vector<LayoutMember> members;
    std::unordered_set<WindowRecordID> memberRecords;
    for (const WindowDescriptor& window : windows) {
        const auto bound = bindings.find(window.id);
        // Windows outside the drag are passed over silently, so the list given may hold every
        // window; a drag window that is missing from it is caught after the loop.
        if (bound == bindings.end() || !dragRecords.contains(bound->second)) continue;
        const auto record = projectStore_.record(bound->second);
        if (!record || record->membership != WindowMembership::project(configuration.projectID)) continue;
        LayoutMember member;
        member.recordID = bound->second;
        member.window = window.automationMetadata();
        member.layoutOverride = record->layoutOverride;
        if (record->freeformFrame) member.freeformFrame = record->freeformFrame->validatedRect();
        member.lastFocusedAt = record->lastFocusedAt;
        member.restorationFailed = projectStore_.isAwaitingFrameRecovery(window.id);
        // Only the dragged record gets the target display; the rest are assigned to the display
        // they are on, so the planner has a destination for each. The lookup cannot throw, since
        // the record was found among the map's keys above.
        member.destinationDisplayID =
            member.recordID == drag.source.recordID ? targetDisplayID : displayOfRecord.at(member.recordID);
        memberRecords.insert(member.recordID);
        members.push_back(std::move(member));
    }
    // Set equality finds a record without a window, and the count finds two windows bound to one
    // record, which the set alone would hide.
    if (memberRecords != dragRecords || members.size() != dragRecords.size()) return std::nullopt;

    const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
    // Planned on the displays captured by the drag, so candidates stay comparable with its plans
    // even if the live displays have changed meanwhile.
    LayoutPlan plan = LayoutPlan::make(members, configuration, drag.displays, {}, {},
                                       LayoutApplicationIntent::reapply, std::nullopt, policy);

    // Remembers the records of displays whose captured plan carried candidate placements. A new
    // display plan that places any of them receives its own placements as candidates, so the
    // property follows the records when they change display.
    std::unordered_set<WindowRecordID> carried;
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans)
        if (displayPlan.candidatePlacements)
            for (const LayoutPlacement& placement : displayPlan.placements)
                carried.insert(placement.recordID);
    for (DisplayLayoutPlan& displayPlan : plan.displays) {
        const bool placesCarried =
            std::any_of(displayPlan.placements.begin(), displayPlan.placements.end(),
                        [&](const LayoutPlacement& each) { return carried.contains(each.recordID); });
        if (placesCarried) displayPlan.candidatePlacements = displayPlan.placements;
    }
    // Exclusions known to the drag are kept in the new plan, each added only if the planner did
    // not already produce an equal one.
    for (const LayoutExclusion& exclusion : drag.planExclusions)
        if (std::find(plan.exclusions.begin(), plan.exclusions.end(), exclusion) == plan.exclusions.end())
            plan.exclusions.push_back(exclusion);

    // Size negotiation is requested just for the display the tile leaves and the one it enters,
    // the two a cross-display move alters. The returned plan, not the one built above, is what
    // callers judge.
    return layoutController->renegotiate(plan, {drag.display.display.id, targetDisplayID}, windows);
}

bool WorkspaceController::isReplannableDisplayPlan(const DisplayLayoutPlan& displayPlan) {
    if (displayPlan.hasInsufficientSpace || !displayPlan.overflowRecordIDs.empty()) return false;
    const auto records = [](const std::vector<LayoutPlacement>& placements) {
        std::unordered_set<WindowRecordID> set;
        for (const LayoutPlacement& placement : placements) set.insert(placement.recordID);
        return set;
    };
    // Compares record sets only, ignoring sequence and frames. Without candidate placements the
    // plan is compared with itself, so that part always holds.
    return records(displayPlan.placements) == records(displayPlan.candidatePlacements
                                                          ? *displayPlan.candidatePlacements
                                                          : displayPlan.placements);
}

// ---- Small queries of the layout drag and the tiled move ----

bool WorkspaceController::isTiledDragMember(const WindowDescriptor& window,
                                            const WindowLayoutDrag& drag) const {
    // Asks the eligibility policy for the current decision, using the live override but the
    // floating applications captured with the drag. An unbound window, one that belongs to another
    // project or one still awaiting frame recovery is no member.
    const auto recordID = projectStore_.recordID(window.id);
    if (!recordID) return false;
    const auto record = projectStore_.record(*recordID);
    if (!record || record->membership != WindowMembership::project(drag.configuration.projectID))
        return false;
    if (projectStore_.isAwaitingFrameRecovery(window.id)) return false;
    const WindowEligibilityPolicy policy{environment_.ownProcessIdentifier};
    return policy
               .layoutDecision(window.automationMetadata(), record->layoutOverride,
                               drag.configuration.floatingApplicationBundleIdentifiers)
               .kind == WindowLayoutDecision::Kind::tiled;
}

bool WorkspaceController::isDragPlacementCurrent(const LayoutPlacement& placement,
                                                 const WindowLayoutDrag& drag) const {
    if (projectStore_.windowID(placement.recordID) != placement.windowID) return false;
    if (projectStore_.projectID(placement.windowID) != drag.configuration.projectID) return false;
    const auto expected = drag.writeGenerations.find(placement.windowID);
    // A window the drag captured no generation for is refused outright, whereas one missing from
    // the live table below counts as generation 0. The first has nothing to compare with; the
    // second has simply not been written.
    if (expected == drag.writeGenerations.end()) return false;
    const auto& generations = projectStore_.frameWriteGenerations().get();
    const auto current = generations.find(placement.windowID);
    return (current == generations.end() ? 0 : current->second) == expected->second;
}

std::optional<std::uint32_t> WorkspaceController::dragDisplayID(const WindowRecordID& record,
                                                                const WindowLayoutDrag& drag) {
    // Looks in the captured plans, so the answer is where the record was at the time of the drag
    // and not where a candidate would put it.
    for (const DisplayLayoutPlan& displayPlan : drag.displayPlans)
        for (const LayoutPlacement& placement : displayPlan.placements)
            if (placement.recordID == record) return displayPlan.display.id;
    return std::nullopt;
}

std::optional<std::size_t> WorkspaceController::candidateIndex(
    const std::vector<TiledMoveInsertionCandidate>& candidates, int insertionIndex) {
    // Translates an insertion index into a place in the vector, since the two drift apart once a
    // position has been rejected: with candidates for 0 and 2, index 2 is found at place 1.
    const auto found = std::find_if(
        candidates.begin(), candidates.end(),
        [&](const TiledMoveInsertionCandidate& each) { return each.insertionIndex == insertionIndex; });
    if (found == candidates.end()) return std::nullopt;
    return static_cast<std::size_t>(found - candidates.begin());
}

std::optional<Timestamp> WorkspaceController::lastFocusedAt(const WindowRecordID& record) const {
    const auto found = projectStore_.record(record);
    if (!found) return std::nullopt;
    return found->lastFocusedAt;
}

// The more recently focused window comes first, and equal times are settled by the member order.
// Windows with no record or no focus time count as infinitely old and fall to the end. Two windows
// without a record give false both ways, as a sort comparator needs for equivalent elements.
bool WorkspaceController::precedesInFocusOrder(const WindowIdentifier& a, const WindowIdentifier& b,
                                               const ProjectLayoutConfiguration& configuration) const {
    const auto recordA = projectStore_.recordID(a);
    const auto recordB = projectStore_.recordID(b);
    constexpr Timestamp distantPast = -std::numeric_limits<Timestamp>::infinity();
    const Timestamp timeA = recordA ? lastFocusedAt(*recordA).value_or(distantPast) : distantPast;
    const Timestamp timeB = recordB ? lastFocusedAt(*recordB).value_or(distantPast) : distantPast;
    if (timeA != timeB) return timeA > timeB;
    const auto index = [&](const std::optional<WindowRecordID>& record) {
        // The largest index places a missing record behind every listed member.
        if (!record) return std::numeric_limits<std::size_t>::max();
        return positionOf(configuration.memberOrder, *record)
            .value_or(std::numeric_limits<std::size_t>::max());
    };
    return index(recordA) < index(recordB);
}

std::uint64_t WorkspaceController::currentConstraintRevision(ProjectLayoutApplying& layoutController) const {
    // Reconciling first brings the constraints in line with the current windows, so the revision
    // read next reflects them; a value read beforehand could be outdated at once. Without the hook
    // an empty window list is passed.
    layoutController.reconcileSizeConstraints(hooks_.currentWindows ? hooks_.currentWindows()
                                                                    : std::vector<WindowDescriptor>{});
    return layoutController.sizeConstraints().revision();
}

std::optional<LayoutDisplay> WorkspaceController::layoutDisplayContaining(
    const std::vector<LayoutDisplay>& displays, Point point) {
    // The first match wins if frames overlap, and a point outside all displays gives nothing.
    const auto found = std::find_if(displays.begin(), displays.end(), [&](const LayoutDisplay& display) {
        return display.frame.contains(point);
    });
    if (found == displays.end()) return std::nullopt;
    return *found;
}

std::unordered_map<WindowIdentifier, Rect> WorkspaceController::knownWindowFrames(
    const std::vector<WindowDescriptor>& windows) {
    std::unordered_map<WindowIdentifier, Rect> frames;
    // Windows without a known frame are left out, so a failed lookup means the frame is unknown
    // and not that it is empty.
    for (const WindowDescriptor& window : windows)
        if (window.frame) frames.emplace(window.id, *window.frame);
    return frames;
}

std::vector<WindowRecordID> WorkspaceController::unappliedRecordIDs(
    const std::vector<ProjectLayoutWindowResult>& results,
    const std::unordered_set<WindowRecordID>& records) {
    // Reports only records that have a result with another outcome. A requested record with no
    // result at all does not appear, so an empty list does not prove that everything was applied.
    std::vector<WindowRecordID> unapplied;
    for (const ProjectLayoutWindowResult& result : results)
        if (result.outcome.kind != ProjectLayoutWindowResult::Outcome::Kind::applied &&
            records.contains(result.recordID))
            unapplied.push_back(result.recordID);
    return unapplied;
}

std::vector<WindowRecordID> WorkspaceController::resultRecordIDs(
    const std::vector<ProjectLayoutWindowResult>& results) {
    std::vector<WindowRecordID> records;
    records.reserve(results.size());
    for (const ProjectLayoutWindowResult& result : results) records.push_back(result.recordID);
    return records;
}

std::unordered_map<WindowRecordID, ProjectLayoutWindowResult> WorkspaceController::resultsByRecord(
    const std::vector<ProjectLayoutWindowResult>& results) {
    std::unordered_map<WindowRecordID, ProjectLayoutWindowResult> table;
    // The first result is kept if a record occurs twice, because emplace does not overwrite. The
    // table has the form dragSourceWasRestored looks its record up in.
    for (const ProjectLayoutWindowResult& result : results) table.emplace(result.recordID, result);
    return table;
}

}  // namespace quorvane
