/*
 * Keeps one observer per running application and turns application notifications into observer
 * changes, discovery reads and entries in an event log. startObserving() sets up the subscriptions
 * and takes in the applications already running; from then on handleApplicationEvent() passes
 * launches, activations, hiding and termination to their handlers. Windows are read again at three
 * paces: at once through rescan(), gathered through requestRescan(), and repeatedly through
 * discoveryRetries_. applicationObservers_, keyed by process identifier, decides whether an
 * application takes part. Callbacks hold the controller weakly, and handlers look up shared state
 * again after calling outside code.
 */
#include "observation/WindowObservationController.h"

#include <algorithm>
#include <utility>

#include "model/CountText.h"
#include "observation/WindowFrameCaptureController.h"
#include "platform/LogCategories.h"
#include "tracking/WindowDiscoveryController.h"

namespace quorvane {

std::shared_ptr<WindowObservationController> WindowObservationController::create(
    ProjectStore* projectStore, WorkspaceMutationController* mutationController, Environment environment,
    std::vector<Duration> retryDelays) {
    // Ownership by a shared_ptr is required, because the callbacks registered later obtain the
    // controller through weak_from_this().
    return std::shared_ptr<WindowObservationController>(new WindowObservationController(
        projectStore, mutationController, environment, std::move(retryDelays)));
}

WindowObservationController::WindowObservationController(ProjectStore* projectStore,
                                                         WorkspaceMutationController* mutationController,
                                                         Environment environment,
                                                         std::vector<Duration> retryDelays)
    : projectStore_(projectStore),
      mutationController_(mutationController),
      environment_(environment),
      layoutDragController_(WindowLayoutDragController::create(
          dragReleaseDelay, {environment.mainExecutor, environment.timers})),
      discoveryRetries_(*environment.mainExecutor, *environment.timers, std::move(retryDelays)) {}

WindowObservationController::~WindowObservationController() {
    // Unlike stopObserving(), destruction leaves the published values alone and logs nothing.
    stopEverything();
}

void WindowObservationController::startObserving(
    const std::shared_ptr<WindowDiscoveryController>& discovery) {
    // A second start is ignored as a whole, even when it brings a different discovery controller;
    // stopObserving() has to come first.
    if (isObserving_.get()) return;
    discovery_ = discovery;
    // Without both the store and the mutation controller there is nowhere to keep frames, so no
    // capture controller exists and its users must test for null.
    if (projectStore_ != nullptr && mutationController_ != nullptr) {
        frameCaptureController_ = WindowFrameCaptureController::create(
            *projectStore_, *mutationController_, discovery,
            {*environment_.mainExecutor, *environment_.timers, *environment_.uuids},
            WindowFrameCaptureController::defaultReconciliationDelay);
    }
    // Without an answer the last activation known stays; the next activation event brings the current one.
    if (const auto frontmost = environment_.applications->frontmostApplication()) {
        // The answer is nested: the outer level tells whether the system replied, the inner one
        // whether an application is in front. A reply of "none" clears the remembered process,
        // while a failed query leaves it unchanged.
        lastActivatedProcessIdentifier_ =
            *frontmost ? std::optional<std::int32_t>((*frontmost)->processIdentifier) : std::nullopt;
    } else {
        logging::windowing().error("Could not read the frontmost application: %{public}s",
                                   std::string(message(frontmost.error())));
    }
    // Set before the notifications and bursts below, because the handlers schedule bursts, and
    // rediscoverApplication() runs them, only while this flag is true.
    isObserving_.set(true);
    layoutDragController_->start();
    errorMessage_.set(std::nullopt);
    registerWorkspaceNotifications();
    // Input monitoring is optional. Only left and right button presses are requested, and the weak
    // capture keeps the subscription from holding its owner alive.
    if (environment_.input != nullptr) {
        inputSubscription_ = environment_.input->monitorInput(
            GlobalInputMask::leftDown | GlobalInputMask::rightDown,
            [weak = weak_from_this()](const GlobalInputEvent& event) {
                if (std::shared_ptr<WindowObservationController> self = weak.lock())
                    self->handleUserPress(event);
            });
    }

    if (discovery) {
        // Applications the system did not list for want of an answer are observed once they announce
        // themselves (launch or activation).
        const auto running = discovery->runningApplications();
        // The conditional yields a vector by value, which the range-for keeps alive for the whole
        // loop. A failed listing becomes an empty one.
        for (const RunningApplicationInfo& application :
             running ? *running : std::vector<RunningApplicationInfo>{}) {
            // The observer has to exist before the burst, since a burst step does nothing for an
            // application without one. The direct read in between picks up current windows without
            // waiting for the burst.
            observeApplication(application);
            discovery->reconcileApplication(application);
            scheduleBurst(application, std::nullopt);
        }
    }
    // observeApplication() has already refreshed the counts for each new observer; this call also
    // publishes them when no application was added.
    refreshObserverCounts();
    logging::lifecycle().notice("Window observation started for %{public}s",
                                countText(applicationsObserved_.get(), "application", "applications"));
}

void WindowObservationController::stopObserving() {
    // The teardown comes before the published values are reset. The event log and the issue list
    // are kept, so they can still be shown after observation ends.
    stopEverything();
    lastActivatedProcessIdentifier_.reset();
    isObserving_.set(false);
    applicationsObserved_.set(0);
    applicationsUsingActivationFallback_.set(0);
    logging::lifecycle().notice("Window observation stopped");
}

// What stopping and destruction share: afterwards no observer, notification, burst or capture is left to
// call back.
void WindowObservationController::stopEverything() {
    layoutDragController_->stop();
    discoveryRetries_.cancelAll();
    // The member is emptied before the call. cancelAll() is needed besides letting go of the
    // pointer, because a capture that has begun holds its controller strongly and could otherwise
    // still store a frame.
    if (std::shared_ptr<WindowFrameCaptureController> capture =
            std::exchange(frameCaptureController_, nullptr))
        capture->cancelAll();
    workspaceSubscription_.cancel();
    inputSubscription_.cancel();
    // Gathering timers that were already set find their process identifier missing and end without
    // a rescan.
    rescansRequested_.clear();
    titleReadsRequested_.clear();
    releaseProcessEnds();
    // Taken out first: a stopping observer must find no map to change under it.
    auto observers = std::exchange(applicationObservers_, {});
    for (auto& [processIdentifier, observer] : observers) observer->stop();
}

void WindowObservationController::clearEvents() {
    // Empties the event log alone; recorded issues stay listed.
    events_.set({});
}

// ---- Application notifications ----

void WindowObservationController::registerWorkspaceNotifications() {
    // Only a weak pointer is captured, so an event delivered after the controller is gone has no
    // effect.
    workspaceSubscription_ =
        environment_.applications->subscribe([weak = weak_from_this()](const ApplicationEvent& event) {
            if (std::shared_ptr<WindowObservationController> self = weak.lock())
                self->handleApplicationEvent(event);
        });
}

void WindowObservationController::handleApplicationEvent(const ApplicationEvent& event) {
    switch (event.kind) {
        case ApplicationEventKind::launched:
            handleApplicationLaunch(event.application);
            break;
        case ApplicationEventKind::terminated:
            handleApplicationTermination(event.application.processIdentifier);
            break;
        case ApplicationEventKind::activated:
            handleApplicationActivation(event.application, event.selfCaused);
            break;
        case ApplicationEventKind::unhidden:
            handleApplicationUnhide(event.application);
            break;
        // Hiding removes the observer just as termination does, but with another event kind, which
        // stopObservingApplication() uses to tell discovery that the windows are merely hidden. A
        // later unhide creates a new observer.
        case ApplicationEventKind::hidden:
            stopObservingApplication(event.application.processIdentifier,
                                     WindowObservationEventKind::applicationHidden);
            break;
    }
}

void WindowObservationController::handleApplicationLaunch(const RunningApplication& running) {
    const std::optional<RunningApplicationInfo> application = convert(running);
    // An empty conversion means the application is not to be followed, and the launch is ignored
    // altogether.
    if (!application) return;
    // The event is logged only for a new observer. An application already picked up at start-up is
    // not logged as launched, yet it still gets its rescan and burst.
    if (observeApplication(*application))
        recordEvent(WindowObservationEventKind::applicationLaunched, *application, std::nullopt);
    if (onApplicationLaunched_) onApplicationLaunched_(application->bundleIdentifier);
    rescan(*application);
    // The flag is read after the callback and the rescan, so no burst starts if either of them
    // ended observation.
    if (isObserving_.get()) scheduleBurst(*application, std::nullopt);
}

void WindowObservationController::handleApplicationTermination(std::int32_t processIdentifier) {
    discoveryRetries_.cancel(processIdentifier);
    // Captures are dropped on termination because the process no longer has windows to read. The
    // hidden case goes straight to stopObservingApplication() and does not pass through here.
    if (frameCaptureController_) frameCaptureController_->discardCaptures(processIdentifier);
    stopObservingApplication(processIdentifier, WindowObservationEventKind::applicationTerminated);
}

void WindowObservationController::handleApplicationActivation(const RunningApplication& running,
                                                              bool selfCaused) {
    const std::int32_t activated = running.processIdentifier;
    // Activation also serves to discover applications that have no observer yet, such as one
    // missing from the initial list. This happens before the self-caused check, so such an
    // application is taken in either way.
    if (!applicationObservers_.contains(activated)) {
        if (const std::optional<RunningApplicationInfo> application = convert(running)) {
            if (observeApplication(*application))
                recordEvent(WindowObservationEventKind::applicationShown, *application, std::nullopt);
            rescan(*application);
        }
    }
    // An activation that answers the system's own request (a restore, a focus, or the window manager
    // handing on the focus of a window the system minimised) is no choice of the user's to follow, and
    // the echo of a write whose outcome the system reads itself: neither application is read again.
    if (selfCaused) {
        // Still remembered, so that the next user activation knows which application was left. If
        // the user is in 100, the system activates 200 and the user then picks 300, it is 200 that
        // gets read again.
        lastActivatedProcessIdentifier_ = activated;
        logging::windowing().debug("Activation of PID %{public}d answers the system's own request",
                                   activated);
        return;
    }
    // The application being left is read first, as its windows may have changed while it was in
    // front. Going from 100 to 200 reads 100, then 200; activating 200 again reads 200 alone.
    if (lastActivatedProcessIdentifier_ && *lastActivatedProcessIdentifier_ != activated)
        reconcileObserved(*lastActivatedProcessIdentifier_);
    lastActivatedProcessIdentifier_ = activated;
    if (onApplicationActivated_) onApplicationActivated_(activated);

    // Looked up after the callback, which may have led to observers being added or removed.
    auto found = applicationObservers_.find(activated);
    if (found == applicationObservers_.end()) return;
    // Copied out because the reconciliation below may end with this observer being removed, which
    // would leave the iterator invalid for the burst.
    const RunningApplicationInfo application = found->second->application();
    reconcileObserved(activated);
    if (isObserving_.get()) scheduleBurst(application, std::nullopt);
}

void WindowObservationController::handleApplicationUnhide(const RunningApplication& running) {
    const std::optional<RunningApplicationInfo> application = convert(running);
    if (!application) return;
    // Hiding had removed the observer, so an unhide normally creates one and logs the application
    // as shown. If activation arrived first, the observer exists and no second event is logged.
    if (observeApplication(*application))
        recordEvent(WindowObservationEventKind::applicationShown, *application, std::nullopt);
    rescan(*application);
    if (isObserving_.get()) scheduleBurst(*application, std::nullopt);
}

std::optional<RunningApplicationInfo> WindowObservationController::convert(
    const RunningApplication& application) const {
    // The own process identifier goes into the conversion, and an empty result tells the handlers
    // not to observe the application.
    return runningApplicationInfo(application, environment_.processes->ownPid());
}

// ---- Observers ----

bool WindowObservationController::observeApplication(const RunningApplicationInfo& application) {
    // One observer per process identifier. Callers use the returned value to log a launch or a
    // reappearance once.
    if (applicationObservers_.contains(application.processIdentifier)) return false;
    // The controller owns its observers, and they own these callbacks; a strong capture would form
    // a cycle that keeps them all alive.
    std::weak_ptr<WindowObservationController> weak = weak_from_this();
    auto observer = WindowApplicationObserver::create(
        application,
        [weak, application](WindowObservationEventKind kind, const std::optional<ObservedWindow>& window) {
            if (std::shared_ptr<WindowObservationController> self = weak.lock())
                self->handleWindowEvent(kind, window, application);
        },
        [weak](const WindowObservationIssue& issue) {
            if (std::shared_ptr<WindowObservationController> self = weak.lock()) self->recordIssue(issue);
        },
        {environment_.accessibility, environment_.mainExecutor, environment_.background, environment_.timers,
         environment_.uuids});
    applicationObservers_.emplace(application.processIdentifier, std::move(observer));
    refreshObserverCounts();
    return true;
}

void WindowObservationController::stopObservingApplication(std::int32_t processIdentifier,
                                                           WindowObservationEventKind kind) {
    discoveryRetries_.cancel(processIdentifier);
    // Withdraws a gathered rescan, which would otherwise read the windows again after their
    // removal.
    rescansRequested_.erase(processIdentifier);
    std::shared_ptr<WindowApplicationObserver> observer;
    if (auto found = applicationObservers_.find(processIdentifier); found != applicationObservers_.end()) {
        // Taken out of the map before stop() and the event log are reached, so code called from
        // there no longer finds this application. The local pointer keeps the observer alive for
        // the event recorded below.
        observer = std::move(found->second);
        applicationObservers_.erase(found);
    }
    if (observer) {
        observer->stop();
        // Without this, the next activation would treat the hidden or ended process as the one
        // just left.
        if (lastActivatedProcessIdentifier_ == processIdentifier) lastActivatedProcessIdentifier_.reset();
        recordEvent(kind, observer->application(), std::nullopt);
    }
    // Runs even when no observer was found, so discovery drops the windows of an application it
    // knew about regardless. The flag separates hidden windows from those whose process has ended.
    if (std::shared_ptr<WindowDiscoveryController> discovery = discovery_.lock()) {
        discovery->removeApplicationWindows(processIdentifier,
                                            kind == WindowObservationEventKind::applicationHidden);
        // A hidden process is still running, so there is no process end to settle in that case.
        if (kind == WindowObservationEventKind::applicationTerminated)
            settleProcessEndLater(processIdentifier);
    }
    if (observer) refreshObserverCounts();
}

void WindowObservationController::refreshObserverCounts() {
    const auto fallback =
        std::count_if(applicationObservers_.begin(), applicationObservers_.end(), [](const auto& entry) {
            const WindowObservationCapabilities capabilities = entry.second->capabilities();
            // Both notifications are needed to follow a window's whole life. With three observers,
            // of which one reports creation and destruction, one creation only and one neither,
            // the counts become 3 observed and 2 on fallback.
            return !(capabilities.observesCreation && capabilities.observesDestruction);
        });
    applicationsObserved_.set(static_cast<std::int64_t>(applicationObservers_.size()));
    applicationsUsingActivationFallback_.set(static_cast<std::int64_t>(fallback));
}

// ---- Event log and issues ----

void WindowObservationController::recordEvent(WindowObservationEventKind kind,
                                              const RunningApplicationInfo& application,
                                              const std::optional<ObservedWindow>& window) {
    WindowObservationEvent event;
    event.id = environment_.uuids->makeRandom();
    event.kind = kind;
    event.applicationName = application.name;
    event.bundleIdentifier = application.bundleIdentifier;
    event.processIdentifier = application.processIdentifier;
    // Application-level events pass no window and leave these two fields at their defaults.
    if (window) {
        event.windowIdentifier = window->identifier;
        event.windowType = window->windowType;
    }
    event.occurredAt = environment_.clock->wallNow();
    events_.modify([&](std::vector<WindowObservationEvent>& events) {
        // Newest first, so cutting the vector at the maximum drops the oldest entry. The event is
        // moved from here, which is why the log line below uses the parameters instead.
        events.insert(events.begin(), std::move(event));
        if (events.size() > maximumEventCount) events.resize(maximumEventCount);
    });
    logging::windowing().debug("Observed %{public}s for %{public}s", rawValue(kind), application.name);
}

void WindowObservationController::recordIssue(const WindowObservationIssue& issue) {
    // The same failure tends to recur on each read, so an issue equal in process, window type,
    // operation and error code is listed once.
    const bool known = std::any_of(issues_.get().begin(), issues_.get().end(), [&](const auto& listed) {
        return listed.processIdentifier == issue.processIdentifier && listed.windowType == issue.windowType &&
               listed.operation == issue.operation && listed.errorCode == issue.errorCode;
    });
    if (!known)
        issues_.modify([&](std::vector<WindowObservationIssue>& issues) {
            // Issues are appended, so here the oldest stand at the front, the reverse of the event
            // log. One entry above the maximum means one is erased from the front.
            issues.push_back(issue);
            if (issues.size() > maximumIssueCount)
                issues.erase(issues.begin(), issues.end() - static_cast<std::ptrdiff_t>(maximumIssueCount));
        });
    // Done for repeated issues as well, because the fallback count depends on what the observers
    // can report at this moment.
    refreshObserverCounts();
}

// ---- Rescans and bursts ----

// An observed application's windows are read again by its observer and by discovery.
void WindowObservationController::reconcileObserved(std::int32_t processIdentifier) {
    auto found = applicationObservers_.find(processIdentifier);
    if (found == applicationObservers_.end()) return;
    // Held: the event recorded first may reach code that stops observing this application.
    std::shared_ptr<WindowApplicationObserver> observer = found->second;
    recordEvent(WindowObservationEventKind::activationReconciliation, observer->application(), std::nullopt);
    observer->reconcileWindows();
    // The observer reads at once, while the discovery read is gathered, so several reconciliations
    // in quick succession cost one rescan.
    requestRescan(observer->application());
}

void WindowObservationController::rescan(const RunningApplicationInfo& application) {
    // Immediate and not gathered; it does nothing once discovery is gone.
    if (std::shared_ptr<WindowDiscoveryController> discovery = discovery_.lock())
        discovery->reconcileApplication(application);
}

void WindowObservationController::requestRescan(const RunningApplicationInfo& application) {
    // The first request starts the timer, and later ones for the same process are absorbed until
    // it fires. Three requests within the gathering delay lead to one rescan.
    if (!rescansRequested_.insert(application.processIdentifier).second) return;
    environment_.timers->scheduleAfter(
        rescanGatheringDelay, *environment_.mainExecutor, [weak = weak_from_this(), application] {
            const std::shared_ptr<WindowObservationController> self = weak.lock();
            // An erase count of 0 means the request was withdrawn by a stop or by the application
            // going away. Erasing before the rescan lets a request raised during it start a new
            // timer.
            if (!self || self->rescansRequested_.erase(application.processIdentifier) == 0) return;
            self->rescan(application);
        });
}

void WindowObservationController::scheduleBurst(const RunningApplicationInfo& application,
                                                std::optional<WindowObservationEventKind> kind) {
    // Bursts are keyed by process identifier, which is how stopObservingApplication() cancels
    // them. The closure keeps its own copy of the application data, so it does not depend on the
    // observer still existing.
    discoveryRetries_.schedule(application.processIdentifier, kind, [weak = weak_from_this(), application] {
        if (std::shared_ptr<WindowObservationController> self = weak.lock())
            self->rediscoverApplication(application);
    });
}

void WindowObservationController::rediscoverApplication(const RunningApplicationInfo& application) {
    // Both conditions are tested again at each step, as observation may have stopped or the
    // application may have gone since the burst was scheduled.
    if (!isObserving_.get()) return;
    auto found = applicationObservers_.find(application.processIdentifier);
    if (found == applicationObservers_.end()) return;
    // Unlike reconcileObserved(), this writes no event, so a burst's repeated steps do not push
    // other entries out of the bounded log.
    found->second->reconcileWindows();
    rescan(application);
}

}  // namespace quorvane
