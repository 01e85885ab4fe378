// What the observation controller does with each window event an application observer delivers.

#include <chrono>
#include <utility>

#include "async/TaskHandle.h"
#include "layout/WindowLayoutDragController.h"
#include "model/DiagnosticTexts.h"
#include "observation/WindowFrameCaptureController.h"
#include "observation/WindowObservationController.h"
#include "persistence/RecoveryDiagnostics.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/LogCategories.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"

namespace quorvane {

void WindowObservationController::handleWindowEvent(WindowObservationEventKind kind,
                                                    const std::optional<ObservedWindow>& window,
                                                    const RunningApplicationInfo& application) {
    using Kind = WindowObservationEventKind;
    const bool isGeometry = kind == Kind::windowMoved || kind == Kind::windowResized;
    // The system's own frame writes would otherwise flood the log, the counts, the bursts and the captures.
    if (isGeometry && window && projectStore_ != nullptr &&
        projectStore_->isExpectedFrameWrite(window->identifier))
        return;

    // The echo of the system's own minimise, restore or focus tells what the system already knows: it is
    // recorded among the events, but it does not make the application's windows be read again, and a
    // focus it gave is no use of the window by the user.
    const bool echo =
        environment_.echoes != nullptr &&
        environment_.echoes->takeEcho(application.processIdentifier,
                                      window ? std::optional(window->identifier) : std::nullopt, kind);
    recordEvent(kind, application, window);
    if (window) recordCycle(kind, application, *window);
    if (isObserving_.get() && !echo) scheduleBurst(application, kind);

    switch (kind) {
        case Kind::windowDestroyed:
        case Kind::windowDestroyedByReconciliation:
            if (window) {
                layoutDragController_->windowDestroyed(window->identifier);
                if (frameCaptureController_) frameCaptureController_->cancelCapture(window->identifier);
                if (std::shared_ptr<WindowDiscoveryController> discovery = discovery_.lock())
                    discovery->removeWindow(window->identifier);
            }
            break;
        case Kind::windowMoved:
        case Kind::windowResized:
            if (window) {
                layoutDragController_->windowGeometryChanged(window->identifier, kind == Kind::windowResized);
                if (frameCaptureController_)
                    frameCaptureController_->scheduleCapture(window->identifier, application);
            }
            // Entering or leaving full screen, and a tiling window manager floating a window or tiling it
            // again, are told as a resize and have no event of their own: the application's windows are
            // read again, so that a change of what takes part in the layout is seen at once.
            if (kind == Kind::windowResized && !echo) requestRescan(application);
            break;
        case Kind::windowFocused:
            // The window manager focuses a window the system restores: were that recorded, the last window
            // restored would become its project's latest focus. What the system focuses on purpose it
            // records itself, once the focus succeeded.
            if (echo) break;
            if (window) {
                recordFocusedWindow(*window);
                if (onUserChoice_) onUserChoice_(window->identifier);
            }
            requestRescan(application);
            break;
        case Kind::windowMinimized:
        case Kind::windowRestored:
            if (window) recordMinimizedState(*window, kind == Kind::windowMinimized);
            if (!echo) {
                requestRescan(application);
            } else if (window) {
                // No rescan reads the window again: the window list takes the state the echo reports, or
                // what shows the window (the board) would keep its state from before.
                if (std::shared_ptr<WindowDiscoveryController> discovery = discovery_.lock())
                    discovery->noteMinimizedState(window->identifier, kind == Kind::windowMinimized);
            }
            break;
        case Kind::windowTitleChanged:
            if (window) requestTitleRead(window->identifier);
            break;
        case Kind::windowCreated:
        case Kind::windowCreatedByReconciliation:
        case Kind::accessibilityReconciliation:
            requestRescan(application);
            break;
        case Kind::applicationLaunched:
        case Kind::applicationTerminated:
        case Kind::applicationShown:
        case Kind::applicationHidden:
        case Kind::activationReconciliation:
            break;
    }
    refreshObserverCounts();
}

void WindowObservationController::recordCycle(WindowObservationEventKind kind,
                                              const RunningApplicationInfo& application,
                                              const ObservedWindow& window) {
    const WindowObservationCycleKey key{application.name, application.bundleIdentifier, window.windowType};
    if (isCreation(kind)) {
        ++createdByCycle_[key];
        if (isReconciliation(kind)) ++reconciledCreationsByCycle_[key];
    } else if (isDestruction(kind)) {
        ++destroyedByCycle_[key];
        if (isReconciliation(kind)) ++reconciledDestructionsByCycle_[key];
    } else {
        return;
    }
    cycleCounts_.set(windowObservationCycleCounts(
        createdByCycle_, destroyedByCycle_, reconciledCreationsByCycle_, reconciledDestructionsByCycle_));
}

void WindowObservationController::requestTitleRead(const WindowIdentifier& window) {
    if (!titleReadsRequested_.insert(window).second) return;
    environment_.timers->scheduleAfter(
        rescanGatheringDelay, *environment_.mainExecutor, [weak = weak_from_this(), window] {
            const std::shared_ptr<WindowObservationController> self = weak.lock();
            if (!self || self->titleReadsRequested_.erase(window) == 0) return;
            spawn(*self->environment_.mainExecutor, readTitle(weak, window));
        });
}

Task<void> WindowObservationController::readTitle(std::weak_ptr<WindowObservationController> weak,
                                                  WindowIdentifier window) {
    std::shared_ptr<WindowDiscoveryController> discovery;
    if (std::shared_ptr<WindowObservationController> self = weak.lock()) discovery = self->discovery_.lock();
    if (!discovery) co_return;
    auto reading = discovery->refreshWindowTitle(window);
    discovery.reset();
    if (!co_await std::move(reading)) co_return;
    if (std::shared_ptr<WindowObservationController> self = weak.lock())
        if (self->mutationController_ != nullptr) self->mutationController_->persistTitles();
}

void WindowObservationController::recordFocusedWindow(const ObservedWindow& window) {
    spawn(*environment_.mainExecutor, recordFocus(weak_from_this(), window.identifier));
}

void WindowObservationController::handleUserPress(const GlobalInputEvent& event) {
    if (event.inOwnWindow || !event.window || event.windowProcessIdentifier == 0) return;
    const WindowIdentifier window{event.windowProcessIdentifier, event.window->hash()};
    // Its focus, reported before or after the press, is the user's: one taken for an echo is recorded now.
    if (environment_.echoes != nullptr && environment_.echoes->noteUserPress(window))
        spawn(*environment_.mainExecutor, recordFocus(weak_from_this(), window));
    if (onUserChoice_) onUserChoice_(window);
}

void WindowObservationController::recordMinimizedState(const ObservedWindow& window, bool minimized) {
    spawn(*environment_.mainExecutor, recordMinimize(weak_from_this(), window.identifier, minimized));
}

Task<void> WindowObservationController::recordFocus(std::weak_ptr<WindowObservationController> weak,
                                                    WindowIdentifier window) {
    WorkspaceMutationController* mutations = nullptr;
    if (std::shared_ptr<WindowObservationController> self = weak.lock())
        mutations = self->mutationController_;
    if (mutations == nullptr) co_return;
    // Records the focus and saves it; a failed save is reported there.
    auto record = mutations->recordFocus(window);
    co_await std::move(record);
}

// A window the system minimised itself keeps that ownership in its record, so that restoring the project
// later restores the window too.
Task<void> WindowObservationController::recordMinimize(std::weak_ptr<WindowObservationController> weak,
                                                       WindowIdentifier window, bool minimized) {
    ProjectStore* store = nullptr;
    WorkspaceMutationController* mutations = nullptr;
    if (std::shared_ptr<WindowObservationController> self = weak.lock()) {
        store = self->projectStore_;
        mutations = self->mutationController_;
    }
    if (store == nullptr || mutations == nullptr) co_return;
    if (!minimized) {
        store->clearPendingMinimize(window);
        co_return;
    }
    const std::optional<std::pair<WindowRecordID, ProjectID>> pending = store->consumePendingMinimize(window);
    if (!pending) co_return;

    const std::optional<PersistedWindowRecord> record = store->record(pending->first);
    const bool wasOwned = record && record->quorvaneOwnedMinimizedState;
    const bool recorded = store->recordOwnedMinimizedState(true, window, pending->first, pending->second);
    if (recorded && !wasOwned) {
        auto save = mutations->persist(true);
        if (const std::optional<WorkspacePersistenceError> failure = co_await std::move(save)) {
            logging::windowing().error(
                "Could not record minimized-state ownership for window %{public}lu: %{public}s",
                window.accessibilityElementHash, diagnosticErrorText(diagnosticIdentity(*failure)));
        }
    }
    mutations->recoveryDiagnostics().setFailure(window, RecoveryFailureKind::visibility, std::nullopt,
                                                *store);
}

namespace {
// Long enough for the last of an ending application's windows to go, short enough that a window opened
// right after is rarely left unmatched by a record about to go.
constexpr auto kProcessEndSettleDelay = std::chrono::seconds(1);
}  // namespace

void WindowObservationController::settleProcessEndLater(std::int32_t processIdentifier) {
    if (projectStore_ == nullptr) return;
    if (const auto pending = processEndSettlements_.find(processIdentifier);
        pending != processEndSettlements_.end())
        pending->second.cancel();
    processEndSettlements_.insert_or_assign(
        processIdentifier,
        spawn(*environment_.mainExecutor,
              [](std::weak_ptr<WindowObservationController> weak, std::int32_t pid) -> Task<void> {
                  TimerScheduling* timers = nullptr;
                  if (std::shared_ptr<WindowObservationController> self = weak.lock())
                      timers = self->environment_.timers;
                  if (timers == nullptr || !co_await timers->sleep(kProcessEndSettleDelay)) co_return;
                  if (std::shared_ptr<WindowObservationController> self = weak.lock())
                      self->settleProcessEnd(pid);
              }(weak_from_this(), processIdentifier)));
}

void WindowObservationController::settleProcessEnd(std::int32_t processIdentifier) {
    processEndSettlements_.erase(processIdentifier);
    const std::vector<WindowRecordID> removed = projectStore_->settleEndedProcess(processIdentifier);
    if (removed.empty()) return;
    logging::windowing().info("Forgot %{public}ld saved windows the user closed in PID %{public}d",
                              static_cast<long>(removed.size()), processIdentifier);
    if (mutationController_ == nullptr) return;
    for (const WindowRecordID& record : removed)
        mutationController_->recoveryDiagnostics().forgetRecord(record);
    spawn(*environment_.mainExecutor, [](std::weak_ptr<WindowObservationController> weak) -> Task<void> {
        WorkspaceMutationController* mutations = nullptr;
        if (std::shared_ptr<WindowObservationController> self = weak.lock())
            mutations = self->mutationController_;
        if (mutations == nullptr) co_return;
        auto save = mutations->persist();
        if (const std::optional<WorkspacePersistenceError> failure = co_await std::move(save))
            logging::windowing().error("Could not save the workspace without closed windows: %{public}s",
                                       diagnosticErrorText(diagnosticIdentity(*failure)));
    }(weak_from_this()));
}

void WindowObservationController::releaseProcessEnds() {
    for (auto& [processIdentifier, settlement] : std::exchange(processEndSettlements_, {})) {
        settlement.cancel();
        if (projectStore_ == nullptr) continue;
        // A process that still runs lost its windows without closing them (the window manager went away).
        if (environment_.processes->processStartDate(processIdentifier))
            projectStore_->releaseEndedProcess(processIdentifier);
        else
            settleProcessEnd(processIdentifier);
    }
}

}  // namespace quorvane
