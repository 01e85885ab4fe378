/*
 * Keeps a registry of the windows of running applications in step with scans and single-window
 * events, and publishes lists, issues and counts from it. Scans run on a background pool while
 * holding only a weak pointer to the controller, and their results are applied after the wait if
 * the store's topology generation has not moved. A window change goes into the registry first, is
 * then published, and ends in the binding of windows to saved records. Events that arrive during a
 * scan are noted, by window for an application's rescan and by a rising number for a full scan, so
 * that an older reading cannot undo them.
 */
#include "tracking/WindowDiscoveryController.h"

#include <algorithm>
#include <utility>

#include "async/OnBackground.h"
#include "async/TaskHandle.h"
#include "model/DiagnosticTexts.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "tracking/WindowScanMerging.h"

namespace quorvane {
namespace {

// A store refusal as an error domain and code: the type's name and the position of its case.
DiagnosticErrorIdentity diagnosticIdentity(const ProjectStoreError& error) {
    return {"Quorvane.ProjectStoreError", static_cast<std::int64_t>(error.kind)};
}

}  // namespace

// The work on the pool owns its copy of the service and the application list, so it reads nothing
// of the caller's while it runs.
Task<WindowDiscoverySnapshot> discoverOnBackground(BackgroundPool& pool, WindowDiscoveryService service,
                                                   std::vector<RunningApplicationInfo> applications) {
    auto call = onBackground(
        pool, [service, applications = std::move(applications)] { return service.discover(applications); });
    co_return co_await call;
}

// Issues of one process keep the order they had in the list. A process without issues gets no
// entry, so a lookup must allow for a missing key.
std::map<std::int32_t, std::vector<WindowDiscoveryIssue>> groupIssuesByProcess(
    const std::vector<WindowDiscoveryIssue>& issues) {
    std::map<std::int32_t, std::vector<WindowDiscoveryIssue>> grouped;
    for (const WindowDiscoveryIssue& issue : issues) grouped[issue.processIdentifier].push_back(issue);
    return grouped;
}

// Gives nothing for this process itself, for a hidden application and for one that is not regular,
// so callers can use it as the filter for what is scanned.
std::optional<RunningApplicationInfo> runningApplicationInfo(const RunningApplication& application,
                                                             std::int32_t ownProcessIdentifier) {
    if (application.processIdentifier == ownProcessIdentifier || application.isHidden ||
        !application.isRegular)
        return std::nullopt;
    std::optional<std::string> identifier;
    // Without a persistent identifier the description is made with none, rather than with an
    // identifier that would not hold for the application later.
    if (application.hasPersistentApplicationIdentifier) identifier = application.applicationIdentifier;
    return RunningApplicationInfo::make(application.processIdentifier, identifier, application.localizedName);
}

// Shared ownership is needed because the scans take weak_from_this(). On an instance no shared_ptr
// owns, that pointer is empty and every rescan would end before reading anything.
std::shared_ptr<WindowDiscoveryController> WindowDiscoveryController::create(
    WindowDiscoveryService service, WindowRecoveryMatcher recoveryMatcher, ProjectStore* projectStore,
    Environment environment) {
    return std::shared_ptr<WindowDiscoveryController>(
        new WindowDiscoveryController(service, recoveryMatcher, projectStore, environment));
}

// The store may be null. The controller then still scans and publishes, but skips the record
// updates and, unless a change handler is installed, the binding.
WindowDiscoveryController::WindowDiscoveryController(WindowDiscoveryService service,
                                                     WindowRecoveryMatcher recoveryMatcher,
                                                     ProjectStore* projectStore, Environment environment)
    : service_(service),
      recoveryMatcher_(recoveryMatcher),
      projectStore_(projectStore),
      environment_(environment) {}

std::optional<std::uint64_t> WindowDiscoveryController::currentGeneration() const {
    if (!projectStore_) return std::nullopt;
    return projectStore_->topologyGeneration().get();
}

// Without a store both sides are empty and compare equal, so results are then not dropped for a
// changed generation.
bool WindowDiscoveryController::generationMatches(const std::optional<std::uint64_t>& expected) const {
    return expected == currentGeneration();
}

// ---- Per-application rescans ----

void WindowDiscoveryController::reconcileApplication(const RunningApplicationInfo& application) {
    // Marked known before the scan starts, because reconcile() drops the result of a process that
    // is no longer known. Removing the application during the scan relies on this.
    knownProcessIdentifiers_.modify([&](auto& known) { known.insert(application.processIdentifier); });
    if (!reconciling_.get().contains(application.processIdentifier)) {
        startReconciliation(application);
    } else {
        // Requests made during a running scan collapse into one: three of them leave a single
        // entry, and so a single further scan when the current one ends.
        pending_.modify([&](auto& pending) { pending.insert(application.processIdentifier); });
    }
}

void WindowDiscoveryController::startReconciliation(RunningApplicationInfo application) {
    // The mark is set before the task is spawned, so a second request finds it and waits. The
    // generation is read here as well, so a topology change during the scan shows up as a
    // mismatch.
    reconciling_.modify([&](auto& reconciling) { reconciling.insert(application.processIdentifier); });
    spawn(*environment_.mainExecutor,
          reconcile(service_, std::move(application), weak_from_this(), currentGeneration()));
}

Task<void> WindowDiscoveryController::reconcile(WindowDiscoveryService service,
                                                RunningApplicationInfo application,
                                                std::weak_ptr<WindowDiscoveryController> weak,
                                                std::optional<std::uint64_t> expectedGeneration) {
    // The locked pointer lasts only for the if statement. Just the plain pool pointer is carried
    // across the wait, so the pool has to outlive the scan.
    BackgroundPool* background = nullptr;
    if (const auto self = weak.lock()) background = self->environment_.background;
    if (!background) co_return;
    // The controller is not kept alive while the scan runs.
    auto scanning = discoverOnBackground(*background, service, {application});
    WindowDiscoverySnapshot snapshot = co_await std::move(scanning);
    const auto self = weak.lock();
    if (!self) co_return;
    const std::int32_t pid = application.processIdentifier;

    // Cleared before the returns below, so that a dropped result does not keep later requests for
    // this process waiting.
    self->reconciling_.modify([&](auto& reconciling) { reconciling.erase(pid); });
    // The windows destroyed during this scan are taken out of the shared set even if the result is
    // then dropped. Those of other processes stay for their own scans.
    std::unordered_set<WindowIdentifier> destroyed;
    for (const WindowIdentifier& id : self->destroyedDuringScan_.get())
        if (id.processIdentifier == pid) destroyed.insert(id);
    if (!destroyed.empty())
        self->destroyedDuringScan_.modify([&](auto& set) {
            for (const WindowIdentifier& id : destroyed) set.erase(id);
        });
    // removeApplicationWindows() takes the process out of the known set, so a result that arrives
    // after the application went away ends here instead of bringing its windows back.
    if (!self->knownProcessIdentifiers_.get().contains(pid)) co_return;

    // A result from another generation is dropped, but a request noted during the scan is still
    // served below.
    if (self->generationMatches(expectedGeneration)) {
        const auto wasDestroyed = [&](const WindowDescriptor& window) {
            return destroyed.contains(window.id);
        };
        // The scan may have read a window just before it was destroyed. Without this the window
        // would return to the registry with no further event to remove it.
        std::erase_if(snapshot.managedWindows, wasDestroyed);
        std::erase_if(snapshot.observedWindows, wasDestroyed);
        self->applyApplicationScan(snapshot, pid, application.bundleIdentifier);
    }

    if (self->pending_.get().contains(pid)) {
        // The note is taken out before the new scan starts, so a request that arrives during that
        // scan is noted afresh and leads to one more.
        self->pending_.modify([&](auto& pending) { pending.erase(pid); });
        self->startReconciliation(std::move(application));
    }
}

void WindowDiscoveryController::applyApplicationScan(const WindowDiscoverySnapshot& snapshot,
                                                     std::int32_t processIdentifier,
                                                     const std::string& bundleIdentifier) {
    noteApplicationRescan(processIdentifier);
    // The merge is given the registry as it stands, so it has to run before the windows are
    // replaced below.
    const auto merged = mergeScannedWindows(snapshot, {processIdentifier}, registry_.get(), projectStore_,
                                            *environment_.elements);
    ManagedWindowRegistryChange change;
    registry_.modify([&](ManagedWindowRegistry& registry) {
        change = registry.replaceWindows(processIdentifier, merged);
    });
    // Follows the registry change, because updateProjectStore() looks the added windows up in the
    // registry.
    updateProjectStore(change.addedWindowIDs, change.removedWindowIDs);
    publishWindows();
    issuesByProcess_.modify([&](auto& byProcess) { byProcess[processIdentifier] = snapshot.issues; });
    filteredWindowsByProcess_.modify(
        [&](auto& byProcess) { byProcess[processIdentifier] = snapshot.filteredWindows; });
    elapsedMilliseconds_.set(snapshot.elapsedMilliseconds);
    lastScanDate_.set(snapshot.capturedAt);
    refreshSummary();
    // The bundle is passed even if no window was added or removed, so an installed change handler
    // hears of this application after each rescan that is applied.
    bindRecoveredWindows(change, {bundleIdentifier});
}

// ---- Removals ----

void WindowDiscoveryController::noteRemoval(std::int32_t processIdentifier,
                                            const std::optional<WindowIdentifier>& window) {
    // The number rises with each removal, so a later removal compares greater than the start of
    // any scan already running. A scan begun at 4 followed by a removal numbered 5 gives 5 > 4,
    // and the removal wins over what the scan read.
    ++removalEpoch_;
    // Only a full scan still in flight can bring a removed window back; without one nothing is kept.
    if (fullScansInFlight_.empty()) return;
    if (window) {
        // One window's removal hides only that window from the scan. Without a window the entry
        // stands for the whole application.
        windowRemovalEpochs_[*window] = removalEpoch_;
    } else {
        applicationRemovalEpochs_[processIdentifier] = removalEpoch_;
    }
}

void WindowDiscoveryController::noteApplicationRescan(std::int32_t processIdentifier) {
    // A full scan that began before it and did not list the application (it started later) must not take
    // the windows this rescan found for those of an application that ended.
    if (fullScansInFlight_.empty()) return;
    // Rescans draw on the same counter as removals, so both can be compared with the number a full
    // scan began at.
    applicationRescanEpochs_[processIdentifier] = ++removalEpoch_;
}

// Returns the number the scan has to carry. Call it before the scan reads anything, hand the
// number to apply(), and give it back through endFullScan(), or the notes of removals are kept on.
std::uint64_t WindowDiscoveryController::beginFullScan() {
    fullScansInFlight_.insert(removalEpoch_);
    return removalEpoch_;
}

void WindowDiscoveryController::endFullScan(std::uint64_t removalEpoch) {
    // Erasing by iterator takes out one entry only, so another scan that began at the same number
    // stays counted.
    if (const auto found = fullScansInFlight_.find(removalEpoch); found != fullScansInFlight_.end())
        fullScansInFlight_.erase(found);
    if (fullScansInFlight_.empty()) {
        applicationRemovalEpochs_.clear();
        windowRemovalEpochs_.clear();
        applicationRescanEpochs_.clear();
        return;
    }
    // An entry matters only to a scan that began before it. With scans begun at 3 and 7 in flight,
    // entries up to 3 are dropped while one at 5 stays, since the scan from 3 still needs it.
    const std::uint64_t oldest = *fullScansInFlight_.begin();
    std::erase_if(applicationRemovalEpochs_, [&](const auto& entry) { return entry.second <= oldest; });
    std::erase_if(windowRemovalEpochs_, [&](const auto& entry) { return entry.second <= oldest; });
    std::erase_if(applicationRescanEpochs_, [&](const auto& entry) { return entry.second <= oldest; });
}

void WindowDiscoveryController::removeWindow(const WindowIdentifier& window) {
    // This note serves a running rescan of the application, and noteRemoval() below serves full
    // scans. Both are needed, as either kind may have read the window before it went.
    if (reconciling_.get().contains(window.processIdentifier))
        destroyedDuringScan_.modify([&](auto& set) { set.insert(window); });
    noteRemoval(window.processIdentifier, window);
    // The store hears of the closing while it still knows the window. updateProjectStore() below
    // makes it forget the window.
    if (projectStore_) projectStore_->markWindowClosedInProcess(window);
    ManagedWindowRegistryChange change;
    registry_.modify([&](ManagedWindowRegistry& registry) { change = registry.remove(window); });
    updateProjectStore(change.addedWindowIDs, change.removedWindowIDs);
    publishWindows();
    lastScanDate_.set(environment_.clock->wallNow());
    bindRecoveredWindows(change, {});
}

void WindowDiscoveryController::noteMinimizedState(const WindowIdentifier& window, bool minimized) {
    const auto held = registry_.get().windowsByID.find(window);
    // An unknown window or an unchanged state publishes nothing, so repeated events cost no
    // update.
    if (held == registry_.get().windowsByID.end() || held->second.isMinimized == minimized) return;
    WindowDescriptor descriptor = held->second;
    descriptor.isMinimized = minimized;
    // Minimising takes the focus away, but restoring does not give it back here: the flag then
    // keeps the value it had.
    if (minimized) descriptor.isFocused = false;
    // A window left on another desktop stays there: only a scan tells when it is back.
    if (descriptor.visibility != WindowVisibility::otherSpace)
        descriptor.visibility = classify(isStandardApplicationWindow(descriptor.role, descriptor.subrole,
                                                                     descriptor.accessibilityIdentifier),
                                         minimized, descriptor.frame);
    ManagedWindowRegistryChange change;
    // The same identifier leaves and returns with new contents. No window comes or goes, so the
    // store is not told through updateProjectStore().
    registry_.modify(
        [&](ManagedWindowRegistry& registry) { change = registry.replace({window}, {descriptor}); });
    publishWindows();
    bindRecoveredWindows(change, {});
}

// The answer tells whether the saved record's title changed, not whether the window's did.
Task<bool> WindowDiscoveryController::refreshWindowTitle(WindowIdentifier window) {
    const auto held = registry_.get().windowsByID.find(window);
    if (held == registry_.get().windowsByID.end()) co_return false;
    // The element is copied out of the registry before the wait, since the window may be gone by
    // the time the title arrives. Nothing of this object is used afterwards.
    co_return co_await readTitle(service_, weak_from_this(), window,
                                 held->second.accessibilityElement.rawValue);
}

Task<bool> WindowDiscoveryController::readTitle(WindowDiscoveryService service,
                                                std::weak_ptr<WindowDiscoveryController> weak,
                                                WindowIdentifier window, AccessibilityElement element) {
    BackgroundPool* background = nullptr;
    if (const auto self = weak.lock()) background = self->environment_.background;
    if (!background) co_return false;
    // The controller is not kept alive while the title is read.
    const WindowTitleRead read =
        co_await onBackground(*background, [service, element] { return service.readTitle(element); });
    const auto self = weak.lock();
    // A read that got no answer says nothing about the title, so the one held stays.
    if (!self || !read.answered) co_return false;
    co_return self->applyTitle(window, read.title);
}

bool WindowDiscoveryController::applyTitle(const WindowIdentifier& window,
                                           const std::optional<std::string>& title) {
    // Looked up again, because the window may have been removed while its title was read.
    const auto held = registry_.get().windowsByID.find(window);
    if (held == registry_.get().windowsByID.end()) return false;
    // A rescan in the meantime may have brought the title into the registry already, never into the
    // record: the store compares for itself.
    const bool recordChanged = projectStore_ != nullptr && projectStore_->updateWindowTitle(window, title);
    // If a rescan already brought the new title into the registry while the record held the old
    // one, this returns true without publishing the same list again.
    if (held->second.title == title) return recordChanged;
    WindowDescriptor descriptor = held->second;
    descriptor.title = title;
    ManagedWindowRegistryChange change;
    registry_.modify(
        [&](ManagedWindowRegistry& registry) { change = registry.replace({window}, {descriptor}); });
    publishWindows();
    // A title may settle which saved record a window is.
    bindRecoveredWindows(change, {});
    return recordChanged;
}

// A hidden application is expected back, so its bindings are suspended. One that ended has its
// process forgotten instead, along with the records that were bound when it ended.
void WindowDiscoveryController::removeApplicationWindows(std::int32_t processIdentifier,
                                                         bool applicationHidden) {
    noteRemoval(processIdentifier, std::nullopt);
    std::vector<WindowRecordID> openAtEnd;
    if (projectStore_ && applicationHidden) projectStore_->suspendBindings(processIdentifier);
    if (projectStore_ && !applicationHidden) {
        // Collected before updateProjectStore() forgets the windows, because the records could no
        // longer be found by window after that.
        for (const auto& [window, record] : projectStore_->recordIDByWindowID().get())
            if (window.processIdentifier == processIdentifier) openAtEnd.push_back(record);
    }
    ManagedWindowRegistryChange change;
    registry_.modify(
        [&](ManagedWindowRegistry& registry) { change = registry.removeWindows(processIdentifier); });
    updateProjectStore(change.addedWindowIDs, change.removedWindowIDs);
    // Once the application's windows are forgotten, so that their records are unbound.
    if (projectStore_ && !applicationHidden) projectStore_->forgetProcess(processIdentifier, openAtEnd);
    publishWindows();

    issuesByProcess_.modify([&](auto& byProcess) { byProcess.erase(processIdentifier); });
    filteredWindowsByProcess_.modify([&](auto& byProcess) { byProcess.erase(processIdentifier); });
    // This also makes a rescan still running drop its result. Clearing the pending note below
    // keeps it from being followed by another.
    knownProcessIdentifiers_.modify([&](auto& known) { known.erase(processIdentifier); });
    reconciling_.modify([&](auto& reconciling) { reconciling.erase(processIdentifier); });
    pending_.modify([&](auto& pending) { pending.erase(processIdentifier); });
    destroyedDuringScan_.modify([&](auto& destroyed) {
        std::erase_if(destroyed,
                      [&](const WindowIdentifier& id) { return id.processIdentifier == processIdentifier; });
    });
    refreshSummary();
    lastScanDate_.set(environment_.clock->wallNow());
    bindRecoveredWindows(change, {});
}

// ---- Full scans ----

Task<void> WindowDiscoveryController::scan(WindowDiscoveryService service,
                                           std::vector<RunningApplicationInfo> applications,
                                           std::weak_ptr<WindowDiscoveryController> weak,
                                           std::optional<std::uint64_t> expectedGeneration,
                                           std::uint64_t removalEpoch) {
    BackgroundPool* background = nullptr;
    if (const auto self = weak.lock()) background = self->environment_.background;
    if (!background) co_return;
    // The list is copied rather than moved, because apply() needs it afterwards to know which
    // processes were scanned.
    auto scanning = discoverOnBackground(*background, service, applications);
    const WindowDiscoverySnapshot snapshot = co_await std::move(scanning);
    const auto self = weak.lock();
    if (!self) co_return;
    if (self->generationMatches(expectedGeneration)) {
        // The generation was compared just above with no wait in between, so apply() is passed
        // none and does not compare again.
        self->apply(snapshot, applications, true, true, std::nullopt, removalEpoch);
    } else {
        // apply() clears this flag when it finishes a scan. A dropped result does not reach it, so
        // the flag is cleared here.
        self->isScanning_.set(false);
    }
    // Comes after apply(), which still reads the removal notes that this may clear.
    self->endFullScan(removalEpoch);
}

// Takes out of the snapshot what was removed after the scan began, and returns the processes for
// which the controller's present state is to be kept instead of the scan's.
std::set<std::int32_t> WindowDiscoveryController::takeOutRemovalsSince(
    std::uint64_t removalEpoch, WindowDiscoverySnapshot& snapshot,
    std::set<std::int32_t>& scannedProcesses) const {
    std::set<std::int32_t> removedProcesses;
    for (const auto& [pid, epoch] : applicationRemovalEpochs_)
        if (epoch > removalEpoch && scannedProcesses.contains(pid)) removedProcesses.insert(pid);
    std::set<std::int32_t> kept = removedProcesses;
    // Only applications the scan did not list are kept for a rescan. For a listed one the full
    // scan's reading is used.
    for (const auto& [pid, epoch] : applicationRescanEpochs_)
        if (epoch > removalEpoch && !scannedProcesses.contains(pid)) kept.insert(pid);
    const auto isRemoved = [&](const WindowDescriptor& window) {
        if (removedProcesses.contains(window.processIdentifier)) return true;
        const auto found = windowRemovalEpochs_.find(window.id);
        return found != windowRemovalEpochs_.end() && found->second > removalEpoch;
    };
    std::erase_if(snapshot.managedWindows, isRemoved);
    std::erase_if(snapshot.observedWindows, isRemoved);
    std::erase_if(snapshot.issues, [&](const WindowDiscoveryIssue& issue) {
        return removedProcesses.contains(issue.processIdentifier);
    });
    // Runs last, since the tests above need the full list of scanned processes. Taking a removed
    // one out keeps the scan from counting as a reading of it.
    for (const std::int32_t pid : removedProcesses) {
        snapshot.filteredWindowsByProcess.erase(pid);
        snapshot.failedApplicationProcessIdentifiers.erase(pid);
        scannedProcesses.erase(pid);
    }
    return kept;
}

// Returns false only when a generation was given and no longer matches. Nothing of the scan is
// taken over then, though the scanning flag is still cleared if asked for.
bool WindowDiscoveryController::apply(const WindowDiscoverySnapshot& scanned,
                                      const std::vector<RunningApplicationInfo>& applications,
                                      bool finishesScan, bool bindsRecoveredWindows,
                                      std::optional<std::uint64_t> expectedGeneration,
                                      std::optional<std::uint64_t> removalEpoch) {
    if (expectedGeneration && !generationMatches(expectedGeneration)) {
        if (finishesScan) isScanning_.set(false);
        return false;
    }
    std::set<std::int32_t> scannedProcesses;
    for (const RunningApplicationInfo& application : applications)
        scannedProcesses.insert(application.processIdentifier);

    // Applications removed since the scan began keep what the controller holds for them now, and so do
    // the applications it did not list that were rescanned since (started after it began); windows
    // destroyed since then are not taken from the scan.
    const WindowDiscoverySnapshot* snapshot = &scanned;
    WindowDiscoverySnapshot filtered;
    std::set<std::int32_t> keptProcesses;
    if (removalEpoch && (!applicationRemovalEpochs_.empty() || !windowRemovalEpochs_.empty() ||
                         !applicationRescanEpochs_.empty())) {
        // The snapshot is copied only if there are notes to take into account. Otherwise the
        // scan's own is used through the pointer.
        filtered = scanned;
        keptProcesses = takeOutRemovalsSince(*removalEpoch, filtered, scannedProcesses);
        snapshot = &filtered;
    }

    auto merged = mergeScannedWindows(*snapshot, scannedProcesses, registry_.get(), projectStore_,
                                      *environment_.elements);
    // Goes through the windows held before the scan. Those of kept processes are carried over, and
    // those of processes neither scanned nor failed are marked closed. A failed scan is no sign
    // that the application ended, so its windows are not marked.
    for (const auto& [id, window] : registry_.get().windowsByID) {
        const std::int32_t pid = window.processIdentifier;
        if (keptProcesses.contains(pid)) {
            merged.push_back(window);
        } else if (projectStore_ && !scannedProcesses.contains(pid) &&
                   !snapshot->failedApplicationProcessIdentifiers.contains(pid)) {
            // Its application is no longer running: the window went with it, and the application's end
            // settles its record as it does for a window seen closed.
            projectStore_->markWindowClosedInProcess(id);
        }
    }

    ManagedWindowRegistryChange change;
    registry_.modify([&](ManagedWindowRegistry& registry) {
        // Every held window is named as replaced, so one missing from the merged list leaves the
        // registry. This is why the kept windows had to be added to that list above.
        std::unordered_set<WindowIdentifier> previous;
        for (const auto& [id, window] : registry.windowsByID) previous.insert(id);
        change = registry.replace(previous, merged);
    });
    updateProjectStore(change.addedWindowIDs, change.removedWindowIDs);
    publishWindows();

    auto issuesByProcess = groupIssuesByProcess(snapshot->issues);
    auto filteredByProcess = snapshot->filteredWindowsByProcess;
    auto knownProcesses = scannedProcesses;
    // The tables start from the scan alone and replace the old ones whole, so the entries of kept
    // processes have to be copied over or they would be lost.
    for (const std::int32_t pid : keptProcesses) {
        if (const auto kept = issuesByProcess_.get().find(pid); kept != issuesByProcess_.get().end())
            issuesByProcess[pid] = kept->second;
        if (const auto kept = filteredWindowsByProcess_.get().find(pid);
            kept != filteredWindowsByProcess_.get().end())
            filteredByProcess[pid] = kept->second;
        // A kept process counts as known only if it still is. One removed during the scan stays
        // out, while one that started and was rescanned stays in.
        if (knownProcessIdentifiers_.get().contains(pid)) knownProcesses.insert(pid);
    }
    issuesByProcess_.modify([&](auto& byProcess) { byProcess = std::move(issuesByProcess); });
    filteredWindowsByProcess_.set(std::move(filteredByProcess));
    knownProcessIdentifiers_.set(std::move(knownProcesses));
    refreshSummary();
    elapsedMilliseconds_.set(snapshot->elapsedMilliseconds);
    lastScanDate_.set(snapshot->capturedAt);
    // Cleared after the results are set, so whoever sees the scan end finds the new values in
    // place.
    if (finishesScan) isScanning_.set(false);

    if (bindsRecoveredWindows) {
        // Bundles of saved records are added to those of open windows, so that a change handler
        // also hears of records with no window at present.
        std::unordered_set<std::string> bundles;
        for (const WindowDescriptor& window : managedWindows_.get()) bundles.insert(window.bundleIdentifier);
        if (projectStore_)
            for (const auto& [id, record] : projectStore_->recordsByID().get())
                bundles.insert(record.fingerprint.bundleIdentifier);
        bindRecoveredWindows(change, bundles);
    }
    return true;
}

// ---- Publication and binding ----

void WindowDiscoveryController::updateProjectStore(const std::unordered_set<WindowIdentifier>& added,
                                                   const std::unordered_set<WindowIdentifier>& removed) {
    // The registry must already hold the change: an added window is read from it and skipped if
    // absent. Removed ones need only their identifier.
    if (!projectStore_) return;
    for (const WindowIdentifier& id : added)
        if (const auto held = registry_.get().windowsByID.find(id); held != registry_.get().windowsByID.end())
            projectStore_->recordObservedWindow(held->second);
    for (const WindowIdentifier& id : removed) projectStore_->forgetWindow(id);
}

void WindowDiscoveryController::publishWindows() {
    std::vector<WindowDescriptor> all;
    all.reserve(registry_.get().windowsByID.size());
    for (const auto& [id, window] : registry_.get().windowsByID) all.push_back(window);
    // Windows the order leaves side by side come out by identifier rather than in the table's order.
    std::ranges::sort(all, [](const WindowDescriptor& a, const WindowDescriptor& b) {
        // Process first, then element hash: (12, 900) comes before (40, 3). This has to run before
        // the sort below, which decides the final order.
        return std::pair(a.id.processIdentifier, a.id.accessibilityElementHash) <
               std::pair(b.id.processIdentifier, b.id.accessibilityElementHash);
    });
    sortWindowDescriptors(all);
    managedWindows_.modify([&](auto& windows) { windows = std::move(all); });
    // Read from the registry again, because the full list has just been moved away.
    windows_.modify([&](auto& windows) { windows = registry_.get().visibleWindows(); });
}

// Adds the totals up afresh from the tables by process, so call it after changing those. Filtered
// counts of 2 and 3 for two processes give 5.
void WindowDiscoveryController::refreshSummary() {
    std::vector<WindowDiscoveryIssue> all;
    for (const auto& [pid, issues] : issuesByProcess_.get())
        all.insert(all.end(), issues.begin(), issues.end());
    issues_.modify([&](auto& issues) { issues = std::move(all); });
    int filtered = 0;
    for (const auto& [pid, count] : filteredWindowsByProcess_.get()) filtered += count;
    filteredWindows_.set(filtered);
    // Counts the known processes, which may include one whose first rescan has not finished.
    applicationsScanned_.set(static_cast<int>(knownProcessIdentifiers_.get().size()));
}

void WindowDiscoveryController::bindRecoveredWindows(
    const ManagedWindowRegistryChange& change,
    const std::unordered_set<std::string>& additionalBundleIdentifiers) {
    // An installed handler takes over the binding entirely, and nothing below runs. The change is
    // copied because the bundles are added to it.
    if (onWindowsChanged_) {
        ManagedWindowRegistryChange widened = change;
        widened.affectedBundleIdentifiers.insert(additionalBundleIdentifiers.begin(),
                                                 additionalBundleIdentifiers.end());
        onWindowsChanged_(widened);
        return;
    }
    if (!projectStore_) return;
    const std::vector<WindowDescriptor> windows = managedWindows_.get();
    for (const WindowDescriptor& window : windows) projectStore_->recordObservedWindow(window);
    // Suspended bindings come back first, so their windows already have a record when the
    // candidates are gathered and are not matched to another.
    static_cast<void>(projectStore_->restoreSuspendedBindings(windows));
    const auto records = projectStore_->matchableRecords(windows);
    std::vector<WindowDescriptor> candidates;
    // Only windows without a record are offered to the matcher, which leaves existing bindings
    // alone.
    for (const WindowDescriptor& window : windows)
        if (!projectStore_->recordIDByWindowID().get().contains(window.id)) candidates.push_back(window);
    WindowRecoveryResult result = recoveryMatcher_.match(
        records, candidates, {.unsettledTitleWindowIDs = projectStore_->unsettledTitleWindowIDs(candidates)});
    // A refusal by the store is logged and goes no further. The matcher's result is published
    // below in either case.
    if (const auto failure = projectStore_->applyRecoveryMatches(result.matches))
        logging::persistence().error("Could not bind recovered windows: %{public}s",
                                     diagnosticErrorText(diagnosticIdentity(*failure)));
    recoveryResult_.set(std::move(result));
}

// ---- One window for the frame capture ----

Task<std::optional<WindowDescriptor>> WindowDiscoveryController::currentDescriptor(
    WindowIdentifier window, RunningApplicationInfo application) {
    // A window of another process gives nothing, without any read.
    if (application.processIdentifier != window.processIdentifier) co_return std::nullopt;
    // Only this window is read, not the application's others.
    auto reading = onBackground(
        *environment_.background, [service = service_, application = std::move(application), window] {
            // The service is copied into the work, so the read itself does not touch the
            // controller.
            return service.discoverWindow(application, window.accessibilityElementHash);
        });
    std::optional<WindowDescriptor> descriptor = co_await reading;
    // A window that was read but cannot be managed is reported like one that was not found.
    if (descriptor && !isManageable(descriptor->visibility)) descriptor.reset();
    co_return descriptor;
}

}  // namespace quorvane
