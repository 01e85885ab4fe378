// An apply run's request, admission and planning.

#include <algorithm>

#include "layout/LayoutGeometryVerification.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutApplyRun.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameSettler.h"

namespace quorvane {
namespace {

// Returns a copy, so the configuration a run plans with stays fixed across its suspensions even if
// the store's list changes. The first entry for the project wins. With no entry the result is
// empty and `run()` refuses the request.
std::optional<ProjectLayoutConfiguration> layoutConfiguration(const ProjectStore& store,
                                                              const ProjectID& project) {
    for (const ProjectLayoutConfiguration& configuration : store.projectLayouts().get())
        if (configuration.projectID == project) return configuration;
    return std::nullopt;
}

}  // namespace

// Windows that report no frame are left out, so a failed lookup means "frame unknown", not an
// empty rectangle. If an identifier occurs twice, the first frame stays, because `emplace` does
// not overwrite.
std::unordered_map<WindowIdentifier, Rect> ProjectLayoutController::windowFrames(
    const std::vector<WindowDescriptor>& windows) {
    std::unordered_map<WindowIdentifier, Rect> frames;
    for (const WindowDescriptor& window : windows)
        if (window.frame) frames.emplace(window.id, *window.frame);
    return frames;
}

// Names only the records that have a result. The lists are read in the given order and later ones
// overwrite: a record found in both gets its name from the last list, while a window found only in
// an earlier list keeps that name.
std::unordered_map<WindowRecordID, std::string> ProjectLayoutController::windowNames(
    const ProjectStore& store, const std::vector<ProjectLayoutWindowResult>& results,
    std::initializer_list<const std::vector<WindowDescriptor>*> lists) {
    std::unordered_set<WindowRecordID> entries;
    for (const ProjectLayoutWindowResult& result : results) entries.insert(result.recordID);
    std::unordered_map<WindowRecordID, std::string> names;
    for (const std::vector<WindowDescriptor>* list : lists)
        for (const WindowDescriptor& window : *list)
            if (const auto record = store.recordID(window.id); record && entries.contains(*record))
                names.insert_or_assign(*record, window.applicationName + " \u00b7 " + window.evidenceTitle());
    return names;
}

// The run is a local of this coroutine, so its state survives each suspension and its destructor
// ends a layout resolution that is still open. It holds a reference to the controller, which must
// therefore outlive the task.
Task<std::optional<ProjectLayoutResult>> ProjectLayoutController::apply(ProjectLayoutApplyRequest request) {
    assertMainThread();
    ProjectLayoutApplyRun run(*this, std::move(request));
    co_return co_await run.run();
}

ProjectLayoutApplyRun::ProjectLayoutApplyRun(ProjectLayoutController& controller,
                                             ProjectLayoutApplyRequest request)
    : controller_(controller),
      store_(controller.store()),
      request_(std::move(request)),
      writes_(controller.store()) {}

Task<std::optional<ProjectLayoutResult>> ProjectLayoutApplyRun::run() {
    // Durations are monotonic: a wall-clock step during the run must not give a negative time.
    startTime_ = controller_.environment().clock->uptime();
    // Taken before the first suspension. The readmission test below compares the live generation
    // and project with these values to notice a change made while the run was waiting.
    planned_.generation = controller_.generation().get();
    planned_.project = store_.activeProjectID().get();
    planned_.isCurrent = request_.isCurrent;
    if (request_.isCurrent && !request_.isCurrent()) co_return std::nullopt;
    auto configuration = layoutConfiguration(store_, planned_.project);
    if (!configuration) co_return std::nullopt;
    configuration_ = *configuration;
    planned_.configuration = configuration_;

    const bool tiles =
        configuration_.preset != LayoutPreset::freeform && configuration_.preset != LayoutPreset::focus;
    // Only a first attempt that makes its own plan for a tiling preset opens a resolution.
    // Start-overs, given plans and the freeform and focus presets run without one.
    if (request_.attempt == 0 && !request_.plan && tiles) resolution_.begin(controller_.frames());
    displays_ = controller_.displays();
    planned_.displays = displays_;

    std::vector<WindowDescriptor> windows;
    if (request_.windows) {
        windows = *request_.windows;
    } else {
        windows = co_await controller_.reconciler().refreshWindows();
    }
    // Has to come before `planRun`, which takes its frames from this list and would otherwise plan
    // from positions that are still changing.
    windows = co_await settledMembers(std::move(windows));
    controller_.assertMainThread();
    // Other main-thread work can run during the awaits above, so everything checked at the start
    // is checked again. A missing `isCurrent` counts as current.
    const bool readmitted = (!request_.isCurrent || request_.isCurrent()) &&
                            controller_.generation().get() == planned_.generation &&
                            store_.activeProjectID().get() == planned_.project;
    // The order matters: `planRun` fills the run's members, so it is reached only once the request
    // has been readmitted.
    if (!readmitted || !planRun(std::move(windows))) {
        resolution_.end();
        co_return std::nullopt;
    }

    co_await placeAll();
    co_return co_await complete();
}

// Runs before `members_` is filled, so membership is looked up in the store directly. Without a
// settler the list comes back unchanged.
Task<std::vector<WindowDescriptor>> ProjectLayoutApplyRun::settledMembers(
    std::vector<WindowDescriptor> windows) {
    WindowFrameSettler* settler = controller_.environment().frameSettler;
    if (settler == nullptr) co_return windows;
    // Named locals only: GCC 12 destroys temporaries of a suspending expression twice.
    std::function<bool(const WindowDescriptor&)> shownMember = [this](const WindowDescriptor& window) {
        return !window.isMinimized && store_.projectID(window.id) == planned_.project;
    };
    // A window that is to take a tile leaves the maximised state first, and the run plans from where the
    // window manager puts it back: for a window the user maximised in its tile, that tile, which then
    // needs no write, and the other windows' tiles are not taken for covered.
    const bool tilesThisRun =
        !request_.plan && configuration_.preset != LayoutPreset::freeform &&
        configuration_.preset != LayoutPreset::focus &&
        (request_.intent != LayoutApplicationIntent::passive || configuration_.tileNewWindows);
    std::vector<WindowDescriptor> tiled;
    for (const WindowDescriptor& window : windows) {
        if (!tilesThisRun || !shownMember(window)) continue;
        const auto recordID = store_.recordID(window.id);
        if (!recordID) continue;
        const auto record = store_.record(*recordID);
        if (!record || record->membership != WindowMembership::project(planned_.project)) continue;
        // Only windows decided as tiled are collected; a floating window of the project stays
        // maximised.
        const WindowLayoutDecision decision =
            controller_.eligibility().layoutDecision(window.automationMetadata(), record->layoutOverride,
                                                     configuration_.floatingApplicationBundleIdentifiers);
        if (decision.kind == WindowLayoutDecision::Kind::tiled) tiled.push_back(window);
    }
    // Awaited before `settled`, so that the frames read there already include the moves this call
    // causes.
    if (!tiled.empty()) co_await settler->endMaximizedStates(std::move(tiled));
    std::vector<WindowDescriptor> settled =
        co_await settler->settled(std::move(windows), std::move(shownMember));
    co_return settled;
}

// Contains no suspension, so the members, the plan and the hand-over maps all describe the same
// moment. Members are gathered first because both ways of getting a plan depend on them. It
// returns false only when a given plan is refused.
bool ProjectLayoutApplyRun::planRun(std::vector<WindowDescriptor> windows) {
    planningList_ = std::move(windows);
    windowList_ = planningList_;
    const Frames listFrames = ProjectLayoutController::windowFrames(planningList_);
    earlierFrames_ = request_.earlierFrames ? *request_.earlierFrames : listFrames;

    // Learned sizes of windows that are gone or bound anew are forgotten before planning.
    controller_.reconcileSizeConstraints(planningList_);

    // Members: bound windows whose record belongs to the project.
    const WindowMembership membership = WindowMembership::project(planned_.project);
    for (const WindowDescriptor& window : planningList_) {
        const auto recordID = store_.recordID(window.id);
        if (!recordID) continue;
        const auto record = store_.record(*recordID);
        if (!record || record->membership != membership) continue;
        LayoutMember member;
        member.recordID = *recordID;
        member.window = window.automationMetadata();
        member.layoutOverride = record->layoutOverride;
        if (record->freeformFrame) member.freeformFrame = store_geometry::rectOf(*record->freeformFrame);
        member.lastFocusedAt = record->lastFocusedAt;
        member.restorationFailed = request_.failedRestoreIDs.contains(window.id);
        plannedMembership_.emplace(member.recordID, member.window);
        members_.push_back(std::move(member));
    }

    // Focus and flags.
    const LayoutApplicationIntent intent = request_.intent;
    // A window named by the request wins. Otherwise the focus is read from the list, except for a
    // reapply, which leaves `focus_` empty.
    if (request_.focusedWindowID) {
        focus_ = request_.focusedWindowID;
    } else if (intent != LayoutApplicationIntent::reapply) {
        focus_ = focusedWindowIdentifier(planningList_);
    }
    passive_ = intent == LayoutApplicationIntent::passive;
    // Example: a passive run with `tileNewWindows` off tiles nothing under a tiling preset, but
    // under the focus preset it still does once a focused window is known.
    tilesMembers_ = !passive_ || configuration_.tileNewWindows ||
                    (configuration_.preset == LayoutPreset::focus && focus_.has_value());

    if (request_.plan) {
        if (!acceptsExplicitPlan()) return false;
        plan_ = *request_.plan;
    } else {
        // A reapply without a named window passes a default hint. The other cases pass `focus_`,
        // even when no focused window was found.
        const LayoutFocusHint hint = !request_.focusedWindowID && intent == LayoutApplicationIntent::reapply
                                         ? LayoutFocusHint()
                                         : LayoutFocusHint(focus_);
        // With an empty member list the plan has nothing to tile, but `addFreeformRestorations`
        // can still add placements to it.
        const std::vector<LayoutMember> planned = tilesMembers_ ? members_ : std::vector<LayoutMember>{};
        plan_ = LayoutPlan::make(planned, configuration_, displays_, controller_.primaries(planned_.project),
                                 {}, intent, hint, controller_.eligibility())
                    .negotiated(controller_.sizeConstraints());
        addFreeformRestorations();
    }

    // Hand-over: the planned request and the run's state, all of one moment.
    geometryFailures_ = LayoutGeometryVerification::failingRecordIDs(plan_.displays, listFrames);
    for (const LayoutMember& member : members_) {
        planned_.plannedWindows.emplace(member.recordID, member.window.id);
        if (auto lifetime = store_.bindingLifetime(member.window.id))
            planned_.plannedBindingLifetimes.emplace(member.recordID, *lifetime);
        if (member.window.frame) plannedFrames_.emplace(member.window.id, *member.window.frame);
    }
    // A run with a given plan, or one limited to certain records, computes no overflow targets.
    if (!request_.plan && !request_.onlyRecordIDs)
        overflowTargets_ =
            LayoutOverflowReturn::targets(plan_.displays, planned_.plannedWindows, listFrames, earlierFrames_,
                                          displays_, controller_.sizeConstraints().minimumSizes());
    planned_.membership = store_.projectIDsByWindowID();
    // Flattened in display order. Restorations were appended to the plan last, so two tiles and
    // one restoration give tile, tile, restoration.
    for (const DisplayLayoutPlan& display : plan_.displays)
        placements_.insert(placements_.end(), display.placements.begin(), display.placements.end());
    // Excluded records get their skipped result now, before any window is written.
    for (const LayoutExclusion& exclusion : plan_.exclusions) {
        if (exclusion.reason.kind == LayoutExclusionReason::Kind::floating)
            freeMoving_.insert(exclusion.recordID);
        append(exclusion.recordID, ProjectLayoutWindowResult::Outcome::skipped(exclusion.reason));
    }
    // A record that also has a placement is positioned by this run, so it must not count as free
    // moving.
    for (const LayoutPlacement& placement : placements_) freeMoving_.erase(placement.recordID);
    return true;
}

// All or nothing: one bad placement refuses the whole plan. A plan without placements passes if
// project and preset match.
bool ProjectLayoutApplyRun::acceptsExplicitPlan() const {
    const LayoutPlan& explicitPlan = *request_.plan;
    if (explicitPlan.projectID != planned_.project || explicitPlan.requestedPreset != configuration_.preset)
        return false;
    std::unordered_set<WindowRecordID> seen;
    for (const DisplayLayoutPlan& display : explicitPlan.displays) {
        for (const LayoutPlacement& placement : display.placements) {
            // `seen` spans all displays, so a record placed once on each of two displays is
            // refused as well.
            if (!seen.insert(placement.recordID).second) return false;
            if (!store_geometry::codableFrameOf(placement.frame).validatedRect()) return false;
            // Both identifiers must match. If the record has been bound to another window since
            // the plan was made, the plan is refused.
            const bool isMember = std::ranges::any_of(members_, [&](const LayoutMember& member) {
                return member.recordID == placement.recordID && member.window.id == placement.windowID;
            });
            if (!isMember) return false;
        }
    }
    return true;
}

// Plans the restorations separately under the freeform preset and merges the outcome into `plan_`,
// which must already be set.
void ProjectLayoutApplyRun::addFreeformRestorations() {
    std::vector<LayoutMember> restorations = controller_.restorationCandidates(
        members_, configuration_, request_.intent, request_.restoreFloatingIDs, tilesMembers_);
    const bool freeform = configuration_.preset == LayoutPreset::freeform;
    // When the run does not tile, the preset is not freeform and the candidate is no floating
    // standard window, its target becomes the record's saved frame. Without a saved frame the
    // target is left empty, so the freeform frame is not used in its place.
    for (LayoutMember& candidate : restorations) {
        if (tilesMembers_ || freeform || controller_.isFloatingStandardWindow(candidate, configuration_))
            continue;
        const auto record = store_.record(candidate.recordID);
        candidate.freeformFrame = std::nullopt;
        if (record && record->savedFrame)
            candidate.freeformFrame = store_geometry::rectOf(*record->savedFrame);
    }
    if (restorations.empty()) return;

    ProjectLayoutConfiguration freeformConfiguration = configuration_;
    freeformConfiguration.preset = LayoutPreset::freeform;
    const LayoutPlan freeformPlan =
        LayoutPlan::make(restorations, freeformConfiguration, displays_, {}, {},
                         LayoutApplicationIntent::reapply, LayoutFocusHint(), controller_.eligibility());
    std::unordered_set<WindowRecordID> restored;
    for (const LayoutMember& member : restorations) restored.insert(member.recordID);
    // The old exclusions go before the new ones are added; the other way round, the new ones would
    // be erased too. Without this step, a record excluded by both plans would get two skipped
    // results in `planRun`.
    std::erase_if(plan_.exclusions,
                  [&](const LayoutExclusion& exclusion) { return restored.contains(exclusion.recordID); });
    plan_.exclusions.insert(plan_.exclusions.end(), freeformPlan.exclusions.begin(),
                            freeformPlan.exclusions.end());
    plan_.displays.insert(plan_.displays.end(), freeformPlan.displays.begin(), freeformPlan.displays.end());
}

}  // namespace quorvane
