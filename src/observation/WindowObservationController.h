#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Clocks.h"
#include "async/Duration.h"
#include "async/Executor.h"
#include "async/Observable.h"
#include "async/Task.h"
#include "async/TaskHandle.h"
#include "async/TimerScheduling.h"
#include "layout/WindowLayoutDragController.h"
#include "model/WindowDescriptor.h"
#include "platform/AccessibilityClient.h"
#include "platform/EventSubscription.h"
#include "platform/GlobalInputMonitoring.h"
#include "platform/ProcessInformationReading.h"
#include "platform/UuidGenerating.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "windows/OwnWindowWriteEchoes.h"
#include "windows/WindowApplicationObserver.h"
#include "windows/WindowDiscoveryRetries.h"
#include "windows/WindowObservationCycleCount.h"
#include "windows/WindowObservationTypes.h"

namespace quorvane {

class ProjectStore;
class WorkspaceMutationController;
class WindowDiscoveryController;
class WindowFrameCaptureController;

// Follows what happens to other applications' windows while the system is fully operational: one
// accessibility observer per observed application, the launch, termination, activation, hiding and
// unhiding of applications, and every window event, each handed on to discovery (rescans, removals,
// rediscovery bursts), frame capture, the layout drag and the store's focus and minimise bookkeeping.
// Keeps the newest events, the distinct observer issues and counts of window creations and destructions.
//
// Main thread only. Every callback it hands out holds it weakly; after `stopObserving` (or its
// destruction) no observer, notification or burst reaches it. The store and the mutation controller,
// when given, must outlive it and every bookkeeping task it started.
class WindowObservationController final : public std::enable_shared_from_this<WindowObservationController> {
public:
    struct Environment {
        AccessibilityClient* accessibility;
        WorkspaceApplicationsProviding* applications;
        const ProcessInformationReading* processes;
        MainExecutor* mainExecutor;
        BackgroundPool* background;
        TimerScheduling* timers;
        const ClockReading* clock;
        UuidGenerating* uuids;
        // The echoes of the system's own window writes; none: every event is taken as another's.
        OwnWindowWriteEchoes* echoes = nullptr;
        // The user's button presses, which tell the user's focus of a window from an echo; none: only
        // what the window events say is known.
        GlobalInputMonitoring* input = nullptr;
    };

    static constexpr std::size_t maximumEventCount = 500;
    // Each application that comes and goes can add issues of its own, so the list keeps the newest ones.
    static constexpr std::size_t maximumIssueCount = 500;
    static constexpr Duration dragReleaseDelay = durationFromSeconds(0.032);
    // How long the rescan an event asks for waits for the other events of the same change (an X11 change
    // comes as several events, a few milliseconds apart), so that they are read in one rescan.
    static constexpr Duration rescanGatheringDelay = durationFromSeconds(0.05);

    static std::shared_ptr<WindowObservationController> create(
        ProjectStore* projectStore, WorkspaceMutationController* mutationController, Environment environment,
        std::vector<Duration> retryDelays = WindowDiscoveryRetries::defaultDelays());

    WindowObservationController(const WindowObservationController&) = delete;
    WindowObservationController& operator=(const WindowObservationController&) = delete;
    // Stops every observer and cancels every registration, burst and pending capture.
    ~WindowObservationController();

    // Called with the bundle identifier of each newly launched application.
    void setOnApplicationLaunched(std::function<void(const std::string&)> callback) {
        onApplicationLaunched_ = std::move(callback);
    }
    // Called with the process identifier of each activated application, except activations that answer
    // the system's own requests.
    void setOnApplicationActivated(std::function<void(std::int32_t)> callback) {
        onApplicationActivated_ = std::move(callback);
    }

    // Called with each application window the user chose while observing: one the user presses a button
    // in (the program's own aside), or one whose focus is no echo of the program's own write.
    void setOnUserChoice(std::function<void(const WindowIdentifier&)> callback) {
        onUserChoice_ = std::move(callback);
    }

    // Observes every acceptable running application and follows launches, activations and the like.
    // Only while accessibility is trusted. Does nothing while observing.
    void startObserving(const std::shared_ptr<WindowDiscoveryController>& discovery);
    // Stops everything observation runs; pending frame captures are discarded. Events, issues and counts
    // are kept.
    void stopObserving();
    void clearEvents();

    // ---- Published state (subscribe through `subscribe`) ----
    const Observable<bool>& isObserving() const { return isObserving_; }
    const Observable<std::int64_t>& applicationsObserved() const { return applicationsObserved_; }
    // Observers that cannot report window creation or destruction by notification.
    const Observable<std::int64_t>& applicationsUsingActivationFallback() const {
        return applicationsUsingActivationFallback_;
    }
    // Newest first, at most `maximumEventCount`.
    const Observable<std::vector<WindowObservationEvent>>& events() const { return events_; }
    // Oldest first; one per process, window type, operation and error code; at most `maximumIssueCount`,
    // the oldest dropped.
    const Observable<std::vector<WindowObservationIssue>>& issues() const { return issues_; }
    const Observable<std::vector<WindowObservationCycleCount>>& cycleCounts() const { return cycleCounts_; }
    const Observable<std::optional<std::string>>& errorMessage() const { return errorMessage_; }

    template <class T>
    [[nodiscard]] Connection subscribe(const Observable<T>& field,
                                       std::type_identity_t<UniqueFunction<void(const T&)>> callback) {
        // The field is a member of this (non-const) controller; the accessors only hand it out read-only.
        return const_cast<Observable<T>&>(field).subscribe(std::move(callback));
    }

    // What every application observer calls with its events: logs and counts the event, starts a burst
    // and hands it on. Moves and resizes of a window whose frame the system itself is writing are dropped;
    // the echo of an own minimise, restore or focus is recorded but starts no rescan or burst. The rescans
    // the events of one application ask for within `rescanGatheringDelay` are one rescan.
    void handleWindowEvent(WindowObservationEventKind kind, const std::optional<ObservedWindow>& window,
                           const RunningApplicationInfo& application);

    // ---- Inspection ----
    std::optional<std::int32_t> lastActivatedProcessIdentifier() const {
        return lastActivatedProcessIdentifier_;
    }
    bool isObservingApplication(std::int32_t processIdentifier) const {
        return applicationObservers_.contains(processIdentifier);
    }
    // Owned here, started and stopped with observation; the program's assembly installs its closures.
    const std::shared_ptr<WindowLayoutDragController>& layoutDragController() const {
        return layoutDragController_;
    }
    const WindowDiscoveryRetries& discoveryRetries() const { return discoveryRetries_; }
    // Present only while observing with both a store and a mutation controller.
    const std::shared_ptr<WindowFrameCaptureController>& frameCaptureController() const {
        return frameCaptureController_;
    }

private:
    WindowObservationController(ProjectStore* projectStore, WorkspaceMutationController* mutationController,
                                Environment environment, std::vector<Duration> retryDelays);

    // ---- Applications (WindowObservationController.cpp) ----
    void registerWorkspaceNotifications();
    void handleApplicationEvent(const ApplicationEvent& event);
    void handleApplicationLaunch(const RunningApplication& application);
    void handleApplicationTermination(std::int32_t processIdentifier);
    void handleApplicationActivation(const RunningApplication& application, bool selfCaused);
    void handleApplicationUnhide(const RunningApplication& application);
    std::optional<RunningApplicationInfo> convert(const RunningApplication& application) const;
    bool observeApplication(const RunningApplicationInfo& application);
    void stopObservingApplication(std::int32_t processIdentifier, WindowObservationEventKind kind);
    void refreshObserverCounts();
    void recordEvent(WindowObservationEventKind kind, const RunningApplicationInfo& application,
                     const std::optional<ObservedWindow>& window);
    void recordIssue(const WindowObservationIssue& issue);
    void reconcileObserved(std::int32_t processIdentifier);
    void rescan(const RunningApplicationInfo& application);
    // A rescan `rescanGatheringDelay` after the first request, one per application however many events
    // ask for it in the meantime.
    void requestRescan(const RunningApplicationInfo& application);
    void scheduleBurst(const RunningApplicationInfo& application,
                       std::optional<WindowObservationEventKind> kind);
    void rediscoverApplication(const RunningApplicationInfo& application);
    void stopEverything();

    // ---- Window events (WindowObservationEventHandoff.cpp) ----
    void recordCycle(WindowObservationEventKind kind, const RunningApplicationInfo& application,
                     const ObservedWindow& window);
    // The user's focus of a window: its project's latest focus from now on.
    void recordFocusedWindow(const ObservedWindow& window);
    void recordMinimizedState(const ObservedWindow& window, bool minimized);
    // A press of the user's in an application window: the window is in the user's use, and its focus,
    // even one taken for an echo, is the user's.
    void handleUserPress(const GlobalInputEvent& event);
    // The window's title read again `rescanGatheringDelay` after the first change, once however many
    // changes come meanwhile; a change its record takes is saved with the other title changes.
    void requestTitleRead(const WindowIdentifier& window);
    static Task<void> readTitle(std::weak_ptr<WindowObservationController> weak, WindowIdentifier window);
    static Task<void> recordFocus(std::weak_ptr<WindowObservationController> weak, WindowIdentifier window);
    static Task<void> recordMinimize(std::weak_ptr<WindowObservationController> weak, WindowIdentifier window,
                                     bool minimized);
    // An application's end is settled a moment later, once the windows that go with it have gone: the
    // records of windows the user closed are removed and the workspace saved without them. Ends not yet
    // settled when observation stops are released (the window manager went away, or the system stops).
    void settleProcessEndLater(std::int32_t processIdentifier);
    void settleProcessEnd(std::int32_t processIdentifier);
    void releaseProcessEnds();

    ProjectStore* projectStore_;
    WorkspaceMutationController* mutationController_;
    Environment environment_;
    std::unordered_map<std::int32_t, TaskHandle<void>> processEndSettlements_;
    std::function<void(const std::string&)> onApplicationLaunched_;
    std::function<void(std::int32_t)> onApplicationActivated_;
    std::function<void(const WindowIdentifier&)> onUserChoice_;
    std::shared_ptr<WindowLayoutDragController> layoutDragController_;

    Observable<bool> isObserving_{false};
    Observable<std::int64_t> applicationsObserved_{0};
    Observable<std::int64_t> applicationsUsingActivationFallback_{0};
    Observable<std::vector<WindowObservationEvent>> events_;
    Observable<std::vector<WindowObservationIssue>> issues_;
    Observable<std::vector<WindowObservationCycleCount>> cycleCounts_;
    Observable<std::optional<std::string>> errorMessage_;

    WindowDiscoveryRetries discoveryRetries_;
    std::map<std::int32_t, std::shared_ptr<WindowApplicationObserver>> applicationObservers_;
    // The one registration for the five application notifications.
    EventSubscription workspaceSubscription_;
    EventSubscription inputSubscription_;
    std::weak_ptr<WindowDiscoveryController> discovery_;
    std::shared_ptr<WindowFrameCaptureController> frameCaptureController_;
    std::optional<std::int32_t> lastActivatedProcessIdentifier_;
    // The applications with a requested rescan still to run.
    std::set<std::int32_t> rescansRequested_;
    // The windows with a requested title read still to run.
    std::unordered_set<WindowIdentifier> titleReadsRequested_;
    WindowObservationCycleTally createdByCycle_;
    WindowObservationCycleTally destroyedByCycle_;
    WindowObservationCycleTally reconciledCreationsByCycle_;
    WindowObservationCycleTally reconciledDestructionsByCycle_;
};

}  // namespace quorvane
