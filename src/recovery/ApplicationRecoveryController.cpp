/*
 * Connects saved window records with live windows, application by application. Registry events
 * gather bundle identifiers behind a short timer, while readiness changes and retries of connected
 * windows put theirs straight into the queue; one drain task hands the queue to the workspace in
 * batches. requestRecovery does the work for a batch: it recovers each application, closes its
 * retry report and then asks for one layout. The flags runtimeIsReady_ and stopped_ gate this work
 * and are read again after suspensions, since either can change while a coroutine waits.
 */
#include "recovery/ApplicationRecoveryController.h"

#include <algorithm>
#include <unordered_set>

#include "async/WeakCapture.h"
#include "model/CountText.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// Readiness, the hooks, the retries, the queue and its drain.
namespace quorvane {

namespace {

// Counted from the first event, because handleRegistryChange starts no second timer while one is
// pending. Events at 0, 40 and 90 ms are flushed together at 100 ms.
constexpr auto eventDebounce = std::chrono::milliseconds(100);

}  // namespace

// Shared ownership is required: the event timer and the drain task reach the controller through
// weak_from_this, which has nothing to lock on an object no shared_ptr owns.
std::shared_ptr<ApplicationRecoveryController> ApplicationRecoveryController::create(
    Collaborators collaborators) {
    return std::shared_ptr<ApplicationRecoveryController>(
        new ApplicationRecoveryController(std::move(collaborators)));
}

ApplicationRecoveryController::ApplicationRecoveryController(Collaborators collaborators)
    : c_(std::move(collaborators)) {}

// Launch tasks are cancelled but not joined, as a destructor cannot await. stop() is the way to
// end with running work finished.
ApplicationRecoveryController::~ApplicationRecoveryController() {
    cancelAllDeadlines();
    if (eventToken_) c_.scheduler->cancel(*eventToken_);
    for (const auto& [bundle, task] : launchTasks_) task.cancel();
}

// Returns copies, so callers can change the store while they go through the result. Sorting by ID
// makes the order independent of the map's own.
std::vector<PersistedWindowRecord> ApplicationRecoveryController::unboundRecords() const {
    const auto& bound = c_.store.windowIDByRecordID().get();
    std::vector<PersistedWindowRecord> records;
    for (const auto& [id, record] : c_.store.recordsByID().get())
        if (!bound.contains(id)) records.push_back(record);
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return compareRecordsByID(a.id, b.id); });
    return records;
}

std::vector<PersistedWindowRecord> ApplicationRecoveryController::recoverableRecords() const {
    std::vector<PersistedWindowRecord> records = unboundRecords();
    std::erase_if(records, [](const PersistedWindowRecord& record) {
        return record.membership.kind != WindowMembership::Kind::project;
    });
    return records;
}

// ---- Readiness and lifetime ----

void ApplicationRecoveryController::setRuntimeReady(bool ready) {
    const bool wasReady = runtimeIsReady_.get();
    // Once stopped, the controller cannot become ready again, whatever the caller passes.
    runtimeIsReady_.set(ready && !stopped_.get());
    const bool isReady = runtimeIsReady_.get();
    // A lease covers one stretch of readiness. Each change ends the old lease and installs a new
    // object, so work begun before a pause cannot pass as work of the next stretch. While not
    // ready, the new lease is invalid from the start.
    if (isReady != wasReady) {
        runtimeAdmission_->invalidate();
        runtimeAdmission_ = std::make_shared<GeometryWriteLease>();
        if (!isReady) runtimeAdmission_->invalidate();
    }
    // The pending timer goes, but eventBundles_ and queuedBundles_ stay, so what was gathered is
    // taken up on the next call with ready set. Cancelled launches also leave attemptedBundles_,
    // so they do not count as tried.
    if (!isReady) {
        cancelAllDeadlines();
        if (eventToken_) c_.scheduler->cancel(*std::exchange(eventToken_, std::nullopt));
        cancelLaunchTasks(true);
        return;
    }
    const ProjectID active = c_.store.activeProjectID().get();
    handleProjectActivation(active);
    // handleProjectActivation returns early for a project it has already activated, so a return to
    // readiness has to ask for the recovery itself. The wait deadlines then cover running
    // applications with saved windows in any project, not just the active one.
    if (!wasReady) {
        recoverProject(active, std::nullopt, false);
        std::set<std::string> bundles;
        for (const PersistedWindowRecord& record : recoverableRecords())
            bundles.insert(record.fingerprint.bundleIdentifier);
        for (const std::string& bundle : bundles)
            if (c_.launcher->isApplicationRunning(bundle) && !deadlines_.contains(bundle))
                startWaitDeadline(bundle);
    }
    // Events that arrived before readiness set no timer, so their bundles are collected here,
    // together with those of the windows present now.
    std::set<std::string> current = std::exchange(eventBundles_, {});
    for (const WindowDescriptor& window : c_.currentWindows()) current.insert(window.bundleIdentifier);
    enqueue(current);
    // Saved windows may belong to applications that have no window at the moment, which the set
    // above would miss. Records still listed in awaitingApplication_ are bound, so unboundRecords
    // does not return them and they are added separately.
    std::set<std::string> records;
    for (const PersistedWindowRecord& record : unboundRecords())
        records.insert(record.fingerprint.bundleIdentifier);
    const auto& all = c_.store.recordsByID().get();
    for (const auto& [recordID, window] : awaitingApplication_)
        if (const auto found = all.find(recordID); found != all.end())
            records.insert(found->second.fingerprint.bundleIdentifier);
    enqueue(records);
}

// The order matters. stopped_ is set first so that nothing can enqueue or become ready during the
// wait; the queues are emptied so that the drain ends after its current batch; the flush comes
// last so that it includes mutations that batch made.
Task<void> ApplicationRecoveryController::stop() {
    stopped_.set(true);
    runtimeAdmission_->invalidate();
    runtimeIsReady_.set(false);
    cancelAllDeadlines();
    if (eventToken_) c_.scheduler->cancel(*std::exchange(eventToken_, std::nullopt));
    eventBundles_.clear();
    queuedBundles_.clear();
    cancelLaunchTasks(false);
    // Joins through a copy of the handle, because drainQueue resets drainTask_ when it ends.
    if (const auto drain = drainTask_) co_await drain->join();
    co_await c_.mutations.flush();
}

// The drain is joined twice because a launch that finishes may have queued further work. The
// launch handles are copied first, since launchTasks_ can change during the waits.
Task<void> ApplicationRecoveryController::waitUntilIdle() {
    if (const auto drain = drainTask_) co_await drain->join();
    std::vector<TaskHandle<void>> launches;
    for (const auto& [bundle, task] : launchTasks_) launches.push_back(task);
    for (const auto& task : launches) co_await task.join();
    if (const auto drain = drainTask_) co_await drain->join();
}

// Covers more than the wait deadlines: title rereads and the timers held by putAway_ entries end
// here as well, and those entries are forgotten.
void ApplicationRecoveryController::cancelAllDeadlines() {
    for (const auto& [bundle, token] : deadlines_) c_.scheduler->cancel(token);
    deadlines_.clear();
    cancelTitleRereads();
    for (const auto& [window, putAway] : putAway_)
        if (putAway.again) c_.scheduler->cancel(*putAway.again);
    putAway_.clear();
}

// With forgetAttempts the applications may be launched again later; stop() passes false, as
// nothing follows it.
void ApplicationRecoveryController::cancelLaunchTasks(bool forgetAttempts) {
    for (const auto& [bundle, task] : launchTasks_) {
        task.cancel();
        if (forgetAttempts) attemptedBundles_.erase(bundle);
    }
    launchTasks_.clear();
}

// ---- Hooks ----

void ApplicationRecoveryController::handleProjectActivation(const ProjectID& project) {
    // The windows of the project the user went to are theirs to show.
    std::erase_if(putAway_, [&](const auto& entry) {
        const auto record = c_.store.record(entry.second.recordID);
        if (!record || record->membership != WindowMembership::project(project)) return false;
        if (entry.second.again) c_.scheduler->cancel(*entry.second.again);
        return true;
    });
    // The entries above are dropped even before readiness; what follows needs a running
    // controller.
    if (!runtimeIsReady_.get() || stopped_.get()) return;
    notePutAwayBySwitch(project);
    // A repeated activation of the same project ends here, so it neither clears the launch
    // attempts nor starts another recovery.
    if (activatedProjectID_ == project) return;
    activatedProjectID_ = project;
    attemptedBundles_.clear();
    recoverProject(project, std::nullopt, false);
}

void ApplicationRecoveryController::handleApplicationLaunch(const std::string& bundleIdentifier) {
    if (!runtimeIsReady_.get() || stopped_.get()) return;
    if (!hasRecoverableRecord(bundleIdentifier)) return;
    const auto& statuses = statuses_.get();
    // An application already waiting keeps its running deadline, and one that timed out is not put
    // back to waiting by another launch event. With any other status, or none, a new wait begins.
    if (const auto found = statuses.find(bundleIdentifier); found != statuses.end()) {
        const auto kind = found->second.kind;
        if (kind == ApplicationRecoveryStatus::Kind::waiting ||
            kind == ApplicationRecoveryStatus::Kind::timedOut)
            return;
    }
    startWaitDeadline(bundleIdentifier);
}

Task<void> ApplicationRecoveryController::handleRoutingSnapshot(
    std::vector<WindowDescriptor> windows, WindowRoutingTrigger trigger,
    std::optional<WindowIdentifier> focusedWindow) {
    // Asked again after each suspension, since stop() or a loss of readiness can come in while an
    // application is being recovered.
    const auto live = [this] { return runtimeIsReady_.get() && !stopped_.get(); };
    if (!live()) co_return;
    std::set<std::string> bundles;
    for (const WindowDescriptor& window : windows) bundles.insert(window.bundleIdentifier);
    for (const std::string& bundle : bundles) {
        if (!live()) co_return;
        co_await recoverApplication(bundle, std::nullopt, false, false);
    }
    if (!live()) co_return;
    // Routes the windows as they are now rather than the snapshot passed in, which may have aged
    // during the awaits above.
    co_await c_.workspace.routeWindows(c_.currentWindows(), trigger, focusedWindow, true);
}

// Both calls after the stopped check run even before readiness. After that, a change of membership
// counts for every affected application, while a mere change of attributes, such as a title,
// counts only for applications with an unbound record that it might now match.
void ApplicationRecoveryController::handleRegistryChange(const ManagedWindowRegistryChange& change) {
    if (stopped_.get()) return;
    decideChangedWindows(change);
    checkShownAgain(change);
    const bool membershipChanged = !change.addedWindowIDs.empty() || !change.removedWindowIDs.empty() ||
                                   !change.eligibilityChangedWindowIDs.empty();
    if (membershipChanged) {
        logging::windowing().debug(
            "Layout membership event: added=%ld, removed=%ld, eligibility=%ld, ready=%{bool}d, "
            "draining=%{bool}d",
            static_cast<long>(change.addedWindowIDs.size()),
            static_cast<long>(change.removedWindowIDs.size()),
            static_cast<long>(change.eligibilityChangedWindowIDs.size()), runtimeIsReady_.get(),
            drainTask_.has_value());
        eventBundles_.insert(change.affectedBundleIdentifiers.begin(),
                             change.affectedBundleIdentifiers.end());
    } else if (!change.changedWindowIDs.empty()) {
        // A change naming no window (a rescan that found the registry as it was) gives no application
        // anything new to match. Counting it would let the rescan of a pass's own layout request queue the
        // pass again, every 100 ms for as long as the layout answers no result.
        std::set<std::string> unbound;
        for (const PersistedWindowRecord& record : unboundRecords())
            unbound.insert(record.fingerprint.bundleIdentifier);
        for (const std::string& bundle : change.affectedBundleIdentifiers)
            if (unbound.contains(bundle)) eventBundles_.insert(bundle);
    }
    // Without readiness the bundles simply stay in eventBundles_ until setRuntimeReady takes them.
    // With a timer pending they join the coming flush.
    if (!runtimeIsReady_.get() || eventToken_ || eventBundles_.empty()) return;
    // The action knows its own token: a flush that fell due before a later cancel acts only while current.
    auto token = std::make_shared<Uuid>();
    // The ID exists only once schedule returns, so the action reads it through the shared pointer.
    // The weak reference keeps a pending timer from prolonging the controller's life.
    eventToken_ = *token = c_.scheduler->schedule(eventDebounce, [weak = weak_from_this(), token] {
        if (const auto self = weak.lock()) self->flushEventBundles(*token);
    });
}

// A flush whose token was cancelled or replaced does nothing. The token is cleared before enqueue
// so that the next event can start a timer of its own.
void ApplicationRecoveryController::flushEventBundles(const Uuid& token) {
    if (eventToken_ != token) return;
    eventToken_.reset();
    enqueue(std::exchange(eventBundles_, {}));
}

// ---- Retries ----

void ApplicationRecoveryController::retryAll() {
    if (!runtimeIsReady_.get() || stopped_.get()) return;
    // Clearing the attempts lets applications that were already tried be launched again.
    attemptedBundles_.clear();
    const ProjectID active = c_.store.activeProjectID().get();
    // The tallies are opened before any recovery starts, so that they record which windows were
    // unbound beforehand. A tally opened later would miss those connected in between.
    for (const PersistedWindowRecord& record : recoverableRecords()) {
        const std::string& bundle = record.fingerprint.bundleIdentifier;
        if (record.membership.projectID == active && !bundle.starts_with("unknown."))
            beginRetryReport(bundle, std::nullopt);
    }
    recoverProject(active, std::nullopt, true);
    const auto report = c_.mutations.recoveryDiagnostics().recordDiagnostics(c_.store, statuses_.get());
    // Unbound records were handled above through recoverProject; the bound ones of the active
    // project are restored one by one here.
    for (const RecoveryRecordDiagnostic& row : report.rows) {
        if (!row.isBound) continue;
        if (row.record.membership == WindowMembership::project(active)) retryOne(row.record.id);
    }
    announceRetry();
}

// Announces only when a retry began, so a refused one leaves the present report as it is.
void ApplicationRecoveryController::retryRecord(const WindowRecordID& recordID) {
    if (retryOne(recordID)) announceRetry();
}

// Returns true when a retry was started that a report will cover. An unbound project record goes
// to recoverProject, limited to its application; an unbound record of another kind only triggers a
// reconciliation and gives false; a bound record is queued to be restored.
bool ApplicationRecoveryController::retryOne(const WindowRecordID& recordID) {
    if (!runtimeIsReady_.get() || stopped_.get()) return false;
    const auto record = c_.store.record(recordID);
    if (!record) return false;
    const std::string& bundle = record->fingerprint.bundleIdentifier;
    if (bundle.starts_with("unknown.")) return false;
    const auto window = c_.store.windowID(recordID);
    if (!window) {
        attemptedBundles_.erase(bundle);
        if (record->membership.kind != WindowMembership::Kind::project) {
            c_.requestReconciliation(bundle);
            return false;
        }
        beginRetryReport(bundle, std::nullopt);
        recoverProject(record->membership.projectID, bundle, true);
        return true;
    }
    // The window is stored with the record so that pruneAwaitingApplication can tell when the
    // binding has changed. The entry in retryBundles_ makes requestRecovery scan the windows
    // afresh and reapply the layout.
    awaitingApplication_[recordID] = *window;
    retryBundles_.insert(bundle);
    beginRetryReport(bundle, recordID);
    enqueue({bundle});
    return true;
}

void ApplicationRecoveryController::beginRetryReport(const std::string& bundleIdentifier,
                                                     std::optional<WindowRecordID> restoring) {
    // Only the first call for an application takes the snapshot of unbound records. When two saved
    // windows of one application are retried together, the second call finds the tally and leaves
    // the snapshot untouched.
    const auto [tally, added] = retrying_.try_emplace(bundleIdentifier);
    if (added)
        for (const PersistedWindowRecord& record : unboundRecords())
            if (record.fingerprint.bundleIdentifier == bundleIdentifier)
                tally->second.unboundAtStart.insert(record.id);
    if (restoring) tally->second.restoring.insert(*restoring);
}

void ApplicationRecoveryController::announceRetry() {
    if (retrying_.empty()) {
        retryReport_.set("Nothing to retry: every saved window of the active project is connected.");
        logging::windowing().notice("Recovery retry found nothing to retry in the active project");
        return;
    }
    std::string bundles;
    for (const auto& [bundle, tally] : retrying_) bundles += (bundles.empty() ? "" : ", ") + bundle;
    retryReport_.set("Retrying " + bundles + "\u2026");
    logging::windowing().notice("Retrying recovery of %{public}s at the user's request", bundles);
}

// One sentence per application: which saved windows the retry connected, which it restored again, and
// which are still not matched.
void ApplicationRecoveryController::finishRetryReport(const std::string& bundleIdentifier) {
    // requestRecovery calls this for every application it handles, so most calls outside a retry
    // end here.
    const auto found = retrying_.find(bundleIdentifier);
    if (found == retrying_.end()) return;
    // The tally is moved out before the erase, which invalidates the iterator.
    const RetryTally tally = std::move(found->second);
    retrying_.erase(found);
    std::int64_t connected = 0;
    std::int64_t remaining = 0;
    for (const WindowRecordID& record : tally.unboundAtStart) {
        // Records deleted since the retry began count neither as connected nor as remaining.
        if (!c_.store.record(record)) continue;
        ++(c_.store.windowID(record) ? connected : remaining);
    }
    std::int64_t restored = 0;
    std::int64_t notRestored = 0;
    const auto& failures = c_.mutations.recoveryDiagnostics().failures().get();
    for (const WindowRecordID& record : tally.restoring) {
        // A record that lost its window during the retry is left out, as it was neither restored
        // nor refused.
        if (!c_.store.windowID(record)) continue;
        ++(failures.contains(record) || operationFailures_.get().contains(record) ? notRestored : restored);
    }
    std::vector<std::string> parts;
    if (connected > 0) parts.push_back(countText(connected, "saved window", "saved windows") + " connected");
    if (restored > 0) parts.push_back(countText(restored, "window", "windows") + " restored again");
    if (notRestored > 0)
        parts.push_back(countText(notRestored, "window", "windows") + " could not be restored again");
    // The noun is dropped when another part precedes it: with one window left over, the sentence
    // ends in "1 still not matched".
    if (remaining > 0)
        parts.push_back((parts.empty() ? countText(remaining, "saved window", "saved windows")
                                       : std::to_string(remaining)) +
                        " still not matched");
    std::string sentence = "Retried " + bundleIdentifier + ": ";
    if (parts.empty()) parts.push_back("nothing was left to recover");
    for (std::size_t n = 0; n < parts.size(); ++n) sentence += (n > 0 ? ", " : "") + parts[n];
    if (remaining > 0) {
        const auto status = statuses_.get().find(bundleIdentifier);
        // A launch in progress is tested first, because an application that is still starting may
        // not be running yet and would otherwise be reported as such.
        if (launchTasks_.contains(bundleIdentifier))
            sentence += "; the application is starting";
        else if (status != statuses_.get().end() &&
                 status->second.kind == ApplicationRecoveryStatus::Kind::launchFailed)
            sentence += "; the application could not be started";
        else if (!c_.launcher->isApplicationRunning(bundleIdentifier))
            sentence += "; the application is not running";
    }
    retryOutcomes_.push_back(sentence + ".");
    // Finished sentences wait in retryOutcomes_ until the last application is done, then appear as
    // one report. Until then the "Retrying" text stays.
    if (!retrying_.empty()) return;
    std::string report;
    for (const std::string& outcome : std::exchange(retryOutcomes_, {}))
        report += (report.empty() ? "" : " ") + outcome;
    retryReport_.set(report);
    logging::windowing().notice("%{public}s", report);
}

// ---- Queue and drain ----

void ApplicationRecoveryController::enqueue(const std::set<std::string>& bundles) {
    if (stopped_.get()) return;
    // Bundles are kept even when no drain can start: before readiness they wait for
    // setRuntimeReady, and with a drain running they form its next batch. The set merges
    // duplicates.
    queuedBundles_.insert(bundles.begin(), bundles.end());
    if (!runtimeIsReady_.get() || drainTask_ || queuedBundles_.empty()) return;
    drainTask_ = spawn(c_.mainExecutor, drainQueue(weak_from_this()));
}

// Takes the whole queue for each batch, so bundles queued during the await are handled by another
// turn of the loop. Holding self keeps the controller alive until the drain ends.
Task<void> ApplicationRecoveryController::drainQueue(std::weak_ptr<ApplicationRecoveryController> weak) {
    const auto self = weak.lock();
    if (!self) co_return;
    while (self->runtimeIsReady_.get() && !self->stopped_.get() && !self->queuedBundles_.empty()) {
        std::set<std::string> taken = std::exchange(self->queuedBundles_, {});
        co_await self->c_.workspace.performRuntimeOperation(*self, std::move(taken));
    }
    // There is no suspension between the last test of the queue and this reset, so on the main
    // executor no bundle can be queued in between and left without a drain.
    self->drainTask_.reset();
}

Task<void> ApplicationRecoveryController::requestRecovery(std::set<std::string> bundleIdentifiers) {
    const auto live = [this] { return runtimeIsReady_.get() && !stopped_.get(); };
    if (!live()) {
        queuedBundles_.insert(bundleIdentifiers.begin(), bundleIdentifiers.end());
        co_return;
    }
    // An empty request is a plain wish for a layout.
    if (bundleIdentifiers.empty()) {
        co_await c_.workspace.requestMembershipLayout(true);
        co_return;
    }
    bool retried = false;
    for (const std::string& bundle : bundleIdentifiers) {
        if (!live()) {
            // The whole batch goes back, including applications already handled, and is recovered
            // again once the controller is ready.
            queuedBundles_.insert(bundleIdentifiers.begin(), bundleIdentifiers.end());
            co_return;
        }
        // Erasing consumes the marks, so a request is honoured by one pass. Both marks cause a
        // fresh scan, but only a retry leads to the layout being reapplied at the end.
        const bool restoring = retryBundles_.erase(bundle) > 0;
        const bool reread = rereadBundles_.erase(bundle) > 0;
        if (restoring || reread || (retrying_.contains(bundle) && !launchTasks_.contains(bundle))) {
            // A retry looks at the windows afresh: they may have changed since the last scan. An application
            // still starting has none to look at yet; its windows come with its own events.
            std::vector<WindowDescriptor> windows = co_await c_.reconciler.refreshWindows();
            if (!live()) co_return;
            co_await recoverApplication(bundle, std::move(windows), true, true);
            retried = retried || restoring;
        } else {
            co_await recoverApplication(bundle, std::nullopt, true, true);
        }
        finishRetryReport(bundle);
    }
    // One layout follows the whole batch. A retry reapplies it so that bound windows are placed
    // again even though membership did not change; otherwise a membership layout is enough.
    if (retried) {
        std::unordered_set<WindowIdentifier> failedRestores;
        std::unordered_set<WindowRecordID> restoreFloating;
        co_await c_.workspace.applyLayout(LayoutApplicationIntent::reapply, std::move(failedRestores),
                                          std::move(restoreFloating), std::nullopt);
    } else {
        co_await c_.workspace.requestMembershipLayout(true);
    }
}

// Drops entries whose record has lost its window or is now bound to a different one, since the
// wait concerned that particular pairing.
void ApplicationRecoveryController::pruneAwaitingApplication() {
    const auto& bound = c_.store.windowIDByRecordID().get();
    std::erase_if(awaitingApplication_, [&](const auto& entry) {
        const auto found = bound.find(entry.first);
        return found == bound.end() || found->second != entry.second;
    });
}

}  // namespace quorvane
