// An apply run's placement loop, its single writes and its coordinated batch, each verified against the
// windows read back after the write.

#include <algorithm>
#include <string>

#include "layout/ProjectLayoutApplyRun.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "store/StoreGeometry.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameSettler.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

using Outcome = ProjectLayoutWindowResult::Outcome;

// Edges within this distance count as the same frame.
constexpr double kExactTolerance = 0.001;

constexpr const char* kPausedPositions =
    "Saved positions are paused until connected displays can be identified.";
constexpr const char* kBatchFrameFailure =
    "Frame changed or disappeared after coordinated placement. Reapply to retry.";
constexpr const char* kSingleFrameFailure =
    "Frame changed or disappeared after verification. Reapply to retry.";

// The pointer leads into the given list and is valid only as long as that list is not changed.
const WindowDescriptor* findWindow(const std::vector<WindowDescriptor>& list, const WindowIdentifier& id) {
    const auto found =
        std::ranges::find_if(list, [&](const WindowDescriptor& window) { return window.id == id; });
    return found == list.end() ? nullptr : &*found;
}

// The write succeeded and the window lies where it was asked to be.
bool inPlace(const WindowControlResult* control, const WindowDescriptor* observed, const Rect& requested) {
    // A window that is missing or reports no frame is not in place, even if its write succeeded.
    return control && control->succeeded && observed && observed->frame &&
           frameMatchesAllowingSizeSlack(*observed->frame, requested, kLayoutSizeSlack);
}

std::optional<Rect> frameOf(const WindowDescriptor* window) {
    return window ? window->frame : std::nullopt;
}

}  // namespace

// Each placement is settled at once with a result, written on its own, or queued in batch_. The
// queue is written after the loop, so single writes come before the coordinated ones.
Task<void> ProjectLayoutApplyRun::placeAll() {
    for (const LayoutPlacement& placement : placements_) {
        // Records outside the request's filter get no result at all, not even a skipped one.
        if (request_.onlyRecordIDs && !request_.onlyRecordIDs->contains(placement.recordID)) continue;
        // Tested before currency, so a paused position is reported as skipped even in a run that
        // has lapsed.
        if (!request_.savedPositionsAvailable &&
            placement.kind == LayoutPlacement::Kind::freeformRestoration) {
            append(placement.recordID,
                   Outcome::skipped(LayoutExclusionReason::displayRecovery(kPausedPositions)));
            continue;
        }
        if (!current()) {
            append(placement.recordID, Outcome::stale());
            continue;
        }
        const LayoutPreset preset = configuration_.preset;
        // Unless the request forces coordination, a freeform restoration is written alone. A grid
        // tile is too, but in a passive run it joins the batch, as a split tile does in either
        // case.
        const bool singleMode =
            !request_.forcesCoordinatedPlacement &&
            (placement.kind == LayoutPlacement::Kind::freeformRestoration ||
             (!passive_ && (preset == LayoutPreset::freeform || preset == LayoutPreset::grid)));
        std::optional<SingleRestore> restore;
        if (singleMode) {
            // Earlier single writes in this loop may have moved windows, so each one is judged by
            // a list read just before it. Batch entries use the planning list here and are checked
            // against a new one in placeBatch.
            const std::vector<WindowDescriptor> list = co_await controller_.reconciler().refreshWindows();
            controller_.assertMainThread();
            restore = placeOne(placement, true, list);
        } else {
            restore = placeOne(placement, false, planningList_);
        }
        if (restore) co_await writeSingle(std::move(*restore));
    }

    if (!batch_.empty()) {
        co_await placeBatch();
    } else {
        // Without a batch, the list is fresh only if a single write replaced it. complete() uses
        // this flag to decide whether to read the windows again.
        fresh_ = singleWrite_;
    }
    // Overflow windows come last, after the tiles are written, and only while the run still holds.
    if (!overflowTargets_.empty() && current()) {
        auto returned =
            co_await controller_.returnOverflowWindows(overflowTargets_, windowList_, results_, planned_);
        if (returned) {
            windowList_ = std::move(*returned);
            fresh_ = true;
        }
    }
}

// Returns a restore only in single mode and only after the write has been registered. The other
// ways out return nothing, having appended a result or queued the entry for the batch, apart from
// the invalid target noted below.
std::optional<ProjectLayoutApplyRun::SingleRestore> ProjectLayoutApplyRun::placeOne(
    const LayoutPlacement& placement, bool singleMode, const std::vector<WindowDescriptor>& list) {
    // The caller may have waited for a window list since its own test, so currency is asked again.
    if (!current()) {
        append(placement.recordID, Outcome::stale());
        return std::nullopt;
    }
    const WindowDescriptor* window = findWindow(list, placement.windowID);
    const auto record = store_.record(placement.recordID);
    if (!window || !record) {
        append(placement.recordID, Outcome::stale());
        return std::nullopt;
    }
    const WindowAutomationMetadata metadata = window->automationMetadata();
    const WindowLayoutDecision decision = controller_.eligibility().layoutDecision(
        metadata, record->layoutOverride, configuration_.floatingApplicationBundleIdentifiers);
    if (decision.kind == WindowLayoutDecision::Kind::excluded) {
        append(placement.recordID, Outcome::skipped(LayoutExclusionReason::safety(decision.exclusion)));
        return std::nullopt;
    }
    // Floating rules a window out as a tile only; a freeform restoration of the same window goes
    // ahead.
    if (decision.kind == WindowLayoutDecision::Kind::floating &&
        placement.kind == LayoutPlacement::Kind::tile) {
        append(placement.recordID, Outcome::skipped(LayoutExclusionReason::floating(decision.reason)));
        return std::nullopt;
    }

    if (!request_.forcesCoordinatedPlacement) {
        // A reapply, or a window awaiting frame recovery, is written even if it already matches. A
        // plan supplied by the request switches this off.
        const bool rewrites = !request_.plan && (request_.intent == LayoutApplicationIntent::reapply ||
                                                 store_.isAwaitingFrameRecovery(window->id));
        // A tile is compared with slack for the size, since an application may keep a slightly
        // different one. A restored freeform frame uses the general tolerance.
        const bool matches =
            window->frame &&
            (placement.kind == LayoutPlacement::Kind::tile
                 ? frameMatchesAllowingSizeSlack(*window->frame, placement.frame, kLayoutSizeSlack)
                 : framesMatchWithinTolerance(*window->frame, placement.frame));
        // The slack can hide a small miss. A record with a known geometry failure is therefore
        // written again as soon as its frame differs by more than the exact tolerance.
        const bool geometryRewrite =
            window->frame && geometryFailures_.contains(placement.recordID) &&
            ProjectLayoutController::framesDiffer(*window->frame, placement.frame, kExactTolerance);
        if (!rewrites && matches && !geometryRewrite) {
            // Stored without a control result, so finalCheck has no lease or write evidence to
            // test for it. The flag set next makes complete() read the windows again, because this
            // frame comes from a list read earlier.
            append(placement.recordID, Outcome::applied(), placement.frame, window->frame);
            alreadyInPlace_ = true;
            return std::nullopt;
        }
    }

    const auto member = std::ranges::find_if(
        members_, [&](const LayoutMember& each) { return each.recordID == placement.recordID; });
    // The window must still be equivalent to the one the plan was made for; otherwise the target
    // frame was computed for something else.
    if (member == members_.end() || !member->window.isLayoutEquivalent(metadata)) {
        append(placement.recordID, Outcome::stale());
        return std::nullopt;
    }
    if (singleMode) {
        // A single write requires all members to be undisturbed, not just its own window. Batch
        // entries skip this here because admitsBatch tests the members once for the whole batch.
        const bool undisturbed = std::ranges::all_of(members_, [&](const LayoutMember& each) {
            return ProjectLayoutController::isMemberUnchanged(each, list, freeMoving_, plannedFrames_);
        });
        if (!undisturbed) {
            append(placement.recordID, Outcome::stale());
            return std::nullopt;
        }
    }
    const CodableFrame target = store_geometry::codableFrameOf(placement.frame);
    // A frame that is not finite or has no positive size is dropped without a result.
    if (!target.validatedRect()) return std::nullopt;
    // Nothing is marked pending or registered as a write yet, since the batch may still be refused
    // as a whole.
    if (!singleMode) {
        batch_.push_back({placement, *window, target});
        return std::nullopt;
    }

    if (placement.kind == LayoutPlacement::Kind::freeformRestoration)
        store_.markFreeformRestorationPending({placement.recordID});
    // Registered only after the last refusal above, so the token goes out with the restore, and
    // writeSingle completes it.
    const Uuid token = writes_.begin(window->id, placement.recordID, target);
    // Called before the frame is written, so the listener knows of the move in advance.
    if (request_.willMoveWindows) request_.willMoveWindows({window->id});
    return SingleRestore{placement, *window, target, token, store_.bindingWriteLease(window->id)};
}

Task<void> ProjectLayoutApplyRun::writeSingle(SingleRestore restore) {
    // Layout writes move and size together, with no destination display of their own. (A named request:
    // GCC 12 destroys a temporary argument of an awaited coroutine call twice.)
    WindowFrameRequest frameRequest{restore.target, restore.window, restore.lease, false, std::nullopt};
    // The report of the write does not settle the outcome. The windows are read back, given time
    // to settle where they missed, and compared with the requested frame.
    const WindowControlResult control = co_await controller_.frames().restoreFrame(std::move(frameRequest));
    std::vector<WindowDescriptor> fresh = co_await controller_.reconciler().refreshWindows();
    Frames target{{restore.window.id, restore.placement.frame}};
    fresh = co_await settledWhereMissed(std::move(fresh), std::move(target));
    controller_.assertMainThread();

    const WindowIdentifier& id = restore.window.id;
    const WindowDescriptor* observed = findWindow(fresh, id);
    // Later tests of undisturbed members compare with where the write left the window.
    if (observed && observed->frame) {
        plannedFrames_[id] = *observed->frame;
    } else {
        // Without an observed frame there is nothing to compare with later, so the old expectation
        // is removed.
        plannedFrames_.erase(id);
    }
    const Rect& requested = restore.placement.frame;
    const bool placed = inPlace(&control, observed, requested);
    const bool isVerified = current() && placed;
    // A lapsed run completes its token too, but passes no observed window and is not verified.
    writes_.complete(restore.token, current() ? observed : nullptr, isVerified);
    RecoveryDiagnostics& diagnostics = controller_.mutations().recoveryDiagnostics();
    diagnostics.recordControlResult(control, store_);
    Outcome outcome = isVerified ? Outcome::applied() : Outcome::failed();
    // A window in place after a run that lapsed meanwhile has not failed: the run is stale, nothing more.
    if (!placed && control.succeeded)
        diagnostics.setFailure(id, RecoveryFailureKind::frame, std::string(kSingleFrameFailure), store_);
    // Stale replaces applied and failed alike, after the diagnostics above have been recorded.
    if (!current()) outcome = Outcome::stale();
    results_.push_back({restore.placement.recordID, outcome, control, requested, frameOf(observed)});

    // Handed over last, because `observed` points into this list.
    windowList_ = std::move(fresh);
    singleWrite_ = true;
}

Task<std::vector<WindowDescriptor>> ProjectLayoutApplyRun::settledWhereMissed(
    std::vector<WindowDescriptor> fresh, Frames requested) {
    WindowFrameSettler* settler = controller_.environment().frameSettler;
    // Without a settler the list goes back as it was read, and a miss is judged at once.
    if (settler == nullptr) co_return fresh;
    // Named locals only: GCC 12 destroys temporaries of a suspending expression twice.
    std::function<bool(const WindowDescriptor&)> missed = [&requested](const WindowDescriptor& window) {
        const auto target = requested.find(window.id);
        // Windows this run did not ask to move do not count as missed, wherever they lie. The
        // captured map is a parameter of this coroutine, so it stays alive while the settler is
        // awaited.
        return target != requested.end() &&
               !frameMatchesAllowingSizeSlack(*window.frame, target->second, kLayoutSizeSlack);
    };
    std::vector<WindowDescriptor> settled = co_await settler->settled(std::move(fresh), std::move(missed));
    co_return settled;
}

bool ProjectLayoutApplyRun::admitsBatch(const std::vector<WindowDescriptor>& preWrite) const {
    if (!current()) return false;
    // A plan supplied by the request is all or nothing here: one skipped or failed result among
    // the counted records refuses the whole batch. Without such a plan, earlier results do not
    // stand in the way.
    if (request_.plan) {
        const bool unapplied = std::ranges::any_of(results_, [&](const ProjectLayoutWindowResult& result) {
            const bool counted = !request_.onlyRecordIDs || request_.onlyRecordIDs->contains(result.recordID);
            return counted && result.outcome.kind != Outcome::Kind::applied;
        });
        if (unapplied) return false;
    }
    // The members are all compared, including those with no entry in the batch, since the frames
    // were planned around them. Windows moved by single writes are judged by plannedFrames_, which
    // holds where they came to rest.
    return std::ranges::all_of(members_, [&](const LayoutMember& member) {
        return ProjectLayoutController::isMemberUnchanged(member, preWrite, freeMoving_, plannedFrames_);
    });
}

Task<void> ProjectLayoutApplyRun::placeBatch() {
    const std::vector<WindowDescriptor> preWrite = co_await controller_.reconciler().refreshWindows();
    controller_.assertMainThread();
    if (!admitsBatch(preWrite)) {
        // No write has been registered at this point, so marking the entries stale is all the
        // cleanup needed.
        for (const CoordinatedPlacementEntry& entry : batch_)
            append(entry.placement.recordID, Outcome::stale());
        // The list just read is not kept in windowList_, so its freshness is still whatever the
        // single writes left.
        fresh_ = singleWrite_;
        co_return;
    }

    std::vector<Uuid> tokens;
    std::unordered_set<WindowIdentifier> moving;
    for (const CoordinatedPlacementEntry& entry : batch_) {
        if (entry.placement.kind == LayoutPlacement::Kind::freeformRestoration)
            store_.markFreeformRestorationPending({entry.placement.recordID});
        // Tokens are added in batch order, one per entry. verifyBatch pairs them by index, so
        // batch_ must not be reordered or changed before then.
        tokens.push_back(writes_.begin(entry.window.id, entry.placement.recordID, entry.target));
        moving.insert(entry.window.id);
    }
    // Announced once with the full set of windows, before the first frame is written.
    if (request_.willMoveWindows) request_.willMoveWindows(moving);
    std::vector<WindowFrameRequest> requests;
    for (const CoordinatedPlacementEntry& entry : batch_)
        requests.push_back(
            {entry.target, entry.window, store_.bindingWriteLease(entry.window.id), false, std::nullopt});
    // The frames go out in one call, and the windows are read back once afterwards rather than
    // after each write.
    const std::vector<WindowControlResult> controls =
        co_await controller_.frames().restoreFrames(std::move(requests));
    std::vector<WindowDescriptor> fresh = co_await controller_.reconciler().refreshWindows();
    Frames requested;
    for (const CoordinatedPlacementEntry& entry : batch_)
        requested.emplace(entry.window.id, entry.placement.frame);
    fresh = co_await settledWhereMissed(std::move(fresh), std::move(requested));
    controller_.assertMainThread();
    // Must come before the list is moved away, because verification looks the windows up in it.
    verifyBatch(tokens, controls, fresh);
    windowList_ = std::move(fresh);
    fresh_ = true;
}

void ProjectLayoutApplyRun::verifyBatch(const std::vector<Uuid>& tokens,
                                        const std::vector<WindowControlResult>& controls,
                                        const std::vector<WindowDescriptor>& fresh) {
    RecoveryDiagnostics& diagnostics = controller_.mutations().recoveryDiagnostics();
    for (std::size_t index = 0; index < batch_.size(); ++index) {
        const CoordinatedPlacementEntry& entry = batch_[index];
        const WindowIdentifier& id = entry.window.id;
        const WindowDescriptor* observed = findWindow(fresh, id);
        // Results are matched by window rather than by position. An entry without one counts as
        // not placed and is stored without a control result.
        const auto found = std::ranges::find_if(
            controls, [&](const WindowControlResult& control) { return control.windowID == id; });
        const WindowControlResult* control = found == controls.end() ? nullptr : &*found;
        const Rect& requested = entry.placement.frame;
        const bool placed = inPlace(control, observed, requested);
        const bool isVerified = current() && placed;
        // Each token is completed whatever the outcome; the observed window is passed only while
        // the run holds.
        writes_.complete(tokens[index], current() ? observed : nullptr, isVerified);
        if (control) diagnostics.recordControlResult(*control, store_);
        Outcome outcome = isVerified ? Outcome::applied() : Outcome::failed();
        // A window in place after a run that lapsed meanwhile has not failed: the run is stale, nothing more.
        if (!placed) {
            // This failure is set only if the write itself succeeded but the window is not where
            // it belongs. A write that failed is covered by its own control result above.
            if (control && control->succeeded)
                diagnostics.setFailure(id, RecoveryFailureKind::frame, std::string(kBatchFrameFailure),
                                       store_);
            const std::optional<Rect> observedFrame = frameOf(observed);
            // Detail: a run that learned a size starts over, and the outcome counts what stays off.
            logging::windowing().debug(
                "Placement verification failed for %{public}s: requested=%{public}s, observed=%{public}s",
                entry.window.applicationName, rectText(requested),
                observedFrame ? rectText(*observedFrame) : std::string("missing"));
        }
        // If the run lapses partway through the loop, entries already stored keep their outcome
        // and the later ones become stale.
        if (!current()) outcome = Outcome::stale();
        results_.push_back({entry.placement.recordID, outcome,
                            control ? std::optional<WindowControlResult>(*control) : std::nullopt, requested,
                            frameOf(observed)});
    }
}

}  // namespace quorvane
