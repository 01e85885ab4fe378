/*
 * Plans how a project's windows are laid out on the displays and keeps what layout runs leave
 * behind: remembered primaries, learned window sizes and recent results. Planning turns the
 * windows that belong to the project into members, drawing on the store, and passes them to
 * LayoutPlan::make with the primaries remembered for that project. The learned sizes in the shared
 * sizeConstraints_ then reshape a plan, either at once or after a result has taught something new.
 * A finished result enters through record, and the primaries of a clean one steer the next plan.
 */
#include "layout/ProjectLayoutController.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "async/Executor.h"
#include "display/DisplayDescriptor.h"
#include "layout/LayoutSizeConstraints.h"
#include "platform/ScreenListing.h"
#include "store/ProjectStore.h"

namespace quorvane {
namespace {

constexpr std::size_t kMaximumResults = 100;
// A learned minimum may exceed its tile by this much before it counts as too large.
constexpr double kMinimumSlack = 3;

bool isActiveProject(const ProjectStore& store, const ProjectID& project) {
    return store.activeProjectID().get() == project;
}

}  // namespace

ProjectLayoutController::ProjectLayoutController(ProjectStore& store, WorkspaceMutationController& mutations,
                                                 WorkspaceWindowReconciling& reconciler,
                                                 WindowFrameRestoring& frames, DisplayProvider displays,
                                                 WindowEligibilityPolicy eligibility,
                                                 LayoutSizeConstraints& sizeConstraints,
                                                 Environment environment)
    : store_(store),
      mutations_(mutations),
      reconciler_(reconciler),
      frames_(frames),
      displays_(std::move(displays)),
      eligibility_(eligibility),
      sizeConstraints_(sizeConstraints),
      environment_(environment) {}

void ProjectLayoutController::assertMainThread() const {
    // A null executor turns the check off, and a build with NDEBUG defined drops it altogether.
    assert(environment_.mainExecutor == nullptr || environment_.mainExecutor->isCurrentThread());
}

void ProjectLayoutController::setGeneration(std::int64_t generation) {
    assertMainThread();
    generation_.set(generation);
}

// Runs are matched to the generation by equality in isRequestCurrent, so a run that planned at 4
// lapses as soon as this writes 5.
void ProjectLayoutController::cancelRunsInFlight() {
    setGeneration(generation_.get() + 1);
}

ProjectLayoutController::PrimariesByDisplay ProjectLayoutController::primaries(
    const ProjectID& project) const {
    const auto found = primaries_.get().find(project);
    return found == primaries_.get().end() ? PrimariesByDisplay{} : found->second;
}

// Replaces the project's entry instead of merging into it: a display missing from the new map
// loses its remembered primary. The edit is made on a copy and set once, so observers get the
// finished map.
void ProjectLayoutController::rememberPrimaries(const ProjectID& project, PrimariesByDisplay primaries) {
    PrimaryMap all = primaries_.get();
    all[project] = std::move(primaries);
    primaries_.set(std::move(all));
}

// ---- The screens ----

std::vector<LayoutDisplay> ProjectLayoutController::currentDisplays(ScreenListing& screens) {
    const std::vector<PlatformScreen> listed = screens.screens();
    // The first listed screen supplies the mirror axis for all of them. The 0 for an empty list is
    // never used, since there is then nothing to mirror.
    const double top = listed.empty() ? 0 : listed.front().frame.maxY();
    const auto mirrored = [top](const Rect& rect) {
        // The upper edge, maxY when y grows upwards, becomes minY. With top 900, a rect spanning y
        // 100 to 400 lands at 900 - 400 = 500 and keeps its height of 300.
        return Rect(rect.minX(), top - rect.maxY(), rect.size.width, rect.size.height);
    };
    std::vector<LayoutDisplay> displays;
    for (const PlatformScreen& screen : listed) {
        const auto descriptor = DisplayDescriptor::make(screen);
        if (!descriptor) continue;
        displays.push_back({descriptor->id, mirrored(descriptor->frame), mirrored(descriptor->visibleFrame),
                            std::nullopt, descriptor->backingScaleFactor});
    }
    // A fixed order matters because isRequestCurrent compares display lists element by element;
    // the same screens listed in another order would otherwise make a run lapse.
    std::stable_sort(displays.begin(), displays.end(),
                     [](const LayoutDisplay& a, const LayoutDisplay& b) { return a.id < b.id; });
    return displays;
}

// ---- Planning services ----

LayoutPlan ProjectLayoutController::plan(const ProjectLayoutConfiguration& configuration,
                                         const std::vector<WindowDescriptor>& windows, bool negotiate) const {
    assertMainThread();
    const bool active = isActiveProject(store_, configuration.projectID);
    const bool focusPreset = configuration.preset == LayoutPreset::focus;
    std::unordered_set<WindowRecordID> presented;
    // Only an inactive project asks the store which records it presents. For the active one the
    // set stays empty and member reads the window's own metadata.
    if (!active) {
        LayoutPlanningInputs inputs;
        inputs.displays = displays_();
        inputs.primariesByDisplayID = primaries(configuration.projectID);
        inputs.focusHint = LayoutFocusHint(focusPreset ? focusedWindowIdentifier(windows) : std::nullopt);
        inputs.ownProcessIdentifier = eligibility_.ownProcessIdentifier;
        presented = store_.presentedRecordIDs(windows, configuration, inputs);
    }
    std::vector<LayoutMember> members;
    // Windows that member turns down drop out here; the rest keep the order of the window list.
    for (const WindowDescriptor& window : windows)
        if (auto made = member(window, configuration, presented)) members.push_back(std::move(*made));
    // The focused window is a hint only for an inactive project with the focus preset. The active
    // project is planned with an empty hint, even under that preset.
    const std::optional<WindowIdentifier> focused =
        !active && focusPreset ? focusedWindowIdentifier(windows) : std::nullopt;
    LayoutPlan planned =
        LayoutPlan::make(members, configuration, displays_(), primaries(configuration.projectID), {},
                         LayoutApplicationIntent::reapply, LayoutFocusHint(focused), eligibility_);
    // Without negotiation the tiles are those of the preset alone, unaffected by learned sizes.
    // forgetOversizedMinimums depends on that to measure the minimums against them.
    return negotiate ? planned.negotiated(sizeConstraints_) : planned;
}

std::optional<LayoutMember> ProjectLayoutController::member(
    const WindowDescriptor& window, const ProjectLayoutConfiguration& configuration,
    const std::unordered_set<WindowRecordID>& presented) const {
    const auto recordID = store_.recordID(window.id);
    if (!recordID) return std::nullopt;
    const auto record = store_.record(*recordID);
    // Membership is read from the store's record, so a window bound to another project, or to
    // none, is no member whatever its own metadata says.
    if (!record || record->membership != WindowMembership::project(configuration.projectID))
        return std::nullopt;
    // Both conditions are needed: the active project uses live metadata even if a caller passes a
    // filled set.
    const bool usesStoreView =
        !isActiveProject(store_, configuration.projectID) && presented.contains(*recordID);
    LayoutMember made;
    made.recordID = *recordID;
    made.window = usesStoreView ? store_.automationMetadata(window) : window.automationMetadata();
    made.layoutOverride = record->layoutOverride;
    // The frame comes from the live window even when the metadata above came from the store.
    made.freeformFrame = window.frame;
    made.lastFocusedAt = record->lastFocusedAt;
    return made;
}

// Looks up the learned minimum of each placed window and collects those that outgrow their tile.
// They are forgotten together after the loops, so the lookups all see the same minimums.
void ProjectLayoutController::forgetOversizedMinimums(const ProjectLayoutConfiguration& configuration,
                                                      const std::vector<WindowDescriptor>& windows) {
    // Planned without negotiation, because a plan already stretched around the minimums would hide
    // that they are too large.
    const LayoutPlan planned = plan(configuration, windows, false);
    std::unordered_set<WindowIdentifier> oversized;
    for (const DisplayLayoutPlan& display : planned.displays) {
        for (const LayoutPlacement& placement : display.placements) {
            const auto minimum = sizeConstraints_.minimumSizes().find(placement.windowID);
            if (minimum == sizeConstraints_.minimumSizes().end()) continue;
            // One dimension is enough, and the comparison is strict: against a tile 497 wide, a
            // minimum of 500 is kept (difference 3) and one of 501 is forgotten (difference 4).
            if (minimum->second.width - placement.frame.size.width > kMinimumSlack ||
                minimum->second.height - placement.frame.size.height > kMinimumSlack)
                oversized.insert(placement.windowID);
        }
    }
    sizeConstraints_.forgetMinimumSizes(oversized);
}

// Hands the constraints the current window list with the record and binding lifetime of each
// window. A window without one is left out of that map but still appears in the list.
void ProjectLayoutController::reconcileSizeConstraints(const std::vector<WindowDescriptor>& windows) {
    std::unordered_map<WindowIdentifier, WindowRecordID> records;
    std::unordered_map<WindowIdentifier, Uuid> lifetimes;
    for (const WindowDescriptor& window : windows) {
        if (auto record = store_.recordID(window.id)) records.emplace(window.id, *record);
        if (auto lifetime = store_.bindingLifetime(window.id)) lifetimes.emplace(window.id, *lifetime);
    }
    sizeConstraints_.reconcile(windows, records, lifetimes);
}

LayoutPlan ProjectLayoutController::renegotiate(const LayoutPlan& plan,
                                                const std::unordered_set<std::uint32_t>& displayIDs,
                                                const std::vector<WindowDescriptor>& windows) {
    assertMainThread();
    // Runs ahead of the early returns, so the constraints are brought up to date even when the
    // plan comes back unchanged.
    reconcileSizeConstraints(windows);
    if (displayIDs.empty()) return plan;
    const auto learned = [this](const WindowIdentifier& window) {
        return sizeConstraints_.minimumSizes().contains(window) ||
               sizeConstraints_.maximumSizes().contains(window);
    };
    // Negotiation is skipped unless a placed window on one of the given displays has a learned
    // minimum or maximum. Learned sizes on other displays do not count.
    const bool anyLearned = std::ranges::any_of(plan.displays, [&](const DisplayLayoutPlan& display) {
        return displayIDs.contains(display.display.id) &&
               std::ranges::any_of(display.placements, [&](const LayoutPlacement& placement) {
                   return learned(placement.windowID);
               });
    });
    if (!anyLearned) return plan;
    // This negotiates every display of the plan; the merge then puts the old entries back for
    // displays outside the set, so their windows keep their places.
    const LayoutPlan negotiated = plan.negotiated(sizeConstraints_);
    LayoutPlan merged = plan;
    merged.displays = mergeDisplayPlans(plan.displays, negotiated.displays, displayIDs);
    return merged;
}

// Entries are paired by index, not by display id, so both lists must hold the displays in the same
// order. For displays 1, 2, 3 and the set {2} the result is old, fresh, old. If the lengths
// differ, entries past the shorter list are dropped.
std::vector<DisplayLayoutPlan> ProjectLayoutController::mergeDisplayPlans(
    const std::vector<DisplayLayoutPlan>& old, const std::vector<DisplayLayoutPlan>& fresh,
    const std::unordered_set<std::uint32_t>& displayIDs) {
    std::vector<DisplayLayoutPlan> merged;
    const std::size_t count = std::min(old.size(), fresh.size());
    for (std::size_t index = 0; index < count; ++index)
        merged.push_back(displayIDs.contains(old[index].display.id) ? fresh[index] : old[index]);
    return merged;
}

std::optional<LayoutPlan> ProjectLayoutController::replannedAfterEvidence(
    const ProjectLayoutResult& result, const LayoutPlan& plan,
    const std::unordered_set<std::uint32_t>& displayIDs) {
    assertMainThread();
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    // One stale window discards the whole result as evidence: nothing is learned from the others
    // either.
    if (std::ranges::any_of(result.windows,
                            [](const auto& window) { return window.outcome.kind == Kind::stale; }))
        return std::nullopt;
    // Evidence is judged against the plan the result carries, while negotiation below starts from
    // the plan passed in. Recording comes before the display check, so sizes are learned even when
    // no display may be planned again.
    const bool changed = sizeConstraints_.recordEvidence(result.windows, result.plan.displays);
    if (!changed || displayIDs.empty()) return std::nullopt;
    const LayoutPlan negotiated = plan.negotiated(sizeConstraints_);
    LayoutPlan merged = plan;
    merged.displays = mergeDisplayPlans(plan.displays, negotiated.displays, displayIDs);
    // Lack of space counts only on the displays that were replaced. A cramped plan is given up,
    // but the sizes learned above stay.
    const bool cramped = std::ranges::any_of(merged.displays, [&](const DisplayLayoutPlan& display) {
        return displayIDs.contains(display.display.id) && display.hasInsufficientSpace;
    });
    if (cramped) return std::nullopt;
    return merged;
}

// ---- Results ----

void ProjectLayoutController::insertResult(ProjectLayoutResult result) {
    // Copies the result here because the next step moves it away. By the time the list changes,
    // lastResult_ already holds the new entry.
    lastResult_.modify([&](std::optional<ProjectLayoutResult>& last) { last = result; });
    results_.modify([&](std::vector<ProjectLayoutResult>& all) {
        all.insert(all.begin(), std::move(result));
        // Newest entries are at the front, so shrinking from 101 to 100 cuts off the oldest.
        if (all.size() > kMaximumResults) all.resize(kMaximumResults);
    });
}

void ProjectLayoutController::record(const ProjectLayoutResult& result, bool rememberPrimaries) {
    assertMainThread();
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    const auto& displays = result.plan.displays;
    // Decides whether the primaries are worth remembering: at least one display has a primary, no
    // window went stale and neither plan nor the displays report a failure. A window whose outcome
    // is failed does not prevent it.
    const bool clean =
        std::ranges::any_of(
            displays, [](const DisplayLayoutPlan& display) { return display.primaryRecordID.has_value(); }) &&
        std::ranges::none_of(result.windows,
                             [](const auto& window) { return window.outcome.kind == Kind::stale; }) &&
        !result.plan.failure && !(result.displayPlan && result.displayPlan->failure) &&
        !result.displayFailure;
    if (rememberPrimaries && clean) {
        PrimariesByDisplay remembered;
        // Displays without a primary are skipped. As the project's entry is replaced as a whole,
        // what was remembered for them earlier goes too.
        for (const DisplayLayoutPlan& display : displays)
            if (display.primaryRecordID) remembered.emplace(display.display.id, *display.primaryRecordID);
        // The explicit this is required, because the bool parameter of the same name hides the
        // method.
        this->rememberPrimaries(result.plan.projectID, std::move(remembered));
    }
    // Published whether clean or not; cleanness decides only about the primaries.
    insertResult(result);
}

// Updates a published result in place, matched by id, so its position in the list does not change.
// An id that is in neither place changes nothing.
void ProjectLayoutController::replaceResult(const ProjectLayoutResult& result) {
    assertMainThread();
    if (lastResult_.get() && lastResult_.get()->id == result.id)
        lastResult_.modify([&](std::optional<ProjectLayoutResult>& last) { last = result; });
    const auto& all = results_.get();
    const auto found =
        std::ranges::find_if(all, [&](const ProjectLayoutResult& each) { return each.id == result.id; });
    if (found == all.end()) return;
    // The search ran over a const view, so the position is carried into modify as an index.
    const auto index = static_cast<std::size_t>(found - all.begin());
    results_.modify([&](std::vector<ProjectLayoutResult>& entries) { entries[index] = result; });
}

// Forgets results only; the remembered primaries and the generation stay, so planning and runs in
// flight are unaffected.
void ProjectLayoutController::clearResults() {
    assertMainThread();
    results_.modify([](std::vector<ProjectLayoutResult>& all) { all.clear(); });
    lastResult_.modify([](std::optional<ProjectLayoutResult>& last) { last.reset(); });
}

}  // namespace quorvane
