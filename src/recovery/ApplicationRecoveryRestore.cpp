/*
 * Puts recovered windows back as their records say: a window of an inactive project is minimized,
 * while one of the active project is shown, gets its saved frame and may take the focus.
 * restoreAwaitingWindows walks the windows inside one transaction and hands each to
 * restoreRecoveredWindow, which can end in restoreSavedFrame. Windows put away are kept in
 * putAway_, which checkShownAgain consults on registry changes. When an application shows one
 * again, putAwayAgain starts a timer that queues the application once more, up to a bound. The
 * leases are tested again after suspensions, since they can lapse while a window call is awaited.
 */
#include <algorithm>
#include <limits>
#include <utility>

#include "layout/ProjectLayoutController.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "recovery/ApplicationRecoveryController.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "windows/WindowFrameRestoring.h"
#include "workspace/WorkspaceController.h"

// Restoring recovered windows: visibility by their project, saved frames and the focus, in one transaction.
namespace quorvane {

namespace {

// An empty batch gives false, so a restore that reports no result is handled as a failed one.
bool leftVisible(const WindowVisibilityBatchResult& batch) {
    return std::any_of(batch.results.begin(), batch.results.end(), [](const WindowVisibilityResult& result) {
        return result.outcome != WindowVisibilityOutcome::failed && result.finalMinimizedState == false;
    });
}

// How long after recovery put a window away its application showing it again is taken for the end of the
// application's own restore, and how often the window is put away again.
constexpr Timestamp putAwayWatch = 5;
// After a switch, briefer: a window of another project the user brings back from the taskbar soon after is
// their choice, while an application shows its window again within a fraction of a second.
constexpr Timestamp switchPutAwayWatch = 1.5;
// This counts minimizes, not showings: the window is minimized three times, and the showing after
// the third leaves it on screen.
constexpr int putAwayBound = 3;
constexpr auto putAwayAgainDelay = std::chrono::milliseconds(250);

}  // namespace

// A window counts as recovering while it is held for its title, waits for its application or was
// put away recently. awaitingApplication_ is keyed by record, so the window has to be searched for
// among the values.
bool ApplicationRecoveryController::isRecovering(const WindowIdentifier& window) const {
    if (heldForTitle_.contains(window)) return true;
    if (std::ranges::any_of(awaitingApplication_, [&](const auto& entry) { return entry.second == window; }))
        return true;
    return isPuttingAway(window);
}

// With a watch of 5, a window put away at 100 counts until just before 105. Once leftShown is set
// the time no longer matters, and the window counts until its entry is erased.
bool ApplicationRecoveryController::isPuttingAway(const WindowIdentifier& window) const {
    const auto found = putAway_.find(window);
    return found != putAway_.end() &&
           (found->second.leftShown || c_.store.now() - found->second.at < found->second.watch);
}

// Starts or renews the watch on a window. Repeated calls for the same record keep the number of
// tries, so the bound holds across recovery runs and switches alike.
void ApplicationRecoveryController::notePutAway(const WindowDescriptor& window,
                                                const WindowRecordID& recordID, bool minimized, bool failed,
                                                Timestamp watch) {
    const PutAway fresh{recordID, 0, 0, 0, std::nullopt, false};
    PutAway& putAway = putAway_.try_emplace(window.id, fresh).first->second;
    // A window now bound to another record starts from zero. This also drops the identifier of a
    // pending timer, whose callback then finds no match and does nothing.
    if (putAway.recordID != recordID) putAway = fresh;
    // A minimize that failed is counted too, which bounds the retries of a window that refuses to
    // go.
    putAway.times += minimized ? 1 : 0;
    putAway.at = c_.store.now();
    putAway.watch = watch;
    // After a failure the next try is scheduled at once, without waiting for a registry change.
    // putAwayAgain can erase the entry, so the reference must not be used after this call.
    if (failed) putAwayAgain(window.id);
}

// A switch's minimises are noted once it made the project active, so the windows of the other projects
// that their application shows again at once (as a browser restoring its session does when its last-used
// window goes) are put away again as recovery's are.
void ApplicationRecoveryController::notePutAwayBySwitch(const ProjectID& project) {
    const auto& results = c_.workspace.state().results.get();
    // Only the latest switch result is read, and it must have targeted this project; otherwise the
    // minimizes of some other switch would be noted here.
    if (results.empty() || results.back().targetProjectID != project) return;
    const std::vector<WindowDescriptor> windows = c_.currentWindows();
    for (const WindowVisibilityResult& result : results.back().minimizeResult.results) {
        // Windows the switch did not change are not watched on its account.
        if (result.outcome != WindowVisibilityOutcome::changed) continue;
        const auto window = std::ranges::find(windows, result.windowID, &WindowDescriptor::id);
        const auto recordID = c_.store.recordID(result.windowID);
        if (window == windows.end() || !recordID) continue;
        // The list of windows is read after the switch, so a window that is not minimized in it is
        // already back on screen and is scheduled right away.
        notePutAway(*window, *recordID, true, !window->isMinimized, switchPutAwayWatch);
    }
}

// The application showed again a window that recovery or a switch put away (or kept it from going): it goes
// again, shortly, unless the application has done so too often.
void ApplicationRecoveryController::putAwayAgain(const WindowIdentifier& window) {
    const auto found = putAway_.find(window);
    // A pending timer already covers this showing, so a burst of changes leads to a single retry.
    if (found == putAway_.end() || found->second.again) return;
    PutAway& putAway = found->second;
    const auto record = c_.store.record(putAway.recordID);
    // The window is put away again only while it is bound to the same record and that record
    // belongs to an inactive project. Otherwise the entry is dropped and the window may stay
    // shown.
    if (!record || c_.store.recordID(window) != putAway.recordID ||
        record->membership.kind != WindowMembership::Kind::project ||
        record->membership.projectID == c_.store.activeProjectID().get()) {
        putAway_.erase(found);
        return;
    }
    if (putAway.times >= putAwayBound) {
        // The first time past the bound sets the flag and reports; later showings find it set and
        // return without a second failure or log line.
        if (std::exchange(putAway.leftShown, true)) return;
        c_.mutations.recoveryDiagnostics().setFailure(
            window, RecoveryFailureKind::visibility,
            "The application showed this inactive window again each time it was minimized; it is left shown "
            "after " +
                std::to_string(putAwayBound) + " tries.",
            c_.store);
        logging::windowing().notice(
            "%{public}s showed a window of an inactive project again %{public}d times; "
            "leaving it shown",
            record->fingerprint.bundleIdentifier, putAwayBound);
        return;
    }
    const std::string bundle = record->fingerprint.bundleIdentifier;
    // The timer's identifier is known only once schedule has returned, yet the callback needs it
    // for comparison, so the two share a slot that is filled afterwards.
    auto token = std::make_shared<Uuid>();
    *token = c_.scheduler->schedule(putAwayAgainDelay, [weak = weak_from_this(), window, bundle, token] {
        const auto self = weak.lock();
        if (!self) return;
        // The entry is looked up afresh because it may have been erased, or replaced for another
        // record, during the delay. Only the timer the entry still names may act.
        const auto entry = self->putAway_.find(window);
        if (entry == self->putAway_.end() || entry->second.again != *token) return;
        // Cleared before the checks below, so that a later showing can schedule a new timer even
        // if this one ends without effect.
        entry->second.again.reset();
        const auto record = self->c_.store.record(entry->second.recordID);
        if (!record || self->c_.store.recordID(window) != entry->second.recordID ||
            record->membership == WindowMembership::project(self->c_.store.activeProjectID().get()))
            return;
        // The window counts as recovering again from here until restoreAwaitingWindows erases this
        // entry.
        self->awaitingApplication_[entry->second.recordID] = window;
        self->enqueue({bundle});
    });
    putAway.again = *token;
}

// Handles a registry change in two steps: removed windows lose their entry and timer, even during
// a switch, and then the windows still watched are tested for having been shown again.
void ApplicationRecoveryController::checkShownAgain(const ManagedWindowRegistryChange& change) {
    if (putAway_.empty()) return;
    const Timestamp now = c_.store.now();
    for (const WindowIdentifier& window : change.removedWindowIDs) {
        const auto found = putAway_.find(window);
        if (found == putAway_.end()) continue;
        if (found->second.again) c_.scheduler->cancel(*found->second.again);
        putAway_.erase(found);
    }
    // A switch shows and puts away the windows itself.
    if (c_.workspace.state().isSwitching.get()) return;
    for (const WindowDescriptor& window : c_.currentWindows()) {
        const auto found = putAway_.find(window.id);
        // A window put away by a switch at 20 with a watch of 1.5 is put away again if shown at
        // 21, but left alone at 21.5. The expired entry stays, and with it the number of tries.
        if (found == putAway_.end() || now - found->second.at >= found->second.watch) continue;
        // The change must name the window, so an unrelated change does not count as another
        // showing.
        if (!window.isMinimized && window.visibility != WindowVisibility::otherSpace &&
            change.changedWindowIDs.contains(window.id))
            putAwayAgain(window.id);
    }
}

// The windows and leases are taken by value, because references could dangle while the coroutine
// is suspended.
Task<void> ApplicationRecoveryController::restoreAwaitingWindows(std::vector<WindowDescriptor> windows,
                                                                 bool focusRestoredWindow,
                                                                 std::uint64_t startingGeneration,
                                                                 LeasePointer runtimeLease,
                                                                 LeasePointer commandLease) {
    c_.mutations.beginRecoveryTransaction();
    std::vector<WindowDescriptor> restored;
    for (const WindowDescriptor& window : windows) {
        // The loop is left without returning, since the transaction begun above still has to be
        // ended.
        if (!isAdmitted(runtimeLease, commandLease)) break;
        const auto recordID = c_.store.recordID(window.id);
        if (!recordID) continue;
        const bool mayFocus = co_await restoreRecoveredWindow(window, *recordID, runtimeLease, commandLease);
        // If the lease lapsed during the restore, the awaiting entry is kept and the window stays
        // marked as recovering.
        if (!isAdmitted(runtimeLease, commandLease)) continue;
        awaitingApplication_.erase(*recordID);
        // The window may have been bound to another record during the await; it is then no
        // candidate for the focus.
        if (mayFocus && c_.store.recordID(window.id) == recordID) restored.push_back(window);
    }

    // The focus moves only if no layout controller is in charge and the topology generation still
    // equals the one the caller passed in.
    if (focusRestoredWindow && !c_.workspace.state().layoutController.get() &&
        isAdmitted(runtimeLease, commandLease) && c_.workspace.geometryWritesAdmitted() &&
        c_.store.topologyGeneration().get() == startingGeneration) {
        const auto focusDate = [this](const WindowDescriptor& window) {
            const auto recordID = c_.store.recordID(window.id);
            const auto record = recordID ? c_.store.record(*recordID) : std::nullopt;
            // A window that was never focused sorts last. With last focus times 30, none and 50
            // the order is 50, 30, none, and the stable sort keeps ties in the order of restoring.
            return record && record->lastFocusedAt ? *record->lastFocusedAt
                                                   : std::numeric_limits<Timestamp>::lowest();
        };
        std::stable_sort(restored.begin(), restored.end(),
                         [&](const auto& a, const auto& b) { return focusDate(a) > focusDate(b); });
        if (!restored.empty()) {
            const WindowDescriptor target = restored.front();
            const WindowControlResult result = co_await c_.focus.focusWindow(target);
            c_.mutations.recoveryDiagnostics().recordControlResult(result, c_.store);
            if (result.succeeded) co_await c_.mutations.recordFocus(target.id);
        }
    }

    if (co_await c_.mutations.endRecoveryTransaction()) {
        // A failed save concerns the whole transaction, so each window passed in that still has a
        // record is marked, including those the loop did not reach.
        for (const WindowDescriptor& window : windows)
            if (const auto recordID = c_.store.recordID(window.id))
                setOperationFailure(*recordID, "Could not save recovered state.");
    }
}

// Returns whether the window may take the focus. An inactive project's window never may; one of
// the active project may if it is or becomes visible and restoreSavedFrame agrees.
Task<bool> ApplicationRecoveryController::restoreRecoveredWindow(WindowDescriptor window,
                                                                 WindowRecordID recordID,
                                                                 LeasePointer runtimeLease,
                                                                 LeasePointer commandLease) {
    if (!isAdmitted(runtimeLease, commandLease)) co_return false;
    // The failure of an earlier attempt is cleared first, so what remains afterwards comes from
    // this one.
    setOperationFailure(recordID, std::nullopt);
    const auto record = c_.store.record(recordID);
    if (!record || record->membership.kind != WindowMembership::Kind::project) co_return false;
    auto& diagnostics = c_.mutations.recoveryDiagnostics();
    const ProjectID active = c_.store.activeProjectID().get();

    if (record->membership.projectID != active) {
        // A window manager that cannot minimise leaves the window shown: nothing to put away, no failure.
        if (window.isMinimized || c_.workspace.minimisingShortfall()) {
            diagnostics.setFailure(window.id, RecoveryFailureKind::visibility, std::nullopt, c_.store);
            // Nothing was minimized here, so the number of tries stays as it was, but the watch
            // starts and a later showing is still noticed.
            notePutAway(window, recordID, false, false, putAwayWatch);
            co_return false;
        }
        std::vector<WindowDescriptor> batch{window};
        const WindowVisibilityBatchResult result = co_await c_.visibility.minimizeWindows(std::move(batch));
        diagnostics.recordVisibilityResults(result, c_.store);
        if (result.failureCount() > 0)
            setOperationFailure(recordID, "Could not minimize inactive-project window.");
        notePutAway(window, recordID, true, result.failureCount() > 0, putAwayWatch);
        co_return false;
    }

    if (window.isMinimized) {
        // A minimized window without this mark was not put away by Quorvane, so it stays
        // minimized.
        if (!record->quorvaneOwnedMinimizedState) co_return false;
        const auto& layouts = c_.store.projectLayouts().get();
        const auto configuration = std::find_if(
            layouts.begin(), layouts.end(), [&](const auto& layout) { return layout.projectID == active; });
        // Under the focus preset with a layout controller, only windows the workspace lists as
        // restorable come back; the others stay minimized without a failure.
        if (configuration != layouts.end() && configuration->preset == LayoutPreset::focus &&
            c_.workspace.state().layoutController.get()) {
            const auto restorable = c_.workspace.restorableWindows(c_.currentWindows(), *configuration);
            if (std::none_of(restorable.begin(), restorable.end(),
                             [&](const WindowDescriptor& each) { return each.id == window.id; }))
                co_return false;
        }
        std::vector<WindowDescriptor> batch{window};
        const WindowVisibilityBatchResult result =
            co_await c_.visibility.restoreWindows(std::move(batch), true);
        diagnostics.recordVisibilityResults(result, c_.store);
        // Success is judged by the window's final state: it must have ended up shown.
        if (!leftVisible(result)) {
            setOperationFailure(recordID, "Could not restore active-project window.");
            co_return false;
        }
    } else {
        if (record->quorvaneOwnedMinimizedState) {
            // The window is already shown, so the mark is out of date. Ownership is read before it
            // is cleared, because afterwards the store could not tell whether there was a change
            // to save.
            const bool owned = c_.store.ownsMinimizedState(window.id);
            if (!c_.store.setOwnedMinimizedState(false, window.id) && owned) co_await c_.mutations.persist();
        }
        diagnostics.setFailure(window.id, RecoveryFailureKind::visibility, std::nullopt, c_.store);
    }
    co_return co_await restoreSavedFrame(window, recordID, runtimeLease, commandLease);
}

// True means the window may still take the focus, not that a frame was applied: it is also
// returned without a saved frame and after a failed request. False means that a lease lapsed, the
// window changed its record or geometry writes are not admitted.
Task<bool> ApplicationRecoveryController::restoreSavedFrame(const WindowDescriptor& window,
                                                            const WindowRecordID& recordID,
                                                            const LeasePointer& runtimeLease,
                                                            const LeasePointer& commandLease) {
    if (!isAdmitted(runtimeLease, commandLease)) co_return false;
    if (c_.store.recordID(window.id) != recordID) co_return false;
    // With a layout controller present the saved frame is not applied, so the two do not compete
    // over the window's position.
    if (c_.workspace.state().layoutController.get()) co_return true;
    const auto record = c_.store.record(recordID);
    if (!record || !record->savedFrame) co_return true;
    if (!c_.workspace.geometryWritesAdmitted()) co_return false;
    WindowFrameRequest request;
    request.frame = *record->savedFrame;
    request.window = window;
    const WindowControlResult result = co_await c_.frames.restoreFrame(std::move(request));
    c_.mutations.recoveryDiagnostics().recordControlResult(result, c_.store);
    // Only success clears the frame recovery; a failure is noted on the record instead.
    if (result.succeeded)
        c_.store.clearFrameRecovery(window.id, recordID);
    else
        setOperationFailure(recordID, "Could not apply saved frame.");
    co_return true;
}

}  // namespace quorvane
