#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/BackgroundPool.h"
#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "platform/AccessibilityClient.h"
#include "platform/EventSubscription.h"
#include "platform/ProcessInformationReading.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DesktopOptions.h"
#include "platform/x11/X11Query.h"
#include "platform/x11/X11WindowRegistry.h"

namespace quorvane {

// One managed client window as a snapshot saw it.
struct X11Client {
    xcb_window_t window = XCB_NONE;
    X11WindowIdentity identity{};
    X11WindowState state{};
};

// What the window manager in charge says it can do (_NET_SUPPORTED).
struct X11WindowManagerSupport {
    bool minimizes = true;            // it names the minimise action
    bool namesAllowedActions = true;  // it lists each window's allowed actions
    bool namesFrameExtents = true;    // it publishes _NET_FRAME_EXTENTS (and so follows request gravity)
    // It places every window it does not float and leaves the window's own moves and resizes unanswered,
    // marking the windows it floats (i3).
    bool tilesUnmarkedWindows = false;
};

// The managed client windows, front to back, with the facts asked for.
struct X11ClientSnapshot {
    X11Status status = X11Status::answered;
    X11RootState root{};
    std::vector<X11Client> clients{};
    // The read the snapshot comes from: tokens for its windows are taken through it.
    std::shared_ptr<const X11WindowRegistry::Read> read{};
};

// What the System… facades of the X11 backend share: the request connection, window tokens, the
// observers and subscribers, and what the event reader keeps current. Internal to the backend.
class X11DesktopState : public std::enable_shared_from_this<X11DesktopState> {
public:
    struct Observer {
        std::int32_t pid = 0;
        AccessibilityNotificationHandler handler;
        std::atomic<bool> stopped{false};
        std::set<std::pair<std::uint64_t, std::string>>
            registrations;  // (element hash, name); under the mutex
    };

    X11DesktopState(MainExecutor& executor, BackgroundPool& pool, TimerScheduling& timers,
                    const ProcessInformationReading& processes, std::unique_ptr<X11Connection> connection,
                    X11DesktopOptions options);

    MainExecutor& executor;
    BackgroundPool& pool;
    TimerScheduling& timers;
    const ProcessInformationReading& processes;
    const X11DesktopOptions options;
    X11WindowRegistry registry;
    DesktopEntryIndex desktopEntries;
    std::atomic<bool> trusted{false};

    X11Connection& connection() { return *connection_; }

    // The primary display's top-left corner in root coordinates: what global coordinates count from.
    Point primaryOrigin() const;
    void setPrimaryOrigin(Point origin);

    X11WindowManagerSupport windowManagerSupport() const;
    // What the window manager named `name` lists in _NET_SUPPORTED.
    void setSupported(const std::vector<xcb_atom_t>& supported, const std::optional<std::string>& name);

    // --- requests ---

    // The deadline of a request about the element: its messaging timeout, else the system-wide one, else
    // the built-in default.
    X11Deadline deadlineFor(const AccessibilityElement& element) const;
    // The running window manager's name: `_NET_WM_NAME` of the `_NET_SUPPORTING_WM_CHECK` window, when
    // that window names itself. Two round trips.
    std::optional<std::string> windowManagerName(X11Deadline deadline);
    AXError setMessagingTimeout(const AccessibilityElement& element, double seconds);

    // The managed clients front to back, each with its identity and the facts asked for; two round trips
    // (three when frames are measured) at most. `rootFacts` adds to the stacking order, client list, active
    // window and current desktop. With `pid`, only that process's windows: the facts of windows known to
    // belong to others are not read.
    X11ClientSnapshot clients(X11Deadline deadline, X11WindowFacts facts,
                              X11RootFacts rootFacts = X11RootFacts::none,
                              std::optional<std::int32_t> pid = std::nullopt);

    // The window of a token, after a round trip that proves it still exists, with the facts asked for.
    // invalidUIElement for an unknown token or a vanished window (whose token is then dropped);
    // cannotComplete on a time-out.
    struct WindowRead {
        AXError error = AXError::success;
        xcb_window_t window = XCB_NONE;
        X11WindowState state{};
        X11RootState root{};
    };
    WindowRead readWindow(const AccessibilityElement& element, X11WindowFacts facts,
                          X11RootFacts rootFacts = X11RootFacts::none);

    // The window is gone: its token, its messaging timeout and the registrations on it are dropped.
    void windowGone(xcb_window_t window);

    // Brings the process's windows on the current desktop to the front, keeping their order, and focuses
    // the frontmost one (restoring it when all are minimised). failure when the process shows no window
    // there that takes input, cannotComplete when the server did not answer.
    AXError activateApplication(std::int32_t pid, X11Deadline deadline);

    // --- the system's own activation and iconify requests ---

    // _NET_ACTIVE_WINDOW and WM_CHANGE_STATE requests sent in `exchange`, noted so that the changes of the
    // active window they cause can be told from the user's.
    void requestActivation(X11Exchange& exchange, xcb_window_t window);
    // Shows a minimised window again without asking for the focus (`x11::requestRestore`), for a window
    // manager known to show it unfocused (`x11::restoresWithoutFocus`). Not noted as an activation: the
    // user's activation of the window right after it came back is the user's.
    void requestRestore(X11Exchange& exchange, xcb_window_t window);
    void requestIconify(X11Exchange& exchange, xcb_window_t window);
    // Which request of the last `ownRequestLifetime`, if any, the active window's change from `previous`
    // (the last window that was active) to `current` answers: the activation of `current`, or the
    // iconifying of `previous`, whose focus the window manager handed on to a window of its choice. The
    // request answered is forgotten.
    enum class OwnRequestAnswer { none, activation, iconifyHandOff };
    OwnRequestAnswer answersOwnRequest(xcb_window_t previous, xcb_window_t current);
    // Whether the window had the focus until the system minimised it and the focus has moved since only by
    // the window manager's hand-off: showing it again gives the focus back to where the user left it.
    bool lostFocusToOwnIconify(xcb_window_t window) const;

    // --- observers ---

    std::shared_ptr<Observer> addObserver(std::int32_t pid, AccessibilityNotificationHandler handler);
    void stopObserver(const std::shared_ptr<Observer>& observer);
    // Runs `change` on the observer's registrations under the lock.
    AXError changeRegistrations(
        Observer& observer,
        const std::function<AXError(std::set<std::pair<std::uint64_t, std::string>>&)>& change);
    // Delivers a notification about an element of the process to the observers registered for it (on the
    // element or on the application), as a job on the main executor.
    void notify(std::int32_t pid, const AccessibilityElement& element, std::string_view name);

    // --- events ---

    EventSubscription subscribeApplications(ApplicationEventHandler handler);
    void announce(ApplicationEventKind kind, const RunningApplication& application, bool selfCaused = false);
    EventSubscription subscribeTrust(std::function<void()> handler);
    void announceTrustChange();
    // The RandR configuration is changing: posted in the order of the events around it, so that it reaches
    // the main executor before any notification of what the window manager does about it.
    EventSubscription subscribeDisplayChanges(std::function<void()> handler);
    void announceDisplayChange();
    // The connection to the server broke: called at once on the announcing thread, not through the main
    // executor, which may be busy or never turn again. A handler subscribed after the loss is called at once;
    // one subscribed while it is announced may be called twice.
    EventSubscription subscribeConnectionLoss(std::function<void()> handler);
    void announceConnectionLoss();

    // --- applications ---

    // The running application a process with these windows is, its identity taken from the first window
    // that names one.
    RunningApplication describe(std::int32_t pid, const std::vector<const X11Client*>& windows);
    // The applications of a snapshot, in the order the window manager took their first windows on.
    std::vector<RunningApplication> applicationsOf(const X11ClientSnapshot& snapshot);

    // The desktop is going away.
    void close();
    bool isClosing() const { return closing_; }

private:
    template <class Handler>
    struct Subscriber {
        explicit Subscriber(Handler handler) : handler(std::move(handler)) {}
        Handler handler;
        std::atomic<bool> active{true};
    };
    using ApplicationSubscriber = Subscriber<ApplicationEventHandler>;
    using PlainSubscriber = Subscriber<std::function<void()>>;
    using PlainSubscribers = std::vector<std::shared_ptr<PlainSubscriber>>;

    struct DescribedProcess {
        std::optional<double> startDate;
        RunningApplication application;
    };

    struct OwnRequest {
        xcb_window_t window = XCB_NONE;
        bool iconify = false;  // else an activation
        std::chrono::steady_clock::time_point at{};
    };

    void noteOwnRequest(xcb_window_t window, bool iconify);
    EventSubscription subscribePlain(PlainSubscribers X11DesktopState::*list, std::function<void()> handler);
    void announcePlain(PlainSubscribers X11DesktopState::*list, bool onThisThread = false);

    std::unique_ptr<X11Connection> connection_;

    mutable std::mutex mutex_;
    std::vector<OwnRequest> ownRequests_;  // oldest first
    // The window whose own iconify handed the focus on, while no other change of the active window followed.
    xcb_window_t handedOffFrom_ = XCB_NONE;
    Point primaryOrigin_{};
    X11WindowManagerSupport support_{};
    std::map<std::uint64_t, double> messagingTimeouts_;  // by element hash
    std::vector<std::shared_ptr<Observer>> observers_;
    std::vector<std::shared_ptr<ApplicationSubscriber>> applicationSubscribers_;
    PlainSubscribers trustSubscribers_;
    PlainSubscribers displaySubscribers_;
    PlainSubscribers connectionLossSubscribers_;
    bool connectionLost_ = false;  // under the mutex
    std::map<std::int32_t, DescribedProcess> described_;

    std::atomic<bool> closing_{false};
};

}  // namespace quorvane
