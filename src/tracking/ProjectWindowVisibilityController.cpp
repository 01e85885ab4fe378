/*
 * Minimises and restores batches of windows and keeps the store's ownership of minimised state in
 * step with what happened on screen. The public entry points all lead to performBatch, which
 * handles one window at a time: it checks admission, marks the request in the store, announces the
 * expected events, runs the service call in the background and records the outcome. The store can
 * change at every co_await, so isRecordCurrent is asked again before an outcome is written. A
 * minimise whose ownership cannot be saved is rolled back if the record is still current.
 */
#include "tracking/ProjectWindowVisibilityController.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "async/OnBackground.h"
#include "async/TaskContext.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

// A null lease sets no limit, so it never counts as lapsed.
bool isLapsed(const std::shared_ptr<GeometryWriteLease>& lease) {
    return lease != nullptr && !lease->isValid();
}

}  // namespace

ProjectWindowVisibilityController::ProjectWindowVisibilityController(
    ProjectStore& projectStore, WorkspaceMutationController& mutationController,
    WindowVisibilityServicing& service, Environment environment)
    : minimizationLease_([] { return std::shared_ptr<GeometryWriteLease>(); }),
      projectStore_(projectStore),
      mutationController_(mutationController),
      service_(service),
      environment_(environment) {}

Task<WindowVisibilityBatchResult> ProjectWindowVisibilityController::minimizeWindows(
    std::vector<WindowDescriptor> windows) {
    return performBatch(WindowVisibilityOperation::minimize, std::move(windows), false, nullptr);
}

// Besides the controller's own lease, `requestAdmission` can stop the batch: it is checked before
// each window and again just before the service call.
Task<WindowVisibilityBatchResult> ProjectWindowVisibilityController::minimizeWindows(
    std::vector<WindowDescriptor> windows, std::shared_ptr<GeometryWriteLease> requestAdmission) {
    return performBatch(WindowVisibilityOperation::minimize, std::move(windows), false,
                        std::move(requestAdmission));
}

// Windows whose minimised state is not owned are reported as skipped and stay minimised.
Task<WindowVisibilityBatchResult> ProjectWindowVisibilityController::restoreOwnedWindows(
    std::vector<WindowDescriptor> windows) {
    return performBatch(WindowVisibilityOperation::restore, std::move(windows), true, nullptr);
}

Task<WindowVisibilityBatchResult> ProjectWindowVisibilityController::restoreWindows(
    std::vector<WindowDescriptor> windows, bool requireOwnership) {
    return performBatch(WindowVisibilityOperation::restore, std::move(windows), requireOwnership, nullptr);
}

// The extra focus handling applies only where restoring is not quiet and the environment supplies
// a focus keeper; otherwise this acts like restoreWindows.
Task<WindowVisibilityBatchResult> ProjectWindowVisibilityController::restoreWindowsKeepingFocus(
    std::vector<WindowDescriptor> windows, bool requireOwnership) {
    return performBatch(WindowVisibilityOperation::restore, std::move(windows), requireOwnership, nullptr,
                        true);
}

Task<WindowVisibilityBatchResult> ProjectWindowVisibilityController::performBatch(
    WindowVisibilityOperation operation, std::vector<WindowDescriptor> windows, bool requireOwnership,
    std::shared_ptr<GeometryWriteLease> requestAdmission, bool keepFocus) {
    const ClockReading& clock = *environment_.clock;
    UuidGenerating& uuids = *environment_.uuids;
    const bool minimizing = operation == WindowVisibilityOperation::minimize;
    const WallTime start = clock.wallNow();
    // Fetched once, so one lease governs the whole batch: when it lapses, the remaining windows
    // are refused even if the provider would hand out a new one.
    const std::shared_ptr<GeometryWriteLease> minimization = minimizing ? minimizationLease_() : nullptr;
    std::vector<WindowVisibilityResult> results;
    // Where the window manager focuses each window it shows again, the window the user is in (looked at
    // before each restore, so that the user's own choice meanwhile counts) gets the focus back at the end.
    const RestoreFocusKeeper* keeper =
        !minimizing && keepFocus && !restoresQuietly() ? environment_.focusKeeper : nullptr;
    std::optional<FocusedWindow> user;
    WallTime userSeenAt = start;
    std::vector<WindowIdentifier> restored;
    // Records whose pending minimise one save before the first request holds, until their own request.
    std::unordered_set<WindowRecordID> notedAhead;
    if (minimizing && !(co_await isTaskCancelled() || isLapsed(minimization) || isLapsed(requestAdmission)))
        notedAhead = co_await persistPendingMinimizes(windows);

    for (const WindowDescriptor& window : windows) {
        std::optional<WindowVisibilityResult> admissionFailure;
        if (minimizing) {
            // Built before the checks because the background step returns the same result if
            // admission is lost later.
            admissionFailure = WindowVisibilityResult::admissionFailure(window, clock.wallNow(), uuids);
            // The loop goes on instead of breaking off, so each window that was not admitted still
            // gets a result of its own.
            if (co_await isTaskCancelled() || isLapsed(minimization) || isLapsed(requestAdmission)) {
                results.push_back(*admissionFailure);
                continue;
            }
            if (!projectStore_.projectID(window.id)) {
                results.push_back(WindowVisibilityResult::assignmentSkip(window, clock.wallNow(), uuids));
                continue;
            }
        } else if (requireOwnership && !projectStore_.ownsMinimizedState(window.id)) {
            results.push_back(WindowVisibilityResult::ownershipSkip(window, clock.wallNow(), uuids));
            continue;
        }
        // Looked up for each window in turn, since earlier windows' awaits may have let its
        // binding or project change.
        const std::optional<WindowRecordID> record = projectStore_.recordID(window.id);
        const std::optional<ProjectID> project = projectStore_.projectID(window.id);
        // Such a window adds no entry, so the batch can hold fewer results than it was given
        // windows.
        if (!record || !project) continue;
        WindowContext context{window, *record, *project};

        bool pendingMinimizePersisted = false;
        if (minimizing) {
            // A pending minimise noted ahead had none before it.
            const bool notedAheadOnDisk = notedAhead.erase(*record) != 0;
            // beginMinimizeRequest must stay the left operand: it also opens the in-flight entry,
            // which is needed for windows noted ahead too. The right operand then discounts a
            // pending minimise that this very batch placed.
            context.hadValidPendingMinimize =
                projectStore_.beginMinimizeRequest(*record, *project) && !notedAheadOnDisk;
            // A record noted ahead was covered by the shared save. Otherwise a window not yet
            // minimised gets its own save here, before the request, and one already minimised
            // needs none.
            if (notedAheadOnDisk) {
                pendingMinimizePersisted = true;
            } else if (!window.isMinimized) {
                co_await mutationController_.persistDisplayIntent();
                pendingMinimizePersisted = true;
            }
        }

        // Announced before the service call, because the events can arrive while that call is
        // still running.
        noteEchoes(window, minimizing);

        // Cancelling the batch reaches the window task only through this lease.
        const auto cancellation = std::make_shared<GeometryWriteLease>();
        WindowVisibilityResult serviceResult;
        {
            // The registration lives only for this block, so it covers the service call and not
            // the bookkeeping after it.
            const CancellationRegistration registration =
                invalidateOnCancel(co_await currentCancellationToken(), cancellation);
            // Capturing locals by reference works because this coroutine waits here for the
            // background work to finish.
            serviceResult = co_await onBackground(*environment_.pool, [&]() -> WindowVisibilityResult {
                if (!minimizing) {
                    // userSeenAt moves on only when the keeper reports a look at the user's
                    // window; latestUserFocus later counts only focus recorded after that time.
                    if (keeper != nullptr && keeper->noteUser(user, restored)) userSeenAt = clock.wallNow();
                    return service_.restore(window);
                }
                // The leases may have lapsed while this work waited for the pool, so admission is
                // tested again right before the window is touched.
                if (!isMinimizeAdmitted(*cancellation, minimization.get(), requestAdmission.get()))
                    return *admissionFailure;
                return service_.minimize(window, *cancellation, minimization.get(), requestAdmission.get());
            });
        }

        if (minimizing) {
            // A failed request that did write keeps its pending minimise, since the application
            // may still minimise the window late. A failure without a write keeps it only if a
            // valid one existed before. After any other outcome an earlier one survives this step
            // and is cleared when ownership is recorded.
            const bool keepCandidate = serviceResult.outcome == WindowVisibilityOutcome::failed
                                           ? context.hadValidPendingMinimize || serviceResult.writeAttempted
                                           : context.hadValidPendingMinimize;
            const bool keepPending = keepCandidate && isRecordCurrent(*record, *project, window);
            // The request must end before ownership is recorded: this is where the sighting noted
            // by consumePendingMinimize comes back, and recordMinimizeOwnership uses it to
            // recognise a late minimise.
            context.observedDuringRequest =
                projectStore_.endMinimizeRequest(*record, keepPending).value_or(false);
            if (pendingMinimizePersisted && !keepPending && !serviceResult.writeAttempted) {
                // The stored workspace no longer carries the dropped pending minimise; best effort.
                co_await mutationController_.persistDisplayIntent();
            }
            results.push_back(co_await recordMinimizeOwnership(context, std::move(serviceResult)));
        } else {
            // What counts is that a write was attempted, not that it succeeded: a restore that
            // then failed may have taken the focus as well.
            if (serviceResult.writeAttempted) restored.push_back(window.id);
            results.push_back(co_await recordRestoreOwnership(context, std::move(serviceResult)));
        }
    }
    if (!notedAhead.empty()) {
        // Windows the batch stopped before: their pending minimise goes again; best effort.
        for (const WindowRecordID& record : notedAhead) projectStore_.dropNotedPendingMinimize(record);
        co_await mutationController_.persistDisplayIntent();
    }
    if (keeper != nullptr && !restored.empty()) {
        // A window the user focused between a look at the focus and the restore that took it: its focus was
        // recorded as the user's.
        if (auto chosen = latestUserFocus(restored, userSeenAt)) user = chosen;
        if (user) co_await onBackground(*environment_.pool, [&] { keeper->giveBack(*user, restored); });
    }

    WindowVisibilityBatchResult batch;
    batch.operation = operation;
    batch.results = std::move(results);
    // The clock counts seconds: a start at 10.0 and an end at 10.25 give 250 milliseconds.
    batch.elapsedMilliseconds =
        (clock.wallNow().secondsSinceReferenceDate - start.secondsSinceReferenceDate) * 1000;
    batch.completedAt = clock.wallNow();
    co_return batch;
}

// Replaces one save per window with a single save for two or more. Returns the records that save
// covers; an empty set sends performBatch back to saving before each request.
Task<std::unordered_set<WindowRecordID>> ProjectWindowVisibilityController::persistPendingMinimizes(
    const std::vector<WindowDescriptor>& windows) {
    std::unordered_set<WindowRecordID> noted;
    for (const WindowDescriptor& window : windows) {
        if (window.isMinimized) continue;
        const std::optional<WindowRecordID> record = projectStore_.recordID(window.id);
        const std::optional<ProjectID> project = projectStore_.projectID(window.id);
        // Only records noted by this call are collected. One that already had a pending minimise
        // is not this batch's to drop later.
        if (record && project && projectStore_.notePendingMinimize(*record, *project)) noted.insert(*record);
    }
    // One window alone keeps the save just before its request.
    if (noted.size() < 2) {
        // If the note stayed, beginMinimizeRequest would find it and report it as a valid pending
        // minimise from an earlier request.
        for (const WindowRecordID& record : noted) projectStore_.dropNotedPendingMinimize(record);
        co_return std::unordered_set<WindowRecordID>{};
    }
    co_await mutationController_.persistDisplayIntent();
    co_return noted;
}

void ProjectWindowVisibilityController::noteEchoes(const WindowDescriptor& window, bool minimizing) const {
    OwnWindowWriteEchoes* echoes = environment_.echoes;
    if (echoes == nullptr) return;
    // A window that is already minimised will not change, and an expectation set for it could
    // swallow a later, real event.
    if (minimizing && window.isMinimized) return;
    // A minimise also takes the focus from the window: the application reports that as a change of its
    // focus. The window manager's hand-off of the focus a minimise takes is announced as no application's
    // focus change. A restore asks for no focus where the window manager can show the window unfocused, so
    // none is expected there: the user's own focus of the window right after it came back is recorded.
    // Elsewhere the restore focuses the window, which is no use of it.
    if (minimizing) {
        echoes->expect(window.id, WindowObservationEventKind::windowMinimized);
        echoes->expectFocusLeaving(window.id);
        return;
    }
    echoes->expect(window.id, WindowObservationEventKind::windowRestored);
    if (!restoresQuietly()) echoes->expect(window.id, WindowObservationEventKind::windowFocused);
}

// Finds the window focused most recently after `after`, leaving out those the batch restored. With
// `after` at 50 and focus times of 48, 52 and 55, the last one on a restored window, the window
// from 52 is chosen.
std::optional<FocusedWindow> ProjectWindowVisibilityController::latestUserFocus(
    const std::vector<WindowIdentifier>& restored, WallTime after) const {
    std::optional<FocusedWindow> latest;
    Timestamp latestAt = after.secondsSinceReferenceDate;
    const auto& windows = projectStore_.windowIDByRecordID().get();
    for (const auto& [id, record] : projectStore_.recordsByID().get()) {
        const auto window = windows.find(id);
        if (!record.lastFocusedAt || *record.lastFocusedAt <= latestAt || window == windows.end() ||
            std::find(restored.begin(), restored.end(), window->second) != restored.end())
            continue;
        // Raising the bar with each hit leaves the latest time at the end; of two equal times the
        // one met first stays.
        latestAt = *record.lastFocusedAt;
        latest = FocusedWindow{window->second.processIdentifier,
                               AccessibilityElement::window(window->second.accessibilityElementHash)};
    }
    return latest;
}

// Tells whether an outcome may still be written to the record it was requested for. It applies the
// same conditions as the store's recordOwnedMinimizedState: the same project, and no conflicting
// binding on either side. A missing binding is no conflict.
bool ProjectWindowVisibilityController::isRecordCurrent(const WindowRecordID& record,
                                                        const ProjectID& project,
                                                        const WindowDescriptor& window) const {
    const std::optional<PersistedWindowRecord> stored = projectStore_.record(record);
    if (!stored || stored->membership != WindowMembership::project(project)) return false;
    if (const auto bound = projectStore_.recordID(window.id); bound && *bound != record) return false;
    if (const auto holder = projectStore_.windowID(record); holder && *holder != window.id) return false;
    return true;
}

// Turns the service's result into stored ownership and returns the result to report. A record that
// has moved on, or a window that did not end up minimised, leaves the store alone.
Task<WindowVisibilityResult> ProjectWindowVisibilityController::recordMinimizeOwnership(
    const WindowContext& context, WindowVisibilityResult result) {
    if (!isRecordCurrent(context.record, context.project, context.window)) co_return result;
    if (result.outcome != WindowVisibilityOutcome::changed) {
        // A late minimise needs both a sighting and a request of ours. If the service wrote, gave
        // up verifying, and the event came in during the request, the result becomes changed; a
        // window seen minimised without such a request keeps its original result.
        const bool seenMinimized = context.observedDuringRequest || result.finalMinimizedState == true;
        const bool requested = result.writeAttempted || context.hadValidPendingMinimize;
        if (!seenMinimized || !requested) co_return result;
        result = matchLateMinimize(result);
    }
    if (result.finalMinimizedState != true) co_return result;

    // Read before the update, which overwrites the flag: if ownership was already recorded, there
    // is no need to save again.
    const std::optional<PersistedWindowRecord> before = projectStore_.record(context.record);
    const bool recorded =
        projectStore_.recordOwnedMinimizedState(true, context.window.id, context.record, context.project);
    if (!recorded || (before && before->quorvaneOwnedMinimizedState)) co_return result;
    const std::optional<WorkspacePersistenceError> failure = co_await mutationController_.persist(true);
    if (!failure) co_return result;

    logging::windowing().error(
        "Could not record minimized-state ownership for window %{public}lu: %{public}s",
        static_cast<unsigned long>(context.window.id.accessibilityElementHash), message(*failure));
    // The save was awaited, and the record may have been reassigned meanwhile. The window is then
    // left as it is and only the failure is reported.
    if (!isRecordCurrent(context.record, context.project, context.window))
        co_return saveMinimizedStateOwnership(result, std::nullopt);
    // Undo the minimise the system could not remember.
    const WindowVisibilityResult rollback =
        co_await onBackground(*environment_.pool, [&] { return service_.restore(context.window); });
    // Ownership is given up only once the window is confirmed to be back. If the rollback failed,
    // the window may still be minimised by us and the store's flag stays set.
    if (rollback.outcome != WindowVisibilityOutcome::failed && rollback.finalMinimizedState == false &&
        isRecordCurrent(context.record, context.project, context.window)) {
        co_await releaseOwnership(context);  // best effort: its error is dropped
    }
    co_return saveMinimizedStateOwnership(result, rollback);
}

// Ownership ends only when the window is known to be shown: a failed restore, or one whose final
// state is unknown, keeps it, so a later restore of owned windows still includes the window.
Task<WindowVisibilityResult> ProjectWindowVisibilityController::recordRestoreOwnership(
    const WindowContext& context, WindowVisibilityResult result) {
    if (!isRecordCurrent(context.record, context.project, context.window) ||
        result.outcome == WindowVisibilityOutcome::failed || result.finalMinimizedState != false) {
        co_return result;
    }
    const std::optional<WorkspacePersistenceError> failure = co_await releaseOwnership(context);
    if (!failure) co_return result;
    logging::windowing().error("Could not clear minimized-state ownership for window %{public}lu: %{public}s",
                               static_cast<unsigned long>(context.window.id.accessibilityElementHash),
                               message(*failure));
    // Unlike the minimise path, nothing is rolled back here: the window stays restored and only
    // the save failure is reported.
    co_return saveMinimizedStateOwnership(result, std::nullopt);
}

// Returns nullopt both when the save succeeded and when none was needed, because the record had
// moved on or was not owned before.
Task<std::optional<WorkspacePersistenceError>> ProjectWindowVisibilityController::releaseOwnership(
    const WindowContext& context) {
    const std::optional<PersistedWindowRecord> before = projectStore_.record(context.record);
    const bool recorded =
        projectStore_.recordOwnedMinimizedState(false, context.window.id, context.record, context.project);
    if (!recorded || (before && !before->quorvaneOwnedMinimizedState)) co_return std::nullopt;
    co_return co_await mutationController_.persist(true);
}

// Rewrites a copy as a success under a new id and adds a step, so the steps of the abandoned
// verification stay readable before it.
WindowVisibilityResult ProjectWindowVisibilityController::matchLateMinimize(
    const WindowVisibilityResult& result) const {
    WindowVisibilityResult matched = result;
    matched.id = environment_.uuids->makeRandom();
    matched.outcome = WindowVisibilityOutcome::changed;
    matched.finalMinimizedState = true;
    matched.steps.push_back({environment_.uuids->makeRandom(), "Match late minimize", std::nullopt,
                             "The app minimized the window after verification gave up.", 0});
    matched.completedAt = environment_.clock->wallNow();
    return matched;
}

// Reports a failed save as a failed result. Without a rollback the final state is the original
// one; with one, it is whatever the rollback left, the times are added (120 and 80 give 200) and
// its steps follow the save step.
WindowVisibilityResult ProjectWindowVisibilityController::saveMinimizedStateOwnership(
    const WindowVisibilityResult& result, const std::optional<WindowVisibilityResult>& rollback) const {
    WindowVisibilityResult failed = result;
    failed.id = environment_.uuids->makeRandom();
    failed.outcome = WindowVisibilityOutcome::failed;
    failed.finalMinimizedState = rollback ? rollback->finalMinimizedState : result.finalMinimizedState;
    failed.elapsedMilliseconds = result.elapsedMilliseconds + (rollback ? rollback->elapsedMilliseconds : 0);
    failed.steps.push_back({environment_.uuids->makeRandom(), "Save minimized-state ownership", std::nullopt,
                            "Workspace save failed. Check storage access and retry saving.", 0});
    if (rollback) failed.steps.insert(failed.steps.end(), rollback->steps.begin(), rollback->steps.end());
    failed.completedAt = environment_.clock->wallNow();
    // performBatch has already used the service's own value for the pending minimise and the focus
    // list, so clearing it here affects only the reported result.
    failed.writeAttempted = false;
    return failed;
}

}  // namespace quorvane
