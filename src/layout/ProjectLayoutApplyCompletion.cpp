// The end of an apply run: the final check, size evidence, the start-over, the published result and the
// saves.

#include <algorithm>
#include <chrono>

#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutApplyRun.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/UuidGenerating.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

using OutcomeKind = ProjectLayoutWindowResult::Outcome::Kind;

// The number of start-overs (after new size evidence, or a window that moved under the run) that one
// caller's run may lead to.
constexpr int kMaximumAttempt = 3;

bool hasOutcome(const std::vector<ProjectLayoutWindowResult>& results, OutcomeKind kind) {
    return std::ranges::any_of(results, [kind](const auto& result) { return result.outcome.kind == kind; });
}

std::unordered_set<WindowRecordID> recordIDs(const std::vector<ProjectLayoutWindowResult>& results) {
    std::unordered_set<WindowRecordID> records;
    for (const ProjectLayoutWindowResult& result : results) records.insert(result.recordID);
    return records;
}

}  // namespace

// Judges each applied result again by the current window list. It can only downgrade a result to
// stale or failed; entries that already carry another outcome, or that have no requested frame,
// are left as they are.
void ProjectLayoutApplyRun::finalCheck(bool isCurrent) {
    std::unordered_map<WindowIdentifier, const WindowDescriptor*> byWindow;
    // The map points into windowList_, so that list must not change while the loop runs.
    for (const WindowDescriptor& window : windowList_) byWindow.emplace(window.id, &window);
    for (ProjectLayoutWindowResult& result : results_) {
        if (result.outcome.kind != OutcomeKind::applied || !result.requestedFrame) continue;
        const auto placement = std::ranges::find_if(
            placements_, [&](const LayoutPlacement& each) { return each.recordID == result.recordID; });
        if (placement == placements_.end()) continue;
        const auto found = byWindow.find(placement->windowID);
        const WindowDescriptor* descriptor = found == byWindow.end() ? nullptr : found->second;

        const auto lifetime = planned_.plannedBindingLifetimes.find(result.recordID);
        const std::optional<Uuid> plannedLifetime = lifetime == planned_.plannedBindingLifetimes.end()
                                                        ? std::nullopt
                                                        : std::optional<Uuid>(lifetime->second);
        // The record may now belong to another window, or the same window identifier may have been
        // bound anew since planning, which only the lifetime reveals. A lifetime that was absent
        // at planning matches only one that is still absent.
        const bool rebound = store_.windowID(result.recordID) != placement->windowID ||
                             store_.bindingLifetime(placement->windowID) != plannedLifetime;
        const auto plannedMetadata = plannedMembership_.find(result.recordID);
        // A window that has vanished from the list, or a record without planned metadata, counts
        // as not equivalent and so ends up stale rather than failed.
        const bool equivalent = descriptor && plannedMetadata != plannedMembership_.end() &&
                                plannedMetadata->second.isLayoutEquivalent(descriptor->automationMetadata());
        bool leaseValid = true;
        // Only a result that came from a write has a lease to check. A window accepted in place
        // carries no control result and passes here.
        if (result.controlResult) {
            const auto lease = store_.bindingWriteLease(placement->windowID);
            leaseValid = lease && lease->isValid();
        }
        const bool frameMatches =
            descriptor && descriptor->frame &&
            frameMatchesAllowingSizeSlack(*descriptor->frame, *result.requestedFrame, kLayoutSizeSlack);
        // A pointer rather than a copy, so that the update below changes the evidence stored in
        // results_, which is what the size evidence is later taken from.
        WindowFrameWriteEvidence* evidence = result.controlResult && result.controlResult->frameWriteEvidence
                                                 ? &*result.controlResult->frameWriteEvidence
                                                 : nullptr;
        // Read before the flag is rewritten below, so it tells whether the evidence had already
        // lapsed when this check began.
        const bool evidenceLapsed = evidence && !evidence->isCurrent;

        result.observedFrame = descriptor ? descriptor->frame : std::nullopt;
        if (evidence)
            evidence->isCurrent =
                evidence->isCurrent && equivalent && leaseValid && frameMatches && !rebound && isCurrent;
        // Stale wins over failed. A window that was rebound and also lies off its frame is stale,
        // and one stale result is enough to keep complete() from recording size evidence.
        if (!equivalent || rebound || !isCurrent) {
            result.outcome = ProjectLayoutWindowResult::Outcome::stale();
        } else if (evidenceLapsed || !leaseValid || !frameMatches) {
            result.outcome = ProjectLayoutWindowResult::Outcome::failed();
        }
    }
}

Task<void> ProjectLayoutApplyRun::keepOversizedWindowsInside() {
    // Named locals only: GCC 12 destroys temporaries of a suspending expression twice.
    ProjectLayoutController::WorkAreaOf workArea = [this](const WindowRecordID& record, const Rect& frame) {
        return ProjectLayoutController::workAreaOf(plan_.displays, displays_, record, frame);
    };
    // A callable instead of a value, so that the answer can be asked for again while this
    // coroutine is suspended.
    std::function<bool()> isCurrent = [this] { return current(); };
    auto moved = co_await controller_.moveOversizedWindowsInside(windowList_, results_, std::move(workArea),
                                                                 std::move(isCurrent));
    // With no list returned, the earlier one stands, and complete() takes the observed frames from
    // it.
    if (moved) windowList_ = std::move(*moved);
}

ProjectLayoutApplyRequest ProjectLayoutApplyRun::retryRequest() const {
    ProjectLayoutApplyRequest retry = request_;
    // Plan, record filter and window list are cleared so that the new run does not inherit this
    // run's view of the windows. The frames from before are passed on.
    retry.plan = std::nullopt;
    retry.onlyRecordIDs = std::nullopt;
    retry.windows = std::nullopt;
    retry.attempt = request_.attempt + 1;
    retry.earlierFrames = earlierFrames_;
    // The planned state is captured by copy and the controller by reference, without `this`. The
    // callable therefore does not depend on this run staying alive, but the controller must
    // outlive it.
    retry.isCurrent = [&controller = controller_, planned = planned_] {
        return controller.isRequestCurrent(planned);
    };
    return retry;
}

// The order matters: read the windows again, check them, record sizes, perhaps start over, and
// only then move oversized windows, publish and save. An early return happens only when a nested
// run delivers a result in place of this one.
Task<std::optional<ProjectLayoutResult>> ProjectLayoutApplyRun::complete() {
    // The list is read again when it predates the last write, or when some window was accepted in
    // place on the strength of an earlier list. With nothing applied there is nothing to check
    // again.
    if (hasOutcome(results_, OutcomeKind::applied) && (!fresh_ || alreadyInPlace_)) {
        windowList_ = co_await controller_.reconciler().refreshWindows();
        controller_.assertMainThread();
    }
    // Taken once after the wait, so that the final check, the evidence and the start-over all rest
    // on the same answer.
    const bool isCurrent = current();
    finalCheck(isCurrent);

    const bool hasStale = hasOutcome(results_, OutcomeKind::stale);
    bool learned = false;
    // Sizes are learned only from a run that still holds and has no stale entry. With a plan
    // supplied by the request, only its applied results count as evidence.
    if (isCurrent && !hasStale) {
        const auto evidence =
            request_.plan ? ProjectLayoutController::appliedWindowResults(results_) : results_;
        learned = controller_.sizeConstraints().recordEvidence(evidence, plan_.displays);
    }
    const bool tiles =
        configuration_.preset != LayoutPreset::freeform && configuration_.preset != LayoutPreset::focus;
    // A run starts over when it learned sizes, and when a window moved under it while the request held (the
    // window manager still placing a window, the user dragging one): the new run plans from where the
    // windows are now, and the entries this plan left stale are no failures of anybody's.
    if (!request_.plan && !request_.onlyRecordIDs && request_.attempt < kMaximumAttempt && isCurrent &&
        (hasStale || (tiles && learned))) {
        // A run at attempt 2 may still lead to attempt 3, but a run at attempt 3 goes on to
        // publish whatever it reached.
        ProjectLayoutApplyRequest retry = retryRequest();
        auto nested = co_await controller_.apply(std::move(retry));
        controller_.assertMainThread();
        if (nested) {
            resolution_.end();
            co_return nested;
        }
        // A refused start-over records nothing, but this run has already written frames: it goes on and
        // publishes and saves its own result.
    }

    // This comes after the start-over decision, so that windows are not moved for a plan about to
    // be replaced.
    if (isCurrent) co_await keepOversizedWindowsInside();
    // Taken from the list as it stands after those moves, so the geometry failures and verified
    // frames describe where the windows ended up.
    const auto observedFrames = ProjectLayoutController::windowFrames(windowList_);
    const auto geometryFailures = ProjectLayoutController::geometryFailures(plan_, observedFrames, results_);

    // Asked again because the request can lapse while the moves above are awaited.
    const bool currentAgain = current();
    if (currentAgain && tilesMembers_) {
        ProjectLayoutController::PrimariesByDisplay primaries;
        for (const DisplayLayoutPlan& display : plan_.displays)
            if (display.primaryRecordID) primaries.emplace(display.display.id, *display.primaryRecordID);
        controller_.rememberPrimaries(plan_.projectID, std::move(primaries));
    }
    const auto applied = recordIDs(ProjectLayoutController::appliedWindowResults(results_));
    const auto landed = recordIDs(ProjectLayoutController::landedWindowResults(results_));
    std::vector<WindowRecordID> focusLast;
    for (const DisplayLayoutPlan& display : plan_.displays)
        if (display.focusLastRecordID) focusLast.push_back(*display.focusLastRecordID);
    // Focus goes by the landed windows, while the verified frames further down go by the applied
    // ones.
    const auto candidates = ProjectLayoutController::focusCandidates(focusLast, landed);
    std::optional<WindowRecordID> preferred;
    if (const auto latest = store_.latestFocusedWindowID(plan_.projectID))
        preferred = controller_.boundRecordID(*latest);
    std::optional<WindowRecordID> focusRecord;
    // The project's most recently focused window is kept if it is among the candidates; otherwise
    // the first candidate is taken.
    if (preferred && std::ranges::find(candidates, *preferred) != candidates.end()) {
        focusRecord = preferred;
    } else if (!candidates.empty()) {
        focusRecord = candidates.front();
    }

    const auto& environment = controller_.environment();
    ProjectLayoutResult result;
    result.id = environment.uuids->makeRandom();
    result.completedAt = environment.clock->wallNow();
    result.plan = plan_;
    result.windows = results_;
    // A lapsed run still publishes its result, but names no window to focus.
    if (currentAgain && focusRecord) result.focusWindowID = store_.windowID(*focusRecord);
    result.elapsedMilliseconds =
        std::chrono::duration<double, std::milli>(environment.clock->uptime() - startTime_).count();
    result.geometryFailures = geometryFailures;
    result.observedFrames = observedFrames;
    result.plannedMembership = plannedMembership_;
    result.windowNames =
        ProjectLayoutController::windowNames(store_, results_, {&planningList_, &windowList_});
    // A frame is recorded as verified only if its window was applied, has no geometry failure and
    // was observed. If the run has lapsed, its placements are passed over.
    for (const LayoutPlacement& placement : placements_) {
        if (!current() || geometryFailures.contains(placement.recordID) ||
            !applied.contains(placement.recordID))
            continue;
        const auto observed = observedFrames.find(placement.windowID);
        if (observed != observedFrames.end())
            result.verifiedFrames.emplace(placement.windowID, observed->second);
    }
    // The result is inserted before the saves are awaited, and the resolution stays open until
    // both are done.
    controller_.insertResult(result);

    co_await controller_.mutations().persistFrames();
    co_await controller_.mutations().flush();
    controller_.assertMainThread();
    resolution_.end();
    co_return result;
}

}  // namespace quorvane
