/*
 * Takes an application from "has unbound records" to a settled status. recoverProject opens a
 * wait, asks for a rescan or starts a launch, and queues the application; recoverApplication then
 * matches its windows to records, restores those bound, routes the rest and settles the status.
 * Deadlines, title timers and launches run between passes and feed back through enqueue, so state
 * shared across them, such as deadlines_, heldForTitle_ and awaitingApplication_, is looked up
 * again after each wait. Timers are recognised by token, and coroutine steps that follow a
 * suspension check the leases or the stop flag before they act.
 */
#include <algorithm>
#include <unordered_set>

#include "async/CancellationToken.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "recovery/ApplicationRecoveryController.h"
#include "store/ProjectStore.h"
#include "workspace/WorkspaceController.h"

// The recovery pass: waits, launches, matching and binding, routing and the status per application.
namespace quorvane {

namespace {

// The timeout message in waitDeadlineExpired spells out these 10 seconds as text, so a change here
// needs one there too.
constexpr auto waitDeadline = std::chrono::seconds(10);
constexpr auto titleRereadInterval = std::chrono::milliseconds(500);

// Applications with this prefix get no wait, launch or status from recoverProject, though it still
// queues them for a pass.
bool isUnknownBundle(const std::string& bundleIdentifier) {
    return bundleIdentifier.starts_with("unknown.");
}

}  // namespace

// Both leases are passed in rather than read here, so a pass tests the ones it captured at its
// start. A lease invalidated while the pass was suspended therefore ends its remaining work, even
// if a new one has been issued since. A null lease counts as not admitted.
bool ApplicationRecoveryController::isAdmitted(const LeasePointer& runtimeLease,
                                               const LeasePointer& commandLease) const {
    return runtimeIsReady_.get() && !stopped_.get() && runtimeLease && runtimeLease->isValid() &&
           commandLease && commandLease->isValid();
}

bool ApplicationRecoveryController::hasRecoverableRecord(const std::string& bundleIdentifier) const {
    // Held in a local because each call builds a new vector; begin and end must come from the same
    // one.
    const auto records = recoverableRecords();
    return std::any_of(records.begin(), records.end(), [&](const PersistedWindowRecord& record) {
        return record.fingerprint.bundleIdentifier == bundleIdentifier;
    });
}

void ApplicationRecoveryController::setStatus(const std::string& bundleIdentifier,
                                              std::optional<ApplicationRecoveryStatus> status) {
    const auto& current = statuses_.get();
    const auto found = current.find(bundleIdentifier);
    // Returns when nothing would change, so observers are not notified needlessly: a given status
    // must differ from the stored one, and an empty one, which means erase, needs an entry to
    // remove.
    if (status ? found != current.end() && found->second == *status : found == current.end()) return;
    statuses_.modify([&](auto& statuses) {
        if (status)
            statuses.insert_or_assign(bundleIdentifier, *status);
        else
            statuses.erase(bundleIdentifier);
    });
}

void ApplicationRecoveryController::setOperationFailure(const WindowRecordID& record,
                                                        std::optional<std::string> message) {
    const auto& current = operationFailures_.get();
    const auto found = current.find(record);
    // Same test as in setStatus: an identical message, or clearing a record that has no failure,
    // leaves the observable untouched.
    if (message ? found != current.end() && found->second == *message : found == current.end()) return;
    operationFailures_.modify([&](auto& failures) {
        if (message)
            failures.insert_or_assign(record, std::move(*message));
        else
            failures.erase(record);
    });
}

// ---- Starting recovery for a project ----

void ApplicationRecoveryController::recoverProject(const ProjectID& project,
                                                   const std::optional<std::string>& bundleIdentifier,
                                                   bool userRequested) {
    // A set, because several records often share one application: three records of one application
    // give one wait, at most one launch and one place in the queue.
    std::set<std::string> bundles;
    for (const PersistedWindowRecord& record : recoverableRecords()) {
        if (record.membership.projectID != project) continue;
        if (bundleIdentifier && record.fingerprint.bundleIdentifier != *bundleIdentifier) continue;
        bundles.insert(record.fingerprint.bundleIdentifier);
    }
    for (const std::string& bundle : bundles) {
        if (isUnknownBundle(bundle)) continue;
        // The first attempt marks the application; later calls skip the wait and the launch until
        // the mark is removed, even when the user asked. Such an application still reaches enqueue
        // below, so its windows are matched again.
        if (!attemptedBundles_.insert(bundle).second) continue;
        startWaitDeadline(bundle);
        // A running application only needs its windows found, so its deadline keeps running. One
        // that is not running is launched only on the user's request; otherwise the wait just
        // opened is closed again, because no windows can be expected.
        if (c_.launcher->isApplicationRunning(bundle)) {
            c_.requestReconciliation(bundle);
        } else if (userRequested) {
            if (!launchTasks_.contains(bundle))
                launchTasks_.emplace(bundle, spawn(c_.mainExecutor, runLaunch(weak_from_this(), bundle)));
        } else {
            cancelDeadline(bundle);
            setStatus(bundle, ApplicationRecoveryStatus::notRunning());
        }
    }
    enqueue(bundles);
}

// ---- Wait deadlines ----

void ApplicationRecoveryController::startWaitDeadline(const std::string& bundleIdentifier) {
    // Restarting replaces the earlier deadline, so an application has at most one entry and the 10
    // seconds count from the latest start.
    cancelDeadline(bundleIdentifier);
    setStatus(bundleIdentifier, ApplicationRecoveryStatus::waiting());
    // The action knows its own token: an expiry that fell due before a later cancel acts only while current.
    auto token = std::make_shared<Uuid>();
    *token = c_.scheduler->schedule(waitDeadline, [weak = weak_from_this(), bundleIdentifier, token] {
        if (const auto self = weak.lock()) self->waitDeadlineExpired(bundleIdentifier, *token);
    });
    // The closure was built before schedule returned the token, hence the shared pointer, which is
    // filled in afterwards. This entry is what makes the token current.
    deadlines_.insert_or_assign(bundleIdentifier, *token);
}

void ApplicationRecoveryController::cancelDeadline(const std::string& bundleIdentifier) {
    const auto found = deadlines_.find(bundleIdentifier);
    if (found == deadlines_.end()) return;
    // Copied before the erase, which destroys the map node that holds it.
    const Uuid token = found->second;
    deadlines_.erase(found);
    c_.scheduler->cancel(token);
}

void ApplicationRecoveryController::waitDeadlineExpired(const std::string& bundleIdentifier,
                                                        const Uuid& token) {
    if (stopped_.get()) return;
    const auto found = deadlines_.find(bundleIdentifier);
    if (found == deadlines_.end() || found->second != token) return;
    // Must come before retireRepeatedRecords, which does nothing while the application still has a
    // deadline.
    deadlines_.erase(found);
    retireRepeatedRecords(bundleIdentifier);
    long unmatched = 0;
    long ambiguous = 0;
    const auto& reasons = c_.mutations.recoveryDiagnostics().matchingReasons().get();
    // Counts the records still unbound, and among them those whose last match failed because
    // several windows fitted equally well. Only the second group can be helped by pairing in
    // order.
    for (const PersistedWindowRecord& record : recoverableRecords()) {
        if (record.fingerprint.bundleIdentifier != bundleIdentifier) continue;
        ++unmatched;
        const auto reason = reasons.find(record.id);
        if (reason != reasons.end() && reason->second == WindowRecoveryReason::competingCandidates)
            ++ambiguous;
    }
    // Example: 5 records unmatched, 2 of them ambiguous, application running. The 2 go to a pass
    // that pairs in order, and the remaining 3 are reported as timed out with 0 ambiguous. Had all
    // 5 been ambiguous, unmatched would drop to 0 and the status would stay as it is for that pass
    // to settle.
    if (ambiguous > 0 && c_.launcher->isApplicationRunning(bundleIdentifier)) {
        // Windows that still look alike are given back, in order, rather than held in no project.
        orderBundles_.insert(bundleIdentifier);
        // Pairing in order should work on the windows as they are now, not on a reading from
        // before the wait ended.
        rereadBundles_.insert(bundleIdentifier);
        enqueue({bundleIdentifier});
        unmatched -= ambiguous;
        ambiguous = 0;
    }
    if (unmatched == 0) return;
    setStatus(bundleIdentifier, ApplicationRecoveryStatus::timedOut());
    logging::windowing().error(
        "Could not match %{public}ld saved windows of %{public}s within 10 seconds; %{public}ld of them "
        "have several equally plausible windows",
        unmatched, bundleIdentifier, ambiguous);
}

// ---- Launch task ----

Task<void> ApplicationRecoveryController::runLaunch(std::weak_ptr<ApplicationRecoveryController> weak,
                                                    std::string bundleIdentifier) {
    if (CancellationToken::current().isCancelled()) co_return;
    RecoveryApplicationLaunching* launcher = nullptr;
    {
        // The strong reference lives only in this block, so it is released before the launch is
        // awaited.
        const auto self = weak.lock();
        if (!self || !self->runtimeIsReady_.get() || self->stopped_.get()) {
            if (self) {
                // Nothing was launched, so the attempt is forgotten too; otherwise recoverProject
                // would skip this application from then on.
                self->launchTasks_.erase(bundleIdentifier);
                self->attemptedBundles_.erase(bundleIdentifier);
            }
            co_return;
        }
        launcher = self->c_.launcher.get();
    }
    // The controller is held only weakly while the application starts, which may take seconds: the launcher
    // it owns touches itself only before its launch first waits, so the controller may go meanwhile.
    const std::optional<ApplicationLaunchFailure> failure =
        co_await launcher->launchApplication(bundleIdentifier);
    // Locked afresh, since the controller may have been stopped or destroyed during the launch. In
    // those cases, or after cancellation, no state is touched.
    const auto self = weak.lock();
    if (!self || self->stopped_.get() || CancellationToken::current().isCancelled()) co_return;
    self->launchTasks_.erase(bundleIdentifier);
    if (!failure) {
        // A successful launch leaves the deadline running: the application has started, but its
        // windows have yet to appear and be matched.
        if (self->runtimeIsReady_.get()) self->c_.requestReconciliation(bundleIdentifier);
        co_return;
    }
    // Without this the deadline would later expire and replace the launch failure with a timeout.
    // The attempt stays marked, so recoverProject alone does not launch again.
    self->cancelDeadline(bundleIdentifier);
    self->setStatus(bundleIdentifier,
                    ApplicationRecoveryStatus::launchFailed(failure->domain, failure->code));
}

// ---- Recovering one application ----

Task<void> ApplicationRecoveryController::recoverApplication(
    std::string bundleIdentifier, std::optional<std::vector<WindowDescriptor>> windows, bool routeNewWindows,
    bool focusRestoredWindow) {
    // Leases and topology generation are captured before the first suspension, so the steps after
    // it can tell whether the conditions the pass began under still hold.
    const LeasePointer runtimeLease = runtimeAdmission_;
    const LeasePointer commandLease = c_.workspace.state().windowCommandLease.get();
    if (!isAdmitted(runtimeLease, commandLease)) co_return;
    const std::uint64_t startingGeneration = c_.store.topologyGeneration().get();
    pruneAwaitingApplication();

    std::vector<WindowDescriptor> applicationWindows;
    for (const WindowDescriptor& window : windows ? *windows : c_.currentWindows())
        if (window.bundleIdentifier == bundleIdentifier) applicationWindows.push_back(window);
    // If the store refuses the bindings, the pass ends here: nothing is restored or routed, and
    // the status is left as it was.
    if (!matchApplicationWindows(bundleIdentifier, applicationWindows, true)) co_return;

    std::vector<WindowDescriptor> awaiting;
    for (const WindowDescriptor& window : applicationWindows) {
        const auto record = c_.store.recordID(window.id);
        if (!record) continue;
        const auto found = awaitingApplication_.find(*record);
        // The record must be waiting for this very window. This also picks up windows bound
        // earlier by decideChangedWindows or settleBindingsByOrder, which bind without restoring.
        if (found != awaitingApplication_.end() && found->second == window.id) awaiting.push_back(window);
    }
    if (!awaiting.empty())
        co_await restoreAwaitingWindows(awaiting, focusRestoredWindow, startingGeneration, runtimeLease,
                                        commandLease);

    if (routeNewWindows && isAdmitted(runtimeLease, commandLease)) {
        // Windows that were awaiting restore are left out, so routing does not move what recovery
        // has just placed. The window list is read again because the restore may have suspended
        // for some time.
        std::unordered_set<WindowIdentifier> awaitingIDs;
        for (const WindowDescriptor& window : awaiting) awaitingIDs.insert(window.id);
        std::vector<WindowDescriptor> newWindows;
        for (const WindowDescriptor& window : c_.currentWindows())
            if (window.bundleIdentifier == bundleIdentifier && !awaitingIDs.contains(window.id))
                newWindows.push_back(window);
        co_await c_.workspace.routeWindows(std::move(newWindows), WindowRoutingTrigger::discovery,
                                           std::nullopt, true);
    }
    // Runs even when admission was lost during the restore, as it only reads records and adjusts
    // waits and statuses.
    settleStatus(bundleIdentifier);
}

// ---- Matching and binding ----

bool ApplicationRecoveryController::matchApplicationWindows(
    const std::string& bundleIdentifier, const std::vector<WindowDescriptor>& applicationWindows,
    bool inPass) {
    // Observations and suspended bindings come first: a window that gets its earlier record back
    // is already bound when the candidates are collected below, so neither it nor its record is
    // matched a second time.
    for (const WindowDescriptor& window : applicationWindows) c_.store.recordObservedWindow(window);
    for (const auto& [windowID, recordID] : c_.store.restoreSuspendedBindings(applicationWindows))
        awaitingApplication_[recordID] = windowID;

    std::unordered_set<WindowRecordID> matchable;
    for (const PersistedWindowRecord& record : c_.store.matchableRecords(applicationWindows))
        matchable.insert(record.id);
    std::vector<PersistedWindowRecord> candidates = unboundRecords();
    // Candidates must be unbound, belong to this application and be considered matchable by the
    // store for these windows.
    std::erase_if(candidates, [&](const PersistedWindowRecord& record) {
        return record.fingerprint.bundleIdentifier != bundleIdentifier || !matchable.contains(record.id);
    });
    std::vector<WindowDescriptor> candidateWindows;
    const auto& boundWindows = c_.store.recordIDByWindowID().get();
    for (const WindowDescriptor& window : applicationWindows)
        if (!boundWindows.contains(window.id)) candidateWindows.push_back(window);

    std::unordered_set<WindowIdentifier> live;
    for (const WindowDescriptor& window : applicationWindows) live.insert(window.id);
    // Drops holds of windows that are gone. Callers must therefore pass all windows of the
    // application: a partial list would release holds that are still needed.
    std::erase_if(heldForTitle_, [&](const auto& held) {
        return held.second == bundleIdentifier && !live.contains(held.first);
    });
    WindowRecoveryMatchingOptions options;
    options.unsettledTitleWindowIDs = c_.store.unsettledTitleWindowIDs(candidateWindows);
    // Pairing in order has two triggers: an expired wait, or held titles that have now all
    // settled. The first is consumed only by a pass; a call from decideChangedWindows
    // short-circuits before the erase and leaves the request for the next pass.
    const bool wasHeld = std::ranges::any_of(
        candidateWindows, [&](const WindowDescriptor& window) { return heldForTitle_.contains(window.id); });
    // Once the held titles have settled, records they still leave ambiguous take the windows in order.
    options.pairAmbiguousInOrder = (inPass && orderBundles_.erase(bundleIdentifier) > 0) ||
                                   (wasHeld && options.unsettledTitleWindowIDs.empty());
    if (!options.unsettledTitleWindowIDs.empty()) {
        for (const WindowIdentifier& window : options.unsettledTitleWindowIDs)
            heldForTitle_.insert_or_assign(window, bundleIdentifier);
        scheduleTitleReread(bundleIdentifier);
    }
    WindowRecoveryResult result = matcher_.match(candidates, candidateWindows, options);
    // Any matched window loses its hold. If evidence decided the match after a hold, it is
    // relabelled as a late title, before the result is published, recorded and applied, so all
    // three see the same decision.
    for (WindowRecoveryMatch& match : result.matches)
        if (heldForTitle_.erase(match.windowID) > 0 && match.decision == WindowRecoveryDecision::evidence)
            match.decision = WindowRecoveryDecision::lateTitle;
    matchingResults_.modify([&](auto& results) { results.insert_or_assign(bundleIdentifier, result); });
    c_.mutations.recoveryDiagnostics().recordMatchingResult(result);
    // A truthy return means refusal. Every candidate then gets the failure message, not just the
    // matched ones, and nothing is marked as awaiting restore.
    if (c_.store.applyRecoveryMatches(result.matches)) {
        for (const PersistedWindowRecord& record : candidates)
            setOperationFailure(record.id, "Could not bind recovered window.");
        return false;
    }
    for (const WindowRecoveryMatch& match : result.matches)
        awaitingApplication_[match.recordID] = match.windowID;
    return true;
}

void ApplicationRecoveryController::decideChangedWindows(const ManagedWindowRegistryChange& change) {
    if (!runtimeIsReady_.get() || stopped_.get()) return;
    // Goes first, since it can change which window holds which record, and the matching below
    // builds on those bindings.
    settleBindingsByOrder(change);
    std::set<std::string> undecided;
    for (const PersistedWindowRecord& record : unboundRecords())
        undecided.insert(record.fingerprint.bundleIdentifier);
    std::map<std::string, std::vector<WindowDescriptor>> byApplication;
    std::set<std::string> changed;
    for (const WindowDescriptor& window : c_.currentWindows()) {
        if (!undecided.contains(window.bundleIdentifier)) continue;
        // Gathers all windows of an undecided application, not only the changed ones, because
        // matchApplicationWindows expects the full list. Only applications with at least one
        // changed window are matched.
        byApplication[window.bundleIdentifier].push_back(window);
        if (change.changedWindowIDs.contains(window.id)) changed.insert(window.bundleIdentifier);
    }
    // The pass that follows restores what was bound here.
    for (const std::string& bundle : changed)
        if (matchApplicationWindows(bundle, byApplication[bundle], false)) eventBundles_.insert(bundle);
}

// ---- Titles that settle after a launch ----

void ApplicationRecoveryController::settleBindingsByOrder(const ManagedWindowRegistryChange& change) {
    const std::vector<WindowDescriptor> windows = c_.currentWindows();
    // Each window bound by order: its application and its record before.
    std::unordered_map<WindowIdentifier, std::pair<std::string, std::optional<WindowRecordID>>> boundByOrder;
    bool changed = false;
    for (const WindowDescriptor& window : windows) {
        if (!c_.store.isBoundByOrder(window.id)) continue;
        // The record is noted before the store settles anything; afterwards the old pairing could
        // no longer be compared.
        boundByOrder.try_emplace(window.id, window.bundleIdentifier, c_.store.recordID(window.id));
        changed = changed || change.changedWindowIDs.contains(window.id);
    }
    if (!changed) return;
    WindowRecoveryResult result;
    result.matches = c_.store.settleBindingsByOrder(windows);
    if (result.matches.empty()) return;
    c_.mutations.recoveryDiagnostics().recordMatchingResult(result);
    // The records took their windows' titles.
    c_.mutations.persistTitles();
    // A window given another record goes to that record's project with the pass that follows.
    for (const WindowRecoveryMatch& match : result.matches) {
        // Example: windows A and B were paired in order with records 1 and 2, and A's title turns
        // out to tell record 2. A's match names 2 while its earlier record was 1, so it awaits a
        // restore. A match naming the same record merely confirms the pairing. The lookup throws
        // for a window that was not bound by order, so the store must return only such windows.
        const auto& [bundle, before] = boundByOrder.at(match.windowID);
        if (before == match.recordID) continue;
        awaitingApplication_[match.recordID] = match.windowID;
        eventBundles_.insert(bundle);
    }
}

void ApplicationRecoveryController::scheduleTitleReread(const std::string& bundleIdentifier) {
    // A pending reread is kept rather than pushed back, so frequent changes cannot postpone it.
    if (titleRereads_.contains(bundleIdentifier)) return;
    auto token = std::make_shared<Uuid>();
    *token = c_.scheduler->schedule(titleRereadInterval, [weak = weak_from_this(), bundleIdentifier, token] {
        const auto self = weak.lock();
        if (!self) return;
        const auto found = self->titleRereads_.find(bundleIdentifier);
        if (found == self->titleRereads_.end() || found->second != *token) return;
        // Cleared before queueing, so that the next pass can schedule another reread if titles are
        // still unsettled. This is how the 500 ms polling continues, and it stops once the store
        // reports no unsettled title.
        self->titleRereads_.erase(found);
        self->rereadBundles_.insert(bundleIdentifier);
        self->enqueue({bundleIdentifier});
    });
    titleRereads_.insert_or_assign(bundleIdentifier, *token);
}

void ApplicationRecoveryController::cancelTitleRereads() {
    for (const auto& [bundle, token] : titleRereads_) c_.scheduler->cancel(token);
    // With the tokens gone, an expiry that was already due finds no entry and does nothing.
    titleRereads_.clear();
}

void ApplicationRecoveryController::settleStatus(const std::string& bundleIdentifier) {
    // Repeated records go first, as they would otherwise count as still recoverable and keep the
    // status open.
    retireRepeatedRecords(bundleIdentifier);
    if (!hasRecoverableRecord(bundleIdentifier)) {
        cancelDeadline(bundleIdentifier);
        setStatus(bundleIdentifier, std::nullopt);
        return;
    }
    // While the application runs or is being launched, its windows may still come, so the current
    // wait or timeout status stands.
    if (c_.launcher->isApplicationRunning(bundleIdentifier)) return;
    if (launchTasks_.contains(bundleIdentifier)) return;
    cancelDeadline(bundleIdentifier);
    const auto& statuses = statuses_.get();
    const auto found = statuses.find(bundleIdentifier);
    // A launch failure says more than "not running", so it is kept.
    if (found != statuses.end() && found->second.kind == ApplicationRecoveryStatus::Kind::launchFailed)
        return;
    setStatus(bundleIdentifier, ApplicationRecoveryStatus::notRunning());
}

// ---- Records left beside relaunched windows ----

void ApplicationRecoveryController::retireRepeatedRecords(const std::string& bundleIdentifier) {
    // Three conditions hold this back: an open wait, a title still held, or a window without a
    // record. In each case a record that looks like a repeat might yet belong to a window.
    if (deadlines_.contains(bundleIdentifier)) return;
    if (std::ranges::any_of(heldForTitle_, [&](const auto& held) { return held.second == bundleIdentifier; }))
        return;
    for (const WindowDescriptor& window : c_.currentWindows())
        if (window.bundleIdentifier == bundleIdentifier && !c_.store.recordID(window.id)) return;
    const std::vector<WindowRecordID> removed = c_.store.retireRepeatedRecords(bundleIdentifier);
    if (removed.empty()) return;
    for (const WindowRecordID& record : removed) {
        // Clears what this controller and the diagnostics still hold for the removed records, so
        // no failure or pending restore refers to a record that no longer exists.
        c_.mutations.recoveryDiagnostics().forgetRecord(record);
        setOperationFailure(record, std::nullopt);
        awaitingApplication_.erase(record);
    }
    logging::windowing().notice(
        "Forgot %{public}ld saved windows of %{public}s that repeat windows it has back",
        static_cast<long>(removed.size()), bundleIdentifier);
    // The weak pointer is a parameter, not a capture: parameters are copied into the coroutine
    // frame, while captures would die with the temporary lambda.
    spawn(c_.mainExecutor, [](std::weak_ptr<ApplicationRecoveryController> weak) -> Task<void> {
        WorkspaceMutationController* mutations = nullptr;
        // The strong reference ends with this statement, so a slow save does not keep the
        // controller alive. The mutation controller is a collaborator that outlives it.
        if (const auto self = weak.lock()) mutations = &self->c_.mutations;
        if (mutations != nullptr) co_await mutations->persist();
    }(weak_from_this()));
}

}  // namespace quorvane
