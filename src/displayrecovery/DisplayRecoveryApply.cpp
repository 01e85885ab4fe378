// Display recovery's apply routine: admission, re-planning, arrangement adoption, the intent loop, and the
// completion or re-run of a run.

#include <algorithm>
#include <chrono>

#include "displayrecovery/DisplayRecoveryApplyRun.h"
#include "layout/LayoutGeometryVerification.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/UuidGenerating.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameRestoring.h"
#include "windows/WindowFrameSettler.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

// The slack isAlreadyInPlace passes when it decides whether a tile can stay where it is;
// kEdgeTolerance is the strict limit for tiles that failed the layout check.
constexpr double kSizeSlack = 24.0;
constexpr double kEdgeTolerance = 0.001;
constexpr const char* kAdoptionFailed = "Could not persist the selected arrangement. No frames were moved.";
constexpr const char* kIntentFailed =
    "Could not save display recovery intent. Remaining frames were not moved.";
constexpr const char* kNoDurableTarget =
    "No durable display target can be recorded for this unresolved topology.";

using Outcome = ProjectLayoutWindowResult::Outcome;

// Presets for which the first attempt opens a layout resolution on the frames object.
bool resolvesLayout(LayoutPreset preset) {
    return preset == LayoutPreset::split || preset == LayoutPreset::masterAndStack ||
           preset == LayoutPreset::grid;
}

// Presets whose tiles are gathered and written together whatever the intent. Grid is not among
// them, although resolvesLayout includes it, and focus is here but not there.
bool batchesTiles(LayoutPreset preset) {
    return preset == LayoutPreset::split || preset == LayoutPreset::masterAndStack ||
           preset == LayoutPreset::focus;
}

// Windows without a frame are left out, so a lookup that finds nothing can mean either an unknown
// window or an unknown frame.
std::unordered_map<WindowIdentifier, Rect> framesOf(const std::vector<WindowDescriptor>& windows) {
    std::unordered_map<WindowIdentifier, Rect> frames;
    for (const WindowDescriptor& window : windows)
        if (window.frame) frames.emplace(window.id, *window.frame);
    return frames;
}

bool hasResult(const std::vector<ProjectLayoutWindowResult>& results, const WindowRecordID& record) {
    return std::ranges::any_of(results, [&](const auto& result) { return result.recordID == record; });
}

bool containsOutcome(const std::vector<ProjectLayoutWindowResult>& results, Outcome::Kind kind) {
    return std::ranges::any_of(results, [&](const auto& result) { return result.outcome.kind == kind; });
}

}  // namespace

// The run lives in this coroutine's frame, so its state survives each suspension until the result
// has been returned.
Task<std::optional<ProjectLayoutResult>> DisplayRecoveryController::apply(
    DisplayRecoveryApplyRequest request) {
    DisplayRecoveryApplyRun run(*this, std::move(request));
    co_return co_await run.run();
}

DisplayRecoveryApplyRun::DisplayRecoveryApplyRun(DisplayRecoveryController& controller,
                                                 DisplayRecoveryApplyRequest request)
    : controller_(controller), store_(controller.store()), request_(std::move(request)) {}

void DisplayRecoveryApplyRun::stale(const WindowRecordID& record) {
    results_.push_back({record, Outcome::stale(), std::nullopt, std::nullopt, std::nullopt});
}

// Each return path of run() passes through here, or a resolution begun in admitAndPlan would stay
// open. The flag makes a call without an open resolution harmless.
void DisplayRecoveryApplyRun::endResolution() {
    if (resolutionBegun_) controller_.frames().endLayoutResolution();
    resolutionBegun_ = false;
}

// Each member returned has a window; complete() dereferences it without a further check.
std::vector<DisplayRecoveryMember> DisplayRecoveryApplyRun::projectMembersWithWindow() const {
    std::vector<DisplayRecoveryMember> members;
    for (const DisplayRecoveryMember& member : currency_.members)
        if (member.projectID == currency_.project && member.window) members.push_back(member);
    return members;
}

// An empty result means the run was not admitted or was overtaken before it wrote any frame. Later
// problems do not end the run this way: they are kept in `failure_` and `results_` and reach the
// caller in the result.
Task<std::optional<ProjectLayoutResult>> DisplayRecoveryApplyRun::run() {
    const bool admitted = co_await admitAndPlan();
    if (!admitted) {
        endResolution();
        co_return std::nullopt;
    }
    negotiateAndSeedResults();
    if (!plan_.failure && plan_.selection.kind == DisplayArrangementSelection::Kind::exact) {
        const bool adopted = co_await adoptArrangement();
        if (!adopted) {
            endResolution();
            co_return std::nullopt;
        }
    }
    filterPlacements();
    // After a refused or unsaved adoption no intent is recorded and no placement from the plan is
    // moved here; the placements are reported as not attempted instead.
    if (!plan_.failure && !skipsIntents_) co_await recordIntentsAndMove();
    if (!tileBatch_.empty()) co_await writeTileBatch();
    co_await returnOverflowWindows();
    // Fills the gaps before verification and the re-run decision read the results. Placements end
    // up without an entry when the intent loop was skipped or broke off early.
    reportPlacementsWithoutResult();
    co_await verify();
    auto rerun = co_await rerunIfSizesChanged();
    // The re-run has already completed and saved its own result, so this run skips its own
    // completion. The resolution stays open until then because a re-run does not begin one.
    if (rerun) {
        endResolution();
        co_return rerun;
    }
    co_await keepOversizedWindowsInside();
    ProjectLayoutResult result = complete();
    // Completion updates the store first; the frames are then saved and flushed while the
    // resolution is still open.
    co_await controller_.mutations().persistFrames();
    co_await controller_.mutations().flush();
    endResolution();
    co_return result;
}

// Notes the project and topology generation before the first suspension and compares them after
// the windows have been read, because either can change during the wait. Returning false leaves it
// to run() to close a resolution begun here.
Task<bool> DisplayRecoveryApplyRun::admitAndPlan() {
    const auto& environment = controller_.environment();
    startedAt_ = environment.clock->uptime();
    currency_.isCurrent = request_.isCurrent;
    currency_.project = store_.activeProjectID().get();
    currency_.generation = store_.topologyGeneration().get();
    // A first attempt needs unpaused geometry and a request that is still current, where a missing
    // test counts as current. A re-run must instead still match the project and generation of the
    // first attempt.
    if (request_.attempt == 0) {
        if ((request_.isCurrent && !request_.isCurrent()) || store_.geometryIsPaused().get()) co_return false;
    } else if (!request_.firstProject ||
               !controller_.isRequestCurrent(request_.isCurrent, request_.firstGeneration,
                                             *request_.firstProject)) {
        co_return false;
    }
    const auto configuration =
        DisplayRecoveryController::layoutConfiguration(store_.projectLayouts().get(), currency_.project);
    if (!configuration) co_return false;
    admittedConfiguration_ = *configuration;
    *currency_.configuration = configuration;

    // Only the first attempt opens the resolution. Re-runs work inside it, since the outer run
    // waits for them before closing it.
    if (request_.attempt == 0 && resolvesLayout(configuration->preset)) {
        controller_.frames().beginLayoutResolution();
        resolutionBegun_ = true;
    }
    firstWindows_ = co_await controller_.reconciler().refreshWindows();
    if (WindowFrameSettler* settler = controller_.environment().frameSettler) {
        // Named locals only: GCC 12 destroys temporaries of a suspending expression twice.
        std::function<bool(const WindowDescriptor&)> shown = [](const WindowDescriptor& window) {
            return !window.isMinimized;
        };
        firstWindows_ = co_await settler->settled(std::move(firstWindows_), std::move(shown));
    }
    latestWindows_ = firstWindows_;
    // The refresh and the settling both suspend, so everything checked at the start has to be
    // checked again before planning.
    if (!controller_.isRequestCurrent(currency_.isCurrent, currency_.generation, currency_.project))
        co_return false;

    // A re-run is handed the frames of the first attempt, so these remain the positions from
    // before any attempt moved a window.
    initialFrames_ = request_.initialFrames ? *request_.initialFrames : framesOf(firstWindows_);
    std::unordered_map<WindowIdentifier, WindowRecordID> bound;
    std::unordered_map<WindowIdentifier, Uuid> lifetimes;
    for (const WindowDescriptor& window : firstWindows_) {
        if (const auto record = store_.recordID(window.id)) bound.emplace(window.id, *record);
        if (const auto lifetime = store_.bindingLifetime(window.id)) lifetimes.emplace(window.id, *lifetime);
    }
    // Windows without a record or a binding lifetime are simply missing from the two maps. This
    // comes before planning and negotiation so that both work with size limits matched to the
    // present windows.
    controller_.sizeConstraints().reconcile(firstWindows_, bound, lifetimes);
    currency_.members = controller_.recoveryMembers(firstWindows_, request_.failedRestoreIDs);
    // A window named by the request wins. Otherwise the focused window is used, except on a
    // reapply or a topology change, where no window is preferred.
    if (request_.focusedWindowID) {
        focusWindow_ = request_.focusedWindowID;
    } else if (request_.intent != LayoutApplicationIntent::reapply && !request_.topologyChanged) {
        focusWindow_ = focusedWindowIdentifier(firstWindows_);
    }
    // False only for a passive run without a topology change, with tiling of new windows off and
    // no focus preset that has a focus window.
    const bool tiling = request_.topologyChanged || request_.intent != LayoutApplicationIntent::passive ||
                        configuration->tileNewWindows ||
                        (configuration->preset == LayoutPreset::focus && focusWindow_);
    plan_ = controller_.planner().plan(
        {.members = currency_.members,
         .configuration = *configuration,
         .project = currency_.project,
         .displayState = store_.displayState().get(),
         .topology = request_.topology,
         .workingState = !request_.topologyChanged,
         .tiling = tiling,
         .primaries = controller_.rememberedPrimaries(currency_.project, request_.topology.topologyKey),
         .focusTarget = LayoutFocusHint(focusWindow_)});
    co_return true;
}

// Negotiation can change tile frames, so the new frames are copied back into the placements;
// otherwise windows would be sent to positions the layout no longer holds. Results start with the
// exclusions, so that later steps see those records as answered.
void DisplayRecoveryApplyRun::negotiateAndSeedResults() {
    if (plan_.layout) {
        plan_.layout = plan_.layout->negotiated(controller_.sizeConstraints());
        std::unordered_map<WindowRecordID, Rect> tiles;
        for (const DisplayLayoutPlan& display : plan_.layout->displays)
            for (const LayoutPlacement& placement : display.placements)
                tiles.emplace(placement.recordID, placement.frame);
        plan_.placements = DisplayRecoveryController::applyingTileFrames(plan_.placements, tiles);
    }
    results_ = DisplayRecoveryController::exclusionResults(plan_.exclusions);
    if (plan_.layout) {
        // Only exclusions for lack of space are added, and only for records without an entry,
        // which keeps a record from being listed twice.
        for (const LayoutExclusion& exclusion : plan_.layout->exclusions) {
            if (exclusion.reason.kind != LayoutExclusionReason::Kind::insufficientSpace ||
                hasResult(results_, exclusion.recordID))
                continue;
            results_.push_back({exclusion.recordID, Outcome::skipped(exclusion.reason), std::nullopt,
                                std::nullopt, std::nullopt});
        }
    }
    // Taken after planning as the reference for the rest of the run. The copy of the display state
    // is renewed whenever this routine changes that state in the store.
    currency_.windowProjects = store_.projectIDsByWindowID();
    for (const DisplayRecoveryMember& member : currency_.members) {
        currency_.overrides.emplace(member.recordID, member.layoutOverride);
        // A member without a window keeps its override entry but has no lifetime to record.
        if (!member.window) continue;
        if (const auto lifetime = store_.bindingLifetime(member.window->id))
            currency_.lifetimes.emplace(member.recordID, *lifetime);
    }
    *currency_.displayState = store_.displayState().get();
}

// False means only that the run was overtaken. A refused or unsaved adoption returns true with
// `failure_` set, so the run continues without moving the planned windows and reports why.
Task<bool> DisplayRecoveryApplyRun::adoptArrangement() {
    if (!current()) co_return false;
    std::unordered_map<WindowRecordID, DisplayPlacementCheckpoint> sources;
    for (const DisplayRecoveryMember& member : currency_.members)
        if (member.sourceCheckpoint) sources.emplace(member.recordID, *member.sourceCheckpoint);
    // The store adopts all or nothing: a refusal leaves layouts and display state as they were.
    if (store_.adoptDisplayArrangement(plan_.selection.arrangementID, sources)) {
        failure_ = kAdoptionFailed;
        skipsIntents_ = true;
        co_return true;
    }
    *currency_.configuration = plan_.configuration;
    *currency_.displayState = store_.displayState().get();
    // The arrangement is saved before any frame moves, so windows are not moved for an arrangement
    // that could not be stored.
    const auto saveFailure = co_await controller_.mutations().persistDisplayIntent();
    if (saveFailure) {
        failure_ = kAdoptionFailed;
        skipsIntents_ = true;
    }
    co_return true;
}

// Each step only removes placements, so a placement has to pass all the filters that apply. The
// settled filter is limited to passive runs without a topology change; in other runs settled
// windows stay in the plan.
void DisplayRecoveryApplyRun::filterPlacements() {
    std::vector<DisplayRecoveryPlacement>& placements = plan_.placements;
    if (!request_.topologyChanged && request_.intent == LayoutApplicationIntent::passive) {
        std::erase_if(placements, [&](const DisplayRecoveryPlacement& placement) {
            return controller_.skipsSettledPlacement(
                placement, request_.topology, request_.restoreFloatingIDs, plan_, focusWindow_, results_);
        });
    }
    // A re-run always carries this set, filled from the first attempt's filtered placements unless
    // the request already had one, so it cannot reach windows that the first attempt left alone.
    if (request_.restrictedRecordIDs) {
        std::erase_if(placements, [&](const auto& placement) {
            return !request_.restrictedRecordIDs->contains(placement.recordID);
        });
    }
    // Tiles of other records stay even when one record is targeted, because they share the layout
    // with it; other records' placements of different kinds are dropped.
    if (request_.targetRecordID) {
        std::erase_if(placements, [&](const DisplayRecoveryPlacement& placement) {
            return placement.recordID != *request_.targetRecordID &&
                   placement.kind != DisplayRecoveryPlacement::Kind::tile;
        });
    }
    // The layout keeps all its tiles, including those whose placements were just removed, so the
    // check below covers the whole layout and not just the windows about to move.
    layout_ = plan_.layout;
    if (layout_)
        geometryFailures_ =
            LayoutGeometryVerification::failingRecordIDs(layout_->displays, framesOf(firstWindows_));
}

// True lets the caller report the tile as applied without saving an intent or writing a frame. It
// also guarantees that the window is in `firstWindows_` and has a frame. A reapply or a topology
// change always goes through the full path.
bool DisplayRecoveryApplyRun::isAlreadyInPlace(const DisplayRecoveryPlacement& placement) const {
    if (request_.intent == LayoutApplicationIntent::reapply || request_.topologyChanged ||
        placement.kind != DisplayRecoveryPlacement::Kind::tile)
        return false;
    const auto window = std::ranges::find_if(firstWindows_, [&](const WindowDescriptor& descriptor) {
        return descriptor.id == placement.windowID;
    });
    if (window == firstWindows_.end() || !window->frame ||
        !frameMatchesAllowingSizeSlack(*window->frame, placement.frame, kSizeSlack))
        return false;
    // The slack is too loose for a tile that failed the layout check: here a difference beyond
    // 0.001 is enough to have it moved after all.
    if (geometryFailures_.contains(placement.recordID) &&
        ProjectLayoutController::framesDiffer(*window->frame, placement.frame, kEdgeTolerance))
        return false;
    // A matching frame is not enough while recovery is still owed. Treating the tile as done would
    // skip recordIntent, and with it the record of its new target.
    if (store_.isAwaitingFrameRecovery(window->id)) return false;
    const auto& states = store_.displayState().get().recoveryStates;
    return std::ranges::none_of(states, [&](const WindowDisplayRecoveryState& state) {
        return state.recordID == placement.recordID &&
               state.needsTargetApplication(request_.topology.topologyKey);
    });
}

// Saves each placement's intent before its window moves, so a stored target exists for every
// window this loop moves or batches.
Task<void> DisplayRecoveryApplyRun::recordIntentsAndMove() {
    // The loop suspends while saving and moving, so it walks a copy whose references stay valid
    // even if the plan changes meanwhile.
    const std::vector<DisplayRecoveryPlacement> placements = plan_.placements;
    for (const DisplayRecoveryPlacement& placement : placements) {
        // Once the run is overtaken, the loop goes on only to mark each remaining placement as
        // stale.
        if (!current()) {
            stale(placement.recordID);
            continue;
        }
        const auto destination = std::ranges::find_if(
            plan_.destinations, [&](const auto& entry) { return entry.recordID == placement.recordID; });
        // Skipped without an entry, like an invalid target below; reportPlacementsWithoutResult
        // supplies one later.
        if (destination == plan_.destinations.end()) continue;
        const CodableFrame target{placement.frame.origin.x, placement.frame.origin.y,
                                  placement.frame.size.width, placement.frame.size.height};
        if (!target.validatedRect()) continue;
        if (isAlreadyInPlace(placement)) {
            // The search cannot fail, since isAlreadyInPlace has just found this window with a
            // frame in the same list.
            const auto window = std::ranges::find_if(firstWindows_, [&](const WindowDescriptor& descriptor) {
                return descriptor.id == placement.windowID;
            });
            results_.push_back(
                {placement.recordID, Outcome::applied(), std::nullopt, placement.frame, window->frame});
            continue;
        }
        const auto checkpoint = DisplayRecoveryController::targetCheckpoint(*destination, placement.frame,
                                                                            request_.topology.topologyKey);
        if (!checkpoint) {
            results_.push_back({placement.recordID,
                                Outcome::skipped(LayoutExclusionReason::displayRecovery(kNoDurableTarget)),
                                std::nullopt, std::nullopt, std::nullopt});
            continue;
        }
        const bool recorded = co_await recordIntent(placement, *destination, *checkpoint);
        // recordIntent has already added the failed result. Leaving the loop keeps the remaining
        // windows where they are, while tiles batched earlier, whose intents were saved, are still
        // written.
        if (!recorded) break;
        // Saving suspends, so the run may have been overtaken since the check at the top. The
        // window then stays put although its intent is recorded.
        if (!current()) {
            stale(placement.recordID);
            continue;
        }
        DisplayRecoveryFrameMove move{placement, *destination, *checkpoint, {}, target};
        // A grid tile is moved singly on a reapply but batched in a passive run without a topology
        // change, while a split tile is batched in both. Placements that are not tiles always move
        // singly.
        const bool batched =
            placement.kind == DisplayRecoveryPlacement::Kind::tile &&
            ((request_.intent == LayoutApplicationIntent::passive && !request_.topologyChanged) ||
             batchesTiles(plan_.configuration.preset));
        if (!batched) {
            co_await moveSingle(std::move(move));
            continue;
        }
        // A batched move needs its window descriptor now, because the write happens after the
        // loop; checkWindow supplies it along with the verdict.
        const WindowDescriptor* window = nullptr;
        if (checkWindow(placement, firstWindows_, window) != WindowCheck::pass) {
            stale(placement.recordID);
            continue;
        }
        move.window = *window;
        tileBatch_.push_back(std::move(move));
    }
}

// With a source checkpoint, the intent is a recovery state leading from source to target. Without
// one, the target checkpoint goes to removeWorkingPlacement. Either way it counts as recorded only
// when the store accepts it and the save succeeds.
Task<bool> DisplayRecoveryApplyRun::recordIntent(const DisplayRecoveryPlacement& placement,
                                                 const DisplayRecoveryDestination& destination,
                                                 const DisplayPlacementCheckpoint& target) {
    std::optional<WorkspaceValidationError> refused;
    if (destination.source) {
        refused = store_.upsertRecoveryState(
            {placement.recordID, currency_.project, *destination.source, target, std::nullopt});
    } else {
        DisplayPlacementCheckpoint checkpoint = target;
        const auto record = store_.record(placement.recordID);
        if (placement.kind == DisplayRecoveryPlacement::Kind::tile && record && record->freeformFrame) {
            // A tile remembers the window's own freeform frame on this display.
            WindowDisplayPlacement& saved = checkpoint.placement;
            const CodableFrame& freeform = *record->freeformFrame;
            const CodableFrame& usable = saved.sourceUsableFrame;
            saved.desiredFrame = freeform;
            // The fraction says how much of the free space lies before the window. In a usable
            // area at x 0 with width 1000, a window at x 100 with width 600 leaves 400 free and
            // gets 0.25. Without free space, 0.5 avoids a division by zero or a negative divisor.
            saved.horizontalFraction = usable.width - freeform.width > 0
                                           ? (freeform.x - usable.x) / (usable.width - freeform.width)
                                           : 0.5;
            saved.verticalFraction = usable.height - freeform.height > 0
                                         ? (freeform.y - usable.y) / (usable.height - freeform.height)
                                         : 0.5;
            saved.provenance = WindowDisplayPlacement::Provenance::inferred;
        }
        refused = store_.removeWorkingPlacement({placement.recordID, currency_.project, checkpoint});
    }
    // Nothing is saved after a refusal. The copied display state is renewed before the save
    // suspends, so it already includes this run's own change when the run is next checked.
    if (!refused) {
        store_.markFreeformRestorationPending({placement.recordID});
        *currency_.displayState = store_.displayState().get();
        const auto saveFailure = co_await controller_.mutations().persistDisplayIntent();
        if (!saveFailure) co_return true;
    }
    // Reached by a refusal and by a failed save alike. `failure_` then becomes the reason given
    // for placements that were never attempted, and it also rules out a re-run.
    failure_ = kIntentFailed;
    controller_.mutations().recoveryDiagnostics().setFailure(placement.windowID, RecoveryFailureKind::frame,
                                                             std::string(kIntentFailed), store_);
    results_.push_back({placement.recordID, Outcome::failed(), std::nullopt, placement.frame, std::nullopt});
    co_return false;
}

void DisplayRecoveryApplyRun::reportPlacementsWithoutResult() {
    for (const DisplayRecoveryPlacement& placement : plan_.placements)
        if (!hasResult(results_, placement.recordID))
            results_.push_back(DisplayRecoveryController::notAttemptedResult(placement, failure_));
}

Task<std::optional<ProjectLayoutResult>> DisplayRecoveryApplyRun::rerunIfSizesChanged() {
    // Size evidence counts only from a run that was verified while current, with no failure and no
    // stale window; frames observed otherwise may not be the answer to this run's requests.
    bool changed = false;
    if (verifiedWhileCurrent_ && !failure_ && !containsOutcome(results_, Outcome::Kind::stale)) {
        if (layout_)
            changed = controller_.sizeConstraints().recordEvidence(results_, layout_->displays) || changed;
        // The call stands to the left of the `||` so that it is made even when the layout has
        // already reported a change; the other way round, the freeform evidence would be lost.
        if (const auto freeform = DisplayRecoveryController::freeformLayoutPlan(plan_))
            changed = controller_.sizeConstraints().recordEvidence(results_, freeform->displays) || changed;
    }
    const LayoutPreset preset = admittedConfiguration_.preset;
    // Attempts count from 0 and one numbered 3 does not repeat, so a request makes at most four.
    // Freeform and focus presets never repeat, though their evidence has been recorded by now.
    if (request_.attempt >= 3 || failure_ || !current() || containsOutcome(results_, Outcome::Kind::stale) ||
        preset == LayoutPreset::freeform || preset == LayoutPreset::focus || !changed)
        co_return std::nullopt;
    // Clearing the topology flag makes the re-run plan from the working state, and lets a passive
    // one leave settled windows alone.
    DisplayRecoveryApplyRequest rerun = request_;
    rerun.topologyChanged = false;
    rerun.attempt = request_.attempt + 1;
    if (!rerun.restrictedRecordIDs) {
        rerun.restrictedRecordIDs.emplace();
        for (const DisplayRecoveryPlacement& placement : plan_.placements)
            rerun.restrictedRecordIDs->insert(placement.recordID);
    }
    rerun.initialFrames = initialFrames_;
    // The re-run is admitted only while this project and generation still hold, so a switch
    // between attempts ends the chain.
    rerun.firstProject = currency_.project;
    rerun.firstGeneration = currency_.generation;
    // A re-run that gives up before writing anything leaves this run's own result standing.
    co_return co_await controller_.apply(std::move(rerun));
}

// Builds the result even for an overtaken run, but then leaves the store and the remembered
// completion untouched and names no window to focus.
ProjectLayoutResult DisplayRecoveryApplyRun::complete() {
    const bool isCurrent = current();
    const auto& key = request_.topology.topologyKey;
    // Without a topology key there is nothing to file the completion under, so an unresolved
    // arrangement is not remembered.
    if (isCurrent && key) {
        controller_.rememberCompletion(*key, currency_.project, layout_);
        store_.setDisplayCaptureTopology(request_.topology);
    }
    const auto& environment = controller_.environment();
    ProjectLayoutResult result;
    result.id = environment.uuids->makeRandom();
    result.completedAt = environment.clock->wallNow();
    if (layout_) {
        result.plan = *layout_;
    } else {
        result.plan.projectID = currency_.project;
        result.plan.requestedPreset = plan_.configuration.preset;
    }
    // Entries only for the project's records with a live window; the others the plan left out are counted.
    const std::vector<DisplayRecoveryMember> planned = projectMembersWithWindow();
    std::unordered_set<WindowRecordID> listed;
    for (const DisplayRecoveryMember& member : planned) listed.insert(member.recordID);
    for (const ProjectLayoutWindowResult& entry : results_) {
        // Only skipped entries can be reduced to a count. A skip for a record whose window has
        // closed adds one to the count, whereas a failed or stale entry for the same record stays
        // in the list.
        if (entry.outcome.kind == Outcome::Kind::skipped && !listed.contains(entry.recordID))
            ++result.unlistedSkips;
        else
            result.windows.push_back(entry);
    }

    std::unordered_set<WindowRecordID> placed;
    for (const auto& landed : ProjectLayoutController::landedWindowResults(results_))
        placed.insert(landed.recordID);
    // Focus is proposed only for a focus layout that was not applied passively, so background runs
    // do not take focus from the user.
    if (request_.intent != LayoutApplicationIntent::passive &&
        plan_.configuration.preset == LayoutPreset::focus && layout_) {
        std::vector<WindowRecordID> primaries;
        for (const DisplayLayoutPlan& display : layout_->displays)
            if (display.primaryRecordID) primaries.push_back(*display.primaryRecordID);
        const auto candidates = ProjectLayoutController::focusCandidates(primaries, placed);
        if (!candidates.empty()) {
            // The first candidate is the fallback; the project's most recently focused window
            // replaces it when its record is among the candidates.
            WindowRecordID chosen = candidates.front();
            if (const auto latest = store_.latestFocusedWindowID(currency_.project)) {
                const auto bound = store_.recordID(*latest);
                if (bound && std::ranges::find(candidates, *bound) != candidates.end()) chosen = *bound;
            }
            if (isCurrent) result.focusWindowID = store_.windowID(chosen);
        }
    }
    result.elapsedMilliseconds =
        std::chrono::duration<double, std::milli>(environment.clock->uptime() - startedAt_).count();
    result.observedFrames = framesOf(latestWindows_);
    result.windowNames =
        ProjectLayoutController::windowNames(store_, result.windows, {&firstWindows_, &latestWindows_});
    result.geometryFailures =
        layout_ ? ProjectLayoutController::geometryFailures(*layout_, result.observedFrames, results_)
                : std::unordered_set<WindowRecordID>{};
    if (layout_) {
        std::unordered_set<WindowRecordID> applied;
        for (const auto& entry : ProjectLayoutController::appliedWindowResults(results_))
            applied.insert(entry.recordID);
        for (const DisplayLayoutPlan& display : layout_->displays) {
            for (const LayoutPlacement& placement : display.placements) {
                // A frame counts as verified only while the run is current, for an applied tile
                // without a geometry failure. The frame stored is the observed one, not the one
                // asked for.
                if (!current() || result.geometryFailures.contains(placement.recordID) ||
                    !applied.contains(placement.recordID))
                    continue;
                // A window missing from the latest list, or listed there without a frame, gets no
                // verified entry.
                const auto observed = result.observedFrames.find(placement.windowID);
                if (observed != result.observedFrames.end())
                    result.verifiedFrames.emplace(observed->first, observed->second);
            }
        }
    }
    result.displayPlan = plan_;
    // Drops exclusions by the same rule as the skipped entries above, and only in the result's
    // copy; the run's own plan stays whole.
    std::erase_if(result.displayPlan->exclusions, [&listed](const DisplayRecoveryExclusion& exclusion) {
        return !listed.contains(exclusion.recordID);
    });
    result.displayFailure = failure_;
    std::unordered_map<WindowRecordID, WindowAutomationMetadata> membership;
    for (const DisplayRecoveryMember& member : planned) membership.emplace(member.recordID, *member.window);
    result.plannedMembership = std::move(membership);
    return result;
}

}  // namespace quorvane
