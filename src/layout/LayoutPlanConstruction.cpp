/*
 * Turns a project's windows, its layout configuration and the displays into a layout plan: the
 * frame each window is given on a display, or the reason it gets none. LayoutPlan::make validates
 * the input, orders the members and sends the eligible ones to displays, then plans each display
 * that received any. A freeform display restores stored frames; a tiled one picks a primary,
 * orders its tiles and takes equal tiles or, failing that, a negotiated packing. Entries and
 * exclusions gather in one plan, whose exclusions are put back into member order at the end.
 */
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "layout/LayoutSizeConstraints.h"
#include "layout/LayoutTileFrames.h"
#include "model/DisplayPlacementGeometry.h"
#include "model/LayoutPlan.h"

namespace quorvane {
namespace {

// Greater than any index in a member order, so unlisted members sort behind the listed ones and
// tie with each other, which leaves their order to the record identifier.
constexpr std::size_t kUnlisted = std::numeric_limits<std::size_t>::max();

// The checks run in a fixed order and the first failure is returned, so input with several faults
// reports just the earliest one.
std::optional<LayoutPlanFailure> validationFailure(const std::vector<LayoutMember>& members,
                                                   const ProjectLayoutConfiguration& configuration,
                                                   const std::vector<LayoutDisplay>& displays) {
    // validate() yields a value when something is wrong, so a true condition means failure here.
    if (configuration.validate()) return LayoutPlanFailure::invalidConfiguration;
    std::unordered_set<WindowRecordID> ordered;
    for (const WindowRecordID& record : configuration.memberOrder)
        if (!ordered.insert(record).second) return LayoutPlanFailure::invalidConfiguration;

    std::unordered_set<WindowRecordID> records;
    for (const LayoutMember& member : members)
        if (!records.insert(member.recordID).second) return LayoutPlanFailure::duplicateMemberIdentity;
    // The same window under two different records would be given two frames, so window identifiers
    // must be unique as well as record identifiers.
    std::unordered_set<WindowIdentifier> windows;
    for (const LayoutMember& member : members)
        if (!windows.insert(member.window.id).second) return LayoutPlanFailure::duplicateMemberIdentity;

    std::unordered_set<std::uint32_t> numbers;
    for (const LayoutDisplay& display : displays)
        if (!numbers.insert(display.id).second) return LayoutPlanFailure::duplicateDisplayIdentity;
    std::unordered_set<DisplayIdentityID> identities;
    // A display without an identity is skipped, so several such displays may stand side by side.
    for (const LayoutDisplay& display : displays)
        if (display.identityID && !identities.insert(*display.identityID).second)
            return LayoutPlanFailure::duplicateDisplayIdentity;

    for (const LayoutDisplay& display : displays) {
        if (!DisplayPlacementGeometry::isValidFrame(display.frame) ||
            !DisplayPlacementGeometry::isValidFrame(display.visibleFrame) ||
            !display.frame.contains(display.visibleFrame))
            return LayoutPlanFailure::invalidDisplayGeometry;
    }
    return std::nullopt;
}

// Members by their position in the member order; unlisted ones after, by record identifier (whose byte
// order is the order of the upper-case UUID texts).
std::vector<LayoutMember> sortedMembers(const std::vector<LayoutMember>& members,
                                        const std::vector<WindowRecordID>& memberOrder) {
    std::unordered_map<WindowRecordID, std::size_t> positions;
    for (std::size_t i = 0; i < memberOrder.size(); ++i) positions.emplace(memberOrder[i], i);
    const auto position = [&](const LayoutMember& member) {
        const auto found = positions.find(member.recordID);
        return found == positions.end() ? kUnlisted : found->second;
    };
    std::vector<LayoutMember> sorted = members;
    // This sort is not stable, but record identifiers are unique after validation, so the
    // comparison never ties and the result does not depend on the order in which the members came
    // in.
    std::ranges::sort(sorted, [&](const LayoutMember& a, const LayoutMember& b) {
        const std::size_t pa = position(a);
        const std::size_t pb = position(b);
        if (pa != pb) return pa < pb;
        return a.recordID < b.recordID;
    });
    return sorted;
}

// A missing frame and a frame that does not meet the display both count as zero, which
// displayIndex takes as no overlap at all.
double overlapArea(const std::optional<Rect>& window, const Rect& display) {
    if (!window) return 0;
    const Rect common = window->intersection(display);
    if (common.isNull()) return 0;
    return common.size.width * common.size.height;
}

// The display that the member goes to, or the reason it goes nowhere.
std::variant<std::size_t, LayoutExclusionReason> displayIndex(const LayoutMember& member,
                                                              const std::vector<LayoutDisplay>& displays) {
    // An explicit destination decides alone: when that display is absent the member is excluded,
    // even if its window overlaps another display.
    if (member.destinationDisplayID) {
        const auto found = std::ranges::find(displays, *member.destinationDisplayID, &LayoutDisplay::id);
        if (found == displays.end()) return LayoutExclusionReason::missingDestination();
        return static_cast<std::size_t>(found - displays.begin());
    }
    // The largest overlap wins. A window covering 300 × 500 of one display and 500 × 500 of the
    // next has areas 150000 and 250000 and goes to the second. The strict comparison gives ties to
    // the earlier display, and starting from 0 keeps a display without overlap from being chosen.
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const double area = overlapArea(member.window.frame, displays[i].frame);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (!best) return LayoutExclusionReason::offscreen();
    return *best;
}

// A passive plan places nothing on a freeform display, so each member is excluded before its
// stored frame is even looked at. Otherwise a valid stored frame is used exactly as it is. The
// entry is returned even when it ends up without placements.
DisplayLayoutPlan freeformEntry(const LayoutDisplay& display, const std::vector<LayoutMember>& members,
                                LayoutApplicationIntent intent, std::vector<LayoutExclusion>& exclusions) {
    DisplayLayoutPlan entry;
    entry.display = display;
    entry.effectivePreset = LayoutPreset::freeform;
    for (const LayoutMember& member : members) {
        if (intent == LayoutApplicationIntent::passive)
            exclusions.push_back({member.recordID, LayoutExclusionReason::passiveFreeform()});
        else if (!member.freeformFrame)
            exclusions.push_back({member.recordID, LayoutExclusionReason::missingFreeformFrame()});
        else if (!DisplayPlacementGeometry::isValidFrame(*member.freeformFrame))
            exclusions.push_back({member.recordID, LayoutExclusionReason::invalidFreeformFrame()});
        else
            entry.placements.push_back({member.recordID, member.window.id, *member.freeformFrame,
                                        LayoutPlacement::Kind::freeformRestoration});
    }
    return entry;
}

// The entry of a tiled display before its placements are known.
DisplayLayoutPlan tiledEntry(const LayoutDisplay& display, const ProjectLayoutConfiguration& configuration,
                             const WindowRecordID& primary) {
    DisplayLayoutPlan entry;
    entry.display = display;
    entry.effectivePreset = configuration.preset;
    entry.primaryRecordID = primary;
    entry.preferredRatio = configuration.ratio;
    // The configured gap is multiplied by the display's scale: 8 on a display of scale 2 becomes
    // 16. planTiledDisplay dereferences this optional, so it has to be set here.
    entry.innerGap = configuration.innerGap * display.scale;
    return entry;
}

// Split and masterAndStack put the primary first; grid and focus keep the member order.
std::vector<LayoutMember> tileOrder(std::vector<LayoutMember> members, LayoutPreset preset,
                                    const WindowRecordID& primary) {
    if (preset == LayoutPreset::split || preset == LayoutPreset::masterAndStack) {
        // The primary must be among the members, since stepping past the end would be undefined.
        // The rotation moves it to the front and keeps the others in order: A, B, C, D with
        // primary C becomes C, A, B, D.
        const auto found = std::ranges::find(members, primary, &LayoutMember::recordID);
        std::rotate(members.begin(), found, std::next(found));
    }
    return members;
}

// The display's primary in an earlier plan: by identity for identified displays, else by number.
std::optional<WindowRecordID> previousPrimary(
    const LayoutDisplay& display, const std::unordered_map<std::uint32_t, WindowRecordID>& byDisplayID,
    const std::unordered_map<DisplayIdentityID, WindowRecordID>& byDisplayIdentity) {
    // An identified display that has no remembered primary does not fall back on its number, so it
    // cannot take over a primary remembered under that number alone.
    if (display.identityID) {
        const auto found = byDisplayIdentity.find(*display.identityID);
        return found == byDisplayIdentity.end() ? std::nullopt : std::optional(found->second);
    }
    const auto found = byDisplayID.find(display.id);
    return found == byDisplayID.end() ? std::nullopt : std::optional(found->second);
}

// Appends the entries and exclusions of one tiled display, its members in tile order: equal tiles when
// they fit, else the negotiation's packing of the whole usable frame, else no room at all.
void planTiledDisplay(const LayoutDisplay& display, const std::vector<LayoutMember>& tiles,
                      const WindowRecordID& primary, const ProjectLayoutConfiguration& configuration,
                      LayoutApplicationIntent intent, LayoutPlan& plan) {
    const LayoutPreset preset = configuration.preset;
    const Rect usable = display.usableFrame(configuration.outerMargins);
    const bool usableIsValid = DisplayPlacementGeometry::isValidFrame(usable);
    DisplayLayoutPlan entry = tiledEntry(display, configuration, primary);
    // The entry keeps its usable frame unset when the margins leave no valid rectangle.
    if (usableIsValid) entry.usableFrame = usable;

    const auto frames = usableIsValid
                            ? tileFrames(tiles.size(), preset, usable, configuration.ratio, *entry.innerGap)
                            : std::nullopt;
    if (frames) {
        entry.placements = LayoutPlan::tilePlacements(tiles, *frames);
        // Only a focus plan that is not passive names a window to be focused last.
        if (preset == LayoutPreset::focus && intent != LayoutApplicationIntent::passive)
            entry.focusLastRecordID = primary;
        plan.displays.push_back(std::move(entry));
        return;
    }
    if (usableIsValid && preset != LayoutPreset::focus) {
        // Each tile starts out with the whole usable frame, and the negotiation has to divide it
        // up. It runs on a temporary plan of this one display with empty size constraints, so
        // neither the other displays nor sizes learned earlier influence the result.
        entry.placements = LayoutPlan::tilePlacements(tiles, std::vector<Rect>(tiles.size(), usable));
        entry.candidatePlacements = entry.placements;
        const LayoutPlan single{configuration.projectID, preset, {std::move(entry)}, {}, std::nullopt};
        const LayoutSizeConstraints nothingLearned;
        LayoutPlan negotiated = single.negotiated(nothingLearned);
        for (DisplayLayoutPlan& negotiatedEntry : negotiated.displays)
            plan.displays.push_back(std::move(negotiatedEntry));
        // Windows that the negotiation leaves out must be carried over too, or they would vanish
        // from the plan without a reason.
        for (LayoutExclusion& exclusion : negotiated.exclusions)
            plan.exclusions.push_back(std::move(exclusion));
        return;
    }
    // Reached when the usable frame is invalid, or when the focus preset got no frames. The
    // display still gets an entry, without placements, so that the lack of space is recorded.
    for (const LayoutMember& member : tiles)
        plan.exclusions.push_back({member.recordID, LayoutExclusionReason::insufficientSpace()});
    entry.hasInsufficientSpace = true;
    plan.displays.push_back(std::move(entry));
}

}  // namespace

std::vector<LayoutPlacement> LayoutPlan::tilePlacements(const std::vector<LayoutMember>& members,
                                                        const std::vector<Rect>& frames) {
    std::vector<LayoutPlacement> placements;
    // Members and frames are paired by index up to the shorter list: five members and three frames
    // give three placements, and the last two members are left out without an exclusion.
    const std::size_t count = std::min(members.size(), frames.size());
    placements.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        placements.push_back(
            {members[i].recordID, members[i].window.id, frames[i], LayoutPlacement::Kind::tile});
    return placements;
}

// The members must not be empty and must come in plan order, because the first one is the
// fallback. In turn the choice looks at the focus hint (focus preset only), manual window order,
// the primary application, the previous primary and the latest focus time.
WindowRecordID LayoutPlan::primaryRecordID(const std::vector<LayoutMember>& members,
                                           const ProjectLayoutConfiguration& configuration,
                                           const std::optional<WindowRecordID>& previousPrimary,
                                           const LayoutFocusHint& focusHint) {
    const auto holds = [&](const auto& list, const WindowRecordID& record) {
        return std::ranges::any_of(list,
                                   [&](const LayoutMember* member) { return member->recordID == record; });
    };
    std::vector<const LayoutMember*> all;
    all.reserve(members.size());
    for (const LayoutMember& member : members) all.push_back(&member);

    // The hint has two levels: the outer one tells whether a hint was given, the inner one whether
    // it names a window. If it names none of these members, the previous primary is kept, ahead of
    // manual order and the primary application.
    if (configuration.preset == LayoutPreset::focus && focusHint) {
        if (*focusHint) {
            for (const LayoutMember* member : all)
                if (member->window.id == **focusHint) return member->recordID;
        }
        if (previousPrimary && holds(all, *previousPrimary)) return *previousPrimary;
    }
    if (configuration.usesManualWindowOrder.value_or(false)) return members.front().recordID;

    std::vector<const LayoutMember*> pool;
    if (configuration.primaryApplicationBundleIdentifier) {
        for (const LayoutMember* member : all) {
            if (member->window.hasPersistentBundleIdentifier &&
                member->window.bundleIdentifier == *configuration.primaryApplicationBundleIdentifier)
                pool.push_back(member);
        }
    }
    // When no window belongs to the primary application, that setting has no effect and all
    // members compete.
    if (pool.empty()) pool = all;
    // The previous primary must be in the pool, not just on the display: once a primary
    // application is configured and has a window here, a previous primary from another application
    // loses its place.
    if (previousPrimary && holds(pool, *previousPrimary)) return *previousPrimary;

    // The latest focus time wins, and any time beats none. With none, 5, 9 and 9 the third member
    // is chosen, as an equal time does not replace it; with no times at all the first one stays.
    const LayoutMember* choice = pool.front();
    for (const LayoutMember* member : pool) {
        if (member->lastFocusedAt &&
            (!choice->lastFocusedAt || *member->lastFocusedAt > *choice->lastFocusedAt))
            choice = member;
    }
    return choice->recordID;
}

LayoutPlan LayoutPlan::make(
    const std::vector<LayoutMember>& members, const ProjectLayoutConfiguration& configuration,
    const std::vector<LayoutDisplay>& displays,
    const std::unordered_map<std::uint32_t, WindowRecordID>& primariesByDisplayID,
    const std::unordered_map<DisplayIdentityID, WindowRecordID>& primariesByDisplayIdentity,
    LayoutApplicationIntent intent, const LayoutFocusHint& focusHint,
    const WindowEligibilityPolicy& eligibility) {
    LayoutPlan plan{configuration.projectID, configuration.preset, {}, {}, std::nullopt};
    // Invalid input gives a plan with the failure alone, with neither entries nor exclusions.
    if (const auto failure = validationFailure(members, configuration, displays)) {
        plan.failure = failure;
        return plan;
    }

    std::vector<LayoutMember> ordered = sortedMembers(members, configuration.memberOrder);
    // Positions are noted before the loop below moves members out of the list; the final sort of
    // the exclusions relies on them.
    std::unordered_map<WindowRecordID, std::size_t> memberPositions;
    for (std::size_t i = 0; i < ordered.size(); ++i) memberPositions.emplace(ordered[i].recordID, i);

    std::vector<LayoutDisplay> sortedDisplays = displays;
    std::ranges::stable_sort(sortedDisplays, LayoutDisplay::planOrder);

    const LayoutPreset preset = configuration.preset;
    std::vector<std::vector<LayoutMember>> assigned(sortedDisplays.size());
    for (LayoutMember& member : ordered) {
        // The order of the checks decides which reason is reported: a safety exclusion comes
        // before a failed restoration, and that before floating. Floating windows are left out of
        // tiled presets only; in freeform they go on to a display like the others.
        const WindowLayoutDecision decision = eligibility.layoutDecision(
            member.window, member.layoutOverride, configuration.floatingApplicationBundleIdentifiers);
        if (decision.kind == WindowLayoutDecision::Kind::excluded) {
            plan.exclusions.push_back({member.recordID, LayoutExclusionReason::safety(decision.exclusion)});
        } else if (member.restorationFailed) {
            plan.exclusions.push_back({member.recordID, LayoutExclusionReason::restorationFailed()});
        } else if (decision.kind == WindowLayoutDecision::Kind::floating &&
                   preset != LayoutPreset::freeform) {
            plan.exclusions.push_back({member.recordID, LayoutExclusionReason::floating(decision.reason)});
        } else {
            // The index refers to the sorted displays, so it is valid for the list of assigned
            // members, which has the same size and order.
            auto destination = displayIndex(member, sortedDisplays);
            if (auto* reason = std::get_if<LayoutExclusionReason>(&destination))
                plan.exclusions.push_back({member.recordID, std::move(*reason)});
            else
                assigned[std::get<std::size_t>(destination)].push_back(std::move(member));
        }
    }

    for (std::size_t d = 0; d < sortedDisplays.size(); ++d) {
        const LayoutDisplay& display = sortedDisplays[d];
        // A display that received no members gets no entry. Skipping it also meets the need of
        // primaryRecordID for at least one member.
        if (assigned[d].empty()) continue;
        if (preset == LayoutPreset::freeform) {
            plan.displays.push_back(freeformEntry(display, assigned[d], intent, plan.exclusions));
            continue;
        }
        const std::optional<WindowRecordID> previous =
            previousPrimary(display, primariesByDisplayID, primariesByDisplayIdentity);
        // The primary is held by value because the next statement moves the member list it was
        // found in.
        const WindowRecordID primary = primaryRecordID(assigned[d], configuration, previous, focusHint);
        planTiledDisplay(display, tileOrder(std::move(assigned[d]), preset, primary), primary, configuration,
                         intent, plan);
    }

    // Exclusions arrive in stages, first from the assignment and then display by display, so they
    // are sorted back into member order. With members A, B, C, where C floats and A finds no room,
    // C is recorded first but A is listed first.
    std::ranges::stable_sort(plan.exclusions, [&](const LayoutExclusion& a, const LayoutExclusion& b) {
        return memberPositions.at(a.recordID) < memberPositions.at(b.recordID);
    });
    return plan;
}

}  // namespace quorvane
